// Operations that wait for several replies while the DJ switches the active
// event: every reply is held on the test clock, and the switch comes between
// each pair of steps. What an operation loaded for one event must never reach
// the state, the stores or the saved entry of another, and no call may go out
// for an event with another event's data.

#include "AppStoreFakes.h"

#include "live/ActionGuard.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kReply = 10ms;

// What the service holds for an event: everything names its event, so that
// a reply that lands in the wrong place shows.
DJEvent serverEvent(const QString &id)
{
    DJEvent e;
    e.id = id;
    e.eventName = QStringLiteral("Party ") + id;
    e.isActive = true;
    e.guestCount = id == QLatin1String("evt1") ? 11 : 22;
    return e;
}

qint64 numberOf(const QString &id)
{
    return id == QLatin1String("evt1") ? 1 : 2;
}

EventPreferences serverPreferences(const QString &id)
{
    EventPreferences p = EventPreferences::defaults();
    p.eventName = QStringLiteral("Server ") + id;
    p.djName = QStringLiteral("Server DJ ") + id;
    p.maxRequestsPerGuest = numberOf(id) * 100;
    p.voteOnlyMode = id == QLatin1String("evt1");
    return p;
}

EventPreferences localPreferences(const QString &id)
{
    EventPreferences p = EventPreferences::defaults();
    p.eventName = QStringLiteral("Local ") + id;
    p.maxRequestsPerGuest = numberOf(id);
    return p;
}

// A rig whose service answers per event, every reply kReply after the one before.
void answerPerEvent(AppStoreRig &rig)
{
    rig.api.replyDelay = kReply;
    rig.api.event = [](QString id) { return ApiResult<DJEvent>(serverEvent(id)); };
    rig.api.requests = [](QString id) { return QList<MusicRequest> {makeRequest(numberOf(id))}; };
    rig.api.messages = [](QString id) { return QList<GuestMessage> {makeMessage(numberOf(id), id)}; };
    rig.api.stats = [](QString id) {
        EventStats stats;
        stats.pendingCount = numberOf(id);
        return ApiResult<EventStats>(stats);
    };
    rig.api.tracks = [](QString id) {
        Track track;
        track.id = numberOf(id);
        return QList<Track> {track};
    };
    rig.api.preferences = [](QString id) { return serverPreferences(id); };
}

void saveBothEvents(AppStoreRig &rig)
{
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), localPreferences(QStringLiteral("evt1"))),
                         makeSavedEvent(QStringLiteral("evt2"), localPreferences(QStringLiteral("evt2")))},
                        rig.prefs());
}

std::optional<SavedEvent> savedEntry(AppStoreRig &rig, const QString &id)
{
    for (const SavedEvent &e : SavedEvent::loadAll(rig.prefs())) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

// The switch as the start-up synchronisation makes it, through the settings owner.
void switchTo(AppStoreRig &rig, const QString &id)
{
    rig.settings->update([&id](AppSettings &s) { s.activeEventId = id; });
}

// The stored export memory of an event.
QSet<qint64> storedExportIdsOf(AppStoreRig &rig, const QString &id)
{
    const std::optional<QByteArray> bytes = rig.prefs().bytes(QStringLiteral("exportedRequestIds_") + id);
    if (!bytes)
        return {};
    const json::Result<QList<qint64>> ids = json::decode<QList<qint64>>(*bytes);
    return ids ? QSet<qint64>(ids->begin(), ids->end()) : QSet<qint64> {};
}

// Polling runs when its last start came after its last stop.
bool polls(const FakeDJManager &dj)
{
    for (qsizetype i = dj.calls.size() - 1; i >= 0; --i) {
        if (dj.calls.at(i).startsWith(QLatin1String("startPolling")))
            return true;
        if (dj.calls.at(i) == QLatin1String("stopPolling"))
            return false;
    }
    return false;
}

// The calls made from the given position on.
QStringList callsFrom(const AppStoreRig &rig, qsizetype position)
{
    return rig.api.calls.mid(position);
}

} // namespace

