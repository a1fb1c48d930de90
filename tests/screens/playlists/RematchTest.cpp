// The rematch: upload records and how the uploaded tracks are found again,
// and the sheet on fakes: matching, the import's order of calls, and that the
// old playlist is only ever replaced by a complete new one.

#include "PlaylistsFakes.h"
#include "PlaylistsView.h"
#include "Waits.h"
#include "ui/HandedIn.h"

#include "RematchSheet.h"
#include "RematchRules.h"

#include "librarysources/LocalLibraryLoader.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"
#include "platform/FolderAccess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;
using namespace std::chrono_literals;

namespace {

Track streamingTrack(qint64 id, const QString &title, const QString &artist, const QString &sourceId)
{
    Track t = makeTrack(id, title, artist);
    t.source = QStringLiteral("spotify");
    t.sourceId = sourceId;
    t.durationSeconds = 200;
    return t;
}

RekordboxTrack libraryTrack(const QString &title, const QString &artist, const QString &path)
{
    RekordboxTrack t;
    t.title = title;
    t.artist = artist;
    t.duration = 200;
    t.folderPath = path;
    t.contentId = path;
    return t;
}

// A playlist of four: two streaming tracks that share a source id, one
// without a source id, and one that has a file already.
ServerPlaylist rematchPlaylist()
{
    Track file = fileTrack(4, QStringLiteral("Kept"));
    file.genre = QStringLiteral("House");
    file.bpm = 124;
    return makePlaylist(9, QStringLiteral("Gig"), QStringLiteral("spotify"),
                        QList<Track> {streamingTrack(1, QStringLiteral("Alpha Song"), QStringLiteral("Ann"), QStringLiteral("dup")),
                                      streamingTrack(2, QStringLiteral("Beta Song"), QStringLiteral("Ben"), QStringLiteral("dup")),
                                      streamingTrack(3, QStringLiteral("Gamma Song"), QStringLiteral("Cal"), QString()),
                                      file});
}

QList<RekordboxTrack> library()
{
    return {libraryTrack(QStringLiteral("Alpha Song"), QStringLiteral("Ann"), QStringLiteral("/m/alpha.mp3")),
            libraryTrack(QStringLiteral("Beta Song"), QStringLiteral("Ben"), QStringLiteral("/m/beta.mp3")),
            libraryTrack(QStringLiteral("Gamma Song"), QStringLiteral("Cal"), QStringLiteral("/m/gamma.mp3"))};
}

// What the service holds after the upload: one track per record.
QList<Track> eventTracksFor(const QList<TrackInput> &records)
{
    QList<Track> out;
    qint64 id = 100;
    for (const TrackInput &r : records) {
        Track t = makeTrack(id++, r.title, r.artist);
        t.sourceId = r.sourceId.value_or(QString());
        out << t;
    }
    return out;
}

struct RematchRig {
    jukora::test::ScreenRig app;
    FakePlaylistsCalls api;
    // The rematch's replacements, as the application makes them.
    std::unique_ptr<RematchImports> imports;
    QPointer<RematchSheet> sheet;
    int completed = 0;
    QList<RekordboxTrack> libraryTracks = library();
    std::chrono::milliseconds libraryDelay {0};
    std::unique_ptr<FakeRematchLibraries> libraries;

    RematchSheet &make(ServerPlaylist playlist = rematchPlaylist())
    {
        app.make();
        api.clock = app.scheduler.get();
        imports = std::make_unique<RematchImports>(*app.settings);
        sheet = new RematchSheet(playlist, DJMatchSource::all, app.settings.get(), [this] { ++completed; });
        sheet->setApi(&api);
        sheet->setImports(imports.get());
        ManualScheduler *clock = app.scheduler.get();
        libraries
            = std::make_unique<FakeRematchLibraries>([this, clock](DJMatchSource, AppSettings) { return load(clock); });
        sheet->setLibraries(libraries.get());
        return *sheet;
    }
    QCoro::Task<RematchLibrary> load(ManualScheduler *clock)
    {
        const QList<RekordboxTrack> tracks = libraryTracks;
        if (libraryDelay.count() > 0)
            co_await live::SchedulerDelay(*clock, libraryDelay);
        RematchLibrary lib;
        lib.tracks = tracks;
        if (tracks.isEmpty())
            lib.emptySources = QStringList {QStringLiteral("Serato: kein Ordner eingestellt")};
        co_return lib;
    }
    bool reviewed()
    {
        return QTest::qWaitFor([this] { return sheet && sheet->phase() == RematchSheet::Phase::reviewing; }, jukora::test::kGiveUpMs);
    }
};

} // namespace

