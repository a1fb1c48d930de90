/*
 * Drives a ContentView through its start: the splash, the saved events, the sign-in, the sync with
 * the service, the choice of an event and the connect. Each test sets plain values that the
 * service lambdas hand to the view, calls appeared or authStateChanged, and moves a manual clock
 * instead of waiting. Settings and saved events share one test preference store, so a test can
 * check both the live settings and what was written. The merge and choice rules are also tested
 * directly on SavedEvent and ContentView::chooseEvent. Values must be set before the call that
 * starts the sync, because with no answer delay the whole chain runs inside that call.
 */
#include "app/ContentView.h"
#include "Waits.h"

#include "common/TestPreferences.h"
#include "live/ManualScheduler.h"
#include "live/SchedulerDelay.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>
#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;
using State = webservice::AuthStore::State;
using namespace std::chrono_literals;

namespace {

// The root view's collaborators as plain values the test sets.
struct Fixture {
    // Comes before settings, which is built from its store: members are constructed in the order
    // they are declared.
    test::TestPreferences prefs;
    live::test::ManualScheduler clock;
    SettingsStore settings {prefs.store()};
    State state = State::Loading;
    // Left empty, the fetch still succeeds, with an empty list. A failure has to be set
    // explicitly, as FailedFetchConnectsOnlyAStoredActiveEvent does.
    std::optional<webservice::ApiResult<QList<DJOwnedEvent>>> events;
    int connects = 0;
    int roleFetches = 0;
    int fetches = 0;
    // The role and the event list answer this long after they were asked, on the clock.
    std::chrono::milliseconds answerAfter {0};
    // Declared last so that it is destroyed first, while the clock, the settings and the values
    // its service lambdas read are still alive.
    std::unique_ptr<ContentView> view;

    // The lambdas capture this and read the members when they are called, so a test may change
    // state, events or answerAfter after construction and the next call sees the new value. The
    // counters go up before the first suspension, so they count fetches that were started, not
    // fetches that were answered.
    Fixture()
    {
        ContentViewServices services;
        services.authState = [this] { return state; };
        services.fetchRole = [this]() -> QCoro::Task<> {
            ++roleFetches;
            co_await live::SchedulerDelay(clock, answerAfter);
        };
        services.fetchEvents = [this]() -> QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> {
            ++fetches;
            co_await live::SchedulerDelay(clock, answerAfter);
            co_return events.value_or(webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent>()));
        };
        services.connectToEvent = [this]() -> QCoro::Task<> {
            ++connects;
            co_return;
        };
        services.savedEvents = [this] { return SavedEvent::loadAll(prefs.store()); };
        // The fixed time is the date a merged event gets when the service sends none, which keeps
        // the stored result the same on each run.
        services.mergeServiceList = [this](const QList<DJOwnedEvent> &list) {
            SavedEvent::mergeServerEvents(list, QStringLiteral("2025-06-01T12:00:00Z"), prefs.store());
        };
        view = std::make_unique<ContentView>(services, clock, settings);
    }

    // Writes to the store only. The view sees the list when it next calls savedEvents, so a test
    // saves before it calls appeared.
    void save(const QList<SavedEvent> &saved) { SavedEvent::saveAll(saved, prefs.store()); }
};

// The DJ name is derived from the event name: server("e1", "One") carries "DJ One". The sync test
// relies on this when it stores "DJ One" beforehand to make the settings match the service.
DJOwnedEvent server(const char *id, const char *name, std::optional<QString> created = std::nullopt)
{
    DJOwnedEvent e;
    e.id = QString::fromLatin1(id);
    e.eventName = QString::fromLatin1(name);
    e.djName = QStringLiteral("DJ ") + QString::fromLatin1(name);
    e.createdAt = created;
    return e;
}

