// The DJ's events on the store's fakes with a manual clock: what the roster
// says while an online or offline call of the active event has lost its
// answer, and an event left live beside the active one, whose guests are
// still announced until the service has it offline.

#include "AppStoreFakes.h"

#include "live/EventRoster.h"
#include "model/LocalizedString.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;
using webservice::ApiFailure;

namespace {

SavedEvent named(const QString &id, const QString &name)
{
    SavedEvent event = makeSavedEvent(id);
    event.eventName = name;
    return event;
}

// The service as the tests see it: the events it has live, its list of the
// DJ's events and every event's record say the same.
struct Service {
    QSet<QString> online;
    QHash<QString, QString> names {{QStringLiteral("evt1"), QStringLiteral("Herbstball")},
                                   {QStringLiteral("evt2"), QStringLiteral("Winterball")}};

    void answer(AppStoreRig &rig)
    {
        rig.api.event = [this](QString id) {
            DJEvent e;
            e.id = id;
            e.eventName = names.value(id);
            e.isActive = online.contains(id);
            return ApiResult<DJEvent>(e);
        };
        rig.api.eventList = [this] {
            QList<DJOwnedEvent> events;
            for (const QString &id : {QStringLiteral("evt1"), QStringLiteral("evt2")}) {
                DJOwnedEvent e;
                e.id = id;
                e.eventName = names.value(id);
                e.djName = QStringLiteral("DJ");
                e.isActive = online.contains(id);
                events << e;
            }
            return ApiResult<QList<DJOwnedEvent>>(events);
        };
    }
};

GuestMessage guestMessage(qint64 id, const QString &guest, const QString &content)
{
    GuestMessage message = makeMessage(id, content);
    message.guestName = guest;
    return message;
}

} // namespace

