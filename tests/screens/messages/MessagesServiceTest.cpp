// The messages screen against the stand-in web service.

#include "MessagesFixture.h"
#include "messages/BannedGuestRequests.h"

#include "messages/ConversationDetailPanel.h"
#include "messages/TemplateManagerSheet.h"
#include "messages/MessagesView.h"
#include "model/LocalizedString.h"

#include "HoldingRelay.h"
#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "ManualScheduler.h"

#include "model/SavedEvent.h"
#include "platform/Log.h"

#include "webservice/ServerTarget.h"
#include "Waits.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <algorithm>
#include <functional>

#include <QJsonArray>

using namespace jukora;
using namespace jukora::messages;
using namespace jukora::messages::test;

class MessagesServiceTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        if (HasFatalFailure())
            return;
        showScreen();
    }

    // The screen made afresh over the same live objects, as the DJ coming
    // back to it finds it.
    void showScreen()
    {
        m_view = std::make_unique<MessagesView>();
        m_view->setClient(&m_client);
        m_view->setScheduler(&m_clock);
        m_view->setMessageStore(&messageStore());
        m_view->setMessages(&messageDesk());
        m_view->setSettings(&settingsStore());
        m_view->setRoster(m_app.roster.get());
    }

    // The chat's entries that failed to go out, with their errors.
    QStringList failedInChat() const
    {
        QStringList failed;
        const ChatListModel &chat = *m_view->panel()->chat();
        for (int row = 0; row < chat.count(); ++row) {
            const QModelIndex at = chat.index(row);
            if (at.data(ChatListModel::IsFailedRole).toBool())
                failed << at.data(ChatListModel::ContentRole).toString() + QStringLiteral(": ")
                                + at.data(ChatListModel::ErrorRole).toString();
        }
        return failed;
    }

    const Conversation *find(const QString &session) const
    {
        for (const Conversation &c : m_view->conversations()) {
            if (c.sessionId == session)
                return &c;
        }
        return nullptr;
    }

    ManualScheduler m_clock;  // the sheets' delayed closes
    std::unique_ptr<MessagesView> m_view;
};


TEST_F(MessagesServiceTest, AConversationStaysReadAfterTheGuestsNextMessage)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Noch da?"));
    guestWrites(QStringLiteral("device-ben-01"), QStringLiteral("session-ben"), QStringLiteral("Ben"), QStringLiteral("Yo"));
    listArrives();
    ASSERT_EQ(m_view->conversations().size(), 2);
    EXPECT_EQ(m_view->unreadCount(), 3);

    QSignalSpy written(&messageStore(), &live::MessageStore::messagesWritten);
    m_view->selectConversation(QStringLiteral("session-anna"));
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(m_view->unreadCount(), 1);
    EXPECT_TRUE(m_view->showsConversation());
    EXPECT_EQ(m_view->panel()->guestName(), QStringLiteral("Anna"));

    // Ben writes again; the service still has Anna's messages unread.
    guestWrites(QStringLiteral("device-ben-01"), QStringLiteral("session-ben"), QStringLiteral("Ben"), QStringLiteral("Song?"));
    listArrives();
    EXPECT_EQ(find(QStringLiteral("session-anna"))->unreadCount(), 0);
    EXPECT_EQ(find(QStringLiteral("session-ben"))->unreadCount(), 2);
}