TEST(RematchRecords, MatchesBelongToTheirOwnPositionAndKeptTracksKeepTheirFields)
{
    const ServerPlaylist playlist = rematchPlaylist();
    const QList<UnmatchedTrack> unmatched = unmatchedTracks(playlist);
    ASSERT_EQ(unmatched.size(), 3);
    EXPECT_EQ(matcherInput(unmatched.at(0).track).id, QStringLiteral("dup"));
    EXPECT_EQ(matcherInput(unmatched.at(0).track).durationMs, 200000);
    EXPECT_EQ(matcherInput(unmatched.at(2).track).id.size(), 36); // a new UUID

    QList<PlaylistMatchResult> results(3);
    const QList<RekordboxTrack> lib = library();
    for (int i = 0; i < 3; ++i)
        results[i].confirmedTrack = lib.at(i);
    const QHash<qsizetype, RekordboxTrack> matches = confirmedMatches(unmatched, results);
    EXPECT_EQ(matches.size(), 3);

    const QList<TrackInput> records = uploadRecords(playlist, matches);
    ASSERT_EQ(records.size(), 4);
    // Each of the two tracks with the same source id gets its own library track.
    EXPECT_EQ(records.at(0).folderPath, QStringLiteral("/m/alpha.mp3"));
    EXPECT_EQ(records.at(1).folderPath, QStringLiteral("/m/beta.mp3"));
    // The track without a source id is replaced too.
    EXPECT_EQ(records.at(2).sourceId, QStringLiteral("/m/gamma.mp3"));
    EXPECT_EQ(records.at(2).source, QStringLiteral("spotify"));
    EXPECT_EQ(records.at(2).duration, 200);
    EXPECT_FALSE(records.at(2).genre);
    const TrackInput &kept = records.at(3);
    EXPECT_EQ(kept.title, QStringLiteral("Kept"));
    EXPECT_EQ(kept.genre, QStringLiteral("House"));
    EXPECT_EQ(kept.bpm, 124.0);
    EXPECT_EQ(kept.source, QStringLiteral("serato"));
    EXPECT_FALSE(kept.key);
    EXPECT_FALSE(kept.duration); // 0 s is left out
}

TEST(RematchSheet, ImportCreatesTheNewPlaylistBeforeDeletingTheOld)
{
    RematchRig rig;
    RematchSheet &sheet = rig.make();
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    EXPECT_EQ(sheet.matchedCount(), 3);
    EXPECT_TRUE(sheet.emptyLibraryText().isEmpty());

    rig.api.fail = [&rig](const QString &call) {
        if (call == QLatin1String("upload"))
            rig.api.eventTracks = eventTracksFor(rig.api.uploads.last());
        return ApiStatus(Done {});
    };
    sheet.importMatches();
    // The event's tracks are read first for its track limit.
    EXPECT_EQ(rig.api.calls,
              (QStringList {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1"),
                            QStringLiteral("create Gig spotify 4"), QStringLiteral("delete 9")}));
    EXPECT_EQ(rig.api.created.last(), (QList<qint64> {100, 101, 102, 103}));
    EXPECT_EQ(sheet.phase(), RematchSheet::Phase::done);
    EXPECT_EQ(sheet.doneCount(), 3);
    EXPECT_EQ(rig.completed, 1);
    EXPECT_FALSE(sheet.isImporting());
}

// A sheet not handed the rematch's replacements logs the wiring fault: the
// import says "not available" and sends nothing.
TEST(RematchSheet, WithoutTheReplacementsNothingIsSent)
{
    RematchRig rig;
    RematchSheet &sheet = rig.make();
    sheet.setImports(nullptr);
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    rig.api.calls.clear();
    sheet.importMatches();
    EXPECT_EQ(sheet.errorMessage(), ui::notAvailableText());
    EXPECT_FALSE(sheet.isImporting());
    EXPECT_TRUE(rig.api.calls.isEmpty());
    EXPECT_EQ(rig.completed, 0);
}

