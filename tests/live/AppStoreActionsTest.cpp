// The DJ's actions on AppStore: confirming, declining and exporting requests,
// event maintenance, the DJ software hand-off and what the players report.

#include "AppStoreFakes.h"

#include "model/LocalizedString.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

namespace {

constexpr auto kConfirmed = RequestStatus::confirmed;
constexpr auto kPending = RequestStatus::pending;

// Waits by running a Qt event loop until the coroutine ends, then hands back its result. It suits
// calls whose replies come at once; where a reply waits on the test clock, the tests keep the task
// and advance the scheduler, because nothing would move that clock during the wait.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The overload for tasks without a result. Being no template, it is preferred over the one above
// for a plain Task<>.
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

EventPreferences withProgram(const QString &program)
{
    EventPreferences preferences;
    preferences.activeDjSoftware = program;
    return preferences;
}

QString storedExport(AppStoreRig &rig, const QString &eventId = QStringLiteral("evt1"))
{
    return QString::fromUtf8(rig.prefs().bytes(QStringLiteral("exportedRequestIds_") + eventId).value_or("<none>"));
}

} // namespace

// ---- Confirm and decline ----------------------------------------------------------

TEST(AppStoreRequests, ConfirmSendsStatusThenOverlayThenPlaylist)
{
    for (const bool widget : {true, false}) {
        SCOPED_TRACE(widget ? "accepted widget on" : "accepted widget off");
        AppStoreRig rig;
        AppStore &store = rig.make();
        OverlayConfig config = store.overlayConfig();
        config.showRequestAccepted = widget;
        store.setOverlayConfig(config);
        // Cleared after the configuration is set, so whatever that change may have sent does not
        // count towards the confirm's own events.
        rig.overlay.broadcasts.clear();
        store.requestStore()->setRequests({makeRequest(3, kConfirmed, 0, "2024-05-01T21:00:00Z")});

        run(store.requests()->confirmRequest(makeRequest(3)));
        EXPECT_EQ(rig.api.calls, QStringList {"updateRequestStatus 3 confirmed"});
        if (widget) {
            ASSERT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::requestAccepted});
            EXPECT_EQ(rig.overlay.broadcasts.first().guestName, QStringLiteral("Guest 3"));
            EXPECT_EQ(rig.overlay.broadcasts.first().title, QStringLiteral("Song 3"));
        } else {
            EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
        }
        EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
        // The outer list has an entry for a hand-over, the inner one the confirmed ids that went
        // with it: one hand-over, holding request 3 alone.
        EXPECT_EQ(rig.dj.confirmedHandedOver, QList<QList<qint64>> {{3}});
    }
}

TEST(AppStoreRequests, RefusedStatusStopsEverythingAndDeclineNeverShowsOnOverlay)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    // Both presses below get this refusal. The dashboard line holds the later one, the decline's,
    // while requests 3 and 4 keep their own texts; the signal therefore comes twice.
    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
    QSignalSpy error(&store, &AppStore::connectionErrorChanged);
    run(store.requests()->confirmRequest(makeRequest(3)));
    run(store.requests()->declineRequest(makeRequest(4)));
    // The expected texts are built from the same string tables and preferences as the store's, so
    // this test does not depend on the interface language.
    const QString refused = webservice::ApiFailure(APIError::serverError(500)).localizedDescription(rig.prefs());
    const QString declineFailed = localizedString(QStringLiteral("request_decline_failed"), rig.prefs()).arg(refused);
    EXPECT_EQ(store.connectionError(), declineFailed);
    EXPECT_EQ(error.count(), 2);
    EXPECT_EQ(store.requests()->requestActionError(3),
              localizedString(QStringLiteral("request_confirm_failed"), rig.prefs()).arg(refused));
    EXPECT_EQ(store.requests()->requestActionError(4), declineFailed);
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    EXPECT_TRUE(rig.dj.calls.isEmpty());

    // The next action the service takes clears its request's error and the
    // line an action left; the other request keeps its own.
    rig.api.status = [] { return Done {}; };
    // Request 4 succeeds, so its own error and the dashboard line go. Request 3 has not been tried
    // again and its row must still say that the confirm failed.
    run(store.requests()->declineRequest(makeRequest(4)));
    EXPECT_EQ(rig.dj.calls, QStringList {"removeTrackFromEventPlaylist 4"});
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    EXPECT_EQ(store.connectionError(), std::nullopt);
    EXPECT_EQ(store.requests()->requestActionError(4), std::nullopt);
    EXPECT_TRUE(store.requests()->requestActionError(3).has_value());
}

TEST(AppStoreRequests, FailedActionsSpeakTheInterfaceLanguageNeverTheServicesText)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    // The language is fixed to German because the cases compare whole sentences. Both forms of a
    // 401 must end in the same sign-in text; the 409 shows its number but not the words the
    // service sent with it.
    rig.settings->update([](AppSettings &s) { s.language = QStringLiteral("de"); });
    const struct {
        const char *name;
        webservice::ApiFailure failure;
        QString expected;
    } cases[] = {
        {"sign-in outlived the renewal", APIError::unauthorized(),
         QStringLiteral("Nicht bestätigt: Deine Anmeldung ist abgelaufen. Bitte melde dich neu an.")},
        {"the service's 401 text", APIError::serverMessage(401, QStringLiteral("access token expired or unknown")),
         QStringLiteral("Nicht bestätigt: Deine Anmeldung ist abgelaufen. Bitte melde dich neu an.")},
        {"a refusal with the service's text", APIError::serverMessage(409, QStringLiteral("request already played")),
         QStringLiteral("Nicht bestätigt: Der Server hat abgelehnt (Fehler 409).")},
        {"no connection", webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")},
         QStringLiteral("Nicht bestätigt: Keine Verbindung zum Server.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is copied into the handler by the init-capture, so the handler does not
        // refer to the case it came from.
        rig.api.status = [failure = c.failure] { return ApiStatus(failure); };
        run(store.requests()->confirmRequest(makeRequest(7)));
        EXPECT_EQ(store.requests()->requestActionError(7), c.expected);
        EXPECT_EQ(store.connectionError(), c.expected);
    }
    // The next action the service takes clears the line.
    rig.api.status = [] { return Done {}; };
    run(store.requests()->markRequestPlayed(7));
    EXPECT_EQ(store.connectionError(), std::nullopt);
}

// A confirm, decline or played whose answer was lost (the connection closed
// after it went out) may have acted: the row says the outcome is unsure, not
// that it failed, and the dashboard says nothing failed. The request stays
// where the service's lists put it; the next list settles it and the line
// goes: the desk reads it at once, once. A list that came while the call was
// out already settles it when it has the request as asked; one that has it as
// before does not. Replies wait on the test clock.
TEST(AppStoreRequests, AnActionWhoseAnswerWasLostIsUnsureUntilTheNextList)
{
    using namespace std::chrono_literals;
    const webservice::ApiFailure lost
        = webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")};
    // The whole test rests on this premise. If a closed connection no longer counted as one that
    // may have acted, the presses would end as plain failures and the checks below would mean
    // something else.
    ASSERT_TRUE(lost.mayHaveActed());
    const struct {
        const char *name;
        RequestStatus asked;
        std::function<QCoro::Task<>(RequestDesk &)> press;
    } actions[] = {
        {"confirm", RequestStatus::confirmed, [](RequestDesk &d) { return d.confirmRequest(makeRequest(3)); }},
        {"decline", RequestStatus::declined, [](RequestDesk &d) { return d.declineRequest(makeRequest(3)); }},
        {"played", RequestStatus::played, [](RequestDesk &d) { return d.markRequestPlayed(3); }},
    };
    // The position in time matters here: the list comes after the press and before its answer. Its
    // number appears in the trace of a failure, 0 for none, 1 for as asked, 2 for as before.
    enum class ListCame { none, asAsked, asBefore };
    for (const auto &action : actions) {
        for (const ListCame during : {ListCame::none, ListCame::asAsked, ListCame::asBefore}) {
            SCOPED_TRACE(std::string(action.name) + " list while out: " + std::to_string(int(during)));
            AppStoreRig rig;
            AppStore &store = rig.make();
            RequestDesk &desk = *store.requests();
            store.requestStore()->setRequests({makeRequest(3)});
            QList<MusicRequest> served {makeRequest(3, action.asked)};
            rig.api.requests = [&served](QString) { return ApiResult<QList<MusicRequest>>(served); };
            rig.api.replyDelay = 10ms;
            rig.api.status = [lost] { return ApiStatus(lost); };
            // The task is kept, not run to its end, so that a list can be set while the call is
            // out. Its answer arrives when the clock moves 10 ms.
            auto pressed = action.press(desk);
            if (during == ListCame::asAsked)
                store.requestStore()->setRequests({makeRequest(3, action.asked)});
            else if (during == ListCame::asBefore)
                store.requestStore()->setRequests({makeRequest(3)});
            // Brings the lost answer. The desk's own read of the list starts at that point and has
            // its own 10 ms to wait, which leaves room below to look at the unsure state before
            // the list lands.
            rig.scheduler->advance(10ms);
            ASSERT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 1);

            EXPECT_EQ(store.connectionError(), std::nullopt);
            // The list already showed the asked status, so the lost answer leaves nothing open: no
            // line on the row, nothing unsure and no further read of the list.
            if (during == ListCame::asAsked) {
                EXPECT_EQ(desk.requestActionError(3), std::nullopt);
                EXPECT_FALSE(desk.requestOutcomeUnsure(3));
                EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchRequests")).isEmpty());
                continue;
            }
            EXPECT_EQ(desk.requestActionError(3), webservice::ApiFailure::unsureDescription(rig.prefs()));
            EXPECT_TRUE(desk.requestOutcomeUnsure(3));
            // Another event's list says nothing of it.
            store.requestStore()->setRequestsOf(QStringLiteral("evt-other"), {makeRequest(3, action.asked)});
            EXPECT_TRUE(desk.requestOutcomeUnsure(3));
            // The list the desk read settles it.
            rig.scheduler->advance(10ms);
            EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchRequests")), QStringList {"fetchRequests evt1"});
            EXPECT_EQ(store.requestStore()->requests(), served);
            EXPECT_EQ(desk.requestActionError(3), std::nullopt);
            EXPECT_FALSE(desk.requestOutcomeUnsure(3));
        }
    }

    // A failure where nothing reached the service says it failed, as before,
    // and the next list does not take the line away.
    AppStoreRig rig;
    AppStore &store = rig.make();
    // A refused connection differs from a closed one: the call never got through, so the outcome
    // is known. The row shows a failure, and because no list can tell more about it, the next list
    // leaves that text alone.
    rig.api.status = [] {
        return ApiStatus(webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("refused")});
    };
    run(store.requests()->confirmRequest(makeRequest(3)));
    const std::optional<QString> failed = store.requests()->requestActionError(3);
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(*failed, webservice::ApiFailure::unsureDescription(rig.prefs()));
    EXPECT_FALSE(store.requests()->requestOutcomeUnsure(3));
    store.requestStore()->setRequests({makeRequest(3)});
    EXPECT_EQ(store.requests()->requestActionError(3), failed);
}