TEST_F(MessagesServiceTest, ReplyShowsAtOnceAndOnceMoreWhenRepeated)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();

    panel.setReplyText(QStringLiteral("Danke!"));
    panel.sendReply(panel.replyText());
    EXPECT_TRUE(panel.isSending());
    panel.sendReply(QStringLiteral("Danke!")); // Return during the send: no second one
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSending(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.replyText().isEmpty());
    EXPECT_EQ(journal("POST", QStringLiteral("/reply")).size(), 1);
    EXPECT_EQ(panel.chat()->count(), 2);

    listArrives(); // the service's copy replaces the local one
    EXPECT_EQ(panel.chat()->count(), 2);

    // The same text again shows at once, although an equal reply is on the server.
    panel.sendReply(QStringLiteral("  Danke!\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSending(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(panel.chat()->count(), 3);
    const QJsonObject body = bodyOf(journal("POST", QStringLiteral("/reply")).last());
    EXPECT_EQ(body.value("content").toString(), QStringLiteral("Danke!"));
    EXPECT_EQ(body.value("sessionId").toString(), QStringLiteral("session-anna"));
    listArrives();
    EXPECT_EQ(panel.chat()->count(), 3);

    // Blank texts and quick replies during a send do nothing.
    panel.sendReply(QStringLiteral("  \n"));
    EXPECT_FALSE(panel.isSending());
}

// A reply that failed while the service was out of reach stays in its
// conversation, with its error, also after the DJ left the screen; sent
// again it goes to the event of the message answered, though the DJ switched
// events meanwhile; one the DJ discards is gone.
TEST_F(MessagesServiceTest, AFailedReplyStaysWithItsConversationUntilSentOrDiscarded)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    listArrives();
    // Nothing listens where the requests go now.
    webservice::ServerTarget::routeForTesting(m_service.base(), QStringLiteral("http://127.0.0.1:9"));
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    m_view->selectConversation(QStringLiteral("session-anna"));
    for (const char *text : {"Kommt gleich", "Bin dran"}) {
        m_view->panel()->sendReply(QString::fromUtf8(text));
        EXPECT_TRUE(m_view->panel()->replyText().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->panel()->isSending(); }, jukora::test::kGiveUpMs));
    }
    const QString noConnection = localizedString(QStringLiteral("error_action_no_connection"), settingsStore().preferences());
    const QStringList bothFailed {QStringLiteral("Kommt gleich: ") + noConnection, QStringLiteral("Bin dran: ") + noConnection};
    EXPECT_EQ(failedInChat(), bothFailed);

    // The DJ visits the dashboard and comes back.
    m_view.reset();
    showScreen();
    m_view->selectConversation(QStringLiteral("session-anna"));
    EXPECT_EQ(failedInChat(), bothFailed);
    EXPECT_EQ(m_view->panel()->chat()->count(), 3);

    // The service is back, and another event is active by now.
    webservice::ServerTarget::routeForTesting(m_service.base(), QString());
    settingsStore().update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-other"); });
    const QList<live::DJReply> replies = m_view->repliesIn(QStringLiteral("session-anna"));
    ASSERT_EQ(replies.size(), 2);
    m_view->panel()->sendReplyAgain(replies.first().id.toString(QUuid::WithoutBraces));
    m_view->panel()->discardReply(replies.last().id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->panel()->isSending(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(failedInChat().isEmpty()) << failedInChat().join('\n').toStdString();
    EXPECT_EQ(m_view->panel()->chat()->count(), 2);
    const QList<RequestJournal::Entry> sent = journal("POST", QStringLiteral("/reply"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().path.contains(eventId())) << sent.first().path.toStdString();
    EXPECT_EQ(bodyOf(sent.first()).value("content").toString(), QStringLiteral("Kommt gleich"));
}

// A reply names the event of the message answered, not the one active when
// its request goes out or its answer comes: the DJ switches events while the
// service holds the answer, and the reply stays sent in its conversation.
TEST_F(MessagesServiceTest, AReplyGoesToTheEventOfTheMessageAnswered)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    listArrives();
    // The start-up has already made another event the active one; the list still is this event's.
    settingsStore().update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-other"); });
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching("/reply ");
    m_view->selectConversation(QStringLiteral("session-anna"));
    m_view->panel()->sendReply(QStringLiteral("Kommt gleich"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    settingsStore().update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-third"); });
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->panel()->isSending(); }, jukora::test::kGiveUpMs));

    const QList<RequestJournal::Entry> sent = journal("POST", QStringLiteral("/reply"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().path.contains(eventId())) << sent.first().path.toStdString();
    const QList<live::DJReply> replies = m_view->repliesIn(QStringLiteral("session-anna"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies.first().state, live::DJReply::State::sent);
    EXPECT_EQ(replies.first().target.eventId, eventId());
}

TEST_F(MessagesServiceTest, BanFromTheChatCarriesTheActiveEvent)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();
    ASSERT_TRUE(panel.canBan());
    EXPECT_EQ(panel.banDialogMessage(), screenText(QStringLiteral("Gerät: ")) + QStringLiteral("device-anna-1\u2026"));

    panel.banGuest(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    panel.banGuest(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    const auto bans = journal("POST", QStringLiteral("/api/moderation/bans"));
    ASSERT_EQ(bans.size(), 2);
    QJsonObject temp = bodyOf(bans.at(0));
    EXPECT_EQ(temp.value("banType").toString(), QStringLiteral("temp"));
    EXPECT_EQ(temp.value("durationMinutes").toInt(), 60);
    EXPECT_EQ(temp.value("eventId").toString(), eventId());
    EXPECT_EQ(temp.value("reason").toString(), QStringLiteral("Gesperrt aus Nachrichten-Ansicht"));
    QJsonObject permanent = bodyOf(bans.at(1));
    EXPECT_EQ(permanent.value("banType").toString(), QStringLiteral("permanent"));
    EXPECT_FALSE(permanent.contains("durationMinutes"));
}

// A ban from the chat whose answer was lost (the relay forwarded it, then
// closed the connection) took effect: the panel does not say the server
// could not be reached. The unsure line shows until the ban list, read at
// once, has the guest banned; then it confirms the ban as any other.
TEST_F(MessagesServiceTest, ABanWhoseAnswerWasLostIsSettledByTheBanList)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"),
                QStringLiteral("Hallo"));
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();
    relay.closeAfterForwarding("POST /api/moderation/bans");
    relay.holdMatching("GET /api/moderation/bans ");

    panel.banGuest(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(panel.errorMessage(), webservice::ApiFailure::unsureDescription());
    EXPECT_TRUE(panel.isBanning());
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    EXPECT_FALSE(panel.notice().isEmpty());
    EXPECT_EQ(journal("POST", QStringLiteral("/api/moderation/bans")).size(), 1);
}

// A ban from the chat says it worked and offers the guest's open requests
// for declining in one step; the other guests' requests stay.
TEST_F(MessagesServiceTest, BanFromTheChatConfirmsAndDeclinesTheGuestsOpenRequests)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    for (const auto &[device, title] : {std::pair {"device-anna-1", "Song A"}, std::pair {"device-anna-1", "Song B"},
                                        std::pair {"device-ben-2", "Song C"}}) {
        const auto made = m_service.guestPost(eventId(), QStringLiteral("requests"),
                                              {{"deviceId", device}, {"sessionId", QStringLiteral("s-") + device},
                                               {"guestName", "Gast"}, {"title", title}, {"artist", "X"}});
        ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    }
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();
    EXPECT_TRUE(panel.notice().isEmpty());

    panel.banGuest(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(panel.notice(), screenText(QStringLiteral("moderation_banned_notice")).arg(QStringLiteral("Anna")));
    EXPECT_EQ(panel.declineOffer(), declineOfferText(2));

    panel.declineOpenRequests();
    EXPECT_TRUE(panel.isDeclining());
    panel.declineOpenRequests();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isDeclining(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    EXPECT_EQ(panel.notice(), declinedNoticeText(2));
    EXPECT_TRUE(panel.declineOffer().isEmpty());
    QStringList statuses;
    for (const QJsonValue &r : m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(eventId())).json
                                   .value("requests").toArray())
        statuses << r.toObject().value("title").toString() + QLatin1Char('=') + r.toObject().value("status").toString();
    EXPECT_EQ(statuses, (QStringList {QStringLiteral("Song A=declined"), QStringLiteral("Song B=declined"),
                                      QStringLiteral("Song C=pending")}));
}

// The guest's open requests are declined at the event of the ban, also when
// the DJ switches to another event while the declines go out one by one.
TEST_F(MessagesServiceTest, DeclineAfterTheBanStaysWithTheBansEvent)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    for (const char *title : {"Song A", "Song B"}) {
        const auto made = m_service.guestPost(eventId(), QStringLiteral("requests"),
                                              {{"deviceId", "device-anna-1"}, {"sessionId", "session-anna-req"},
                                               {"guestName", "Anna"}, {"title", title}, {"artist", "X"}});
        ASSERT_EQ(made.status, 201) << made.raw.toStdString();
    }
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();
    panel.banGuest(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(panel.declineOffer(), declineOfferText(2));

    panel.declineOpenRequests();
    m_app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-other"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isDeclining(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    EXPECT_EQ(panel.notice(), declinedNoticeText(2));
    QStringList statuses;
    for (const QJsonValue &r : m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(eventId())).json
                                   .value("requests").toArray())
        statuses << r.toObject().value("title").toString() + QLatin1Char('=') + r.toObject().value("status").toString();
    EXPECT_EQ(statuses, (QStringList {QStringLiteral("Song A=declined"), QStringLiteral("Song B=declined")}));
}

TEST_F(MessagesServiceTest, DeleteOneSelectionAndAll)
{
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i);
        guestWrites(QStringLiteral("device-guest-") + n, QStringLiteral("session-") + n, QStringLiteral("Guest ") + n,
                    QStringLiteral("one"));
        guestWrites(QStringLiteral("device-guest-") + n, QStringLiteral("session-") + n, QStringLiteral("Guest ") + n,
                    QStringLiteral("two"));
    }
    listArrives();
    ASSERT_EQ(m_view->conversations().size(), 4);
    QList<qint64> ids;
    for (const auto &m : messageStore().messages())
        ids.append(m.id);
    // The service's answers to the deletes are in.
    const auto deletesEnded = [&] {
        return std::none_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return messageStore().isDeleting(id); });
    };

    m_view->deleteConversation(QStringLiteral("session-0"));
    EXPECT_EQ(m_view->conversations().size(), 3); // at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal("DELETE", QStringLiteral("/messages/")).size() == 2; }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor(deletesEnded, jukora::test::kGiveUpMs));
    listArrives();
    EXPECT_EQ(m_view->conversations().size(), 3);

    m_view->setIsSelectMode(true);
    m_view->selectConversation(QStringLiteral("session-1"));
    m_view->selectConversation(QStringLiteral("session-2"));
    EXPECT_EQ(m_view->selectedCount(), 2);
    EXPECT_EQ(m_view->selectAllLabel(), screenText(QStringLiteral("messages_select_all")));
    m_view->deleteSelectedConversations();
    EXPECT_FALSE(m_view->isSelectMode());
    EXPECT_EQ(m_view->selectedCount(), 0);
    EXPECT_EQ(m_view->conversations().size(), 1);
    // A list the service sends while the deletes run does not bring them back.
    listArrives();
    EXPECT_EQ(m_view->conversations().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal("DELETE", QStringLiteral("/messages/")).size() == 6; }, jukora::test::kGiveUpMs));

    m_view->clearAllMessages();
    EXPECT_TRUE(m_view->showsNoMessages());
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal("DELETE", QStringLiteral("/messages")).size() == 7; }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor(deletesEnded, jukora::test::kGiveUpMs));
    listArrives();
    EXPECT_TRUE(m_view->showsNoMessages());
}

