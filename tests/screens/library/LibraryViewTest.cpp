// The library browser on fakes: first selection, sources and search, the
// library actions, and track replies that arrive after the DJ moved on.

#include "LibraryFakes.h"

#include "LibraryFormats.h"
#include "LibraryView.h"

#include "model/LocalizedString.h"
#include "model/SavedEvent.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;
using namespace std::chrono_literals;

namespace {

// Drives a LibraryView against a fake service and fake local sources, then checks what the view
// shows and which calls the fake recorded. BrowserRig wires these together: a test fills in the
// fake's replies, calls make(), then appeared(), and settles the event loop before it looks at the
// result. Replies can be held back on the test clock, so a test can change library or event while
// a call is under way and release the answer later. The view gets plain pointers to the fakes, so
// the rig has to outlive it.
struct BrowserRig {
    jukora::test::ScreenRig app;
    FakeLibraryCalls api;
    FakeLocalSources sources;
    // Declared after app, api and sources, so it is destroyed before them; it was handed pointers
    // to the last two.
    std::unique_ptr<LibraryView> view;
    // Tracks by library id. The fake looks them up through a lambda, so a change made after make()
    // shows in later fetches, and an id without an entry gives an empty list.
    QHash<qint64, QList<Track>> tracksOf;

    LibraryView &make()
    {
        app.make();
        api.clock = app.scheduler.get();
        // Captures this, so a rig must stay where it was built: copied or moved, the lambda would
        // still read the old object's tracksOf.
        api.libraryTracks = [this](qint64 id) { return tracksOf.value(id); };
        view = std::make_unique<LibraryView>();
        app.handTo(*view);
        view->setApi(&api);
        view->setSources(&sources);
        return *view;
    }
    // Runs what is already queued but does not move the test clock. A reply held back by a delay
    // also needs scheduler->advance() first.
    void settle() { QCoreApplication::processEvents(); }
};

// The count is what the record claims and need not match tracksOf: "Seven" below says 2 while four
// tracks are loaded for it.
DJLibrary djLibrary(qint64 id, const QString &name, qint64 count)
{
    return DJLibrary {id, name, count, std::nullopt};
}

// Read through the list model, as the list draws them.
QStringList shownTitles(LibraryView &view)
{
    QStringList out;
    ServerTrackListModel *rows = view.trackRows();
    // Titles come in row order, so comparing the list checks the order as well as the filter.
    for (int row = 0; row < rows->rowCount(); ++row)
        out << rows->data(rows->index(row), ServerTrackListModel::TitleRole).toString();
    return out;
}

} // namespace