// A confirm or decline of this app whose answer was lost is taken once the
// service's list shows the request as asked: the overlay and the event
// playlist then follow as for an answer, once. A list that shows it otherwise
// settles it untaken, and a request another device confirmed is not this
// app's to hand over. Replies wait on the test clock.
TEST(AppStoreRequests, AnActionTheListSettlesReachesTheDjProgramOnce)
{
    using namespace std::chrono_literals;
    const webservice::ApiFailure lost
        = webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")};
    const auto confirm = [](RequestDesk &d) { return d.confirmRequest(makeRequest(3)); };
    const auto decline = [](RequestDesk &d) { return d.declineRequest(makeRequest(3)); };
    const auto played = [](RequestDesk &d) { return d.markRequestPlayed(3); };
    const QStringList added {"addTrackToEventPlaylist 3"};
    enum class Answer { lost, given };
    // An absent listedWhileOut means no list came during the call. handOver holds the DJ program's
    // calls after the last list, and accepted counts the overlay events. When a list has the
    // request pending during the call and the answer is lost, nothing is settled yet; the later
    // confirmed list settles it and adds the track once.
    const struct {
        const char *name;
        std::function<QCoro::Task<>(RequestDesk &)> press;
        std::optional<RequestStatus> listedWhileOut; // a list while the call is out
        Answer answer;
        RequestStatus listedAfter; // the next list
        QStringList handOver;      // what reaches the DJ program in the end
        int accepted;              // "request accepted" on the overlay
    } cases[] = {
        {"answer lost, then the list has it confirmed", confirm, std::nullopt, Answer::lost, kConfirmed, added, 1},
        {"answer lost, then the list has it pending", confirm, std::nullopt, Answer::lost, kPending, {}, 0},
        {"confirmed in a list while out, the answer lost", confirm, kConfirmed, Answer::lost, kConfirmed, added, 1},
        {"confirmed in a list while out, the answer given", confirm, kConfirmed, Answer::given, kConfirmed, added, 1},
        {"the list has it pending while out, the answer lost", confirm, kPending, Answer::lost, kConfirmed, added, 1},
        {"a decline's answer lost, then the list has it declined", decline, std::nullopt, Answer::lost,
         RequestStatus::declined, QStringList {"removeTrackFromEventPlaylist 3"}, 0},
        {"a played's answer lost, then the list has it played", played, std::nullopt, Answer::lost,
         RequestStatus::played, QStringList {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppStore &store = rig.make();
        RequestDesk &desk = *store.requests();
        store.requestStore()->setRequests({makeRequest(3)});
        rig.overlay.broadcasts.clear();
        rig.api.replyDelay = 10ms;
        rig.api.status = [&c, lost] { return c.answer == Answer::lost ? ApiStatus(lost) : ApiStatus(Done {}); };
        auto pressed = c.press(desk);
        if (c.listedWhileOut)
            store.requestStore()->setRequests({makeRequest(3, *c.listedWhileOut)});
        EXPECT_TRUE(rig.dj.calls.isEmpty()); // nothing before the answer
        // The clock moves just far enough for the answer. If the desk then reads the list itself,
        // that reply needs another 10 ms and does not arrive, so the lists set below are the ones
        // that settle the action.
        rig.scheduler->advance(10ms);
        ASSERT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 1);
        store.requestStore()->setRequests({makeRequest(3, c.listedAfter)});
        // Lists after the one that settled it change nothing more.
        store.requestStore()->setRequests({makeRequest(3, c.listedAfter)});
        EXPECT_EQ(rig.dj.calls, c.handOver);
        // Confirms that the service took give one event. Declines, played marks and a confirm the
        // list shows as pending give none.
        EXPECT_EQ(rig.overlay.broadcasts.size(), c.accepted);
        EXPECT_FALSE(desk.requestOutcomeUnsure(3));
    }
}

// The same confirm pressed again, its answer given after the list took the
// first (or answered twice over), puts the track into the playlist once; a
// decline in between takes it out, and the next confirm adds it again.
TEST(AppStoreRequests, AConfirmAnsweredAgainHandsTheTrackOverOnce)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    RequestDesk &desk = *store.requests();
    store.requestStore()->setRequests({makeRequest(3)});
    // No reply delay is set here, so the lost answer, the desk's read of the list and the settling
    // by it are over when run returns.
    rig.api.status = [] {
        return ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")});
    };
    // The service took it: the list the desk reads has it confirmed.
    rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>({makeRequest(3, kConfirmed)}); };
    run(desk.confirmRequest(makeRequest(3)));
    EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
    store.requestStore()->setRequests({makeRequest(3, kConfirmed)});
    EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
    // From here the service answers properly. The two confirms are accepted, yet the track was
    // already handed over when the list settled the first press, so the DJ program's calls stay at
    // one.
    rig.api.status = [] { return Done {}; };
    run(desk.confirmRequest(makeRequest(3)));
    run(desk.confirmRequest(makeRequest(3)));
    EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
    // The decline takes the track out and with it the memory that it was handed over. Without
    // that, the confirm after it would be taken for a repeat and the track would stay missing from
    // the playlist.
    run(desk.declineRequest(makeRequest(3)));
    run(desk.confirmRequest(makeRequest(3)));
    EXPECT_EQ(rig.dj.calls, (QStringList {"addTrackToEventPlaylist 3", "removeTrackFromEventPlaylist 3",
                                          "addTrackToEventPlaylist 3"}));
}