// Right after a switch the screen still shows the previous event's list
// until the new one's arrives (here: every answer about the new event held).
// Each action on that list is refused with a line saying so and sends
// nothing; once the new list is there, delete all empties the new event only.
TEST_F(MessagesServiceTest, ActionsOnThePreviousEventsListAreRefusedAfterASwitch)
{
    const QString other = QStringLiteral("evt-messages-2");
    ASSERT_EQ(m_service.createEvent(m_token, other, QStringLiteral("DJ Test"), QStringLiteral("Afterparty")).status, 201);
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    const auto request = m_service.guestPost(eventId(), QStringLiteral("requests"),
                                             {{"deviceId", "device-anna-1"}, {"sessionId", "session-anna"},
                                              {"guestName", "Anna"}, {"title", "Song A"}, {"artist", "X"}});
    ASSERT_EQ(request.status, 201) << request.raw.toStdString();
    const auto otherMessage = m_service.guestPost(other, QStringLiteral("messages"),
                                                  {{"deviceId", "device-ben-02"}, {"sessionId", "session-ben"},
                                                   {"guestName", "Ben"}, {"content", "Servus"}});
    ASSERT_EQ(otherMessage.status, 201) << otherMessage.raw.toStdString();
    listArrives();
    m_view->selectConversation(QStringLiteral("session-anna"));
    ConversationDetailPanel &panel = *m_view->panel();
    panel.banGuest(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBanning(); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(panel.declineOffer(), declineOfferText(1));
    // Read from the service straight, past the relay.
    const auto messagesAt = [&](const QString &event) {
        return m_service.call("GET", QStringLiteral("/api/events/%1/messages").arg(event), {}, m_token).json
            .value("messages").toArray().size();
    };
    const auto statusAt = [&](const QString &event) {
        return m_service.call("GET", QStringLiteral("/api/events/%1/requests").arg(event)).json.value("requests").toArray()
            .first().toObject().value("status").toString();
    };

    // The delete-all question names the event whose list is shown.
    SavedEvent party = makeSavedEvent(eventId());
    party.eventName = QStringLiteral("Party");
    SavedEvent::upsert(party);
    SavedEvent next = makeSavedEvent(other);
    next.eventName = QStringLiteral("Afterparty");
    SavedEvent::upsert(next);
    const QString deleteAllOf = localizedString(QStringLiteral("messages_delete_all_event"));
    EXPECT_EQ(m_view->deleteAllEventText(), deleteAllOf.arg(QStringLiteral("Party")));

    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    relay.holdMatching(other.toLatin1());
    m_app.session->setEventActive(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsStore().current().activeEventId == other; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(m_view->listEventId(), eventId());
    EXPECT_EQ(m_view->deleteAllEventText(), deleteAllOf.arg(QStringLiteral("Party"))); // the list still shown
    const QString refused = live::listOfAnotherEventText();
    ASSERT_FALSE(refused.isEmpty());

    // The ban first, with no refusal shown yet: its own refusal is the one seen.
    ASSERT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    panel.banGuest(true);
    EXPECT_EQ(panel.errorMessage(), refused);
    EXPECT_FALSE(panel.isBanning());
    ASSERT_EQ(panel.declineOffer(), declineOfferText(1)); // the first ban's offer, refused on its own below
    panel.declineOpenRequests();
    EXPECT_EQ(panel.errorMessage(), refused);
    EXPECT_FALSE(panel.isDeclining());
    EXPECT_TRUE(panel.declineOffer().isEmpty());
    m_view->deleteConversation(QStringLiteral("session-anna"));
    EXPECT_EQ(m_view->actionError(), refused);
    m_view->clearActionError();
    m_view->setIsSelectMode(true);
    m_view->selectConversation(QStringLiteral("session-anna"));
    m_view->deleteSelectedConversations();
    EXPECT_EQ(m_view->actionError(), refused);
    EXPECT_EQ(m_view->selectedCount(), 1); // the selection stays for another try
    m_view->cancelSelectMode();
    m_view->clearActionError();
    m_view->clearAllMessages();
    EXPECT_EQ(m_view->actionError(), refused);
    EXPECT_EQ(m_view->conversations().size(), 1);

    QCoreApplication::processEvents();
    EXPECT_TRUE(journal("DELETE", QStringLiteral("/messages")).isEmpty());
    EXPECT_EQ(journal("POST", QStringLiteral("/api/moderation/bans")).size(), 1);
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/requests/")).isEmpty());
    EXPECT_EQ(messagesAt(eventId()), 1);
    EXPECT_EQ(messagesAt(other), 1);
    EXPECT_EQ(statusAt(eventId()), QStringLiteral("pending"));

    // The new event's list arrives: the refusal no longer holds and goes;
    // delete all now goes to it, and only to it.
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageStore().eventId() == other; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(m_view->actionError().isEmpty()) << m_view->actionError().toStdString();
    EXPECT_EQ(m_view->deleteAllEventText(), deleteAllOf.arg(QStringLiteral("Afterparty")));
    m_view->clearAllMessages();
    EXPECT_TRUE(m_view->actionError().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal("DELETE", QStringLiteral("/messages")).size() == 1; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(journal("DELETE", QStringLiteral("/messages")).first().path.contains(other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messagesAt(other) == 0; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(messagesAt(eventId()), 1);
}

// "Delete all" is asked over the list shown: a guest's message that came
// after it (while the question was open, or while the call was out) is not
// deleted and shows once the next list comes.
TEST_F(MessagesServiceTest, DeleteAllKeepsWhatCameAfterTheListShown)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"),
                QStringLiteral("Hallo"));
    listArrives();
    ASSERT_EQ(m_view->conversations().size(), 1);
    const qint64 shown = messageStore().messages().first().id;
    m_view->setShowDeleteAllConfirm(true);
    guestWrites(QStringLiteral("device-ben-02"), QStringLiteral("session-ben"), QStringLiteral("Ben"),
                QStringLiteral("Servus"));
    listArrives(); // under the open question
    m_view->clearAllMessages();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal("DELETE", QStringLiteral("/messages")).size() == 1; },
                                jukora::test::kGiveUpMs));
    EXPECT_EQ(journal("DELETE", QStringLiteral("/messages")).first().query, QStringLiteral("upTo=%1").arg(shown));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messageStore().isDeleting(shown); }, jukora::test::kGiveUpMs));
    listArrives();
    ASSERT_EQ(m_view->conversations().size(), 1);
    EXPECT_EQ(m_view->conversations().first().sessionId, QStringLiteral("session-ben"));
}