TEST(RematchSheet, NothingIsReplacedUnlessEveryTrackIsFoundAndTheNewOneExists)
{
    struct Case {
        const char *name;
        std::function<void(FakePlaylistsCalls &)> arrange;
        QStringList calls;
    };
    const Case cases[] = {
        {"none found",
         [](FakePlaylistsCalls &) {},
         {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1")}},
        {"one missing",
         [](FakePlaylistsCalls &api) {
             api.fail = [&api](const QString &call) {
                 if (call == QLatin1String("upload"))
                     api.eventTracks = eventTracksFor(api.uploads.last()).mid(1);
                 return ApiStatus(Done {});
             };
         },
         {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1")}},
        {"creation fails",
         [](FakePlaylistsCalls &api) {
             api.fail = [&api](const QString &call) {
                 if (call == QLatin1String("upload"))
                     api.eventTracks = eventTracksFor(api.uploads.last());
                 return call == QLatin1String("create") ? failWith(QStringLiteral("full")) : ApiStatus(Done {});
             };
         },
         {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1"),
          QStringLiteral("create Gig spotify 4")}},
        {"deletion fails",
         [](FakePlaylistsCalls &api) {
             api.fail = [&api](const QString &call) {
                 if (call == QLatin1String("upload"))
                     api.eventTracks = eventTracksFor(api.uploads.last());
                 return call == QLatin1String("delete") ? failWith(QStringLiteral("locked")) : ApiStatus(Done {});
             };
         },
         {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1"),
          QStringLiteral("create Gig spotify 4"), QStringLiteral("delete 9")}},
    };
    for (const Case &c : cases) {
        RematchRig rig;
        RematchSheet &sheet = rig.make();
        sheet.startMatching();
        ASSERT_TRUE(rig.reviewed()) << c.name;
        c.arrange(rig.api);
        sheet.importMatches();
        EXPECT_EQ(rig.api.calls, c.calls) << c.name;
        EXPECT_EQ(sheet.phase(), RematchSheet::Phase::reviewing) << c.name;
        EXPECT_FALSE(sheet.errorMessage().isEmpty()) << c.name;
        EXPECT_EQ(rig.completed, 0) << c.name;
        EXPECT_FALSE(sheet.isImporting()) << c.name;
    }
}

// The event's track limit holds for a rematch too: songs the event does not
// hold yet take room, those it holds do not.
TEST(RematchSheet, ARematchPastTheEventsTrackLimitSendsNothing)
{
    RematchRig rig;
    RematchSheet &sheet = rig.make();
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    // A refused upload shows what the rematch sends.
    rig.api.fail = [](const QString &call) {
        return call == QLatin1String("upload") ? failWith(QStringLiteral("no")) : ApiStatus(Done {});
    };
    sheet.importMatches();
    ASSERT_EQ(rig.api.uploads.size(), 1);
    const QList<TrackInput> sent = rig.api.uploads.last();
    rig.api.fail = [](const QString &) { return ApiStatus(Done {}); };

    rig.api.eventTracks = QList<Track>(997, Track());
    rig.api.calls.clear();
    sheet.importMatches();
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("tracks evt1")});
    EXPECT_EQ(sheet.errorMessage(), localizedCount(QStringLiteral("import_too_many_tracks"), sent.size()).arg(3));

    rig.api.eventTracks += eventTracksFor(sent);
    sheet.importMatches();
    EXPECT_EQ(rig.api.uploads.size(), 2);
    EXPECT_EQ(sheet.phase(), RematchSheet::Phase::done);
}

TEST(RematchSheet, AnEventSwitchDuringTheUploadStopsTheImport)
{
    RematchRig rig;
    RematchSheet &sheet = rig.make();
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    rig.api.delays = {0ms}; // the read for the limit answers at once
    rig.api.replyDelay = 50ms;
    sheet.importMatches();
    rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
    rig.app.scheduler->advance(60ms);
    EXPECT_EQ(rig.api.calls, (QStringList {QStringLiteral("tracks evt1"), QStringLiteral("upload 4")}));
    EXPECT_FALSE(sheet.errorMessage().isEmpty());
    EXPECT_EQ(rig.completed, 0);
}

// An import whose replies wait while the DJ moves on: nothing is sent into
// another event, and a retry after the old playlist could not be deleted
// deletes it without making a second copy of the new one.
TEST(RematchSheet, LateRepliesAndRetriesReplaceThePlaylistOnceInItsEvent)
{
    struct Case {
        const char *name;
        int switchAfter;       // the event switches while this many calls have been sent; 0: never
        int deleteFailures;    // deletions refused before one succeeds
        bool retryInOtherEvent;
        QStringList calls;
        bool done;
    };
    const QString upload = QStringLiteral("upload 4");
    const QString tracks = QStringLiteral("tracks evt1");
    const QString create = QStringLiteral("create Gig spotify 4");
    const QString remove = QStringLiteral("delete 9");
    const Case cases[] = {
        {"switch the event while the limit is checked", 1, 0, false, {tracks}, false},
        {"switch the event during the upload", 2, 0, false, {tracks, upload}, false},
        {"switch the event while the tracks are read", 3, 0, false, {tracks, upload, tracks}, false},
        {"switch the event while the new playlist is made", 4, 0, false, {tracks, upload, tracks, create}, false},
        {"retry after a failed delete", 0, 1, false, {tracks, upload, tracks, create, remove, remove}, true},
        {"retry after a failed delete, in another event", 0, 1, true, {tracks, upload, tracks, create, remove}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RematchRig rig;
        RematchSheet &sheet = rig.make();
        sheet.startMatching();
        ASSERT_TRUE(rig.reviewed());
        int refusals = k.deleteFailures;
        rig.api.fail = [&rig, &refusals](const QString &call) {
            if (call == QLatin1String("upload"))
                rig.api.eventTracks = eventTracksFor(rig.api.uploads.last());
            if (call == QLatin1String("delete") && refusals > 0) {
                --refusals;
                return failWith(QStringLiteral("locked"));
            }
            return ApiStatus(Done {});
        };
        rig.api.replyDelay = 50ms;
        sheet.importMatches();
        for (int step = 1; step <= 5 && sheet.isImporting(); ++step) {
            if (step == k.switchAfter)
                rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
            rig.app.scheduler->advance(50ms);
        }
        if (k.deleteFailures > 0) {
            ASSERT_FALSE(sheet.isImporting());
            ASSERT_FALSE(sheet.errorMessage().isEmpty());
            if (k.retryInOtherEvent)
                rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
            sheet.importMatches();
            for (int step = 1; step <= 5 && sheet.isImporting(); ++step)
                rig.app.scheduler->advance(50ms);
        }
        EXPECT_FALSE(sheet.isImporting());
        EXPECT_EQ(rig.api.calls, k.calls);
        EXPECT_EQ(sheet.phase() == RematchSheet::Phase::done, k.done);
        EXPECT_EQ(rig.completed, k.done ? 1 : 0);
        EXPECT_EQ(sheet.errorMessage().isEmpty(), k.done);
    }
}

namespace {

QCoro::Task<RematchLibrary> wholeLibrary(DJMatchSource, AppSettings)
{
    RematchLibrary lib;
    lib.tracks = library();
    co_return lib;
}

} // namespace

// The screen opens the rematch anew (the same playlist or another) while the
// shown sheet's import waits for the service: that sheet goes from the
// screen, but its import ends first, so the old playlist never stays beside
// the new one.
TEST(RematchSheet, OpeningTheRematchAgainLetsARunningImportFinish)
{
    jukora::test::ScreenRig app;
    app.make();
    FakePlaylistsCalls api;
    api.clock = app.scheduler.get();
    api.playlists = {rematchPlaylist()};
    api.fail = [&api](const QString &call) {
        if (call == QLatin1String("upload"))
            api.eventTracks = eventTracksFor(api.uploads.last());
        return ApiStatus(Done {});
    };
    RematchImports imports(*app.settings);
    PlaylistsView view;
    view.setSettings(app.settings.get());
    view.setRematchImports(&imports);
    view.setApi(&api);
    FakeRematchLibraries whole(wholeLibrary);
    view.setRematchLibraries(&whole);
    view.loadPlaylists();
    view.selectPlaylist(9);
    view.openRematch();
    QPointer<RematchSheet> first = view.rematchSheet();
    ASSERT_TRUE(first);
    first->startMatching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && first->phase() == RematchSheet::Phase::reviewing; }, jukora::test::kGiveUpMs));

    api.calls.clear();
    api.replyDelay = 50ms;
    first->importMatches();
    app.scheduler->advance(150ms); // the read for the limit, the upload and the read of the tracks
    ASSERT_EQ(api.calls.last(), QStringLiteral("create Gig spotify 4"));
    view.openRematch();
    EXPECT_NE(view.rematchSheet(), first.data());
    app.scheduler->advance(1s);

    EXPECT_EQ(api.calls.mid(3, 2), (QStringList {QStringLiteral("create Gig spotify 4"), QStringLiteral("delete 9")}));
    // The old playlist gone, the screen lists the playlists anew.
    EXPECT_TRUE(api.calls.mid(5).contains(QStringLiteral("fetch"))) << api.calls.join(u',').toStdString();
    QTest::qWait(0); // the finished sheet goes once control is back in the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

// The sheet goes while its import waits for the service (the screen that
// held it went): the replacement runs to its end, and a sheet opened again for
// the playlist is busy until then.
TEST(RematchSheet, AnImportGoesOnWhenItsSheetIsGone)
{
    RematchRig rig;
    RematchSheet &sheet = rig.make();
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    rig.api.fail = [&rig](const QString &call) {
        if (call == QLatin1String("upload"))
            rig.api.eventTracks = eventTracksFor(rig.api.uploads.last());
        return ApiStatus(Done {});
    };
    rig.api.replyDelay = 50ms;
    sheet.importMatches();
    ASSERT_TRUE(sheet.isImporting());
    delete rig.sheet.data();

    RematchSheet again(rematchPlaylist(), DJMatchSource::all, rig.app.settings.get(), {});
    again.setApi(&rig.api);
    again.setImports(rig.imports.get());
    EXPECT_TRUE(again.isImporting());
    RematchSheet other(makePlaylist(10, QStringLiteral("Other"), QStringLiteral("spotify")), DJMatchSource::all, rig.app.settings.get(), {});
    other.setImports(rig.imports.get());
    EXPECT_FALSE(other.isImporting());
    rig.app.scheduler->advance(1s);

    EXPECT_EQ(rig.api.calls,
              (QStringList {QStringLiteral("tracks evt1"), QStringLiteral("upload 4"), QStringLiteral("tracks evt1"),
                            QStringLiteral("create Gig spotify 4"), QStringLiteral("delete 9")}));
    EXPECT_FALSE(again.isImporting());
}

TEST(RematchSheet, EmptyLibrarySaysWhyAndClosingWhileLoadingChangesNothing)
{
    RematchRig rig;
    rig.libraryTracks.clear();
    RematchSheet &sheet = rig.make();
    sheet.startMatching();
    ASSERT_TRUE(rig.reviewed());
    EXPECT_EQ(sheet.matchedCount(), 0);
    EXPECT_EQ(sheet.notFoundRows().size(), 3);
    EXPECT_TRUE(sheet.emptyLibraryText().contains(QStringLiteral("Serato: kein Ordner eingestellt")));

    RematchRig closing;
    closing.libraryDelay = 100ms;
    RematchSheet &other = closing.make();
    other.startMatching();
    EXPECT_EQ(other.phase(), RematchSheet::Phase::loadingLibrary);
    other.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.sheet.isNull());
    closing.app.scheduler->advance(200ms);
    EXPECT_TRUE(closing.api.calls.isEmpty());
    EXPECT_EQ(closing.completed, 0);

    // Every track already has a file: straight to the review, nothing to import.
    RematchRig done;
    RematchSheet &all = done.make(makePlaylist(3, QStringLiteral("Files"), QStringLiteral("serato"),
                                               QList<Track> {fileTrack(1, QStringLiteral("x"))}));
    all.startMatching();
    EXPECT_EQ(all.phase(), RematchSheet::Phase::reviewing);
    EXPECT_TRUE(all.hasSession());
    EXPECT_FALSE(all.hasResults());
}