// A confirm whose answer is held (the relay forwarded it and holds what
// came back) shows nothing for a moment; out longer than kServerSlow it is
// unsure and the event's list is read once. A list that has the request
// confirmed settles it: done, the DJ program follows once, and the late
// answer changes nothing. One that has it as before leaves it unsure while
// it is out. Meanwhile a second press sends nothing; once settled the DJ
// may go on.
TEST(AppStoreRequests, AConfirmWhoseAnswerIsHeldIsUnsureAfterAWhileAndTheListSettlesIt)
{
    using namespace std::chrono_literals;
    for (const RequestStatus listed : {kConfirmed, kPending}) {
        SCOPED_TRACE(listed == kConfirmed ? "the list has it confirmed" : "the list has it pending");
        AppStoreRig rig;
        AppStore &store = rig.make();
        RequestDesk &desk = *store.requests();
        store.requestStore()->setRequests({makeRequest(3)});
        rig.api.requests = [listed](QString) { return ApiResult<QList<MusicRequest>>({makeRequest(3, listed)}); };
        // The hold must be longer than kServerSlow: the checks at that limit need the answer to be
        // still outstanding.
        rig.api.statusHold = 60s;
        const QString unsure = webservice::ApiFailure::unsureDescription(rig.prefs());
        auto pressed = desk.confirmRequest(makeRequest(3));
        EXPECT_TRUE(desk.requestActionOut(3));

        // A second press while it is out sends nothing.
        auto again = desk.confirmRequest(makeRequest(3));
        auto decline = desk.declineRequest(makeRequest(3));
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 1);

        // One millisecond short of the limit the row says nothing and no list has been asked for.
        // The next millisecond brings both the unsure state and the read, whose reply has no delay
        // and is handled within the same step.
        rig.scheduler->advance(kServerSlow - 1ms);
        EXPECT_EQ(desk.requestActionError(3), std::nullopt);
        EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchRequests")).isEmpty());
        rig.scheduler->advance(1ms);
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchRequests")), QStringList {"fetchRequests evt1"});
        if (listed == kConfirmed) {
            EXPECT_EQ(desk.requestActionError(3), std::nullopt);
            EXPECT_FALSE(desk.requestOutcomeUnsure(3));
            // The held answer has still not come, but the action counts as over because the list
            // settled it. That is what allows the next press in this branch, while the pending
            // branch still reports the action as out.
            EXPECT_FALSE(desk.requestActionOut(3));
            EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
            // Done: the next press goes out.
            rig.api.statusHold = 0ms;
            run(desk.markRequestPlayed(3));
            EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 2);
        } else {
            EXPECT_EQ(desk.requestActionError(3), unsure);
            EXPECT_TRUE(desk.requestOutcomeUnsure(3));
            EXPECT_TRUE(desk.requestActionOut(3));
            EXPECT_TRUE(rig.dj.calls.isEmpty());
        }

        // The answer comes at last: a refusal after the list settled it says nothing.
        rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
        rig.scheduler->advance(60s);
        EXPECT_FALSE(desk.requestActionOut(3));
        if (listed == kConfirmed) {
            EXPECT_EQ(desk.requestActionError(3), std::nullopt);
            EXPECT_EQ(rig.dj.calls, QStringList {"addTrackToEventPlaylist 3"});
        } else {
            EXPECT_NE(desk.requestActionError(3), unsure);
            EXPECT_NE(desk.requestActionError(3), std::nullopt);
        }
        // One read, not one per press or per second.
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchRequests")).size(), 1);
    }
}

// An answer lost to a gateway (502) or a refused connection after the call
// went out makes the desk read the list once: a failed read is not tried
// again (no loop), and the line stays until a list comes.
TEST(AppStoreRequests, AfterALostAnswerTheListIsReadOnceNotInALoop)
{
    using namespace std::chrono_literals;
    AppStoreRig rig;
    AppStore &store = rig.make();
    RequestDesk &desk = *store.requests();
    store.requestStore()->setRequests({makeRequest(3)});
    // A 502 counts as a lost answer, unlike the 500 used elsewhere: the gateway failed, and the
    // service behind it may have acted. The list read fails in the same way, so nothing settles
    // the action by itself.
    rig.api.status = [] { return ApiStatus(APIError::serverError(502)); };
    rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>(APIError::serverError(502)); };
    rig.api.replyDelay = 10ms;
    auto pressed = desk.confirmRequest(makeRequest(3));
    // Ten minutes of test time would show a repeated read, had one been scheduled after the first
    // failed.
    rig.scheduler->advance(10min);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchRequests")).size(), 1);
    EXPECT_TRUE(desk.requestOutcomeUnsure(3));
    store.requestStore()->setRequests({makeRequest(3, kConfirmed)});
    EXPECT_FALSE(desk.requestOutcomeUnsure(3));
}

// A lost confirm waits for its own event's list: after a switch, the new
// event's list hands nothing over, even with the same request confirmed, and
// the list the desk read for it lands nowhere.
TEST(AppStoreRequests, ALostConfirmIsNotSettledByAnotherEventsList)
{
    using namespace std::chrono_literals;
    AppStoreRig rig;
    AppStore &store = rig.make();
    RequestDesk &desk = *store.requests();
    store.requestStore()->setRequests({makeRequest(3)});
    rig.api.status = [] {
        return ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")});
    };
    // The read that comes back for evt1 has request 3 confirmed as well. If either list were taken
    // as settling the action after the switch, a track would go into the playlist and the check on
    // the calls would fail.
    rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>({makeRequest(3, kConfirmed)}); };
    rig.api.replyDelay = 10ms;
    auto pressed = desk.confirmRequest(makeRequest(3));
    rig.scheduler->advance(10ms); // lost; the list is asked for
    ASSERT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchRequests")), QStringList {"fetchRequests evt1"});
    rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
    rig.dj.calls.clear(); // the switch's own
    store.requestStore()->setRequestsOf(QStringLiteral("evt2"), {makeRequest(3, kConfirmed)});
    // The reply asked for under evt1 arrives now, with evt2 active. It must neither settle the
    // confirm nor replace evt2's list.
    rig.scheduler->advance(10ms);
    EXPECT_TRUE(rig.dj.calls.isEmpty()) << rig.dj.calls.join(u',').toStdString();
    EXPECT_EQ(store.requestStore()->eventId(), QStringLiteral("evt2"));
}