TEST_F(MessagesServiceTest, FailedDeletesShowWhatTheServiceKept)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    listArrives();
    // The deletes go out with a token the service refuses and no refresh
    // token to renew it with; the next list, with the good token again, shows
    // the conversation the service kept.
    m_app.tokens.bearer = QStringLiteral("not-a-token");
    jukora::log::Capture log;
    m_view->deleteConversation(QStringLiteral("session-anna"));
    EXPECT_TRUE(m_view->conversations().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("[Messages]")); }, jukora::test::kGiveUpMs));
    m_app.tokens.bearer = m_token;
    const QStringList failed = log.lines().filter(
        QStringLiteral("[Messages] deleting 1 of 1 messages of conversation session-anna: failed ("));
    EXPECT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    listArrives();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->conversations().size() == 1; }, jukora::test::kGiveUpMs));
}

// A delete whose answer was lost may have acted: the log says so, as the
// screen does, never that it failed; the next list settles it.
TEST_F(MessagesServiceTest, ALostDeleteAnswerIsLoggedAsUnsure)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"),
                QStringLiteral("Hallo"));
    guestWrites(QStringLiteral("device-ben-02"), QStringLiteral("session-ben"), QStringLiteral("Ben"),
                QStringLiteral("Servus"));
    listArrives();
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    const struct {
        const char *lostAnswer;
        std::function<void()> press;
        QString logged;
    } cases[] = {
        {"DELETE /api/events/", [this] { m_view->deleteConversation(QStringLiteral("session-anna")); },
         QStringLiteral("[Messages] deleting 1 of 1 messages of conversation session-anna: ")},
        {"DELETE /api/events/", [this] { m_view->clearAllMessages(); },
         QStringLiteral("[Messages] deleting all messages: ")},
    };
    for (const auto &c : cases) {
        jukora::log::Capture log;
        relay.closeAfterForwarding(c.lostAnswer);
        c.press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(c.logged); }, jukora::test::kGiveUpMs))
            << c.logged.toStdString();
        const QStringList lines = log.lines().filter(QStringLiteral("[Messages]"));
        EXPECT_TRUE(lines.filter(QStringLiteral("failed")).isEmpty()) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(c.logged + QStringLiteral("answer lost, outcome unsure until the next list (")).size(),
                  1)
            << lines.join('\n').toStdString();
    }
}