// Without lastUsed the entry counts as never used, which leaves the choice to the other rules. The
// "Saved " prefix keeps its event name apart from one the service sends for the same id.
SavedEvent saved(const char *id, std::optional<QString> lastUsed = std::nullopt)
{
    SavedEvent e;
    e.id = QString::fromLatin1(id);
    e.eventName = QStringLiteral("Saved ") + QString::fromLatin1(id);
    e.djName = QStringLiteral("DJ Saved");
    e.createdAt = QStringLiteral("2024-01-01T00:00:00Z");
    e.lastUsedAt = lastUsed;
    return e;
}

} // namespace

// The page depends on two conditions together: the restore of the sign-in must have ended and the
// minimum time must have passed. Until both hold the splash stays, so Loading shows it even after
// three seconds, and a known state shows it before them.
TEST(ContentView, SplashTruthTable)
{
    struct Case {
        State state;
        bool minimumElapsed;
        const char *page;
    };
    const Case cases[] = {
        {State::Loading, false, "splash"},         {State::Loading, true, "splash"},
        {State::Unauthenticated, false, "splash"}, {State::Unauthenticated, true, "login"},
        {State::Authenticated, false, "splash"},   {State::Authenticated, true, "main"},
    };
    for (const Case &c : cases) {
        // A new fixture for each row, since neither the clock nor the view can be taken back to
        // the start.
        Fixture f;
        f.state = c.state;
        f.view->appeared();
        if (c.minimumElapsed)
            f.clock.advance(3000ms);
        EXPECT_EQ(f.view->page(), QString::fromLatin1(c.page)) << int(c.state) << " " << c.minimumElapsed;
    }
}

// Here the sync outlasts the minimum time. The gate is a real QTimer that needs the event loop,
// while the three seconds pass on the manual clock, so after advance the minimum is over and the
// event list is certainly still pending.
TEST(ContentView, SplashCoversASyncAfterTheMinimumTime)
{
    // The event list answers only when the gate opens.
    QTimer gate;
    gate.setSingleShot(true);
    Fixture g;
    g.state = State::Authenticated;
    // Services of its own, because those of the fixture answer on the manual clock and would
    // finish during the advance. The fixture lends its state, store, clock and settings; its own
    // view never appears.
    ContentViewServices services;
    services.authState = [&] { return g.state; };
    services.fetchRole = []() -> QCoro::Task<> { co_return; };
    services.fetchEvents = [&gate]() -> QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> {
        gate.start(20);
        co_await qCoro(&gate, &QTimer::timeout);
        co_return QList<DJOwnedEvent> {server("e1", "One")};
    };
    services.connectToEvent = [&]() -> QCoro::Task<> {
        ++g.connects;
        co_return;
    };
    services.savedEvents = [&g] { return SavedEvent::loadAll(g.prefs.store()); };
    services.mergeServiceList = [&g](const QList<DJOwnedEvent> &list) {
        SavedEvent::mergeServerEvents(list, QStringLiteral("2025-06-01T12:00:00Z"), g.prefs.store());
    };
    // Declared after the gate, the fixture and the services, so it goes first at the end of the
    // test and nothing its lambdas refer to is gone before it.
    ContentView waiting(services, g.clock, g.settings);
    QSignalSpy done(&waiting, &ContentView::startupTaskFinished);
    waiting.appeared();
    g.clock.advance(3000ms);
    // No event loop has run since appeared, so the gate cannot have fired and these three checks
    // see the middle of the sync without a race.
    EXPECT_TRUE(waiting.isSyncingServerEvents());
    EXPECT_EQ(waiting.page(), QStringLiteral("splash"));
    EXPECT_EQ(waiting.startupStatus(), systemLocalizedString(QStringLiteral("splash_status_events")));
    // The wait runs the event loop, which lets the gate fire after 20 ms and the sync go on to the
    // connect. The time limit only matters when the signal never comes.
    ASSERT_TRUE(done.wait(jukora::test::kGiveUpMs));
    EXPECT_EQ(waiting.page(), QStringLiteral("main"));
    EXPECT_EQ(g.connects, 1);
}