TEST(LibraryBrowser, FirstSelectionSourcesSearchAndEventNames)
{
    BrowserRig rig;
    // Library 3 is listed first, so ending up on 7 can only come from the preferences, not from
    // the fallback to the first entry.
    rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(3, QStringLiteral("Three"), 0), djLibrary(7, QStringLiteral("Seven"), 2)}; };
    EventPreferences prefs;
    prefs.activeLibraryId = 7;
    rig.api.preferences = [prefs] { return ApiResult<EventPreferences>(prefs); };
    // Two sources differ only in case and the last track has none: four tracks, three distinct
    // sources.
    rig.tracksOf[7] = {serverTrack(1, QStringLiteral("Caf\u00e9 Del Mar"), QStringLiteral("Energy 52"), QStringLiteral("serato")),
                       serverTrack(2, QStringLiteral("Strings"), QStringLiteral("X"), QStringLiteral("rekordbox")),
                       serverTrack(3, QStringLiteral("Other"), QStringLiteral("Y"), QStringLiteral("Rekordbox")),
                       serverTrack(4, QStringLiteral("None"), QStringLiteral("Z"))};
    EventPreferences used;
    // The same id twice: the event's name is then listed twice for library 7.
    used.libraryIds = {7, 7};
    SavedEvent a = makeSavedEvent(QStringLiteral("e1"), used);
    a.eventName = QStringLiteral("Club");
    SavedEvent b = makeSavedEvent(QStringLiteral("e2"), prefs);
    b.eventName = QStringLiteral("Wedding");
    LibraryView &view = rig.make();
    // Attached before anything loads, so the later resets and row changes are checked too; in
    // Fatal mode a broken model rule aborts the run.
    QAbstractItemModelTester rowsTester(view.trackRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    SavedEvent::saveAll({a, b, makeSavedEvent(QStringLiteral("e3"))}, rig.app.prefs());
    // "Club" comes twice from {7, 7}, "Wedding" once through its activeLibraryId alone, and e3
    // adds nothing.
    EXPECT_EQ(LibraryView::eventNamesByLibrary(SavedEvent::loadAll()).value(7),
              (QStringList {"Club", "Club", "Wedding"}));

    view.appeared();
    rig.settle();
    EXPECT_EQ(view.selectedLibraryId(), 7);
    EXPECT_EQ(view.tracks().size(), 4);
    // Raw values stay apart by case, capitals sorted first, and the track without a source adds no
    // entry. The labels below may repeat, as both spellings read "Rekordbox".
    EXPECT_EQ(view.availableSources(), (QStringList {"Rekordbox", "rekordbox", "serato"}));
    EXPECT_EQ(view.sourceLabels(), (QStringList {"Rekordbox", "Rekordbox", "Serato"}));
    EXPECT_EQ(view.selectedLibraryCountText(), countText(QStringLiteral("· %lld Tracks"), 2)); // the record's count

    // The filter compares the raw value with its case: track 3, from "Rekordbox", stays out.
    view.setSelectedSourceText(QStringLiteral("rekordbox"));
    EXPECT_EQ(shownTitles(view), QStringList {"Strings"});
    // Cleared before the search, because the track looked for next comes from serato and the
    // filter would hide it.
    view.setSelectedSourceText(QString());
    // A capital E followed by a combining accent, against a title with the single character é. The
    // match needs both case and Unicode composition evened out.
    view.setSearchQuery(QStringLiteral("CAFE\u0301"));
    EXPECT_EQ(shownTitles(view), QStringList {QStringLiteral("Caf\u00e9 Del Mar")});
    // Found by the artist, "Energy 52"; the title does not contain the word.
    view.setSearchQuery(QStringLiteral("energy"));
    EXPECT_EQ(shownTitles(view).size(), 1);
    // Source and search together; a search that matches nothing is no
    // "nothing from this source".
    view.setSelectedSourceText(QStringLiteral("Rekordbox"));
    view.setSearchQuery(QStringLiteral("oth"));
    EXPECT_EQ(shownTitles(view), QStringList {"Other"});
    view.setSearchQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(shownTitles(view).isEmpty());
    EXPECT_EQ(view.listOverlay(), QString());
    // No track has this source, so the overlay names the source even though the search "zzz" is
    // still set.
    view.setSelectedSourceText(QStringLiteral("itunes"));
    EXPECT_EQ(view.listOverlay(), QStringLiteral("noneFromSource"));
    view.setSearchQuery(QString());
    view.setSelectedSourceText(QString());
    EXPECT_EQ(view.shownTracks().size(), 4);

    // Another library: filter and search reset, its tracks loaded.
    view.setSelectedSourceText(QStringLiteral("serato"));
    // Library 3 has no entry in tracksOf, so its load answers with an empty list and the overlay
    // becomes "emptyLibrary".
    view.selectLibrary(3);
    rig.settle();
    EXPECT_FALSE(view.selectedSource());
    EXPECT_TRUE(view.searchQuery().isEmpty());
    EXPECT_EQ(view.listOverlay(), QStringLiteral("emptyLibrary"));

    // An active library that is not listed, or no preferences: the first one.
    BrowserRig other;
    // The same two libraries in the same order as above; only the failed preferences make the
    // choice fall on 3 instead of 7.
    other.api.libraries = [] { return QList<DJLibrary> {djLibrary(3, QStringLiteral("Three"), 0), djLibrary(7, QStringLiteral("Seven"), 0)}; };
    other.api.preferences = [] { return ApiResult<EventPreferences>(webservice::APIError::serverMessage(500, QStringLiteral("x"))); };
    LibraryView &second = other.make();
    second.appeared();
    other.settle();
    EXPECT_EQ(second.selectedLibraryId(), 3);
    EXPECT_FALSE(second.hasError()); // a failed preferences fetch is silent
}

TEST(LibraryBrowser, ATrackReplyForALibraryTheDjLeftIsDropped)
{
    BrowserRig rig;
    rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(1, QStringLiteral("A"), 1), djLibrary(2, QStringLiteral("B"), 1)}; };
    rig.tracksOf[1] = {serverTrack(10, QStringLiteral("from A"), QStringLiteral("x"))};
    rig.tracksOf[2] = {serverTrack(20, QStringLiteral("from B"), QStringLiteral("x"))};
    LibraryView &view = rig.make();
    view.appeared();
    rig.settle();
    // The race below has to return to the library the view started on, so a different start would
    // make it meaningless.
    ASSERT_EQ(view.selectedLibraryId(), 1);

    // Used up one per call in the order the calls are made: library 2 gets 300 ms, library 1 gets
    // 50 ms. Set only after the first load has settled, or that load would take them.
    rig.api.delays = {300ms, 50ms};
    view.selectLibrary(2); // slow
    view.selectLibrary(1); // fast
    // Library 1's reply is due now, library 2's has 250 ms left. The busy flag ends with the
    // newest request, not with the last one outstanding.
    rig.app.scheduler->advance(50ms);
    rig.settle();
    EXPECT_EQ(shownTitles(view), QStringList {"from A"});
    EXPECT_FALSE(view.isLoadingTracks());
    // The clock is now at 350 ms, past the slow reply's 300: it arrives and may change neither the
    // rows nor the flag.
    rig.app.scheduler->advance(300ms);
    rig.settle();
    EXPECT_EQ(shownTitles(view), QStringList {"from A"});
    EXPECT_FALSE(view.isLoadingTracks());
}

