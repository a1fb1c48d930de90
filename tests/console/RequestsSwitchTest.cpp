// A request row over a whole store's objects against the stand-in web service
// while the DJ switches events: until the new event's list comes, the rows
// still show the previous event's requests, and a confirm, decline or played
// pressed on one of them is not the new event's to receive.

#include "console/RequestDetailRow.h"

#include "HoldingRelay.h"
#include "StandInAppStoreTest.h"
#include "Waits.h"

#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"
#include "webservice/ServerTarget.h"

#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using jukora::console::RequestDetailRow;

namespace {

constexpr auto kOld = "evt-requests-old";
constexpr auto kNew = "evt-requests-new";

class RequestsSwitchTest : public StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startWithEvents({kOld, kNew}));
        ASSERT_NO_FATAL_FAILURE(connectStore(services(m_dj)));
        m_row.setRequests(m_store->requests());
    }

    void guestRequests(const char *event, const QString &title)
    {
        const QString device = QStringLiteral("device-") + title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        const auto reply = m_service.guestPost(QString::fromLatin1(event), QStringLiteral("requests"),
                                               {{"title", title},
                                                {"artist", QStringLiteral("Guest Artist")},
                                                {"guestName", QStringLiteral("Mia")},
                                                {"deviceId", device},
                                                {"sessionId", QStringLiteral("session-") + device}});
        ASSERT_EQ(reply.status, 201) << reply.raw.toStdString();
    }

    std::optional<MusicRequest> shown(const QString &title) const
    {
        for (const MusicRequest &request : m_store->requestStore()->requests()) {
            if (request.title == title)
                return request;
        }
        return std::nullopt;
    }

    FakeDJManager m_dj;
    RequestDetailRow m_row;
};

} // namespace

// The switch waits for the service to take the new event online; the rows
// still show the previous event's request. Confirm, decline and played on it
// are refused at the row and reach neither event; once the new event's list
// shows, the refusal goes and a confirm there reaches the new event.
TEST_F(RequestsSwitchTest, ActionsOnThePreviousEventsRequestsWaitingForTheSwitchReachNoEvent)
{
    guestRequests(kOld, QStringLiteral("Old Song"));
    guestRequests(kNew, QStringLiteral("New Song"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(QStringLiteral("Old Song")).has_value(); }, jukora::test::kGiveUpMs));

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
    ASSERT_EQ(m_store->requestStore()->eventId(), QString::fromLatin1(kOld));

    m_row.setRequest(*shown(QStringLiteral("Old Song")));
    const QString refused = listOfAnotherEventText(m_preferences.store());
    for (const auto &press : {&RequestDetailRow::confirm, &RequestDetailRow::decline, &RequestDetailRow::markPlayed}) {
        (m_row.*press)();
        EXPECT_EQ(m_row.errorText(), refused);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/requests/")).isEmpty());
    EXPECT_EQ(m_store->connectionError(), std::nullopt);

    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_store->requestStore()->eventId() == QString::fromLatin1(kNew); },
                                jukora::test::kGiveUpMs));
    EXPECT_EQ(m_row.errorText(), QString());
    ASSERT_TRUE(shown(QStringLiteral("New Song")));
    m_row.setRequest(*shown(QStringLiteral("New Song")));
    m_row.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journal("PATCH", QStringLiteral("/requests/")).isEmpty(); },
                                jukora::test::kGiveUpMs));
    const QList<RequestJournal::Entry> patches = journal("PATCH", QStringLiteral("/requests/"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().path,
              eventPath(kNew) + QStringLiteral("/requests/") + QString::number(shown(QStringLiteral("New Song"))->id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_row.errorText().isEmpty() && !m_store->isConnecting(); },
                                jukora::test::kGiveUpMs));
}