// After a reconnect the reload answers what failed before it: the errors of
// earlier actions and connects go, on the rows and on the dashboard. Replies
// wait on the test clock, and an action fails while the reload is on its way:
// its error is newer than the lists the reload brings and stays. A reload the
// service does not answer clears nothing.
TEST(AppStoreRequests, ReloadAfterReconnectClearsOnlyOlderErrors)
{
    using namespace std::chrono_literals;
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the reload is answered" : "the service is still away");
        AppStoreRig rig;
        AppStore &store = rig.make();
        // Connects the socket's signals to the live channel. The rig makes the store without
        // opening a connection, and the joined signal emitted below starts the reload through
        // these callbacks.
        liveChannelOf(store).setupWebSocketCallbacks();
        rig.api.replyDelay = 10ms;
        rig.api.status = [] { return ApiStatus(APIError::serverError(503)); };
        auto confirm = store.requests()->confirmRequest(makeRequest(3));
        rig.scheduler->advance(10ms);
        ASSERT_TRUE(store.requests()->requestActionError(3).has_value());
        ASSERT_TRUE(store.connectionError().has_value());

        // Just the request list fails here, and that is enough for the reload to count as
        // unanswered: the older error of request 3 then has to stay.
        if (!answered)
            rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>(APIError::serverError(503)); };
        // The order of these steps is the point: the confirm has failed before the join, and the
        // decline is pressed after it. Clearing without regard to age would wipe the decline's
        // error along with the confirm's.
        Q_EMIT store.webSocket()->joined();
        // The decline fails while the reload waits for the event.
        auto decline = store.requests()->declineRequest(makeRequest(4));
        // A second leaves ample room for a reload whose calls follow one another with 10 ms for a
        // reply.
        rig.scheduler->advance(1s);
        const QString declineFailed = localizedString(QStringLiteral("request_decline_failed"), rig.prefs())
                .arg(webservice::ApiFailure(APIError::serverError(503)).localizedDescription(rig.prefs()));
        EXPECT_EQ(store.requests()->requestActionError(4), declineFailed);
        EXPECT_EQ(store.connectionError(), declineFailed);
        EXPECT_EQ(store.requests()->requestActionError(3).has_value(), !answered);

        // The next reconnect, once the service answers, clears the rest.
        rig.api.requests = [](QString) { return QList<MusicRequest>(); };
        Q_EMIT store.webSocket()->joined();
        rig.scheduler->advance(1s);
        EXPECT_EQ(store.requests()->requestActionError(3), std::nullopt);
        EXPECT_EQ(store.requests()->requestActionError(4), std::nullopt);
        EXPECT_EQ(store.connectionError(), std::nullopt);
    }
}

TEST(AppStoreRequests, DemoRequestsNeverLeaveThisComputer)
{
    AppStoreRig rig;
    // A request from makeRequest carries ten times its id as track id, so -30 is the track of
    // request -3. With this entry a played or tagged track 77 really finds that request, and the
    // empty call lists below show it was held back for being a demo record.
    rig.cdj.rekordboxIds = {{-30, QStringLiteral("77")}};
    AppStore &store = rig.make();
    store.requestStore()->setRequests({makeRequest(-3, kPending), makeRequest(-2, kConfirmed, 0, "2024-05-01T21:00:00Z")});
    run(store.requests()->confirmRequest(makeRequest(-3)));
    run(store.requests()->declineRequest(makeRequest(-3)));
    store.deck()->handleCDJTrackPlayed(QStringLiteral("77"));
    store.deck()->handleCDJTagAdded(QStringLiteral("77"));
    // Request -2 is confirmed, yet the export reports that there are no requests: demo records,
    // marked by their negative ids, are left out before the DJ program is asked.
    EXPECT_EQ(run(store.requests()->exportConfirmedRequests()).failure,
              std::optional<ExportFailure>(ExportError::noRequests()));
    EXPECT_TRUE(rig.api.calls.isEmpty());
    EXPECT_TRUE(rig.dj.calls.isEmpty());
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    // Shown as not exported all the same (the demo shows the screens as they will be).
    EXPECT_EQ(store.requests()->unexportedConfirmedRequests().size(), 1);
}

// ---- Export -----------------------------------------------------------------------

TEST(AppStoreRequests, ExportRefusals)
{
    // The first case fixes the order of the checks: with nothing confirmed, a running Rekordbox is
    // still reported first. That check needs a saved event whose program is exactly "rekordbox";
    // for Serato or with no saved event it is skipped, and the spelling "Rekordbox" does not
    // trigger it either.
    const struct {
        const char *name;
        std::optional<SavedEvent> saved;
        bool rekordboxRunning;
        bool confirmed;
        std::optional<ExportFailure> expected;
    } cases[] = {
        {"rekordbox running, nothing confirmed", makeSavedEvent("evt1", withProgram("rekordbox")), true, false,
         ExportError::djSoftwareRunning(QStringLiteral("Rekordbox"))},
        {"rekordbox running, Serato event", makeSavedEvent("evt1", withProgram("serato")), true, false,
         ExportError::noRequests()},
        {"rekordbox running, no saved event", std::nullopt, true, false, ExportError::noRequests()},
        {"name compared exactly", makeSavedEvent("evt1", withProgram("Rekordbox")), true, true, std::nullopt},
        {"rekordbox closed", makeSavedEvent("evt1", withProgram("rekordbox")), false, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        if (c.saved)
            SavedEvent::saveAll({*c.saved}, rig.prefs());
        rig.dj.rekordboxRunning = c.rekordboxRunning;
        AppStore &store = rig.make();
        if (c.confirmed)
            store.requestStore()->setRequests({makeRequest(1, kConfirmed, 0, "2024-05-01T21:00:00Z")});
        EXPECT_EQ(run(store.requests()->exportConfirmedRequests()).failure, c.expected);
        // A refusal must come before the playlist is touched, so the DJ program sees no call at
        // all; an export that goes ahead makes the single sync call.
        EXPECT_EQ(rig.dj.calls, c.expected ? QStringList {} : QStringList {"syncEventPlaylist"});
    }
}

TEST(AppStoreRequests, ExportRemembersTheExportedRequests)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    store.requestStore()->setRequests({makeRequest(1, kConfirmed, 0, "2024-05-01T21:00:00Z"), makeRequest(2, kPending)});
    // The spy shows that an export changes the memory in one step and not once for each request.
    QSignalSpy exported(&store, &AppStore::exportedRequestIdsChanged);

    EXPECT_EQ(run(store.requests()->exportConfirmedRequests()).failure, std::nullopt);
    EXPECT_EQ(store.exportedRequestIds(), QSet<qint64> {1});
    EXPECT_EQ(exported.count(), 1);
    EXPECT_EQ(storedExport(rig), QStringLiteral("[1]"));
    EXPECT_TRUE(store.requests()->unexportedConfirmedRequests().isEmpty());

    store.requestStore()->setRequests({makeRequest(1, kConfirmed, 0, "2024-05-01T21:00:00Z"), makeRequest(2, kConfirmed, 0, "2024-05-01T22:00:00Z")});
    ASSERT_EQ(store.requests()->unexportedConfirmedRequests().size(), 1);
    EXPECT_EQ(store.requests()->unexportedConfirmedRequests().first().id, 2);

    // A failing playlist write changes nothing.
    rig.dj.syncResult = DJSoftwareError {QStringLiteral("Playlist-ID nicht verfügbar")};
    EXPECT_EQ(run(store.requests()->exportConfirmedRequests()).failure,
              std::optional<ExportFailure>(*rig.dj.syncResult));
    EXPECT_EQ(store.exportedRequestIds(), QSet<qint64> {1});
    EXPECT_EQ(storedExport(rig), QStringLiteral("[1]"));

    rig.dj.syncResult.reset();
    EXPECT_EQ(run(store.requests()->exportConfirmedRequests()).failure, std::nullopt);
    EXPECT_EQ(store.exportedRequestIds(), (QSet<qint64> {1, 2}));
    EXPECT_EQ(rig.dj.confirmedHandedOver.last(), (QList<qint64> {2, 1})); // every confirmed request, newest first
    EXPECT_TRUE(store.requests()->unexportedConfirmedRequests().isEmpty());
    // Read back as JSON and checked by size, because a QSet has no fixed order: the stored text
    // may be [1,2] or [2,1].
    const QJsonArray stored = QJsonDocument::fromJson(storedExport(rig).toUtf8()).array();
    EXPECT_EQ(stored.size(), 2);

    // The reset writes an empty list instead of removing the entry, so a later load finds "[]".
    store.requests()->resetExportedRequestIds();
    EXPECT_TRUE(store.exportedRequestIds().isEmpty());
    EXPECT_EQ(storedExport(rig), QStringLiteral("[]"));
}