// A reload of the same library that was asked for first and answers last
// (a search, then hiding a track) must not bring back the state before.
TEST(LibraryBrowser, AnOlderReloadOfTheSameLibraryIsDropped)
{
    BrowserRig rig;
    rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(1, QStringLiteral("A"), 1)}; };
    rig.tracksOf[1] = {serverTrack(10, QStringLiteral("t"), QStringLiteral("x"))};
    // Changes the rig's own tracks, so a fetch made after the hide sees the track as hidden.
    rig.api.hide = [&rig] {
        rig.tracksOf[1][0].hidden = true; // the service's state from now on
        return ApiStatus(Done {});
    };
    LibraryView &view = rig.make();
    view.appeared();
    rig.settle();
    ASSERT_EQ(view.tracks().size(), 1);

    rig.api.delays = {300ms, 0ms, 50ms}; // reload, hide, the hide's reload
    view.submitSearch();
    view.toggleHidden(10);
    // The hide answers without delay, so its reload is sent here, before the clock moves; its 50
    // ms therefore count from the same start as the first reload's 300.
    rig.settle();
    rig.app.scheduler->advance(50ms);
    rig.settle();
    ASSERT_EQ(view.tracks().size(), 1);
    EXPECT_TRUE(view.tracks().first().hidden);
    EXPECT_FALSE(view.isLoadingTracks()); // the newest reload has answered
    rig.app.scheduler->advance(300ms);
    rig.settle();
    ASSERT_EQ(view.tracks().size(), 1);
    EXPECT_TRUE(view.tracks().first().hidden);
    EXPECT_FALSE(view.isLoadingTracks());
    // The load on appearing, the search's reload and the hide's reload. The dropped reply does not
    // set off another fetch.
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("fetchLibraryTracks")).size(), 3);
}

TEST(LibraryBrowser, RenameDeleteHideAndErrors)
{
    BrowserRig rig;
    QList<DJLibrary> libs {djLibrary(1, QStringLiteral("A"), 5), djLibrary(2, QStringLiteral("B"), 9)};
    // libs keeps both libraries and the name "A" throughout, so the new name and the removals
    // checked below do not come from this list.
    rig.api.libraries = [&] { return libs; };
    EventPreferences prefs;
    prefs.activeLibraryId = 2;
    rig.api.preferences = [prefs] { return ApiResult<EventPreferences>(prefs); };
    Track hidden = serverTrack(20, QStringLiteral("t"), QStringLiteral("x"));
    rig.tracksOf[2] = {hidden};
    LibraryView &view = rig.make();
    view.appeared();
    rig.settle();
    ASSERT_EQ(view.selectedLibraryId(), 2);

    // Rename through the row's menu: that library is selected, the name trimmed.
    view.beginRename(1);
    EXPECT_EQ(view.selectedLibraryId(), 1);
    EXPECT_EQ(view.renameText(), QStringLiteral("A"));
    view.setRenameText(QStringLiteral("  Aa \t"));
    view.confirmRename();
    rig.settle();
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("renameLibrary 1 Aa")));
    EXPECT_EQ(view.libraries()[0].name, QStringLiteral("Aa"));
    view.setRenameText(QStringLiteral(" \t "));
    // Compares the number of calls instead of looking for a rename, so a call of another kind
    // would fail the test too.
    const qsizetype before = rig.api.calls.size();
    view.confirmRename();
    rig.settle();
    EXPECT_EQ(rig.api.calls.size(), before); // blank: nothing sent

    // A failed call shows the alert; OK clears it.
    rig.api.hide = [] { return ApiStatus(webservice::APIError::serverMessage(500, QStringLiteral("nope"))); };
    // The rename moved the selection to library 1; track 20 is in library 2, which has to be
    // loaded again before it can be toggled.
    view.selectLibrary(2);
    rig.settle();
    view.toggleHidden(20);
    rig.settle();
    // The trailing 1 is the state asked for: the toggle of a visible track asks to hide it.
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("setTrackHidden 20 1")));
    EXPECT_TRUE(view.hasError());
    view.dismissError();
    EXPECT_FALSE(view.hasError());

    // Deleting the active library clears it and selects the first remaining one.
    view.beginDelete(2);
    EXPECT_TRUE(view.showDeleteLibraryConfirm());
    // 9 is the count in the library's record; the fake holds a single track for it.
    EXPECT_EQ(view.deleteLibraryMessage(), countText(QStringLiteral("Alle %lld Tracks dieser Bibliothek werden entfernt."), 9));
    view.confirmDeleteLibrary();
    rig.settle();
    EXPECT_FALSE(view.activeLibraryId());
    EXPECT_EQ(view.selectedLibraryId(), 1);
    // No beginDelete() this time: the confirmation acts on the selected library, by now 1, which
    // was the last one left.
    view.confirmDeleteLibrary();
    rig.settle();
    EXPECT_FALSE(view.selectedLibraryId());
    EXPECT_TRUE(view.tracks().isEmpty());
    EXPECT_EQ(view.contentCase(), QStringLiteral("none"));
}

