// The messages screen over a whole store's objects against the stand-in web
// service while the DJ switches events: the previous event's live channel
// stays joined until the switch's connect opens the new one, and what it
// pushes meanwhile is of its own event.

#include "messages/ConversationDetailPanel.h"
#include "messages/MessagesView.h"

#include "HoldingRelay.h"
#include "ManualScheduler.h"
#include "ScreenRig.h"
#include "StandInAppStoreTest.h"
#include "Waits.h"

#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/WebSocketManager.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"
#include "webservice/ServerTarget.h"

#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using jukora::messages::ConversationDetailPanel;
using jukora::messages::MessagesView;

namespace {

constexpr auto kOld = "evt-switch-old";
constexpr auto kNew = "evt-switch-new";

class MessagesSwitchTest : public StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startWithEvents({kOld, kNew}, [](AppSettings &s) { s.notifyOnMessage = true; }));
        AppStoreServices services = this->services(m_dj);
        services.scheduler = m_clock;
        ASSERT_NO_FATAL_FAILURE(connectStore(services));
        m_view.setClient(&m_client);
        m_view.setScheduler(m_clock.get());
        jukora::test::handOver(m_view, *m_store);
    }

    void guestWrites(const char *event, const QString &name, const QString &content)
    {
        const QString device = QStringLiteral("device-") + name.toLower();
        const auto reply = m_service.guestPost(QString::fromLatin1(event), QStringLiteral("messages"),
                                               {{"deviceId", device},
                                                {"sessionId", QStringLiteral("session-") + name.toLower()},
                                                {"guestName", name},
                                                {"content", content}});
        ASSERT_EQ(reply.status, 201) << reply.raw.toStdString();
    }

    MessageStore &messageStore() { return *m_store->messageStore(); }

    FakeDJManager m_dj;
    std::shared_ptr<ManualScheduler> m_clock = std::make_shared<ManualScheduler>();
    MessagesView m_view;
};

} // namespace

// The DJ answers in a conversation of the previous event while the switch
// waits for the service to take the new event online: the reply goes to the
// previous event, whose channel pushes its list before the new channel
// joined. That list is not the new event's: the screen keeps it labelled as
// the previous event's, so "delete all", deleting the conversation and the
// ban stay refused and nothing reaches the service; the new event's seen
// record keeps its own ids, so once its list shows, a guest's next message
// there is announced alone and nothing shown is announced again.
TEST_F(MessagesSwitchTest, APushOfThePreviousEventDuringTheSwitchStaysThatEventsList)
{
    guestWrites(kOld, QStringLiteral("Anna"), QStringLiteral("Hallo"));
    guestWrites(kNew, QStringLiteral("Ben"), QStringLiteral("Servus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.conversations().size() == 1; }, jukora::test::kGiveUpMs));
    m_view.selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view.panel();
    m_clock->advance(LiveChannelRouter::kMessageWindow);
    m_notifier.posted.clear();

    // The switch waits for the service's answer to taking the new event online.
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching(QByteArray("PATCH ") + eventPath(kNew).toLatin1() + "/active");
    SavedEvent next;
    next.id = QString::fromLatin1(kNew);
    next.eventName = next.id;
    m_store->session()->setEventActive(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(m_store->settings().activeEventId, QString::fromLatin1(kNew));
    ASSERT_EQ(m_store->webSocket()->eventId(), QString::fromLatin1(kOld)); // the previous channel is still joined

    // The DJ's reply goes to the previous event; its channel pushes that event's list.
    log::Capture capture;
    const QString dropped = QStringLiteral("[Live] new-message of event %1 dropped").arg(QString::fromLatin1(kOld));
    panel.sendReply(QStringLiteral("Kommt gleich"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(capture.lines().cbegin(), capture.lines().cend(),
                               [&](const QString &line) { return line.startsWith(dropped); })
                   || messageStore().eventId() == QString::fromLatin1(kNew);
        },
        jukora::test::kGiveUpMs));
    EXPECT_EQ(journal("POST", eventPath(kOld) + QStringLiteral("/messages/")).size(), 1);
    EXPECT_EQ(messageStore().eventId(), QString::fromLatin1(kOld));
    EXPECT_EQ(m_view.listEventId(), QString::fromLatin1(kOld));
    EXPECT_TRUE(m_notifier.posted.isEmpty());

    const QString refused = listOfAnotherEventText();
    m_view.setShowDeleteAllConfirm(true);
    m_view.setShowDeleteAllConfirm(false); // cancelled
    m_view.clearAllMessages();
    EXPECT_EQ(m_view.actionError(), refused);
    m_view.clearActionError();
    m_view.deleteConversation(QStringLiteral("session-anna"));
    EXPECT_EQ(m_view.actionError(), refused);
    panel.banGuest(false);
    EXPECT_EQ(panel.errorMessage(), refused);
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal("DELETE", QStringLiteral("/messages")).isEmpty());
    EXPECT_TRUE(journal("POST", QStringLiteral("/api/moderation/bans")).isEmpty());

    // "Delete all" asks again; the service answers while the question is
    // open: the new event's channel joins and its list shows. The question
    // was about the previous event's list, so its answer deletes nothing.
    m_view.setShowDeleteAllConfirm(true);
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageStore().eventId() == QString::fromLatin1(kNew); },
                                jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_store->isConnecting(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return journal("GET", eventPath(kNew) + QStringLiteral("/preferences")).size() >= 2; },
                        jukora::test::kGiveUpMs));
    ASSERT_EQ(m_view.conversations().size(), 1);
    EXPECT_EQ(m_view.conversations().first().sessionId, QStringLiteral("session-ben"));
    m_view.clearActionError();
    m_view.clearAllMessages();
    EXPECT_EQ(m_view.actionError(), refused);
    EXPECT_FALSE(m_view.showDeleteAllConfirm());
    m_clock->advance(LiveChannelRouter::kMessageWindow);
    EXPECT_TRUE(m_notifier.posted.isEmpty());

    // Clara writes at the new event: she alone is news.
    guestWrites(kNew, QStringLiteral("Clara"), QStringLiteral("Hi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_notifier.posted.isEmpty(); }, jukora::test::kGiveUpMs));
    m_clock->advance(LiveChannelRouter::kMessageWindow);
    ASSERT_EQ(m_notifier.posted.size(), 1);
    EXPECT_EQ(m_notifier.posted.first().title,
              localizedString(QStringLiteral("notification_new_message_from_title")).arg(QStringLiteral("Clara")));
    EXPECT_TRUE(journal("DELETE", QStringLiteral("/messages")).isEmpty());
}