// The connect chain, with the switch while each of its replies is awaited:
// the chain leaves the old event without applying or storing anything of it
// and connects the new one from the start.
TEST(AppStoreEventSwitch, ConnectChainFollowsASwitchBetweenAnyTwoSteps)
{
    const QStringList steps {"checkHealth",      "authenticateWithPin evt1 4321", "fetchEvent evt1",
                             "fetchRequests evt1", "fetchMessages evt1",           "fetchEventStats evt1",
                             "fetchTracks evt1", "fetchPreferences evt1"};
    for (qsizetype point = 0; point < steps.size(); ++point) {
        SCOPED_TRACE("switch while waiting for " + steps.at(point).toStdString());
        AppStoreRig rig;
        answerPerEvent(rig);
        saveBothEvents(rig);
        rig.prefs().setBytes(QStringLiteral("exportedRequestIds_evt2"), QByteArray("[2]"));
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(kReply * point);
        ASSERT_EQ(rig.api.calls, steps.mid(0, point + 1));

        switchTo(rig, QStringLiteral("evt2"));
        const qsizetype atSwitch = rig.api.calls.size();
        rig.scheduler->advance(1s);

        // Nothing more went out for the old event; the new one was connected from the start.
        EXPECT_FALSE(callsFrom(rig, atSwitch).join(QLatin1Char(',')).contains(QStringLiteral("evt1")))
            << callsFrom(rig, atSwitch).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchPreferences ")).last(), QStringLiteral("fetchPreferences evt2"));
        EXPECT_FALSE(store.isConnecting());
        ASSERT_TRUE(store.event());
        EXPECT_EQ(store.event()->eventName, QStringLiteral("Party evt2"));
        EXPECT_EQ(store.guestCount(), 22);
        EXPECT_EQ(store.requestStore()->requests().first().id, 2);
        EXPECT_EQ(store.messageStore()->messages().first().content, QStringLiteral("evt2"));
        EXPECT_EQ(store.stats().pendingCount, 2);
        EXPECT_EQ(store.cachedTracks().first().id, 2);
        EXPECT_EQ(store.exportedRequestIds(), QSet<qint64> {2});
        EXPECT_EQ(store.webSocket()->eventId(), QStringLiteral("evt2"));

        // The old event's saved entry is as it was; the new one has its own service values.
        EXPECT_EQ(savedEntry(rig, QStringLiteral("evt1")),
                  makeSavedEvent(QStringLiteral("evt1"), localPreferences(QStringLiteral("evt1"))));
        const EventPreferences evt2 = *savedEntry(rig, QStringLiteral("evt2"))->preferences;
        EXPECT_EQ(evt2.eventName, QStringLiteral("Server evt2"));
        EXPECT_EQ(evt2.maxRequestsPerGuest, 200);
        EXPECT_FALSE(evt2.voteOnlyMode);
    }
}

// The re-creation of a lost event: the saved preferences of the lost event
// go to that event only, and a switch in between stops the re-creation.
TEST(AppStoreEventSwitch, RecreationStopsAtASwitchAndNeverSendsToTheNewEvent)
{
    const QStringList steps {"fetchEvent evt1", "createEvent Saved DJ|Saved evt1|4321|evt1", "fetchEvent evt1",
                             "updatePreferences evt1"};
    for (qsizetype point = 0; point < steps.size(); ++point) {
        SCOPED_TRACE("switch while waiting for " + steps.at(point).toStdString());
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        answerPerEvent(rig);
        saveBothEvents(rig);
        bool created = false;
        rig.api.event = [&created](QString id) -> ApiResult<DJEvent> {
            if (id == QLatin1String("evt1") && !created)
                return APIError::notFound();
            return serverEvent(id);
        };
        rig.api.create = [&created](QString dj, QString name, QString, std::optional<QString> id) {
            created = true;
            return ApiResult<CreateEventResponse>(CreateEventResponse {*id, dj, name});
        };
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(kReply * (point + 1)); // the health check, then the steps above
        ASSERT_EQ(rig.api.calls.last(), steps.at(point));

        switchTo(rig, QStringLiteral("evt2"));
        rig.scheduler->advance(1s);

        for (const QString &call : rig.api.callsStartingWith(QStringLiteral("updatePreferences")))
            EXPECT_EQ(call, QStringLiteral("updatePreferences evt1"));
        for (const EventPreferences &sent : rig.api.sentPreferences)
            EXPECT_EQ(sent, localPreferences(QStringLiteral("evt1")));
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("createEvent")).size(), point > 0 ? 1 : 0);
        ASSERT_TRUE(store.event());
        EXPECT_EQ(store.event()->id, QStringLiteral("evt2"));
        EXPECT_EQ(savedEntry(rig, QStringLiteral("evt1")),
                  makeSavedEvent(QStringLiteral("evt1"), localPreferences(QStringLiteral("evt1"))));
        EXPECT_EQ(savedEntry(rig, QStringLiteral("evt2"))->preferences->eventName, QStringLiteral("Server evt2"));
    }
}