TEST_F(MessagesServiceTest, TemplatesKeepTheEventsPreferencesOnTheService)
{
    const auto templatesPatch = [this] {
        const auto patches = journal("PATCH", QStringLiteral("/preferences"));
        return patches.isEmpty() ? QJsonObject() : bodyOf(patches.last());
    };
    m_view->openTemplateEditor();
    m_view->editingReplyTemplates().append(ReplyTemplate {QUuid::createUuid(), QStringLiteral("Gleich!"), QStringLiteral("de")});

    // No saved record of the event: the service's own preferences go back.
    {
        TemplateManagerSheet sheet;
        sheet.setOwner(m_view.get());
        sheet.save();
        EXPECT_TRUE(sheet.savedFeedback());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !templatesPatch().isEmpty(); }, jukora::test::kGiveUpMs));
        // "Saved" shows for 1.5 s on the screen's clock, however long the send took.
        m_clock.advance(std::chrono::milliseconds(1499));
        EXPECT_TRUE(sheet.savedFeedback());
        m_clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(sheet.savedFeedback());
    }
    QJsonObject sent = templatesPatch();
    EXPECT_EQ(sent.value("bannerUrl").toString(), QStringLiteral("https://example.com/banner.png"));
    EXPECT_EQ(sent.value("replyTemplates").toArray().first().toObject().value("text").toString(), QStringLiteral("Gleich!"));
    EXPECT_EQ(settingsStore().current().replyTemplates.size(), 1);

    // With a saved record that has preferences, those are sent.
    EventPreferences saved = EventPreferences::defaults();
    saved.bannerUrl = QStringLiteral("https://example.com/saved.png");
    SavedEvent record = makeSavedEvent(eventId(), saved);
    SavedEvent::saveAll({record});
    m_service.service().journal().clear();
    m_view->saveTemplates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !templatesPatch().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(templatesPatch().value("bannerUrl").toString(), QStringLiteral("https://example.com/saved.png"));

    // Without an active event nothing is sent, and the templates are kept here.
    m_app.settings->update([](AppSettings &s) { s.activeEventId.clear(); });
    m_service.service().journal().clear();
    m_view->editingBroadcastTemplates().append(ReplyTemplate {QUuid::createUuid(), QStringLiteral("Last call"), QStringLiteral("all")});
    m_view->saveTemplates();
    QTest::qWait(300); // a short look: nothing is sent
    EXPECT_TRUE(journal("PATCH", QStringLiteral("/preferences")).isEmpty());
    EXPECT_EQ(settingsStore().current().broadcastTemplates.size(), 1);
}