TEST(RematchLibrarySources, SeratoIsReadOnlyFromAFolderTheDJSet)
{
    // Without a folder the rematch's own options leave the Serato pass out
    // (a pass that runs without one reads nothing and warns).
    const librarysources::LibraryLoadOptions rematch = rematchLibraryOptions();
    librarysources::LibraryLoadOptions readingTheDiskRoot = rematch;
    readingTheDiskRoot.skipSeratoWithoutFolder = false;
    QTemporaryDir serato;
    ASSERT_TRUE(serato.isValid());
    struct Case {
        const char *name;
        QString path;
        QByteArray bookmark;
        bool reads;
    };
    const QList<Case> cases {
        {"nothing set", {}, {}, false},
        {"a path", serato.path(), {}, true},
        {"a bookmark only", {}, platform::FolderAccess::bookmarkFor(serato.path()), true},
        {"a bookmark that no longer resolves", {}, QByteArrayLiteral("/no/such/folder"), true},
    };
    for (const Case &c : cases) {
        librarysources::LibraryLocations at;
        at.virtualDJPath = serato.path(); // another source set changes nothing
        at.seratoPath = c.path;
        at.seratoBookmark = c.bookmark;
        EXPECT_EQ(librarysources::readsSeratoCrates(rematch, at), c.reads) << c.name;
        EXPECT_TRUE(librarysources::readsSeratoCrates(readingTheDiskRoot, at)) << c.name;
    }
}