TEST(LibraryBrowser, DeletingASourceCountsTheWholeEventFirst)
{
    BrowserRig rig;
    rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(1, QStringLiteral("A"), 2)}; };
    // The source contains & and =, which have a meaning in a URL query. The calls checked below
    // must carry it unchanged.
    rig.tracksOf[1] = {serverTrack(1, QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("x&y=1")),
                       serverTrack(2, QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("serato"))};
    rig.api.eventTracks = [](std::optional<QString> source) {
        // Other libraries of the event hold two more of the source.
        return source == QStringLiteral("x&y=1") ? QList<Track>(3, Track()) : QList<Track>();
    };
    LibraryView &view = rig.make();
    view.appeared();
    rig.settle();

    view.chooseSourceToDelete(QStringLiteral("x&y=1"));
    rig.settle();
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("fetchTracks x&y=1")));
    EXPECT_TRUE(view.showDeleteSourceConfirm());
    EXPECT_TRUE(view.canDeleteSource());
    // The arguments are the count in the whole event (3), the source's label with its first letter
    // raised, and the count in the selected library (1).
    EXPECT_EQ(view.deleteSourceMessage(), formatText(QStringLiteral("library_delete_confirm_message"),
                                                     {QStringLiteral("3"), QStringLiteral("X&y=1"), QStringLiteral("1")}));
    // Choosing a source to delete also filters the list to it, so the DJ sees the tracks
    // concerned.
    EXPECT_EQ(shownTitles(view), QStringList {"a"});
    view.setShowDeleteSourceConfirm(false); // cancel keeps the filter
    EXPECT_EQ(view.selectedSource(), QStringLiteral("x&y=1"));

    view.chooseSourceToDelete(QStringLiteral("x&y=1"));
    rig.settle();
    view.confirmDeleteSource();
    rig.settle();
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("deleteTracks x&y=1")));
    EXPECT_FALSE(view.selectedSource());
    EXPECT_FALSE(view.isDeletingSource());
    // Once on appearing and once after the deletion, which changes the libraries' counts.
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("fetchLibraries")).size(), 2);

    // With none in the event nothing is offered.
    view.chooseSourceToDelete(QStringLiteral("serato"));
    rig.settle();
    EXPECT_FALSE(view.canDeleteSource());
    view.confirmDeleteSource();
    rig.settle();
    EXPECT_FALSE(rig.api.calls.contains(QStringLiteral("deleteTracks serato")));
}