TEST(AppStoreRequests, ExportRemembersOnlyTheRequestsThatWentOver)
{
    // Four confirmed requests; those whose track is not in the library do
    // not reach the DJ program, are not remembered and stay unexported.
    struct Case {
        const char *name;
        QSet<qint64> notInLibrary;
        QList<qint64> exported; // newest first, as handed over
        QSet<qint64> remembered;
    };
    // The ids rise with the confirmation times, which is why newest first reads 4, 3, 2, 1. In the
    // middle case requests 2 to 4 have no track in the library, so just 1 is handed over and
    // remembered.
    const Case cases[] = {
        {"all linked", {}, {4, 3, 2, 1}, {1, 2, 3, 4}},
        {"one linked", {2, 3, 4}, {1}, {1}},
        {"none linked", {1, 2, 3, 4}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.dj.notInLibrary = c.notInLibrary;
        AppStore &store = rig.make();
        store.requestStore()->setRequests({makeRequest(1, kConfirmed, 0, "2024-05-01T21:00:00Z"),
                                           makeRequest(2, kConfirmed, 0, "2024-05-01T21:01:00Z"),
                                           makeRequest(3, kConfirmed, 0, "2024-05-01T21:02:00Z"),
                                           makeRequest(4, kConfirmed, 0, "2024-05-01T21:03:00Z")});
        const ExportOutcome outcome = run(store.requests()->exportConfirmedRequests());
        // Tracks missing from the library are no failure, not even when none could go over; the
        // outcome reports them separately in notInLibrary.
        EXPECT_EQ(outcome.failure, std::nullopt);
        EXPECT_EQ(outcome.exported, c.exported);
        EXPECT_EQ(outcome.notInLibrary.size(), c.notInLibrary.size());
        EXPECT_EQ(store.exportedRequestIds(), c.remembered);
        // What stays unexported is what was not remembered: 4 - 1 = 3 in the case with one linked
        // track. Those requests are offered again by the next export.
        EXPECT_EQ(store.requests()->unexportedConfirmedRequests().size(), 4 - c.remembered.size());
        EXPECT_EQ(describeLeftOut(outcome).isEmpty(), c.notInLibrary.isEmpty());
    }
}

TEST(AppStoreRequests, LoadingTheExportMemory)
{
    // The stored list counts as a whole: one entry that is no integer discards it, so [4,"x"]
    // gives nothing rather than 4. Repeated ids merge in the set, so [4,5,5] gives 4 and 5.
    const struct {
        const char *name;
        std::optional<QByteArray> stored;
        QSet<qint64> expected;
    } cases[] = {
        {"no entry", std::nullopt, {}},
        {"stored list", QByteArray("[4,5,5]"), {4, 5}},
        {"not a list of integers", QByteArray("[4,\"x\"]"), {}},
        {"fractions", QByteArray("[4.5]"), {}},
        {"not JSON", QByteArray("garbage"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        if (c.stored)
            rig.prefs().setBytes(QStringLiteral("exportedRequestIds_evt1"), *c.stored);
        AppStore &store = rig.make();
        QSignalSpy changed(&store, &AppStore::exportedRequestIdsChanged);
        store.requests()->loadExportedRequestIds();
        EXPECT_EQ(store.exportedRequestIds(), c.expected);
        // Loading an empty or unreadable memory into a store that has none changes nothing, so no
        // signal is sent.
        EXPECT_EQ(changed.count(), c.expected.isEmpty() ? 0 : 1);
    }

    // Without an active event the memory stays as it is and nothing is stored.
    AppStoreRig rig;
    // Default settings have no active event, and the memory's key is made from the event id.
    // Saving anyway would write an entry under the bare prefix, which the last check looks for.
    AppStore &store = rig.make(AppSettings());
    store.setExportedRequestIds({8});
    store.requests()->loadExportedRequestIds();
    store.requests()->saveExportedRequestIds();
    EXPECT_EQ(store.exportedRequestIds(), QSet<qint64> {8});
    EXPECT_EQ(storedExport(rig, QString()), QStringLiteral("<none>"));
}

TEST(AppStoreRequests, LocalFilePathOfAnUnknownTrackIsAbsent)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    Track track;
    // Request 3 asks for track 30, which is in the cache; request 1 asks for track 10, which is
    // not. The path therefore comes from the cached track with the request's track id.
    track.id = 30;
    track.folderPath = QStringLiteral("/tmp/song.mp3");
    store.setCachedTracks({track});
    EXPECT_FALSE(store.requests()->localFilePath(makeRequest(1)));
    EXPECT_EQ(store.requests()->localFilePath(makeRequest(3)), track.localFilePath());
}

// ---- Maintenance ------------------------------------------------------------------

TEST(AppStoreMaintenance, RefreshAll)
{
    {
        SCOPED_TRACE("no active event");
        AppStoreRig rig;
        AppStore &store = rig.make(AppSettings());
        run(store.session()->refreshAll());
        EXPECT_TRUE(rig.api.calls.isEmpty());
    }
    AppStoreRig rig;
    // The local preferences hold the playlist choices of this computer, and the server's reply
    // below does not carry them. The refresh has to merge the two: the guest limit of 9 comes from
    // the server, the playlist ids stay.
    EventPreferences local;
    local.djSoftwarePlaylistIds = {{QStringLiteral("serato"), QStringLiteral("crate")}};
    local.activePlaylistId = 3;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), local)}, rig.prefs());
    EventPreferences server;
    server.maxRequestsPerGuest = 9;
    rig.api.preferences = [server](QString) { return server; };
    // One failing part must not stop the rest. Requests, messages, tracks and preferences still
    // arrive, and the statistics keep their value, so their signal is not sent.
    rig.api.stats = [](QString) { return ApiResult<EventStats>(APIError::serverError(502)); };
    rig.api.requests = [](QString) { return QList<MusicRequest> {makeRequest(1)}; };
    rig.api.messages = [](QString) { return QList<GuestMessage> {makeMessage(1, QStringLiteral("Hi"))}; };
    Track track;
    track.id = 5;
    rig.api.tracks = [track](QString) { return QList<Track> {track}; };
    AppStore &store = rig.make();
    QSignalSpy stats(&store, &AppStore::statsChanged);

    run(store.session()->refreshAll());
    EXPECT_EQ(store.requestStore()->requests().size(), 1);
    EXPECT_EQ(store.messageStore()->messages().size(), 1);
    EXPECT_EQ(store.cachedTracks(), QList<Track> {track});
    EXPECT_EQ(stats.count(), 0);
    const EventPreferences after = *SavedEvent::loadAll(rig.prefs()).first().preferences;
    EXPECT_EQ(after.maxRequestsPerGuest, 9);
    // Kept: these belong to this computer (a plain replacement would lose them).
    EXPECT_EQ(after.djSoftwarePlaylistIds, local.djSoftwarePlaylistIds);
    EXPECT_EQ(after.activePlaylistId, 3);
}

TEST(AppStoreMaintenance, SetEventActive)
{
    // The number at the end of a call is the new state, 0 for off and 1 for on. An event that was
    // active before is switched off first; when it is the same event, or there was none, that call
    // must not be made.
    const struct {
        const char *name;
        QString activeBefore;
        QStringList switchCalls;
    } cases[] = {
        {"from another event", QStringLiteral("old"), {"setEventActive old 0", "setEventActive evt1 1"}},
        {"the same event", QStringLiteral("evt1"), {"setEventActive evt1 1"}},
        {"from no event", QString(), {"setEventActive evt1 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        AppSettings settings = AppStoreRig::defaultSettings();
        settings.activeEventId = c.activeBefore;
        SavedEvent saved = makeSavedEvent(QStringLiteral("evt1"));
        SavedEvent::saveAll({saved}, rig.prefs());
        AppStore &store = rig.make(settings);
        // Both switch calls are refused, and still the event becomes the active one, in the
        // running settings as well as in the stored ones, and the store goes on to connect to it.
        rig.api.status = [] { return ApiStatus(APIError::serverError(500)); }; // ignored

        run(store.session()->setEventActive(saved));
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("setEventActive")), c.switchCalls);
        EXPECT_EQ(store.settings().activeEventId, QStringLiteral("evt1"));
        EXPECT_EQ(AppSettings::load(rig.prefs()).activeEventId, QStringLiteral("evt1"));
        EXPECT_TRUE(SavedEvent::loadAll(rig.prefs()).first().lastUsedAt);
        // One health check shows that connecting ran once as part of the switch, and the loaded
        // event shows that it got through.
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("checkHealth")).size(), 1);
        EXPECT_TRUE(store.event());
    }
}