TEST_F(MessagesServiceTest, BroadcastClosesAfterItWasSent)
{
    settingsStore().update([](AppSettings &s) {
        s.language = QStringLiteral("de");
        s.broadcastTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("Letzte Runde!"), QStringLiteral("de")},
                                ReplyTemplate {QUuid::createUuid(), QStringLiteral("Last call"), QStringLiteral("en")},
                                ReplyTemplate {QUuid::createUuid(), QStringLiteral("🎉"), QStringLiteral("all")}};
    });
    EXPECT_EQ(m_view->broadcastTemplates(), QStringList({QStringLiteral("Letzte Runde!"), QStringLiteral("🎉")}));
    m_view->openBroadcast();
    EXPECT_TRUE(m_view->showBroadcastSheet());
    m_view->setBroadcastText(QStringLiteral(" \n "));
    m_view->submitBroadcast();
    EXPECT_FALSE(m_view->isSendingBroadcast());

    m_view->setBroadcastText(QStringLiteral("  Letzte Runde!\n"));
    m_view->submitBroadcast();
    EXPECT_TRUE(m_view->isSendingBroadcast());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->broadcastDidSend(); }, jukora::test::kGiveUpMs));
    // The sheet says "sent" for 1.2 s from the reply, then closes.
    EXPECT_EQ(m_clock.pendingDelays(), std::vector {std::chrono::milliseconds(1200)});
    m_clock.advance(std::chrono::milliseconds(1199));
    EXPECT_TRUE(m_view->showBroadcastSheet());
    EXPECT_TRUE(m_view->isSendingBroadcast());
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(m_view->showBroadcastSheet());
    EXPECT_FALSE(m_view->isSendingBroadcast());
    EXPECT_EQ(bodyOf(journal("POST", QStringLiteral("/broadcast")).last()).value("content").toString(),
              QStringLiteral("Letzte Runde!"));

    // Without an event the client refuses; the sheet shows why and keeps the text.
    m_app.settings->update([](AppSettings &s) { s.activeEventId.clear(); });
    m_view->openBroadcast();
    m_view->setBroadcastText(QStringLiteral("Hallo"));
    m_view->submitBroadcast();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isSendingBroadcast(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(m_view->broadcastError().isEmpty());
    EXPECT_EQ(m_view->broadcastText(), QStringLiteral("Hallo"));
    m_view->clearBroadcastError();
    EXPECT_TRUE(m_view->broadcastError().isEmpty());
}