// The five reloads of refreshAll answer one after another; the switch comes
// after each number of replies. Replies that arrive after it are dropped.
TEST(AppStoreEventSwitch, RefreshAllDropsRepliesThatArriveAfterASwitch)
{
    for (int point = 0; point <= 4; ++point) {
        SCOPED_TRACE(QStringLiteral("switch after %1 replies").arg(point).toStdString());
        AppStoreRig rig;
        answerPerEvent(rig);
        saveBothEvents(rig);
        AppStore &store = rig.make();
        store.session()->refreshAll();
        ASSERT_EQ(rig.api.calls, (QStringList {"fetchRequests evt1", "fetchMessages evt1", "fetchTracks evt1",
                                               "fetchEventStats evt1", "fetchPreferences evt1"}));
        rig.scheduler->advance(kReply * point);

        switchTo(rig, QStringLiteral("evt2"));
        rig.scheduler->advance(1s);

        EXPECT_EQ(store.requestStore()->requests().size(), point > 0 ? 1 : 0);
        EXPECT_EQ(store.messageStore()->messages().size(), point > 1 ? 1 : 0);
        EXPECT_EQ(store.cachedTracks().size(), point > 2 ? 1 : 0);
        EXPECT_EQ(store.stats().pendingCount, point > 3 ? 1 : 0);
        // The preferences come last: neither saved entry is touched.
        EXPECT_EQ(savedEntry(rig, QStringLiteral("evt1"))->preferences, localPreferences(QStringLiteral("evt1")));
        EXPECT_EQ(savedEntry(rig, QStringLiteral("evt2"))->preferences, localPreferences(QStringLiteral("evt2")));
        EXPECT_EQ(rig.api.calls.size(), 5);
    }
}

// The export waits for the DJ program. Its requests belong to the event it
// started for: after a switch they are remembered in that event's stored
// memory, and the new event's memory stays as it was.
TEST(AppStoreEventSwitch, ExportRemembersItsRequestsForTheEventItStartedFor)
{
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "switch during the export" : "no switch");
        AppStoreRig rig;
        rig.dj.syncDelay = kReply;
        rig.prefs().setBytes(QStringLiteral("exportedRequestIds_evt1"), QByteArray("[7]"));
        rig.prefs().setBytes(QStringLiteral("exportedRequestIds_evt2"), QByteArray("[9]"));
        AppStore &store = rig.make();
        store.requests()->loadExportedRequestIds();
        store.requestStore()->setRequests({makeRequest(1, RequestStatus::confirmed, 0, QStringLiteral("2024-05-01T21:00:00Z"))});

        std::optional<std::optional<ExportFailure>> outcome;
        [](AppStore &s, std::optional<std::optional<ExportFailure>> &out) -> QCoro::Task<> {
            out = (co_await s.requests()->exportConfirmedRequests()).failure;
        }(store, outcome);
        if (switched) {
            switchTo(rig, QStringLiteral("evt2"));
            store.requests()->loadExportedRequestIds(); // as the connect to the new event does
        }
        rig.scheduler->advance(kReply);

        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, std::nullopt);
        EXPECT_EQ(storedExportIdsOf(rig, QStringLiteral("evt1")), (QSet<qint64> {1, 7}));
        EXPECT_EQ(rig.prefs().bytes(QStringLiteral("exportedRequestIds_evt2")), QByteArray("[9]"));
        EXPECT_EQ(store.exportedRequestIds(), switched ? QSet<qint64> {9} : (QSet<qint64> {1, 7}));
    }
}