TEST(AppStoreMaintenance, CreateEventSendsTheCopysPreferencesToTheNewEvent)
{
    AppStoreRig rig;
    EventPreferences preferences;
    preferences.activePlaylistId = 12;
    const SavedEvent source = makeSavedEvent(QStringLiteral("evt1"), preferences);
    SavedEvent::saveAll({source}, rig.prefs());
    rig.api.create = [](QString dj, QString name, QString, std::optional<QString>) {
        return ApiResult<CreateEventResponse>(CreateEventResponse {QStringLiteral("evt2"), dj, name});
    };
    AppStore &store = rig.make();

    const ApiResult<SavedEvent> copy = run(store.session()->createEvent(source, QStringLiteral("Copy")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id, QStringLiteral("evt2"));
    EXPECT_EQ(rig.api.calls, (QStringList {"createEvent DJ Test|Copy|4321|-", "updatePreferences evt2"}));
    // The preferences are copied from the source but must carry the copy's name. Sent unchanged,
    // they would give the new event the name of the old one.
    EXPECT_EQ(rig.api.sentPreferences.first().eventName, QStringLiteral("Copy"));
    EXPECT_EQ(SavedEvent::loadAll(rig.prefs()).size(), 2);
    // Making a copy does not switch to it: the DJ stays in the event that was active.
    EXPECT_EQ(store.settings().activeEventId, QStringLiteral("evt1"));

    // A reply that does not decode stores nothing.
    rig.api.create = [](QString, QString, QString, std::optional<QString>) {
        return ApiResult<CreateEventResponse>(json::DecodeError {QStringLiteral("id"), QStringLiteral("missing")});
    };
    EXPECT_FALSE(run(store.session()->createEvent(source, QStringLiteral("Again"))));
    EXPECT_EQ(SavedEvent::loadAll(rig.prefs()).size(), 2);
}

TEST(AppStoreMaintenance, ACopyOfADjWithoutAPinIsMadeWithTheStoredOne)
{
    AppStoreRig rig;
    // The settings below have no PIN, so the one stored under this key is used for the new event,
    // as the 2468 in the recorded call shows.
    rig.prefs().setText(QString::fromLatin1(EventSession::kRecreationPinKey), QStringLiteral("2468"));
    rig.api.create = [](QString dj, QString name, QString, std::optional<QString>) {
        return ApiResult<CreateEventResponse>(CreateEventResponse {QStringLiteral("evt2"), dj, name});
    };
    AppSettings settings;
    settings.djName = QStringLiteral("DJ Mail");
    settings.activeEventId = QStringLiteral("evt1");
    AppStore &store = rig.make(settings);

    ASSERT_TRUE(run(store.session()->createEvent(makeSavedEvent(QStringLiteral("evt1")), QStringLiteral("Copy"))));
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("createEvent")),
              QStringList {"createEvent DJ Mail|Copy|2468|-"});
}

TEST(AppStoreMaintenance, SaveSettingsPassesANewPinToEverySavedEvent)
{
    AppStoreRig rig;
    SavedEvent::saveAll({makeSavedEvent("a"), makeSavedEvent("b"), makeSavedEvent("c")}, rig.prefs());
    AppStore &store = rig.make();

    store.session()->saveSettings([](AppSettings &s) { s.language = QStringLiteral("en"); });
    // Clearing the PIN is a change as well, but there is no new PIN to pass on, so the service is
    // not called. The language change before it is stored without a call too.
    store.session()->saveSettings([](AppSettings &s) { s.djPin.clear(); });
    EXPECT_TRUE(rig.api.calls.isEmpty());
    EXPECT_EQ(AppSettings::load(rig.prefs()).language, QStringLiteral("en"));

    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); }; // each failure is skipped
    // The refusal for "a" must not keep "b" and "c" from being tried, and the new PIN is stored on
    // this computer whatever the service answers.
    store.session()->saveSettings([](AppSettings &s) { s.djPin = QStringLiteral("9999"); });
    EXPECT_EQ(rig.api.calls, (QStringList {"updateDJPin 9999 a", "updateDJPin 9999 b", "updateDJPin 9999 c"}));
    EXPECT_EQ(AppSettings::load(rig.prefs()).djPin, QStringLiteral("9999"));
}

TEST(AppStoreMaintenance, ApplyEventSoftwareSettings)
{
    AppStoreRig rig;
    SavedEvent::saveAll({makeSavedEvent("evt1")}, rig.prefs());
    AppStore &store = rig.make();
    // The names in the preferences are also copied into the saved event's own fields, so both
    // places agree afterwards. It is a change on this computer alone: the service gets no call.
    EventPreferences preferences = withProgram(QStringLiteral("virtualdj"));
    preferences.eventName = QStringLiteral("Renamed");
    preferences.djName = QStringLiteral("DJ New");
    store.session()->applyEventSoftwareSettings(preferences);
    const SavedEvent saved = SavedEvent::loadAll(rig.prefs()).first();
    EXPECT_EQ(saved.preferences, preferences);
    EXPECT_EQ(saved.eventName, QStringLiteral("Renamed"));
    EXPECT_EQ(saved.djName, QStringLiteral("DJ New"));
    EXPECT_TRUE(rig.api.calls.isEmpty());
}

TEST(AppStoreMaintenance, OverlayServerFollowsTheConfiguration)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    OverlayConfig config = store.overlayConfig();
    config.enabled = true;
    config.port = 9100;
    config.showNowPlayingVotes = true;
    store.setOverlayConfig(config);
    rig.overlay.broadcasts.clear();

    // The first update with the overlay enabled starts the server and gives it the function it
    // calls for its initial state.
    store.overlayFeed()->updateOverlayConfig();
    EXPECT_EQ(rig.overlay.started, QList<qint64> {9100});
    ASSERT_TRUE(rig.overlay.initialState);

    // Running: pushed as initial state plus votes; never restarted, not even for a new port.
    config.port = 9200;
    store.setOverlayConfig(config);
    rig.overlay.broadcasts.clear();
    store.overlayFeed()->updateOverlayConfig();
    EXPECT_EQ(rig.overlay.started, QList<qint64> {9100});
    EXPECT_EQ(rig.overlay.types(), (QList<OverlayEventType> {OverlayEventType::initialState, OverlayEventType::nowPlayingVotes}));

    // A new page of an offline event still sees the track.
    DJEvent offline;
    offline.nowPlaying = NowPlayingInfo {QStringLiteral("Song"), QStringLiteral("Artist"), QString()};
    store.setEvent(offline);
    // The function is called after the event was exchanged, so it reads the store at the time of
    // the call. A state fixed when the server started would not have this song. Votes and guests
    // are still numbers here, 0 and not absent.
    const OverlayEvent initial = rig.overlay.initialState();
    EXPECT_EQ(initial.type, OverlayEventType::initialState);
    EXPECT_EQ(initial.title, QStringLiteral("Song"));
    EXPECT_EQ(initial.upVotes, 0);
    EXPECT_EQ(initial.guestCount, 0);

    config.enabled = false;
    store.setOverlayConfig(config);
    store.overlayFeed()->updateOverlayConfig();
    EXPECT_EQ(rig.overlay.stops, 1);
}

// ---- DJ software ------------------------------------------------------------------