// Destroys the view while its event list is still awaited. The answer then arrives with no view to
// receive it, and the rest of the start, above all the connect, must not run.
TEST(ContentView, AViewGoneMidSyncIsNotTouched)
{
    Fixture g;
    g.state = State::Authenticated;
    QTimer gate;
    gate.setSingleShot(true);
    ContentViewServices services;
    services.authState = [&] { return g.state; };
    services.fetchRole = []() -> QCoro::Task<> { co_return; };
    services.fetchEvents = [&gate]() -> QCoro::Task<webservice::ApiResult<QList<DJOwnedEvent>>> {
        gate.start(20);
        co_await qCoro(&gate, &QTimer::timeout);
        // Nothing after the co_await reads the capture, so the coroutine can resume even if the
        // closure that started it is already gone.
        co_return QList<DJOwnedEvent> {server("e1", "One")};
    };
    services.connectToEvent = [&]() -> QCoro::Task<> {
        ++g.connects;
        co_return;
    };
    services.savedEvents = [&g] { return SavedEvent::loadAll(g.prefs.store()); };
    services.mergeServiceList = [&g](const QList<DJOwnedEvent> &list) {
        SavedEvent::mergeServerEvents(list, QStringLiteral("2025-06-01T12:00:00Z"), g.prefs.store());
    };
    auto view = std::make_unique<ContentView>(services, g.clock, g.settings);
    view->appeared();
    // The gate has been started but cannot have fired yet, since no event loop has run. The wait
    // below is five times as long as the gate's 20 ms, so the answer does arrive within it.
    view.reset();
    QTest::qWait(100); // a short look: the screen that went connects nothing
    EXPECT_EQ(g.connects, 0);
}

TEST(ContentView, SplashStaysForExactlyThreeSecondsThenTheSignInScreen)
{
    Fixture f;
    // Counts page changes from before the view appears. The sign-in state that arrives during the
    // splash changes no page, so splash to login is the one change counted below.
    QSignalSpy page(f.view.get(), &ContentView::pageChanged);
    f.view->appeared();
    EXPECT_EQ(f.view->page(), QStringLiteral("splash"));
    f.state = State::Unauthenticated;
    f.view->authStateChanged();
    // The state is already known here, so the minimum time alone holds the splash: it stays at
    // 2999 ms and goes at 3000 ms.
    f.clock.advance(2999ms);
    EXPECT_EQ(f.view->page(), QStringLiteral("splash"));
    f.clock.advance(1ms);
    EXPECT_EQ(f.view->page(), QStringLiteral("login"));
    EXPECT_EQ(f.fetches, 0); // no event list without a sign-in
    EXPECT_EQ(page.count(), 1);

    // A sign-in after the splash: role, sync, connect, then the main view.
    f.events = webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent> {server("e1", "One")});
    // With answerAfter at zero the role fetch, the sync and the connect all finish inside
    // authStateChanged, so the checks follow without moving the clock. Nothing was saved before,
    // so e1 can only have become active through the merge and the choice.
    f.state = State::Authenticated;
    f.view->authStateChanged();
    EXPECT_EQ(f.roleFetches, 1);
    EXPECT_EQ(f.fetches, 1);
    EXPECT_EQ(f.connects, 1);
    EXPECT_EQ(f.view->page(), QStringLiteral("main"));
    EXPECT_EQ(f.settings.current().activeEventId, QStringLiteral("e1"));
}