// Single calls that apply their reply: when the reply comes after the new
// event was loaded, it is not theirs to apply.
TEST(AppStoreEventSwitch, SingleCallsDropTheirReplyAfterASwitch)
{
    const struct {
        const char *name;
        std::function<QCoro::Task<>(AppStore &)> call;
        bool newEventOnline; // the opposite of what the call would set
    } cases[] = {
        {"refreshStats", [](AppStore &s) { return s.session()->refreshStats(); }, true},
        {"setEventOffline", [](AppStore &s) -> QCoro::Task<> { co_await s.session()->setEventOffline(); }, true},
        {"setEventOnline", [](AppStore &s) -> QCoro::Task<> { co_await s.session()->setEventOnline(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        answerPerEvent(rig);
        const bool online = c.newEventOnline;
        rig.api.event = [online](QString id) {
            DJEvent e = serverEvent(id);
            e.isActive = id == QLatin1String("evt1") ? !online : online;
            return ApiResult<DJEvent>(e);
        };
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(1s);

        // The call's reply is slow; the switch and the new connect answer at once.
        rig.api.replyDelay = 500ms;
        c.call(store);
        rig.api.replyDelay = 0ms;
        switchTo(rig, QStringLiteral("evt2"));
        store.session()->connectToEvent();
        ASSERT_TRUE(store.event());
        ASSERT_EQ(store.event()->id, QStringLiteral("evt2"));
        const qsizetype djCalls = rig.dj.calls.size();
        rig.scheduler->advance(1s);

        EXPECT_EQ(store.event()->isActive, online);
        EXPECT_EQ(store.stats().pendingCount, 2);
        EXPECT_EQ(rig.dj.calls.mid(djCalls), QStringList {});
    }
}

// Confirm and decline wait for the service; a reply that lands after a
// switch never reaches the new event's DJ playlist, overlay or error lines.
TEST(AppStoreEventSwitch, ConfirmAndDeclineLeaveTheNewEventAlone)
{
    const struct {
        const char *name;
        std::function<QCoro::Task<>(AppStore &)> action;
    } cases[] = {
        {"confirm", [](AppStore &s) { return s.requests()->confirmRequest(makeRequest(1)); }},
        {"decline", [](AppStore &s) { return s.requests()->declineRequest(makeRequest(1)); }},
    };
    for (const auto &c : cases) {
        for (const bool refused : {false, true}) {
            for (const bool switched : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ", accepted")
                             + (switched ? ", switch before the reply" : ", no switch"));
                AppStoreRig rig;
                rig.api.replyDelay = kReply;
                if (refused)
                    rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
                AppStore &store = rig.make();
                c.action(store);
                if (switched)
                    switchTo(rig, QStringLiteral("evt2"));
                rig.scheduler->advance(kReply);

                EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")).size(), 1);
                EXPECT_EQ(rig.api.sentFor, QStringList {QStringLiteral("evt1")}); // the event it was made for
                const bool applies = !switched && !refused;
                // Besides the switch stopping the left event's polling, nothing reaches the DJ program.
                QStringList toProgram = rig.dj.calls;
                toProgram.removeAll(QStringLiteral("stopPolling"));
                EXPECT_EQ(toProgram.size(), applies ? 1 : 0) << rig.dj.calls.join(QLatin1Char(',')).toStdString();
                EXPECT_EQ(store.requests()->requestActionError(1).has_value(), refused && !switched);
                if (switched) {
                    EXPECT_TRUE(rig.overlay.broadcasts.isEmpty());
                }
            }
        }
    }
}

// Right after a switch the request list shown is still the previous event's
// until the new event's comes. Every action on one of its requests, the DJ's
// and the players', names the list's event: pressed while another event is
// active it is refused, sends nothing and shows the refusal at the request
// (not as a connection error) until the active event's list shows. On the
// active event's list, or on a list that names no event, it goes to the
// active event.
TEST(AppStoreEventSwitch, ActionsOnThePreviousEventsRequestListAreRefused)
{
    const struct {
        const char *name;
        std::function<void(AppStore &)> press;
        const char *call;
    } actions[] = {
        {"confirm", [](AppStore &s) { s.requests()->confirmRequest(makeRequest(1)); },
         "updateRequestStatus 1 confirmed"},
        {"decline", [](AppStore &s) { s.requests()->declineRequest(makeRequest(1)); },
         "updateRequestStatus 1 declined"},
        {"played", [](AppStore &s) { s.requests()->markRequestPlayed(1); }, "updateRequestStatus 1 played"},
        {"played on a player", [](AppStore &s) { s.deck()->handleCDJTrackPlayed(QStringLiteral("501")); },
         "updateRequestStatus 1 played"},
        {"tagged on a player", [](AppStore &s) { s.deck()->handleCDJTagAdded(QStringLiteral("501")); },
         "updateRequestStatus 1 confirmed"},
    };
    const struct {
        const char *name;
        const char *listOf; // the list's label
        const char *active; // the event active when pressed
        bool refused;
    } lists[] = {
        {"the previous event's list after a switch", "evt1", "evt2", true},
        {"the active event's list", "evt1", "evt1", false},
        {"a list naming no event", "", "evt2", false},
    };
    for (const auto &action : actions) {
        for (const auto &list : lists) {
            SCOPED_TRACE(std::string(action.name) + ", " + list.name);
            AppStoreRig rig;
            rig.api.replyDelay = kReply;
            rig.cdj.rekordboxIds = {{10, QStringLiteral("501")}};
            AppStore &store = rig.make();
            store.requestStore()->setRequestsOf(QString::fromLatin1(list.listOf), {makeRequest(1)});
            switchTo(rig, QString::fromLatin1(list.active));

            action.press(store);
            rig.scheduler->advance(kReply * 3);

            const QString refusal = listOfAnotherEventText(rig.prefs());
            if (list.refused) {
                EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")), QStringList {});
                EXPECT_EQ(store.requests()->requestActionError(1), refusal);
                EXPECT_EQ(store.connectionError(), std::nullopt);
                // Besides the switch stopping the left event's polling, nothing reaches the DJ program.
                QStringList toProgram = rig.dj.calls;
                toProgram.removeAll(QStringLiteral("stopPolling"));
                EXPECT_EQ(toProgram, QStringList {});
                // The previous event's list written again is still not the active event's.
                store.requestStore()->setRequestsOf(QStringLiteral("evt1"), {makeRequest(1)});
                EXPECT_EQ(store.requests()->requestActionError(1), refusal);
                // The new event's list comes: the refusal spoke of the list before it.
                store.requestStore()->setRequestsOf(QStringLiteral("evt2"), {makeRequest(2)});
                EXPECT_EQ(store.requests()->requestActionError(1), std::nullopt);
            } else {
                EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("updateRequestStatus")),
                          QStringList {QString::fromLatin1(action.call)});
                EXPECT_EQ(rig.api.sentFor, QStringList {QString::fromLatin1(list.active)});
                EXPECT_EQ(store.requests()->requestActionError(1), std::nullopt);
            }
        }
    }
}