// Replies that wait while the DJ moves on: a reply or ban belongs to the
// conversation it began in, and changes the text field, error and notice of
// another conversation (or of the same one opened afresh) not at all.
TEST_F(MessagesServiceTest, LateRepliesAndBansLeaveTheConversationShownNowAlone)
{
    guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"), QStringLiteral("Hallo"));
    guestWrites(QStringLiteral("device-ben-01"), QStringLiteral("session-ben"), QStringLiteral("Ben"), QStringLiteral("Yo"));
    listArrives();
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    ConversationDetailPanel &panel = *m_view->panel();

    struct Case {
        const char *name;
        const char *held;      // the request whose answer waits
        bool ban;              // else a reply
        const char *moveTo;    // the conversation opened meanwhile
    };
    const Case cases[] = {
        {"reply, switch the conversation", "/reply ", false, "session-ben"},
        {"reply, close and reopen it", "/reply ", false, "session-anna"},
        {"ban, switch the conversation", "/api/moderation/bans ", true, "session-ben"},
        {"ban, close and reopen it", "/api/moderation/bans ", true, "session-anna"},
    };
    int replies = 0;
    int bans = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        m_view->selectConversation(QStringLiteral("session-anna"));
        relay.holdMatching(k.held);
        if (k.ban) {
            panel.banGuest(true);
            ++bans;
        } else {
            panel.setReplyText(QStringLiteral("Kommt gleich"));
            panel.sendReply(panel.replyText());
            ++replies;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
        m_view->closeConversation();
        m_view->selectConversation(QString::fromLatin1(k.moveTo));
        panel.setReplyText(QStringLiteral("Schon getippt"));
        relay.release();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !messageDesk().isSendingIn(eventId(), QStringLiteral("session-anna")) && !panel.isBanning();
        }, jukora::test::kGiveUpMs));
        EXPECT_EQ(panel.replyText(), QStringLiteral("Schon getippt"));
        EXPECT_TRUE(panel.notice().isEmpty()) << panel.notice().toStdString();
        EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
        // The service got each one once, for Anna.
        ASSERT_EQ(journal("POST", QStringLiteral("/reply")).size(), replies);
        ASSERT_EQ(journal("POST", QStringLiteral("/api/moderation/bans")).size(), bans);
        if (k.ban)
            EXPECT_EQ(bodyOf(journal("POST", QStringLiteral("/api/moderation/bans")).last()).value("deviceId").toString(),
                      QStringLiteral("device-anna-1"));
        else
            EXPECT_EQ(bodyOf(journal("POST", QStringLiteral("/reply")).last()).value("sessionId").toString(),
                      QStringLiteral("session-anna"));
        panel.setReplyText(QString());
    }
    // Anna's conversation shows both replies.
    m_view->selectConversation(QStringLiteral("session-anna"));
    EXPECT_EQ(panel.chat()->count(), 3);
}