TEST(AppStoreDJSoftware, NowPlayingVotes)
{
    // A vote is the sign, then the exact title; expected holds up votes first, then down votes.
    // The space between the two may be missing. A skin tone joins the thumb into another
    // character, so that message does not begin with the plain sign and counts for neither side.
    const struct {
        const char *name;
        QString content;
        QString type;
        NowPlayingVotes expected;
    } cases[] = {
        {"up vote", "👍 Song", "track_vote", {1, 0}},
        {"down vote", "👎 Song", "track_vote", {0, 1}},
        {"sign must come first", "Song 👍", "track_vote", {0, 0}},
        {"title is case-sensitive", "👎 song", "track_vote", {0, 0}},
        {"other message type", "👍 Song", "message", {0, 0}},
        {"skin tone is another character", "👍🏽 Song", "track_vote", {0, 0}},
        {"down vote with skin tone", "👎🏿 Song", "track_vote", {0, 0}},
        {"sign right before the title", "👍Song", "track_vote", {1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        AppStore &store = rig.make();
        DJEvent event;
        event.nowPlaying = NowPlayingInfo {QStringLiteral("Song"), QString(), QString()};
        store.setEvent(event);
        store.messageStore()->setMessages({makeMessage(1, c.content, c.type)});
        EXPECT_EQ(store.deck()->nowPlayingVotes(), c.expected);
    }
    AppStoreRig rig;
    AppStore &store = rig.make();
    DJEvent event;
    // A playing track with an empty title: what follows the sign in the message is blank too, so a
    // plain comparison would find them equal and count a vote for nothing.
    event.nowPlaying = NowPlayingInfo {};
    store.setEvent(event);
    store.messageStore()->setMessages({makeMessage(1, QStringLiteral("👍 "), QStringLiteral("track_vote"))});
    EXPECT_EQ(store.deck()->nowPlayingVotes(), (NowPlayingVotes {0, 0}));
}

TEST(AppStoreDJSoftware, SampleOfAnOfflineEventIsKeptButNotShown)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    DJEvent offline;
    store.setEvent(offline);
    const NowPlayingInfo info {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("now")};
    store.deck()->handleDJNowPlaying(info);
    EXPECT_FALSE(store.event()->nowPlaying); // applied on the main thread's next turn
    // Runs what the handler queued for the main thread. Until then the event is unchanged, which
    // the check before this line relies on.
    drainEvents();
    EXPECT_EQ(store.event()->nowPlaying, info);
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());

    // With no event loaded the same report does reach the overlay. What holds it back above is an
    // event that is known to be offline, not the absence of an active one.
    store.setEvent(std::nullopt);
    store.deck()->handleDJNowPlaying(info);
    drainEvents();
    EXPECT_EQ(rig.overlay.types(), QList<OverlayEventType> {OverlayEventType::nowPlaying});
}

TEST(AppStoreDJSoftware, OnlineAndOffline)
{
    AppStoreRig rig;
    EventPreferences preferences = withProgram(QStringLiteral("rekordbox"));
    SavedEvent::saveAll({makeSavedEvent("evt1", preferences)}, rig.prefs());
    AppStore &store = rig.make();
    DJEvent event;
    event.isActive = true;
    store.setEvent(event);

    // The capture has to exist before the calls, since the checks look for lines logged while it
    // is in place.
    log::Capture capture;
    run(store.session()->setEventOffline());
    EXPECT_FALSE(store.event()->isActive);
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] setEventOffline OK for evt1")));
    EXPECT_EQ(rig.dj.calls, QStringList {"stopPolling"});

    // Refused: logged, shown, and polling starts all the same.
    rig.dj.calls.clear();
    rig.api.status = [] { return ApiStatus(APIError::serverMessage(409, QStringLiteral("event is locked"))); };
    run(store.session()->setEventOnline());
    EXPECT_FALSE(store.event()->isActive);
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] setEventOnline FAILED: serverMessage(409, event is locked)")));
    // The DJ sees the number in the interface language; the service's own words, "event is
    // locked", go to the log alone.
    EXPECT_EQ(store.connectionError(), localizedString(QStringLiteral("error_action_refused"), rig.prefs()).arg(409));
    EXPECT_EQ(rig.dj.calls, (QStringList {"configure", "startPolling 3"}));

    // Serato is not polled.
    SavedEvent::saveAll({makeSavedEvent("evt1", withProgram(QStringLiteral("serato")))}, rig.prefs());
    // Serato is still configured, but polling is not started although the now-playing display is
    // on, and the log line names the reason.
    rig.dj.calls.clear();
    run(store.session()->setEventOnline());
    EXPECT_EQ(rig.dj.calls, QStringList {"configure"});
    EXPECT_TRUE(capture.contains(QStringLiteral("[AppStore] setEventOnline: polling skipped — showNowPlaying=true, supported=false")));

    store.session()->disconnectFromEvent();
    EXPECT_FALSE(store.event());
    EXPECT_FALSE(store.isAuthenticated());
}

TEST(AppStoreDJSoftware, RefreshStoresThePlaylistIdOrTheError)
{
    AppStoreRig rig;
    SavedEvent::saveAll({makeSavedEvent("evt1", withProgram(QStringLiteral("virtualdj")))}, rig.prefs());
    AppStore &store = rig.make();
    // The id found by the check is stored twice: as the current playlist id and in the map under
    // the program's name, where it stays apart from the ids of other programs.
    rig.dj.checkResult.playlistId = QStringLiteral("vdj-7");
    run(store.deck()->refreshDJSoftware(QStringLiteral("Party")));
    const EventPreferences after = *SavedEvent::loadAll(rig.prefs()).first().preferences;
    EXPECT_EQ(after.djSoftwarePlaylistId, QStringLiteral("vdj-7"));
    EXPECT_EQ(after.djSoftwarePlaylistIds.value(QStringLiteral("virtualdj")), QStringLiteral("vdj-7"));
    EXPECT_EQ(rig.dj.calls, (QStringList {"configure", "checkEventPlaylist Party", "refreshBridgeStatuses"}));

    // A failed check puts its text where the DJ software's error is shown, and the bridge statuses
    // are still refreshed as the last step.
    rig.dj.checkResult = EventPlaylistCheck {std::nullopt, DJSoftwareError {QStringLiteral("DJ-Software nicht erreichbar")}};
    run(store.deck()->refreshDJSoftware(QStringLiteral("Party")));
    EXPECT_EQ(rig.dj.error, QStringLiteral("DJ-Software nicht erreichbar"));
    EXPECT_EQ(rig.dj.calls.last(), QStringLiteral("refreshBridgeStatuses"));
}

TEST(AppStoreDJSoftware, ClearingNowPlaying)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    DJEvent event;
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Song"), QString(), QString()};
    store.setEvent(event);
    rig.dj.playing = DJNowPlaying {QStringLiteral("Song"), QString(), {}};
    // Called without a track this clears the display in three places: the event, the DJ software
    // and the service, where title and artist are both empty around the bar. The overlay gets no
    // event from it.
    store.deck()->setManualNowPlaying();
    EXPECT_FALSE(store.event()->nowPlaying);
    EXPECT_FALSE(rig.dj.playing);
    EXPECT_EQ(rig.api.calls, QStringList {"updateNowPlaying |"});
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
}

// ---- Players ----------------------------------------------------------------------

TEST(AppStorePlayers, TagsConfirmOpenRequestsOfTheTrack)
{
    AppStoreRig rig;
    // Three tracks share one rekordbox id. Requests 1 to 4 ask for tracks 10 to 40, so the tag on
    // 501 reaches requests 1, 2 and 3 but not 4, whose track has no entry.
    rig.cdj.rekordboxIds = {{10, QStringLiteral("501")}, {20, QStringLiteral("501")}, {30, QStringLiteral("501")}};
    AppStore &store = rig.make();
    store.requestStore()->setRequests({makeRequest(1, kPending), makeRequest(2, kPending), makeRequest(3, kConfirmed), makeRequest(4, kPending)});

    store.deck()->handleCDJTagAdded(QStringLiteral("999"));
    store.deck()->handleCDJTagAdded(QStringLiteral("501"));
    // Request 3 is already confirmed, so 501 counts two open requests, not three. The tag on 999
    // finds none, sends nothing and is still logged with its 0.
    EXPECT_EQ(rig.cdjLog.lines,
              (QStringList {"TAG: Tag am CDJ auf rekordbox-ID 999 → 0 offene(r) Wunsch/Wünsche bestätigen",
                            "TAG: Tag am CDJ auf rekordbox-ID 501 → 2 offene(r) Wunsch/Wünsche bestätigen"}));
    EXPECT_EQ(rig.api.calls, (QStringList {"updateRequestStatus 1 confirmed", "updateRequestStatus 2 confirmed"}));
}