// Each join of the live channel reloads the event's data, replies held on the
// test clock. Between any two replies comes one of: a switch of the event, a
// newer join (a reconnect), a pushed list. From then on only the newer state
// may land: nothing of the old event or of the older reload, and no list
// older than the one pushed.
TEST(AppStoreEventSwitch, ReloadAfterJoinLandsOnlyWhileItIsTheNewest)
{
    enum class Then { switchEvent, joinAgain, pushLists };
    const struct {
        const char *name;
        Then then;
    } cases[] = {{"switch the event", Then::switchEvent}, {"join again", Then::joinAgain}, {"push the lists", Then::pushLists}};
    const QStringList steps {"fetchEvent evt1",      "fetchRequests evt1", "fetchMessages evt1",
                             "fetchEventStats evt1", "fetchTracks evt1",   "fetchPreferences evt1"};
    for (const auto &c : cases) {
        for (qsizetype point = 0; point < steps.size(); ++point) {
            SCOPED_TRACE(std::string(c.name) + " while waiting for " + steps.at(point).toStdString());
            AppStoreRig rig;
            answerPerEvent(rig);
            // Every load answers anew, so an older reply shows by its number.
            qint64 loads = 0;
            rig.api.requests = [&loads](QString id) { return QList<MusicRequest> {makeRequest(numberOf(id) * 100 + ++loads)}; };
            rig.api.messages = [&loads](QString id) { return QList<GuestMessage> {makeMessage(numberOf(id) * 100 + ++loads, id)}; };
            saveBothEvents(rig);
            AppStore &store = rig.make();
            liveChannelOf(store).setupWebSocketCallbacks();
            Q_EMIT store.webSocket()->joined();
            rig.scheduler->advance(kReply * point);
            ASSERT_EQ(rig.api.calls, steps.mid(0, point + 1));

            // What lands from here on.
            QList<qint64> requestsShown, messagesShown;
            int eventsShown = 0;
            QObject::connect(&store, &AppStore::eventChanged, [&eventsShown] { ++eventsShown; });
            QObject::connect(store.requestStore(), &RequestStore::requestsWritten, [&] {
                for (const MusicRequest &r : store.requestStore()->requests())
                    requestsShown << r.id;
            });
            QObject::connect(store.messageStore(), &MessageStore::messagesWritten, [&] {
                for (const GuestMessage &m : store.messageStore()->messages())
                    messagesShown << m.id;
            });
            switch (c.then) {
            case Then::switchEvent:
                switchTo(rig, QStringLiteral("evt2"));
                break;
            case Then::joinAgain:
                Q_EMIT store.webSocket()->joined();
                break;
            case Then::pushLists:
                Q_EMIT store.webSocket()->requestsUpdated(QStringLiteral("evt1"), {makeRequest(7)});
                Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"),
                                                     {makeMessage(8, QStringLiteral("pushed"))});
                Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 3);
                break;
            }
            requestsShown.clear();
            messagesShown.clear();
            eventsShown = 0;
            rig.scheduler->advance(1s);

            switch (c.then) {
            case Then::switchEvent:
                EXPECT_TRUE(requestsShown.isEmpty() && messagesShown.isEmpty());
                EXPECT_EQ(savedEntry(rig, QStringLiteral("evt1")),
                          makeSavedEvent(QStringLiteral("evt1"), localPreferences(QStringLiteral("evt1"))));
                EXPECT_EQ(eventsShown, 0);
                break;
            case Then::joinAgain:
                // Only the newer reload's lists land (the last two loads), and it ran to its end.
                for (const qint64 id : requestsShown)
                    EXPECT_EQ(id, 100 + loads - 1);
                for (const qint64 id : messagesShown)
                    EXPECT_EQ(id, 100 + loads);
                ASSERT_EQ(store.requestStore()->requests().size(), 1);
                EXPECT_EQ(store.requestStore()->requests().first().id, 100 + loads - 1);
                ASSERT_EQ(store.messageStore()->messages().size(), 1);
                EXPECT_EQ(store.messageStore()->messages().first().id, 100 + loads);
                EXPECT_EQ(savedEntry(rig, QStringLiteral("evt1"))->preferences->eventName, QStringLiteral("Server evt1"));
                break;
            case Then::pushLists:
                // A pushed list is at least as new as any answer still on its way.
                EXPECT_TRUE(requestsShown.isEmpty() && messagesShown.isEmpty());
                EXPECT_EQ(store.requestStore()->requests(), QList<MusicRequest> {makeRequest(7)});
                ASSERT_EQ(store.messageStore()->messages().size(), 1);
                EXPECT_EQ(store.messageStore()->messages().first().id, 8);
                EXPECT_EQ(store.guestCount(), 3) << "the event record on its way counted the guests before the push";
                break;
            }
        }
    }
}