// The state stays Loading, so no sync can have made the choice. One saved event is unambiguous and
// becomes active as soon as the view appears; with two the view picks neither.
TEST(ContentView, LoneSavedEventIsAdoptedBeforeAnySync)
{
    for (const int count : {1, 2}) {
        Fixture f;
        QList<SavedEvent> list {saved("a")};
        if (count == 2)
            list.append(saved("b"));
        f.save(list);
        f.view->appeared();
        EXPECT_EQ(f.settings.current().activeEventId, count == 1 ? QStringLiteral("a") : QString());
        // Reads the settings afresh from the store, to show that the adoption was written and not
        // only held in memory.
        EXPECT_EQ(AppSettings::load(f.prefs.store()).activeEventId, count == 1 ? QStringLiteral("a") : QString());
    }
}

// Runs the merge and then the choice, without a view. The latest use wins, whether or not the
// service still lists that event; on a tie the entry earlier in the saved list wins; and when none
// was ever used, the first event in the service's order does.
TEST(ContentView, MergeAndChoice)
{
    struct Case {
        const char *name;
        QList<SavedEvent> before;
        QList<DJOwnedEvent> fromServer;
        const char *chosen;
    };
    // In the second row "old" was used on 2 May and "s1" on 1 May, so "old" wins although the
    // service lists only "s1". This also shows that the merge keeps entries the service leaves
    // out. In the last row "z" stands first in the saved list but has no use, so the service's
    // "s9" is taken.
    const Case cases[] = {
        {"two new events, none used: the first server event", {}, {server("s1", "A"), server("s2", "B")}, "s1"},
        {"a saved entry the server dropped but used last wins",
         {saved("old", QStringLiteral("2025-05-02T10:00:00Z")), saved("s1", QStringLiteral("2025-05-01T10:00:00Z"))},
         {server("s1", "A")}, "old"},
        {"equal last use: the earlier entry",
         {saved("x", QStringLiteral("2025-05-02T10:00:00Z")), saved("y", QStringLiteral("2025-05-02T10:00:00Z"))},
         {server("y", "Y")}, "x"},
        {"no use and the first server event saved elsewhere in the list", {saved("z")}, {server("s9", "Nine")}, "s9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.save(c.before);
        SavedEvent::mergeServerEvents(c.fromServer, QStringLiteral("2025-06-01T12:00:00Z"), f.prefs.store());
        const QList<SavedEvent> after = SavedEvent::loadAll(f.prefs.store());
        // The ids keep the service's order, which decides when no entry has a date of use.
        QStringList serverIds;
        for (const DJOwnedEvent &event : c.fromServer)
            serverIds << event.id;
        const auto chosen = ContentView::chooseEvent(after, serverIds, QString());
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->id, QString::fromLatin1(c.chosen));
    }
}

// Entries are matched by id. For e1 the service's name and creation date replace the saved ones,
// while the date of use and the preferences, which exist only locally, stay. The unknown e2 is
// appended and, as it comes without a date, gets the time passed to the merge.
TEST(ContentView, MergeKeepsUseAndPreferencesAndDatesNewEntries)
{
    Fixture f;
    SavedEvent existing = saved("e1", QStringLiteral("2025-05-01T10:00:00Z"));
    // Default values are enough here: the check below asks only whether the optional is still
    // filled, which it would not be if the merge rebuilt the entry from the service's record.
    existing.preferences = EventPreferences();
    f.save({existing});
    SavedEvent::mergeServerEvents(
        {server("e1", "Renamed", QStringLiteral("2025-02-02T02:02:02Z")), server("e2", "New")},
        QStringLiteral("2025-06-01T12:00:00Z"), f.prefs.store());
    const QList<SavedEvent> after = SavedEvent::loadAll(f.prefs.store());
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].eventName, QStringLiteral("Renamed"));
    EXPECT_EQ(after[0].createdAt, QStringLiteral("2025-02-02T02:02:02Z"));
    EXPECT_EQ(after[0].lastUsedAt, existing.lastUsedAt);
    EXPECT_TRUE(after[0].preferences.has_value());
    EXPECT_EQ(after[1].createdAt, QStringLiteral("2025-06-01T12:00:00Z"));
    EXPECT_FALSE(after[1].lastUsedAt.has_value());
}