TEST(AppStorePlayers, PlayedTracksMarkOpenAndConfirmedRequests)
{
    AppStoreRig rig;
    rig.cdj.rekordboxIds = {{10, QStringLiteral("501")}, {20, QStringLiteral("501")}, {30, QStringLiteral("501")}};
    AppStore &store = rig.make();
    store.requestStore()->setRequests({makeRequest(1, kPending), makeRequest(2, kConfirmed), makeRequest(3, RequestStatus::declined),
                                       makeRequest(4, kPending)});
    // Unlike a tag, a played track also takes requests that are already confirmed: 1 is open, 2
    // confirmed, and both are marked. Request 3 was declined and stays so; request 4 belongs to
    // another track. Neither overlay nor playlist follows.
    store.deck()->handleCDJTrackPlayed(QStringLiteral("501"));
    EXPECT_EQ(rig.api.calls, (QStringList {"updateRequestStatus 1 played", "updateRequestStatus 2 played"}));
    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
    EXPECT_TRUE(rig.dj.calls.isEmpty());

    // The same track is reported again, now with the service refusing. The failure has to reach
    // the dashboard, since no button was pressed that could show it.
    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
    store.deck()->handleCDJTrackPlayed(QStringLiteral("501"));
    EXPECT_EQ(store.connectionError(),
              localizedString(QStringLiteral("request_played_failed"), rig.prefs())
                  .arg(webservice::ApiFailure(APIError::serverError(500)).localizedDescription(rig.prefs())));
}

TEST(AppStorePlayers, GuestMessagesForThePlayers)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.cdjLibraryEnabled = true;
    AppStore &store = rig.make(settings);
    run(store.session()->connectToEvent()); // installs the hand-off
    rig.cdj.messageUpdates.clear();

    GuestMessage reply = makeMessage(1, QStringLiteral("Thanks"));
    reply.isDjReply = true;
    GuestMessage unreadable = makeMessage(6, QStringLiteral("When?"));
    unreadable.createdAt = QStringLiteral("yesterday");
    // The DJ's reply, the vote and the message of spaces and a tab are left out. Message 4 stays
    // because its line break does not count as blank here, and its text goes over untrimmed.
    store.messageStore()->setMessages({
        reply,
        makeMessage(2, QStringLiteral("👍 Song"), QStringLiteral("track_vote")),
        makeMessage(3, QStringLiteral(" \t ")),
        makeMessage(4, QStringLiteral("  \n")),
        makeMessage(5, QStringLiteral("Play 90s")),
        unreadable,
    });
    ASSERT_EQ(rig.cdj.messageUpdates.size(), 1);
    const QList<CDJMessageEntry> entries = rig.cdj.messageUpdates.first();
    ASSERT_EQ(entries.size(), 3);
    // The order is newest first, by the text of the time: "y" comes after "2", so the unreadable
    // time leads. It is shown as an empty time, and the message is not dropped for it.
    EXPECT_EQ(entries.at(0).id, 6); // "yesterday" sorts after the digits as text
    EXPECT_EQ(entries.at(0).time, QString());
    EXPECT_EQ(entries.at(1).id, 5);
    // Worked out in local time, as the players show it, so the check holds in whatever time zone
    // the test runs.
    EXPECT_EQ(entries.at(1).time,
              QDateTime::fromString(QStringLiteral("2024-05-01T21:15:00Z"), Qt::ISODate).toLocalTime().toString("HH:mm"));
    EXPECT_EQ(entries.at(2).id, 4);
    EXPECT_EQ(entries.at(2).text, QStringLiteral("  \n"));

    // Switched off: the players keep what they have.
    rig.settings->update([](AppSettings &s) { s.cdjLibraryEnabled = false; });
    // The lists change, but with the library off no further update goes out, not even an empty one
    // that would clear the players' messages.
    store.messageStore()->setMessages({});
    EXPECT_EQ(rig.cdj.messageUpdates.size(), 1);
}

TEST(AppStorePlayers, DemoRecordsNeverReachThePlayers)
{
    AppStoreRig rig;
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.cdjLibraryEnabled = true;
    AppStore &store = rig.make(settings);
    run(store.session()->connectToEvent()); // installs the hand-off
    rig.cdj.calls.clear();
    rig.cdj.messageUpdates.clear();

    // Just request 7 has a positive id, so one request goes into the sync. The demo records before
    // and after it show that both an open and a confirmed one are left out.
    store.requestStore()->setRequests({makeRequest(-3, kPending), makeRequest(7, kPending), makeRequest(-2, kConfirmed)});
    ASSERT_FALSE(rig.cdj.calls.isEmpty());
    EXPECT_TRUE(rig.cdj.calls.last().startsWith(QStringLiteral("scheduleSync 1 "))) << rig.cdj.calls.last().toStdString();

    store.messageStore()->setMessages({makeMessage(-1, QStringLiteral("Demo hello")), makeMessage(8, QStringLiteral("Real hello"))});
    // The message update still happens once; message -1 is taken out of it and message 8 remains.
    ASSERT_EQ(rig.cdj.messageUpdates.size(), 1);
    ASSERT_EQ(rig.cdj.messageUpdates.first().size(), 1);
    EXPECT_EQ(rig.cdj.messageUpdates.first().first().id, 8);
}

TEST(AppStorePlayers, NowPlayingFromAPlayer)
{
    AppStoreRig rig;
    AppStore &store = rig.make();
    // Without a callback the track goes straight into the DJ software's state and to the service.
    store.deck()->handleCDJNowPlaying(QStringLiteral("Song"), QStringLiteral("Artist"));
    ASSERT_TRUE(rig.dj.playing);
    EXPECT_EQ(rig.dj.playing->title, QStringLiteral("Song"));
    EXPECT_EQ(rig.api.calls, QStringList {"updateNowPlaying Song|Artist"});

    std::optional<NowPlayingInfo> reported;
    // With a callback installed, the player's track is also reported through it, in the form the
    // rest of the app takes from the DJ software.
    rig.dj.callback = [&reported](std::optional<NowPlayingInfo> info) { reported = info; };
    store.deck()->handleCDJNowPlaying(QStringLiteral("Next"), QStringLiteral("Artist"));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->trackTitle, QStringLiteral("Next"));
}

TEST(AppStorePlayers, EventPlaylistForThePlayers)
{
    ServerPlaylist withTracks;
    withTracks.id = 4;
    withTracks.name = QStringLiteral("Event");
    Track track;
    track.id = 1;
    withTracks.tracks = QList<Track> {track};
    // The tracks of this playlist are left unset, not set to an empty list. The players must still
    // get the playlist by its name, with no tracks, and not lose it as they would an unknown one.
    ServerPlaylist bare;
    bare.id = 5;
    bare.name = QStringLiteral("Bare");
    const struct {
        const char *name;
        // Both an absent id and one the service does not list, such as 6, give no playlist for the
        // players.
        std::optional<qint64> activePlaylist;
        std::optional<CDJEventPlaylist> expected;
    } cases[] = {
        {"no playlist chosen", std::nullopt, std::nullopt},
        {"playlist with tracks", 4, CDJEventPlaylist {QStringLiteral("Event"), {track}}},
        {"playlist without tracks", 5, CDJEventPlaylist {QStringLiteral("Bare"), {}}},
        {"unknown playlist", 6, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        EventPreferences preferences;
        preferences.activePlaylistId = c.activePlaylist;
        SavedEvent::saveAll({makeSavedEvent("evt1", preferences)}, rig.prefs());
        rig.api.playlists = [withTracks, bare] { return QList<ServerPlaylist> {withTracks, bare}; };
        AppStore &store = rig.make();
        EXPECT_EQ(run(store.deck()->loadCDJEventPlaylist()), c.expected);
    }
}