// The deletion removes what the DJ confirmed: the source's tracks of the
// event they were counted in. Replies wait on the test clock while the DJ
// switches events; a count or a confirmation that no longer belongs to the
// active event deletes nothing anywhere and says why.
TEST(LibraryBrowser, ASourceDeletionGoesOnlyToTheEventItCounted)
{
    enum class Switch { whileCounting, beforeConfirming, awayAndBack, whileDeleting };
    struct Row {
        const char *name;
        Switch when;
        // The events in which a deletion is expected to reach the service; empty where it must be
        // refused.
        QStringList deletedIn;
    };
    const Row rows[] = {
        {"switch while the count waits", Switch::whileCounting, {}},
        {"switch between the dialog and the confirmation", Switch::beforeConfirming, {}},
        {"switch away and back before confirming", Switch::awayAndBack, {QStringLiteral("evt1")}},
        {"switch while the deletion waits", Switch::whileDeleting, {QStringLiteral("evt1")}},
    };
    const QString refusal = localizedString(QStringLiteral("library_delete_event_switched"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BrowserRig rig;
        rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(1, QStringLiteral("A"), 1)}; };
        rig.tracksOf[1] = {serverTrack(1, QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("serato"))};
        rig.api.eventTracks = [](std::optional<QString>) { return QList<Track>(3, Track()); };
        LibraryView &view = rig.make();
        view.appeared();
        rig.settle();
        ASSERT_EQ(view.tracks().size(), 1);
        // Only the setting changes; the view has to find out about the new active event from
        // there.
        const auto switchTo = [&rig](const QString &id) {
            rig.app.settings->update([id](AppSettings &s) { s.activeEventId = id; });
        };
        const auto release = [&rig] {
            // Advances in steps because a follow-up call is sent only once the reply before it has
            // been handled, and then waits its own 50 ms. Six rounds leave room for such a chain.
            for (int i = 0; i < 6; ++i) { // the call and the reloads after it
                rig.app.scheduler->advance(50ms);
                rig.settle();
            }
        };

        // Set after the first load, which could therefore finish with settle() alone.
        rig.api.replyDelay = 50ms;
        view.chooseSourceToDelete(QStringLiteral("serato"));
        if (row.when == Switch::whileCounting)
            switchTo(QStringLiteral("evt2"));
        release();
        if (row.when == Switch::whileCounting) {
            EXPECT_FALSE(view.showDeleteSourceConfirm()); // evt1's count is never offered in evt2
            EXPECT_EQ(view.errorMessageText(), refusal);
            view.dismissError();
        } else {
            ASSERT_TRUE(view.showDeleteSourceConfirm());
            EXPECT_EQ(view.sourceDeletionEventCount(), 3);
            // Closing the dialog must not throw the count away: the confirmation comes after it,
            // and two of the rows still expect a deletion.
            view.setShowDeleteSourceConfirm(false); // the dialog's button closes it
        }
        if (row.when == Switch::beforeConfirming)
            switchTo(QStringLiteral("evt2"));
        // Back in evt1 the count belongs to the active event again, so the deletion goes ahead:
        // what matters is the event at the confirmation, not whether there was a switch in
        // between.
        if (row.when == Switch::awayAndBack) {
            switchTo(QStringLiteral("evt2"));
            switchTo(QStringLiteral("evt1"));
        }
        // Called in each row, also where no dialog was offered, to show that a confirmation
        // without a valid count sends nothing.
        view.confirmDeleteSource();
        // The deletion is already on its way to evt1; the switch neither redirects it nor turns it
        // into an error.
        if (row.when == Switch::whileDeleting)
            switchTo(QStringLiteral("evt2"));
        release();

        EXPECT_EQ(rig.api.deletedIn, row.deletedIn);
        EXPECT_FALSE(view.isDeletingSource());
        if (row.deletedIn.isEmpty()) {
            // Not checked for whileCounting, whose message was dismissed above.
            if (row.when == Switch::beforeConfirming)
                EXPECT_EQ(view.errorMessageText(), refusal);
            EXPECT_FALSE(view.canDeleteSource()); // counting again is the way on
            EXPECT_EQ(view.selectedSource(), QStringLiteral("serato"));
        } else {
            EXPECT_FALSE(view.hasError());
            EXPECT_FALSE(view.selectedSource());
        }
    }
}

// The active library is an event's choice: preferences read for an event the
// DJ left while they were awaited mark nothing.
TEST(LibraryBrowser, PreferencesOfAnEventLeftMeanwhileMarkNoLibrary)
{
    BrowserRig rig;
    rig.api.libraries = [] { return QList<DJLibrary> {djLibrary(3, QStringLiteral("Three"), 0), djLibrary(7, QStringLiteral("Seven"), 0)}; };
    EventPreferences prefs;
    prefs.activeLibraryId = 7;
    rig.api.preferences = [prefs] { return ApiResult<EventPreferences>(prefs); };
    LibraryView &view = rig.make();
    rig.api.delays = {0ms, 50ms}; // the libraries at once, the preferences later
    view.appeared();
    // The libraries have answered by now, while the preferences asked for in evt1 still wait for
    // the clock.
    rig.settle();
    rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
    rig.app.scheduler->advance(50ms);
    rig.settle();
    EXPECT_EQ(rig.api.calledEvents, QStringList {QStringLiteral("evt1")});
    EXPECT_FALSE(view.activeLibraryId());
    // With the late answer dropped, 7 is never taken over and the first listed library stands.
    EXPECT_EQ(view.selectedLibraryId(), 3);
}