TEST(ContentView, SyncSwitchesOnlyWhenTheChoiceDiffersAndAlwaysConnects)
{
    Fixture f;
    f.state = State::Authenticated;
    // Both the id and the DJ name match what server("e1", "One") yields, so the sync has nothing
    // to switch.
    f.settings.update([](AppSettings &s) {
        s.activeEventId = QStringLiteral("e1");
        s.djName = QStringLiteral("DJ One");
    });
    f.events = webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent> {server("e1", "One")});
    log::Capture capture;
    // Attached after the update above, so that change is not counted and zero means the sync
    // itself wrote nothing.
    QSignalSpy changes(&f.settings, &SettingsStore::changed);
    f.view->appeared();
    EXPECT_EQ(f.connects, 1);
    EXPECT_FALSE(capture.contains(QStringLiteral("switching to event")));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("[ContentView] All startup tasks complete.")));

    // Same id, other DJ name: switches.
    Fixture g;
    // Here only the id is stored, so the DJ name differs from the service's "DJ One". Comparing
    // ids alone would miss this and leave the old name in the settings.
    g.state = State::Authenticated;
    g.settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("e1"); });
    g.events = f.events;
    g.view->appeared();
    EXPECT_EQ(g.settings.current().djName, QStringLiteral("DJ One"));
    EXPECT_EQ(AppSettings::load(g.prefs.store()).djName, QStringLiteral("DJ One"));
}

// When the event list cannot be fetched, a stored active event is still good enough to connect
// with; without one there is nothing to connect to. The syncing flag must fall in both cases, or
// the splash would cover the window for good, and the failed answer must not be merged.
TEST(ContentView, FailedFetchConnectsOnlyAStoredActiveEvent)
{
    const auto failure = webservice::ApiResult<QList<DJOwnedEvent>>(
        webservice::ApiFailure(webservice::TransportError {QNetworkReply::ConnectionRefusedError, QStringLiteral("refused")}));
    for (const bool stored : {false, true}) {
        Fixture f;
        f.state = State::Authenticated;
        f.events = failure;
        if (stored)
            f.settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("e7"); });
        log::Capture capture;
        f.view->appeared();
        EXPECT_TRUE(capture.contains(QStringLiteral("[ContentView] sync error: ")));
        EXPECT_EQ(f.connects, stored ? 1 : 0);
        EXPECT_FALSE(f.view->isSyncingServerEvents());
        EXPECT_TRUE(SavedEvent::loadAll(f.prefs.store()).isEmpty());
    }
}