// Lists and guest counts pushed once the connect chain has asked for its own
// are at least as new as what it loaded: the chain keeps them.
TEST(AppStoreEventSwitch, ConnectChainKeepsListsPushedWhileItLoads)
{
    const QStringList steps {"checkHealth",        "authenticateWithPin evt1 4321", "fetchEvent evt1",
                             "fetchRequests evt1", "fetchMessages evt1",            "fetchEventStats evt1"};
    for (qsizetype point = 3; point < steps.size(); ++point) {
        SCOPED_TRACE("push while waiting for " + steps.at(point).toStdString());
        AppStoreRig rig;
        answerPerEvent(rig);
        saveBothEvents(rig);
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(kReply * point);
        ASSERT_EQ(rig.api.calls, steps.mid(0, point + 1));

        Q_EMIT store.webSocket()->requestsUpdated(QStringLiteral("evt1"), {makeRequest(7)});
        Q_EMIT store.webSocket()->newMessage(QStringLiteral("evt1"), {makeMessage(8, QStringLiteral("pushed"))});
        Q_EMIT store.webSocket()->guestCountChanged(QStringLiteral("evt1"), 3);
        rig.scheduler->advance(1s);

        EXPECT_FALSE(store.isConnecting());
        EXPECT_EQ(store.guestCount(), 3);
        EXPECT_EQ(store.requestStore()->requests(), QList<MusicRequest> {makeRequest(7)});
        ASSERT_EQ(store.messageStore()->messages().size(), 1);
        EXPECT_EQ(store.messageStore()->messages().first().id, 8);
    }
}