// The active event's own online or offline call went out and its answer was
// lost: until the service's list tells, neither live nor offline is said,
// the roster's line says the outcome is unsure, and the list then decides
// for the record, whatever the call was meant to do. A refused call is no
// such case.
TEST(EventRoster, ALostAnswerOfTheActiveEventsOwnCallIsUnsureUntilTheNextList)
{
    const ApiStatus lost = webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")};
    const ApiStatus refused = APIError::serverError(500);
    const struct {
        const char *name;
        bool online; // the call takes the event online (else offline)
        ApiStatus answer;
        bool acted; // the service did what was asked
    } cases[] = {
        {"online, acted, answer lost", true, lost, true},   {"online, not acted, answer lost", true, lost, false},
        {"offline, acted, answer lost", false, lost, true}, {"offline, not acted, answer lost", false, lost, false},
        {"online refused", true, refused, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        Service service;
        if (!c.online)
            service.online << QStringLiteral("evt1");
        service.answer(rig);
        AppStore &store = rig.make();
        EventRoster &roster = *store.roster();
        SavedEvent::saveAll({named(QStringLiteral("evt1"), QStringLiteral("Herbstball"))}, rig.prefs());
        QCoro::waitFor(store.session()->connectToEvent());
        ASSERT_EQ(store.event()->isActive, !c.online);

        rig.api.switchAnswer = [&](QString id, bool active) {
            if (c.acted) {
                if (active)
                    service.online.insert(id);
                else
                    service.online.remove(id);
            }
            return c.answer;
        };
        // The call answers after 1 s, the list read after it 1 s later.
        rig.api.replyDelay = 1s;
        if (c.online)
            roster.goOnline(named(QStringLiteral("evt1"), QStringLiteral("Herbstball")));
        else
            roster.goOffline();
        rig.scheduler->advance(1s);
        const bool unsure = ApiFailure(c.answer.failure()).mayHaveActed();
        EXPECT_EQ(roster.isUnsure(QStringLiteral("evt1")), unsure);
        EXPECT_EQ(roster.notice(), unsure ? ApiFailure::unsureDescription(rig.prefs()) : QString());
        EXPECT_EQ(store.event()->isActive, !c.online) << "nothing is taken for done before the list";

        rig.scheduler->advance(1s);
        EXPECT_FALSE(roster.isUnsure(QStringLiteral("evt1")));
        EXPECT_TRUE(roster.notice().isEmpty());
        const bool live = c.acted ? c.online : !c.online;
        EXPECT_EQ(store.event()->isActive, live) << "the record says what the list says";
        EXPECT_EQ(roster.isLive(QStringLiteral("evt1")), live);
        // What is left to try again: the online call, only while not live.
        EXPECT_EQ(roster.leftUndone().has_value(), c.online && !live);

        // The same list again changes nothing.
        rig.api.replyDelay = 0s;
        QCoro::waitFor(roster.refresh());
        EXPECT_EQ(store.event()->isActive, live);
        EXPECT_TRUE(roster.notice().isEmpty());
    }
}

// A switch whose offline call of the event live so far was refused leaves
// that event live: the roster names it, reads its lists every round and
// hands them to the live channel's router, which announces what is new of it
// (once, however often the same list comes), naming the event; once the
// service has it offline the line goes and its lists are read no more.
TEST(EventRoster, AnEventLeftLiveIsNamedAndItsGuestsAnnouncedUntilItIsOffline)
{
    const QString evt1 = QStringLiteral("evt1");
    const QString evt2 = QStringLiteral("evt2");
    AppStoreRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    Service service;
    service.online << evt1;
    service.answer(rig);
    QList<GuestMessage> evt1Messages {guestMessage(1, QStringLiteral("Anna"), QStringLiteral("Hallo"))};
    QList<MusicRequest> evt1Requests {makeRequest(4)};
    rig.api.messages
        = [&](QString id) { return ApiResult<QList<GuestMessage>>(id == evt1 ? evt1Messages : QList<GuestMessage>()); };
    rig.api.requests
        = [&](QString id) { return ApiResult<QList<MusicRequest>>(id == evt1 ? evt1Requests : QList<MusicRequest>()); };
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.notifyOnNewRequest = true;
    AppStore &store = rig.make(settings);
    EventRoster &roster = *store.roster();
    SavedEvent::saveAll({named(evt1, QStringLiteral("Herbstball")), named(evt2, QStringLiteral("Winterball"))},
                        rig.prefs());
    QCoro::waitFor(store.session()->connectToEvent());

    rig.api.switchAnswer = [&](QString id, bool active) {
        if (!active)
            return ApiStatus(APIError::serverError(500)); // refused: evt1 stays live
        service.online.insert(id);
        return ApiStatus(Done {});
    };
    const EventSwitchEnd ended = QCoro::waitFor(roster.goOnline(named(evt2, QStringLiteral("Winterball"))));
    ASSERT_TRUE(ended.outcome.online);
    ASSERT_FALSE(ended.outcome.previousOffline);
    ASSERT_EQ(store.settings().activeEventId, evt2);
    QCoro::waitFor(roster.refresh());
    EXPECT_EQ(roster.otherLiveIds(), QStringList {evt1});
    EXPECT_EQ(roster.notice(),
              localizedString(QStringLiteral("event_still_live_notice"), rig.prefs()).arg("Herbstball"));

    // A guest of the event left live writes; a request comes too.
    evt1Messages << guestMessage(2, QStringLiteral("Ben"), QStringLiteral("Noch ein Lied?"));
    evt1Requests << makeRequest(5);
    rig.notifier.posted.clear();
    rig.api.replyDelay = 1s; // the round's replies wait
    // What changes meanwhile (the active event's record) never puts the round off.
    rig.scheduler->advance(EventRoster::kOtherLiveRound - 5s);
    store.session()->modifyEvent([](DJEvent &shown) { ++shown.guestCount; });
    rig.scheduler->advance(5s);
    EXPECT_TRUE(rig.notifier.posted.isEmpty()) << "nothing before the lists came";
    rig.scheduler->advance(3s);
    const QString titleOf = localizedString(QStringLiteral("notification_other_event_title"), rig.prefs());
    ASSERT_EQ(rig.notifier.posted.size(), 2);
    EXPECT_EQ(
        rig.notifier.posted.at(0).title,
        titleOf.arg("Herbstball", localizedString(QStringLiteral("notification_new_request_title"), rig.prefs())));
    EXPECT_EQ(
        rig.notifier.posted.at(1).title,
        titleOf.arg("Herbstball",
                    localizedString(QStringLiteral("notification_new_message_from_title"), rig.prefs()).arg("Ben")));
    EXPECT_EQ(rig.notifier.posted.at(1).body, QStringLiteral("Noch ein Lied?"));
    EXPECT_TRUE(store.messageStore()->messages().isEmpty()) << "the active event's list stays its own";

    // The same lists again: nothing new. Messages not to be announced are not.
    rig.scheduler->advance(EventRoster::kOtherLiveRound + 3s);
    EXPECT_EQ(rig.notifier.posted.size(), 2);
    store.settingsStore()->update([](AppSettings &s) { s.notifyOnMessage = false; });
    evt1Messages << guestMessage(3, QStringLiteral("Cem"), QStringLiteral("Leiser bitte"));
    rig.scheduler->advance(EventRoster::kOtherLiveRound + 3s);
    EXPECT_EQ(rig.notifier.posted.size(), 2);
    store.settingsStore()->update([](AppSettings &s) { s.notifyOnMessage = true; });

    // Taken offline at the service: the next round's list says so, the line
    // goes and the event's lists are read no more.
    service.online.remove(evt1);
    rig.scheduler->advance(EventRoster::kOtherLiveRound + 3s);
    EXPECT_TRUE(roster.otherLiveIds().isEmpty());
    EXPECT_TRUE(roster.notice().isEmpty());
    rig.api.calls.clear();
    evt1Messages << guestMessage(4, QStringLiteral("Dana"), QStringLiteral("Zu spät"));
    rig.scheduler->advance(3 * EventRoster::kOtherLiveRound);
    EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchMessages evt1")).isEmpty());
    EXPECT_EQ(rig.notifier.posted.size(), 2);
}

// An online or offline call whose answer does not come: once it has been out
// kServerSlow the roster reads the service's list, shows what it says and
// says the outcome is unsure while the call is out; the late answer, or the
// time-out, then settles without going back on the list. The service acts
// when the call reaches it (at once, or only as it answers); its answer comes
// after the list, never (the time-out), or twice read back by a list.
TEST(EventRoster, AnOfflineCallWithoutAnAnswerShowsTheListAndStaysUnsureUntilItAnswers)
{
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    const ApiStatus refused = APIError::serverError(500);
    const QString evt1 = QStringLiteral("evt1");
    const struct {
        const char *name;
        bool actsAtOnce; // the service takes it offline as the call reaches it
        std::chrono::seconds answerAfter;
        ApiStatus answer;
        bool offlineAtEnd;
    } cases[] = {
        {"acted, answer after the list", true, 8s, Done {}, true},
        {"acted, answer never comes (time-out)", true, 60s, timedOut, true},
        {"not acted yet, done as it answers", false, 8s, Done {}, true},
        {"not acted, refused after the list", false, 8s, refused, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppStoreRig rig;
        rig.tokens.bearer = QStringLiteral("token");
        Service service;
        service.online << evt1;
        service.answer(rig);
        AppStore &store = rig.make();
        EventRoster &roster = *store.roster();
        SavedEvent::saveAll({named(evt1, QStringLiteral("Herbstball"))}, rig.prefs());
        QCoro::waitFor(store.session()->connectToEvent());
        ASSERT_TRUE(store.event()->isActive);

        rig.api.switchHolds = {c.answerAfter};
        rig.api.switchAnswer = [&](QString id, bool active) {
            if (c.answer && !active)
                service.online.remove(id);
            return c.answer;
        };
        roster.goOffline();
        if (c.actsAtOnce)
            service.online.remove(evt1);
        rig.scheduler->advance(kServerSlow - 1s);
        EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchEvents")).isEmpty()) << "no list before the wait";
        EXPECT_TRUE(roster.notice().isEmpty());

        rig.scheduler->advance(1s);
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchEvents")).size(), 1);
        EXPECT_TRUE(roster.isUnsure(evt1));
        EXPECT_EQ(roster.notice(), ApiFailure::unsureDescription(rig.prefs()));
        EXPECT_EQ(store.event()->isActive, !c.actsAtOnce) << "the record says what the list says";
        EXPECT_EQ(roster.isLive(evt1), !c.actsAtOnce);
        EXPECT_TRUE(roster.isSwitching()) << "the call is still out";

        // The answer (or the time-out) and the list read after it.
        rig.scheduler->advance(c.answerAfter - kServerSlow);
        EXPECT_FALSE(roster.isSwitching());
        EXPECT_FALSE(roster.isUnsure(evt1));
        EXPECT_TRUE(roster.notice().isEmpty());
        EXPECT_EQ(store.event()->isActive, !c.offlineAtEnd);
        EXPECT_EQ(roster.isLive(evt1), !c.offlineAtEnd);
        EXPECT_EQ(store.connectionError().has_value(), !c.answer && !ApiFailure(c.answer.failure()).mayHaveActed())
            << "a lost answer leaves no \"not done\" line";

        // The list read again says the same: nothing changes.
        QCoro::waitFor(roster.refresh());
        EXPECT_EQ(store.event()->isActive, !c.offlineAtEnd);
        EXPECT_TRUE(roster.notice().isEmpty());
    }
}

// A switch to another event whose calls do not answer: the event live so far
// (its offline call held) and then the new one (its online call held) each
// show what the list says while unsure; the offline call timing out after
// the list had the event offline leaves nothing to try again and no "still
// live" line.
TEST(EventRoster, ASwitchWhoseCallsDoNotAnswerShowsTheListMeanwhile)
{
    const ApiStatus timedOut = webservice::TransportError {QNetworkReply::TimeoutError, QStringLiteral("timed out")};
    const QString evt1 = QStringLiteral("evt1");
    const QString evt2 = QStringLiteral("evt2");
    AppStoreRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    Service service;
    service.online << evt1;
    service.answer(rig);
    AppStore &store = rig.make();
    EventRoster &roster = *store.roster();
    SavedEvent::saveAll({named(evt1, QStringLiteral("Herbstball")), named(evt2, QStringLiteral("Winterball"))},
                        rig.prefs());
    QCoro::waitFor(store.session()->connectToEvent());

    rig.api.switchHolds = {60s, 20s};
    rig.api.switchAnswer = [&](QString id, bool active) {
        if (!active)
            return timedOut;
        service.online.insert(id);
        return ApiStatus(Done {});
    };
    bool ended = false;
    [](EventRoster &roster, SavedEvent event, bool &ended) -> QCoro::Task<> {
        co_await roster.goOnline(event);
        ended = true;
    }(roster, named(evt2, QStringLiteral("Winterball")), ended);
    service.online.remove(evt1); // taken offline as the call reached the service
    rig.scheduler->advance(kServerSlow);
    EXPECT_EQ(store.settings().activeEventId, evt1);
    EXPECT_EQ(roster.notice(), ApiFailure::unsureDescription(rig.prefs()));
    EXPECT_FALSE(roster.isLive(evt1)) << "the list has it offline";
    EXPECT_FALSE(store.event()->isActive);

    // The offline call times out; the online call goes out and is held too.
    rig.scheduler->advance(60s - kServerSlow);
    EXPECT_EQ(store.settings().activeEventId, evt2);
    EXPECT_FALSE(roster.isUnsure(evt1)) << "the list read after the time-out settled it";
    service.online.insert(evt2); // the service has it online, its answer is held
    rig.scheduler->advance(kServerSlow);
    EXPECT_TRUE(roster.isUnsure(evt2));
    EXPECT_EQ(roster.notice(), ApiFailure::unsureDescription(rig.prefs()));
    EXPECT_TRUE(roster.isLive(evt2)) << "the list has it live";

    rig.scheduler->advance(20s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(roster.isUnsure(evt2));
    EXPECT_TRUE(roster.isLive(evt2));
    EXPECT_FALSE(roster.isLive(evt1));
    EXPECT_TRUE(roster.notice().isEmpty()) << "no line: evt1 is offline";
    EXPECT_FALSE(roster.leftUndone().has_value()) << "nothing to try again";
}

// The start-up reads the service's list through the roster: an event the
// service has live beside the one chosen is named and its lists are read in
// rounds, as one left live by a switch.
TEST(EventRoster, AListReadAtStartNamesAnEventLiveBesideTheChosenOne)
{
    const QString evt1 = QStringLiteral("evt1");
    const QString evt2 = QStringLiteral("evt2");
    AppStoreRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    Service service;
    service.online << evt1;
    service.answer(rig);
    AppSettings settings = AppStoreRig::defaultSettings();
    settings.activeEventId = evt2;
    AppStore &store = rig.make(settings);
    EventRoster &roster = *store.roster();
    SavedEvent::saveAll({named(evt1, QStringLiteral("Herbstball")), named(evt2, QStringLiteral("Winterball"))},
                        rig.prefs());

    const ApiResult<QList<DJOwnedEvent>> listed = QCoro::waitFor(roster.readServiceList());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2);
    QCoro::waitFor(store.session()->connectToEvent());
    EXPECT_FALSE(roster.isLive(evt2));
    EXPECT_EQ(roster.otherLiveIds(), QStringList {evt1});
    EXPECT_EQ(roster.notice(),
              localizedString(QStringLiteral("event_still_live_notice"), rig.prefs()).arg("Herbstball"));
    rig.api.calls.clear();
    rig.scheduler->advance(EventRoster::kOtherLiveRound);
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchMessages evt1")).size(), 1);
}

// A list asked for before an answer came says less than the answer: it is
// merged but does not overwrite what the answer said is live.
TEST(EventRoster, AListOlderThanAnAnswerDoesNotOverwriteIt)
{
    const QString evt2 = QStringLiteral("evt2");
    AppStoreRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    Service service;
    service.online << QStringLiteral("evt1") << evt2; // as the list was read
    service.answer(rig);
    AppStore &store = rig.make();
    EventRoster &roster = *store.roster();
    SavedEvent::saveAll(
        {named(QStringLiteral("evt1"), QStringLiteral("Herbstball")), named(evt2, QStringLiteral("Winterball"))},
        rig.prefs());
    QCoro::waitFor(store.session()->connectToEvent());

    rig.api.replyDelay = 1s;
    roster.readServiceList();
    Q_EMIT store.session()->liveConfirmed(evt2, false); // the answer to its offline call
    rig.scheduler->advance(1s);
    EXPECT_FALSE(roster.isLive(evt2));
    EXPECT_TRUE(roster.otherLiveIds().isEmpty());
}