// A start after a restart takes up the event in use until then while the
// service lists it, whatever order the service lists in and whatever event
// was created beside it; an active event the service does not list (another
// DJ's) leaves the choice to the dates of use and the service's order.
TEST(ContentView, ARestartTakesUpTheEventInUseUntilThen)
{
    struct Case {
        const char *name;
        QList<SavedEvent> before;
        const char *active;
        QList<DJOwnedEvent> fromServer;
        const char *chosen;
    };
    // The first three rows each give "winter" an advantage: a later use, the first place in the
    // service's list, or both. The active "herbst" wins all the same because it is listed. In the
    // last row the active "other" is not listed and nothing was used, so the service's first event
    // "s1" is taken.
    const Case cases[] = {
        {"an event created here beside it, listed first",
         {saved("herbst"), saved("winter", QStringLiteral("2026-12-18T09:00:00Z"))},
         "herbst",
         {server("winter", "Winterfest"), server("herbst", "Herbstball")},
         "herbst"},
        {"an event created elsewhere, listed first",
         {saved("herbst")},
         "herbst",
         {server("winter", "Winterfest"), server("herbst", "Herbstball")},
         "herbst"},
        {"used earlier than another",
         {saved("herbst", QStringLiteral("2026-12-01T09:00:00Z")),
          saved("winter", QStringLiteral("2026-12-02T09:00:00Z"))},
         "herbst",
         {server("winter", "Winterfest"), server("herbst", "Herbstball")},
         "herbst"},
        {"the active event is not listed", {saved("other"), saved("s1")}, "other", {server("s1", "One")}, "s1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.save(c.before);
        // Stands for what the last run left behind, so it must be stored before appeared reads it.
        f.settings.update([&c](AppSettings &s) { s.activeEventId = QString::fromLatin1(c.active); });
        f.state = State::Authenticated;
        f.events = webservice::ApiResult<QList<DJOwnedEvent>>(c.fromServer);
        f.view->appeared();
        EXPECT_EQ(f.settings.current().activeEventId, QString::fromLatin1(c.chosen));
        EXPECT_EQ(f.connects, 1);
    }
}

// A service that holds its answers: once a start-up step has waited
// kServerSlow, the splash says the server does not answer and that it keeps
// trying; each answer takes the line back until the next step has waited as
// long. A restore that ends (signed out) takes it back too.
TEST(ContentView, TheSplashSaysTheServerDoesNotAnswerWhileAStepWaits)
{
    const QString slow = systemLocalizedString(QStringLiteral("dashboard_connecting_slow"));
    Fixture f;
    // Applies to the role and to the event list separately, so the two steps take 40 seconds in a
    // row. It has to be longer than kServerSlow, or the steps would answer before the splash could
    // call the server slow.
    f.answerAfter = 20s;
    f.events = webservice::ApiResult<QList<DJOwnedEvent>>(QList<DJOwnedEvent> {server("e1", "One")});
    f.view->appeared();
    // The sign-in's restore waits for the service.
    f.clock.advance(live::kServerSlow - 1ms);
    EXPECT_EQ(f.view->startupStatus(), systemLocalizedString(QStringLiteral("splash_status_start")));
    f.clock.advance(1ms);
    EXPECT_EQ(f.view->startupStatus(), slow);
    EXPECT_EQ(f.view->page(), QStringLiteral("splash"));

    // The restore ends signed in: the role fetch waits, then the event list.
    f.state = State::Authenticated;
    f.view->authStateChanged();
    EXPECT_EQ(f.view->startupStatus(), systemLocalizedString(QStringLiteral("splash_status_account")));
    f.clock.advance(live::kServerSlow);
    EXPECT_EQ(f.view->startupStatus(), slow);
    // Brings the role fetch to exactly 20 seconds. Its answer starts the event list, and the
    // status returns to the ordinary line because the slow time is counted anew for each step.
    f.clock.advance(20s - live::kServerSlow);
    EXPECT_EQ(f.view->startupStatus(), systemLocalizedString(QStringLiteral("splash_status_events")));
    f.clock.advance(live::kServerSlow);
    EXPECT_EQ(f.view->startupStatus(), slow);
    f.clock.advance(20s - live::kServerSlow);
    EXPECT_EQ(f.connects, 1);
    EXPECT_EQ(f.view->page(), QStringLiteral("main"));
    EXPECT_FALSE(f.view->serverSlow());
    // Far longer than any wait in this test, so a slow timer left running after the last answer
    // would show up here.
    f.clock.advance(60s);
    EXPECT_FALSE(f.view->serverSlow()) << "nothing waits any more";

    // A restore that gives up (the sign-in page says why) takes the line back.
    Fixture g;
    g.view->appeared();
    g.clock.advance(live::kServerSlow);
    ASSERT_TRUE(g.view->serverSlow());
    g.state = State::Unauthenticated;
    g.view->authStateChanged();
    EXPECT_FALSE(g.view->serverSlow());
    // Passes the minimum time as well, which lets the sign-in page appear, and would expose a slow
    // timer that the end of the restore had not stopped.
    g.clock.advance(60s);
    EXPECT_FALSE(g.view->serverSlow());
    EXPECT_EQ(g.view->page(), QStringLiteral("login"));
}