// The DJ programs' check after a connect waits; what the DJ does meanwhile
// decides whether the set-up goes on and polling starts: only for the event
// still active, still online and still showing what plays. After a switch
// the left event's set-up asks the DJ program nothing more.
TEST(AppStoreEventSwitch, BackgroundSetupPollsOnlyWhatIsStillWanted)
{
    enum class Meanwhile { nothing, switchEvent, goOffline, nowPlayingOff };
    const struct {
        const char *name;
        Meanwhile meanwhile;
        bool knownPlaylist; // the DJ program knows the event's playlist: a second wait, for its check
        bool checks;        // the known playlist is checked
        bool polls;
    } cases[] = {
        {"nothing", Meanwhile::nothing, true, true, true},
        {"switch the event", Meanwhile::switchEvent, true, false, false},
        {"switch the event, no known playlist", Meanwhile::switchEvent, false, false, false},
        {"go offline", Meanwhile::goOffline, true, true, false},
        {"switch now playing off", Meanwhile::nowPlayingOff, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        saveBothEvents(rig);
        if (c.knownPlaylist)
            rig.dj.playlistId = QStringLiteral("pl-1");
        rig.dj.checkDelay = kReply;
        AppStore &store = rig.make();
        store.session()->connectToEvent(); // the service answers at once
        ASSERT_TRUE(store.event());
        ASSERT_EQ(rig.dj.calls, (QStringList {"configure", "refreshBridgeStatuses"}));

        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::switchEvent:
            switchTo(rig, QStringLiteral("evt2"));
            break;
        case Meanwhile::goOffline:
            store.session()->setEventOffline();
            ASSERT_FALSE(store.event()->isActive);
            break;
        case Meanwhile::nowPlayingOff: {
            // As the event's save does: stored, polling stopped.
            EventPreferences off = localPreferences(QStringLiteral("evt1"));
            off.showNowPlaying = false;
            SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), off),
                                 makeSavedEvent(QStringLiteral("evt2"), localPreferences(QStringLiteral("evt2")))},
                                rig.prefs());
            rig.dj.stopPolling();
            break;
        }
        }
        rig.scheduler->advance(kReply);
        EXPECT_EQ(rig.dj.calls.contains(QStringLiteral("checkEventPlaylist Party")), c.checks)
            << rig.dj.calls.join(QLatin1Char(',')).toStdString();
        rig.scheduler->advance(kReply);

        EXPECT_EQ(rig.dj.calls.filter(QStringLiteral("startPolling")).size(), c.polls ? 1 : 0)
            << rig.dj.calls.join(QLatin1Char(',')).toStdString();
    }
}

// Replies about one request or one DJ program check come late; after a
// switch they are the old event's and leave the error lines of the new one.
TEST(AppStoreEventSwitch, LateRepliesLeaveTheNewEventsErrorLines)
{
    const struct {
        const char *name;
        std::function<QCoro::Task<>(AppStore &)> action;
        bool requestLine; // without a switch: the request's line and connectionError
        bool programLine; // without a switch: the DJ program's line
    } cases[] = {
        {"played, refused", [](AppStore &s) { return s.requests()->markRequestPlayed(1); }, true, false},
        {"playlist check, failed", [](AppStore &s) { return s.deck()->refreshDJSoftware(QStringLiteral("Party")); }, false, true},
    };
    for (const auto &c : cases) {
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (switched ? ", switch before the reply" : ", no switch"));
            AppStoreRig rig;
            rig.api.replyDelay = kReply;
            rig.api.status = [] { return ApiStatus(APIError::serverError(500)); };
            rig.dj.checkDelay = kReply;
            rig.dj.checkResult.error = DJSoftwareError {QStringLiteral("DJ-Software nicht erreichbar")};
            saveBothEvents(rig);
            AppStore &store = rig.make();
            c.action(store);
            if (switched)
                switchTo(rig, QStringLiteral("evt2"));
            rig.scheduler->advance(kReply * 3);

            EXPECT_EQ(store.requests()->requestActionError(1).has_value(), !switched && c.requestLine);
            EXPECT_EQ(store.connectionError().has_value(), !switched && c.requestLine);
            EXPECT_EQ(rig.dj.error.has_value(), !switched && c.programLine);
            if (switched) {
                EXPECT_FALSE(rig.dj.calls.contains(QStringLiteral("refreshBridgeStatuses")));
            }
        }
    }
}

// The players keep the event playlist they were handed for a while: a list
// that arrives after the DJ switched events is not handed to them.
TEST(AppStoreEventSwitch, ThePlayersGetNoPlaylistOfAnEventLeftMeanwhile)
{
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "switch before the reply" : "no switch");
        AppStoreRig rig;
        EventPreferences withList = localPreferences(QStringLiteral("evt1"));
        withList.activePlaylistId = 5;
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), withList),
                             makeSavedEvent(QStringLiteral("evt2"), localPreferences(QStringLiteral("evt2")))},
                            rig.prefs());
        rig.api.replyDelay = kReply;
        rig.api.playlists = [] {
            ServerPlaylist list;
            list.id = 5;
            list.name = QStringLiteral("Warm-up");
            list.tracks = QList<Track> {};
            return QList<ServerPlaylist> {list};
        };
        AppStore &store = rig.make();
        std::optional<std::optional<CDJEventPlaylist>> handed;
        [](AppStore &s, std::optional<std::optional<CDJEventPlaylist>> &out) -> QCoro::Task<> {
            out = co_await s.deck()->loadCDJEventPlaylist();
        }(store, handed);
        if (switched)
            switchTo(rig, QStringLiteral("evt2"));
        rig.scheduler->advance(kReply);

        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->has_value(), !switched);
    }
}