// The broadcast sheet closes 1.2 s after its send only while it is the sheet
// the send began in; one closed and opened afresh keeps its text.
TEST_F(MessagesServiceTest, ALateBroadcastLeavesASheetOpenedAfreshAlone)
{
    jukora::test::HoldingRelay relay(quint16(QUrl(m_service.base()).port()));
    webservice::ServerTarget::routeForTesting(m_service.base(), relay.baseUrl());
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    struct Case {
        const char *name;
        bool holdReply; // reopened while the reply waits, else during the 1.2 s
    };
    for (const Case k : {Case {"while the reply waits", true}, Case {"within the 1.2 s", false}}) {
        SCOPED_TRACE(k.name);
        m_view->openBroadcast();
        m_view->setBroadcastText(QStringLiteral("Letzte Runde!"));
        if (k.holdReply)
            relay.holdMatching("/broadcast ");
        m_view->submitBroadcast();
        if (k.holdReply) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return relay.heldBytes() > 0; }, jukora::test::kGiveUpMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_view->broadcastDidSend(); }, jukora::test::kGiveUpMs));
        }
        m_view->setShowBroadcastSheet(false);
        m_view->openBroadcast();
        m_view->setBroadcastText(QStringLiteral("Noch ein Lied"));
        relay.release();
        if (k.holdReply) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isSendingBroadcast() || m_clock.pendingCount() > 0; }, jukora::test::kGiveUpMs));
        }
        m_clock.advance(std::chrono::milliseconds(1200));
        EXPECT_TRUE(m_view->showBroadcastSheet());
        EXPECT_FALSE(m_view->broadcastDidSend());
        EXPECT_FALSE(m_view->isSendingBroadcast()); // the new sheet may send
        EXPECT_EQ(m_view->broadcastText(), QStringLiteral("Noch ein Lied"));
        m_view->setShowBroadcastSheet(false);
    }
    EXPECT_EQ(journal("POST", QStringLiteral("/broadcast")).size(), 2);
}