// A switch stops the polling of the event left, however the event is
// switched and whatever the new one wants (no now playing, or Serato, which
// cannot be polled): the old program's titles never reach the new event.
// Every reply waits; the switch lands while the new event's are on their way.
TEST(AppStoreEventSwitch, ASwitchStopsThePollingOfTheEventLeft)
{
    const struct {
        const char *name;
        bool serato;  // the new event's program; else it shows no now playing
        bool startUp; // switched as the start-up does; else from the events screen
    } cases[] = {
        {"from the events screen, to an event without now playing", false, false},
        {"from the events screen, to a Serato event", true, false},
        {"by the start-up, to an event without now playing", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        answerPerEvent(rig);
        EventPreferences second = localPreferences(QStringLiteral("evt2"));
        if (c.serato)
            second.activeDjSoftware = QStringLiteral("serato");
        else
            second.showNowPlaying = false;
        rig.api.preferences = [second](QString id) { return id == QLatin1String("evt2") ? second : serverPreferences(id); };
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), localPreferences(QStringLiteral("evt1"))),
                             makeSavedEvent(QStringLiteral("evt2"), second)},
                            rig.prefs());
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(1s);
        ASSERT_TRUE(polls(rig.dj)) << rig.dj.calls.join(QLatin1Char(',')).toStdString();
        const qsizetype atSwitch = rig.dj.calls.size();

        if (c.startUp) {
            switchTo(rig, QStringLiteral("evt2"));
            store.session()->connectToEvent();
        } else {
            store.session()->setEventActive(*savedEntry(rig, QStringLiteral("evt2")));
        }
        // The new event is the active one, its own replies still wait.
        for (int step = 0; step < 10 && store.settings().activeEventId != QLatin1String("evt2"); ++step)
            rig.scheduler->advance(kReply);
        ASSERT_EQ(store.settings().activeEventId, QStringLiteral("evt2"));
        EXPECT_FALSE(polls(rig.dj)) << rig.dj.calls.join(QLatin1Char(',')).toStdString();

        rig.scheduler->advance(1s);
        ASSERT_TRUE(store.event());
        EXPECT_EQ(store.event()->id, QStringLiteral("evt2"));
        EXPECT_FALSE(polls(rig.dj)) << rig.dj.calls.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(rig.dj.calls.mid(atSwitch).filter(QStringLiteral("startPolling")).isEmpty());
    }
}

// Polling belongs to the event it was started for, also after a switch: once
// the new event polls, only another switch stops it, never a change of
// another setting.
TEST(AppStoreEventSwitch, AfterASwitchOnlyTheNextSwitchStopsPolling)
{
    const struct {
        const char *name;
        std::function<void(AppSettings &)> change;
        bool stops;
    } cases[] = {
        {"the polling interval", [](AppSettings &s) { s.pollIntervalSecs = 7; }, false},
        {"the DJ name", [](AppSettings &s) { s.djName = QStringLiteral("DJ Other"); }, false},
        {"back to the first event", [](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        answerPerEvent(rig);
        saveBothEvents(rig);
        AppStore &store = rig.make();
        store.session()->connectToEvent();
        rig.scheduler->advance(1s);
        ASSERT_TRUE(polls(rig.dj)) << rig.dj.calls.join(QLatin1Char(',')).toStdString();

        store.session()->setEventActive(*savedEntry(rig, QStringLiteral("evt2")));
        rig.scheduler->advance(1s);
        ASSERT_EQ(store.settings().activeEventId, QStringLiteral("evt2"));
        ASSERT_TRUE(polls(rig.dj)) << rig.dj.calls.join(QLatin1Char(',')).toStdString();
        const qsizetype before = rig.dj.calls.size();

        rig.settings->update(c.change);
        EXPECT_EQ(rig.dj.calls.mid(before).contains(QStringLiteral("stopPolling")), c.stops)
            << rig.dj.calls.mid(before).join(QLatin1Char(',')).toStdString();
    }
}
