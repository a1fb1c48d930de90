// The music import screen on fakes: sources and their playlists, selection
// and previews, both imports, the folder choices; with replies that wait on
// the test clock while the DJ changes source, mode or selection.

#include "LibraryFakes.h"
#include "Unprivileged.h"
#include "Waits.h"
#include "ui/HandedIn.h"

#include "AudioFixtures.h"

#include "LibraryFormats.h"
#include "MusikImportView.h"

#include "djsoftware/SeratoBridge.h"
#include "model/LocalizedString.h"
#include "platform/FolderAccess.h"
#include "platform/HomeDirectory.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::library;
using namespace jukora::library::test;
using namespace std::chrono_literals;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList trackPaths(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("/Music/%1 - Track %2.mp3").arg(prefix).arg(i);
    return out;
}

struct ImportRig {
    jukora::test::ScreenRig app;
    FakeLibraryCalls api;
    FakeLocalSources sources;
    QTemporaryDir home;
    // The session's imports, which outlive a showing of the screen, as the application makes them.
    std::unique_ptr<PlaylistImports> imports;
    std::unique_ptr<MusikImportView> view;

    ImportRig() { platform::setHomeDirectoryOverride(home.path()); }
    ~ImportRig() { platform::setHomeDirectoryOverride(QString()); }

    MusikImportView &make(AppSettings settings = jukora::test::ScreenRig::defaultSettings())
    {
        app.make(settings);
        api.clock = app.scheduler.get();
        sources.clock = app.scheduler.get();
        view.reset();
        imports = std::make_unique<PlaylistImports>(*app.session);
        view = std::make_unique<MusikImportView>();
        app.handTo(*view);
        view->setImports(imports.get());
        view->setApi(&api);
        view->setSources(&sources);
        return *view;
    }
    // A Serato folder under the home with crates of the given track paths.
    QString seratoFolder(const QList<QPair<QString, QStringList>> &crates)
    {
        const QString folder = home.filePath(QStringLiteral("Music/_Serato_"));
        for (const auto &[name, paths] : crates)
            writeBytes(folder + QStringLiteral("/Subcrates/") + name + QStringLiteral(".crate"), djsoftware::SeratoBridge::crateBytes(paths));
        return folder;
    }
    void settle(const std::function<bool()> &done, int line = __builtin_LINE())
    {
        ASSERT_TRUE(QTest::qWaitFor(done, jukora::test::kGiveUpMs)) << "waiting since line " << line;
    }
    // rekordbox's database under the home with one list "Big" of `count` tracks.
    void useOneRekordboxList(int count)
    {
        sources.masterDatabase = home.filePath(QStringLiteral("master.db"));
        sources.appSupport = home.path();
        writeBytes(*sources.masterDatabase, "db");
        sources.rekordboxLists = {playlistNode("1", "Big", count)};
        QList<RekordboxTrack> tracks;
        for (int i = 0; i < count; ++i)
            tracks << localTrack(QStringLiteral("T%1").arg(i), QStringLiteral("A"), QString::number(i));
        sources.rekordboxTrackLists.insert(QStringLiteral("1"), tracks);
    }
    QString crate(const QString &name) const
    {
        return home.filePath(QStringLiteral("Music/_Serato_/Subcrates/") + name + QStringLiteral(".crate"));
    }
};

} // namespace

TEST(ImportSources, RawValuesSourceValuesAndLookups)
{
    const struct {
        ImportSource source;
        const char *raw;
        const char *value;
    } table[] = {{ImportSource::rekordbox, "Rekordbox", "rekordbox"}, {ImportSource::serato, "Serato", "serato"},
                 {ImportSource::virtualDJ, "VirtualDJ", "virtualdj"},  {ImportSource::iTunes, "Music.app", "itunes"},
                 {ImportSource::spotify, "Spotify", "spotify"},       {ImportSource::appleMusic, "Apple Music", "applemusic"}};
    for (const auto &row : table) {
        EXPECT_EQ(rawValue(row.source), QString::fromLatin1(row.raw));
        EXPECT_EQ(sourceValue(row.source), QString::fromLatin1(row.value));
        EXPECT_EQ(importSourceFromRaw(QString::fromLatin1(row.raw)), row.source);
    }
    EXPECT_FALSE(importSourceFromRaw(QStringLiteral("serato")));
    EXPECT_FALSE(importModeFromRaw(QStringLiteral("Library")));
}

// The picker keeps the DJ's source when the screen is left and made again;
// the music library, read here from its XML export, is named as such.
TEST(MusikImport, TheChosenSourceOutlivesTheScreen)
{
    ImportRig rig;
    MusikImportView &first = rig.make();
    EXPECT_EQ(first.selectedSource(), ImportSource::rekordbox);
    first.selectSource(ImportSource::iTunes);
    EXPECT_EQ(first.libraryName(), localizedString(QStringLiteral("import_source_music_library")));
    EXPECT_FALSE(first.sourceLabels().contains(QStringLiteral("Music.app")));
    rig.view.reset();
    MusikImportView &again = rig.make();
    EXPECT_EQ(again.selectedSource(), ImportSource::iTunes);
    EXPECT_EQ(again.selectedSourceRaw(), QStringLiteral("Music.app"));
    EXPECT_EQ(again.libraryName(), localizedString(QStringLiteral("import_source_music_library")));
}

TEST(MusikImport, SeratoListsPreviewsMergedAndImportsIntoALibrary)
{
    ImportRig rig;
    rig.seratoFolder({{QStringLiteral("Warm"), trackPaths(QStringLiteral("A"), 3)},
                      {QStringLiteral("Peak"), QStringList {QStringLiteral("/Music/A - Track 1.mp3"), QStringLiteral("/Music/B - New.mp3")}}});
    rig.api.eventTracks = [](std::optional<QString>) { return QList<Track>(699, Track()); };
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    view.appeared();
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 2; });
    EXPECT_EQ(view.serverTrackCount(), 699);
    EXPECT_EQ(view.libraryName(), QStringLiteral("Serato"));
    EXPECT_EQ(view.counterColor(), QStringLiteral("yellow"));

    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Warm")));
    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Peak")));
    rig.settle([&] { return !view.isLoadingTracks() && view.libraryPreviewTracks().size() == 4; });
    EXPECT_FALSE(view.dedupNote().isEmpty());
    EXPECT_EQ(view.libraryPreviewTracks()[3].title, QStringLiteral("New"));
    EXPECT_EQ(view.libraryPreviewTracks()[3].artist, QStringLiteral("B"));

    // The all-tracks entry replaces the selection and gathers every crate.
    view.toggleAllTracks();
    EXPECT_EQ(view.selectedPlaylistIds(), QStringList {MusikImportView::kAllTracksId});
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.libraryPreviewTracks().size(), 4);
    EXPECT_TRUE(view.dedupNote().isEmpty());

    // 699 on the server leaves room for 301: the 4 tracks go, name trimmed.
    rig.api.eventTracks = [](std::optional<QString>) { return QList<Track>(703, Track()); };
    rig.api.upload = [](const QList<TrackInput> &) { return ApiResult<ImportTracksResponse>(ImportTracksResponse {3, 9}); };
    view.openLibraryNameSheet();
    EXPECT_TRUE(view.showLibraryNameSheet());
    view.setLibraryName(QStringLiteral(" \tHouse 2025 \t"));
    view.startImportToLibrary();
    rig.settle([&] { return !view.isImporting(); });
    ASSERT_EQ(rig.api.uploads.size(), 1);
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("uploadTracks")).first(), QStringLiteral("uploadTracks lib=House 2025 playlist=-"));
    EXPECT_EQ(rig.api.uploads[0][0].source, QStringLiteral("serato"));
    EXPECT_EQ(rig.api.uploads[0][0].sourceId, QStringLiteral("/Music/A - Track 1.mp3")); // crates in listed order
    EXPECT_EQ(rig.api.uploads[0].size(), 4);
    EXPECT_EQ(view.serverTrackCount(), 703); // what the event holds after the import
    EXPECT_EQ(view.importResult(), formatText(QStringLiteral("import_tracks_imported"), {QStringLiteral("3")}));
    EXPECT_EQ(rig.app.session->cachedTracks().size(), 703);
}

// The preview is what an import takes: a reload reads the chosen lists
// again, and lets go of a list that is gone, in both modes.
TEST(MusikImport, AReloadReadsThePreviewAgain)
{
    ImportRig rig;
    rig.seratoFolder({{QStringLiteral("Warm"), trackPaths(QStringLiteral("A"), 3)},
                      {QStringLiteral("Peak"), trackPaths(QStringLiteral("B"), 2)}});
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    view.appeared();
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 2; });
    const QString warm = rig.crate(QStringLiteral("Warm"));
    const QString peak = rig.crate(QStringLiteral("Peak"));
    view.toggleLibraryPlaylist(warm);
    view.toggleLibraryPlaylist(peak);
    rig.settle([&] { return !view.isLoadingTracks() && view.libraryPreviewTracks().size() == 5; });

    // "Warm" now holds one track, "Peak" is gone.
    rig.seratoFolder({{QStringLiteral("Warm"), trackPaths(QStringLiteral("C"), 1)}});
    ASSERT_TRUE(QFile::remove(peak));
    view.reload();
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 1; });
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.selectedPlaylistIds(), QStringList {warm});
    ASSERT_EQ(view.libraryPreviewTracks().size(), 1);
    EXPECT_EQ(view.libraryPreviewTracks()[0].artist, QStringLiteral("C"));
    EXPECT_EQ(view.previewRows()->rowCount(QModelIndex()), 1);
    EXPECT_EQ(view.libraryButtonText(), localizedCount(QStringLiteral("import_to_library_btn"), 1));

    // Playlist mode: the focused list is read again, and cleared once gone.
    view.selectMode(ImportMode::playlist);
    view.togglePlaylistForImport(false, warm);
    rig.settle([&] { return !view.isLoadingTracks() && view.previewTracks().size() == 1; });
    rig.seratoFolder({{QStringLiteral("Warm"), trackPaths(QStringLiteral("D"), 2)}});
    view.reload();
    rig.settle(
        [&] { return !view.isLoadingPlaylists() && !view.isLoadingTracks() && view.previewTracks().size() == 2; });
    EXPECT_EQ(view.previewTracks()[0].artist, QStringLiteral("D"));
    ASSERT_TRUE(QFile::remove(warm));
    view.reload();
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().isEmpty(); });
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_TRUE(view.previewTracks().isEmpty());
    EXPECT_EQ(view.previewRows()->rowCount(QModelIndex()), 0);
    EXPECT_TRUE(view.selectedPlaylistIdsForImport().isEmpty());
    EXPECT_FALSE(view.focusedPlaylistId());
    EXPECT_FALSE(view.playlistButtonEnabled());
}

// Crate loads run on the global pool and read tags on workers of their own:
// with one global worker (one core) two overlapping loads and the all-tracks
// entry still finish. Were the tags read on the global pool, the waiting load
// would hold its only worker (the restore at the end frees it again where
// there is more than one core; on one, the test hangs until its time-out).
TEST(MusikImport, SeratoLoadsFinishOnOneGlobalWorker)
{
    struct OneGlobalWorker {
        int before = QThreadPool::globalInstance()->maxThreadCount();
        OneGlobalWorker() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
        ~OneGlobalWorker() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
    } oneWorker;
    ImportRig rig;
    rig.seratoFolder({{QStringLiteral("Warm"), trackPaths(QStringLiteral("A"), 40)},
                      {QStringLiteral("Peak"), trackPaths(QStringLiteral("B"), 30)}});
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 2; });
    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Warm")));
    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Peak")));
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.libraryPreviewTracks().size(), 70);
    view.toggleAllTracks();
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.libraryPreviewTracks().size(), 70);
}

TEST(MusikImport, TheEventLimitIsCheckedBeforeAnythingIsSent)
{
    // `imported` is what the service answers it took of a sent import: the
    // event holds that many more, and the counter shows what it holds, not
    // what was sent.
    const struct {
        const char *name;
        qint64 onServer;
        int previewed;
        bool sent;
        qint64 imported;
    } cases[] = {{"300 into room 300", 700, 300, true, 300},
                 {"300 sent, 280 taken", 700, 300, true, 280},
                 {"301 into room 300", 700, 301, false, 0},
                 {"event over its limit", 1200, 1, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig;
        rig.useOneRekordboxList(c.previewed);
        rig.api.eventTracks = [&](std::optional<QString>) {
            return QList<Track>(c.onServer + (rig.api.uploads.isEmpty() ? 0 : c.imported), Track());
        };
        rig.api.upload = [&](const QList<TrackInput> &) { return ApiResult<ImportTracksResponse>(ImportTracksResponse {c.imported, 9}); };
        MusikImportView &view = rig.make();
        view.appeared();
        rig.settle([&] { return view.rekordboxPlaylists().size() == 1; });
        EXPECT_EQ(view.serverTrackCount(), c.onServer);
        view.toggleLibraryPlaylist(QStringLiteral("1"));
        rig.settle([&] { return !view.isLoadingTracks(); });
        EXPECT_EQ(view.libraryButtonEnabled(), c.sent);
        EXPECT_EQ(view.libraryButtonTooltip().isEmpty(), c.sent);
        view.startImportToLibrary();
        rig.settle([&] { return !view.isImporting(); });
        EXPECT_EQ(rig.api.uploads.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(rig.api.uploads[0].size(), c.previewed);
            EXPECT_EQ(view.serverTrackCount(), c.onServer + c.imported);
            EXPECT_EQ(view.importResult(), formatText(QStringLiteral("import_tracks_imported"), {QString::number(c.imported)}));
        } else {
            const qint64 room = remainingRoom(c.onServer);
            EXPECT_EQ(view.sourceErrorText(), localizedCount(QStringLiteral("import_too_many_tracks"), c.previewed).arg(room));
        }
    }
}

TEST(MusikImport, OnlyTheNewestLoadsLandAndEndTheBusyFlags)
{
    ImportRig rig;
    rig.sources.masterDatabase = rig.home.filePath(QStringLiteral("master.db"));
    rig.sources.appSupport = rig.home.path();
    writeBytes(*rig.sources.masterDatabase, "db");
    rig.sources.rekordboxLists = {playlistNode("1", "One", 2), playlistNode("2", "Two", 1)};
    rig.sources.rekordboxTrackLists.insert(QStringLiteral("1"), {localTrack("a", "x", QStringLiteral("k1")), localTrack("b", "x", QStringLiteral("k2"))});
    rig.sources.rekordboxTrackLists.insert(QStringLiteral("2"), {localTrack("c", "x", QStringLiteral("k1"))});
    rig.sources.musicPlaylists = {playlistNode("m", "Music list", 3)};
    MusikImportView &view = rig.make();
    ManualScheduler &clock = *rig.app.scheduler;

    // A rekordbox list still on its way when the DJ moves to Music.app never lands.
    rig.sources.replyDelay = 100ms;
    view.appeared();
    rig.settle([&] { return view.isLoadingPlaylists(); });
    view.selectSource(ImportSource::iTunes);
    rig.settle([&] { return view.rekordboxPlaylists().size() == 1; });
    clock.advance(100ms);
    rig.settle([&] { return !view.isLoadingPlaylists(); });
    ASSERT_EQ(view.rekordboxPlaylists().size(), 1);
    EXPECT_EQ(view.rekordboxPlaylists()[0].name, QStringLiteral("Music list"));

    // Back on rekordbox: a slow first preview is overtaken by a newer one.
    rig.sources.replyDelay = 0ms;
    view.selectSource(ImportSource::rekordbox);
    rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
    rig.sources.delays = {200ms};
    view.toggleLibraryPlaylist(QStringLiteral("1"));     // waits 200 ms
    rig.sources.delays = {10ms, 10ms};
    view.toggleLibraryPlaylist(QStringLiteral("2"));     // 1 and 2, 10 ms each
    EXPECT_TRUE(view.isLoadingTracks());
    EXPECT_FALSE(view.libraryButtonEnabled());
    clock.advance(20ms);
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.libraryPreviewTracks().size(), 2); // k1 once
    clock.advance(200ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.libraryPreviewTracks().size(), 2);
    EXPECT_FALSE(view.isLoadingTracks());

    // Emptying the selection empties the preview at once; a late load does not refill it.
    rig.sources.delays = {50ms};
    view.toggleLibraryPlaylist(QStringLiteral("2"));
    view.clearLibrarySelection();
    EXPECT_TRUE(view.libraryPreviewTracks().isEmpty());
    clock.advance(50ms);
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_TRUE(view.libraryPreviewTracks().isEmpty());
}

TEST(MusikImport, PlaylistModeTicksFocusesAndImportsAsPlaylists)
{
    ImportRig rig;
    QStringList big = trackPaths(QStringLiteral("Big"), 250);
    // Long paths make a crate of 120 entries look like far more by its size.
    QStringList huge;
    for (int i = 0; i < 120; ++i)
        huge << QStringLiteral("/Music/%1/Huge - Track %2.mp3").arg(QString(120, u'h')).arg(i);
    rig.seratoFolder({{QStringLiteral("Big"), big},
                      {QStringLiteral("Huge"), huge},
                      {QStringLiteral("Small"), {QStringLiteral("/Music/Caf\u00e9 - Cre\u0300me.mp3"), QStringLiteral("/Music/Other - Song.mp3")}},
                      {QStringLiteral("Broken"), {QStringLiteral("/Music/X - Y.mp3")}},
                      {QStringLiteral("Empty"), {}}});
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return view.rekordboxPlaylists().size() == 5; });
    view.selectMode(ImportMode::playlist);

    // A crate's count is its size / 200: Big's 250 short paths count as fewer
    // than 100, Huge's 120 long ones as more.
    const QString bigCrate = rig.crate(QStringLiteral("Big"));
    const QString hugeCrate = rig.crate(QStringLiteral("Huge"));
    ASSERT_NE(view.tree().find(bigCrate), nullptr);
    ASSERT_NE(view.tree().find(hugeCrate), nullptr);
    EXPECT_EQ(view.tree().find(bigCrate)->trackCount, QFileInfo(bigCrate).size() / 200);
    ASSERT_LE(view.tree().find(bigCrate)->trackCount, 100);
    ASSERT_GT(view.tree().find(hugeCrate)->trackCount, 100);

    // A playlist counted over 100 is focused and previewed but not ticked.
    view.togglePlaylistForImport(false, hugeCrate);
    EXPECT_EQ(view.focusedPlaylistId(), hugeCrate);
    EXPECT_TRUE(view.selectedPlaylistIdsForImport().isEmpty());
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.previewTracks().size(), 120);

    // Ticking focuses and previews; its real 250 tracks go up 100 at most.
    view.togglePlaylistForImport(false, bigCrate);
    EXPECT_EQ(view.focusedPlaylistId(), bigCrate);
    rig.settle([&] { return !view.isLoadingTracks(); });
    EXPECT_EQ(view.previewTracks().size(), 250);
    view.togglePlaylistForImport(false, rig.crate(QStringLiteral("Small")));
    view.togglePlaylistForImport(false, rig.crate(QStringLiteral("Broken")));
    rig.settle([&] { return !view.isLoadingTracks(); });
    ASSERT_EQ(view.selectedPlaylistIdsForImport(),
              (QStringList {bigCrate, rig.crate(QStringLiteral("Small")), rig.crate(QStringLiteral("Broken"))}));

    // The service knows the uploaded tracks under their source ids; the café track
    // only under its composed title.
    QList<Track> event;
    for (int i = 0; i < 250; ++i)
        event << serverTrack(1000 + i, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("serato"), big[i]);
    event << serverTrack(2, QStringLiteral("Cr\u00e8me"), QStringLiteral("Caf\u00e9"), QStringLiteral("rekordbox"), QStringLiteral("other"));
    rig.api.eventTracks = [&](std::optional<QString>) { return event; };
    rig.api.upload = [](const QList<TrackInput> &tracks) -> ApiResult<ImportTracksResponse> {
        if (tracks.first().sourceId == QStringLiteral("/Music/X - Y.mp3"))
            return webservice::APIError::serverMessage(500, QStringLiteral("kaputt"));
        return ImportTracksResponse {tracks.size(), 1};
    };
    view.setLibraryName(QStringLiteral("   "));
    view.startImportAsPlaylists();
    rig.settle([&] { return !view.isImporting(); });

    ASSERT_EQ(rig.api.uploads.size(), 3);
    EXPECT_EQ(rig.api.uploads[0].size(), 100);
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("uploadTracks"))[0], QStringLiteral("uploadTracks lib=- playlist=Big"));
    ASSERT_EQ(rig.api.playlistTrackIds.size(), 2);
    EXPECT_EQ(rig.api.playlistTrackIds[0].size(), 100);
    EXPECT_EQ(rig.api.playlistTrackIds[0].first(), 1000);
    EXPECT_EQ(rig.api.playlistTrackIds[1], QList<qint64> {2}); // NFC title match; "Other" unmatched
    EXPECT_EQ(view.importResult(), formatText(QStringLiteral("import_playlists_imported"),
                                              {QStringLiteral("2"), localizedString(QStringLiteral("import_playlists_suffix"))}));
    EXPECT_TRUE(view.sourceErrorText().startsWith(QStringLiteral("Broken: ")));
    EXPECT_EQ(view.sourceErrorText().count(u'\n'), 0);
}

namespace {

// rekordbox with the playlists "One" (track a) and "Two" (track b), which the
// service lists again under their source ids after an upload.
void useTwoRekordboxPlaylists(ImportRig &rig)
{
    rig.sources.masterDatabase = rig.home.filePath(QStringLiteral("master.db"));
    rig.sources.appSupport = rig.home.path();
    writeBytes(*rig.sources.masterDatabase, "db");
    rig.sources.rekordboxLists = {playlistNode("1", "One", 1), playlistNode("2", "Two", 1)};
    rig.sources.rekordboxTrackLists.insert(QStringLiteral("1"), {localTrack("a", "x", QStringLiteral("k1"))});
    rig.sources.rekordboxTrackLists.insert(QStringLiteral("2"), {localTrack("b", "x", QStringLiteral("k2"))});
    rig.api.eventTracks = [](std::optional<QString>) {
        return QList<Track> {serverTrack(1, "a", "x", "rekordbox", "k1"), serverTrack(2, "b", "x", "rekordbox", "k2")};
    };
}

// The screen in playlist mode with both playlists ticked and read.
MusikImportView &tickBothPlaylists(ImportRig &rig)
{
    MusikImportView &view = rig.make();
    view.appeared();
    rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
    view.selectMode(ImportMode::playlist);
    view.togglePlaylistForImport(false, QStringLiteral("1"));
    view.togglePlaylistForImport(false, QStringLiteral("2"));
    rig.settle([&] { return !view.isLoadingTracks(); });
    return view;
}

// The DJ leaves the screen while its import waits on the service (replies
// 50 ms apart on the test clock) and opens it again, before or after the
// import ended: the screen shown again is busy exactly while it runs. Returns
// that screen with the import at its end.
std::unique_ptr<MusikImportView> leaveAndShowAgain(ImportRig &rig, bool beforeTheEnd)
{
    rig.view.reset();
    const auto runToTheEnd = [&] {
        for (int i = 0; i < 20; ++i) {
            rig.app.scheduler->advance(50ms);
            QCoreApplication::processEvents();
        }
    };
    if (!beforeTheEnd)
        runToTheEnd();
    auto again = std::make_unique<MusikImportView>();
    rig.app.handTo(*again);
    again->setImports(rig.imports.get());
    again->setApi(&rig.api);
    again->setSources(&rig.sources);
    EXPECT_EQ(again->isImporting(), beforeTheEnd);
    if (beforeTheEnd)
        runToTheEnd();
    return again;
}

} // namespace

TEST(MusikImport, AnImportAsPlaylistsKeepsItsSourceAndOutlivesTheScreen)
{
    ImportRig rig;
    useTwoRekordboxPlaylists(rig);
    MusikImportView &view = tickBothPlaylists(rig);
    view.setLibraryName(QStringLiteral("Set"));

    rig.api.replyDelay = 50ms;
    view.startImportAsPlaylists();
    // The DJ switches source, then leaves the screen, while the first upload waits.
    view.selectSource(ImportSource::iTunes);
    view.setLibraryName(QStringLiteral("Other"));
    rig.view.reset();
    for (int i = 0; i < 20; ++i) {
        rig.app.scheduler->advance(50ms);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("createPlaylist")),
              (QStringList {"createPlaylist One rekordbox 1", "createPlaylist Two rekordbox 2"}));
    // No library is named, whatever the name field held: the tracks join the event's library.
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("uploadTracks")),
              (QStringList {"uploadTracks lib=- playlist=One", "uploadTracks lib=- playlist=Two"}));
    EXPECT_EQ(rig.app.session->cachedTracks().size(), 2); // the refresh ran after the screen went
}

// A screen not handed the session's imports logs the wiring fault: both
// imports say "not available" and send nothing.
TEST(MusikImport, WithoutTheSessionsImportsNothingIsSent)
{
    ImportRig rig;
    useTwoRekordboxPlaylists(rig);
    MusikImportView &view = tickBothPlaylists(rig);
    view.setImports(nullptr);
    rig.api.calls.clear();
    view.startImportAsPlaylists();
    EXPECT_EQ(view.sourceErrorText(), ui::notAvailableText());

    view.selectMode(ImportMode::library);
    view.toggleLibraryPlaylist(QStringLiteral("1"));
    rig.settle([&] { return !view.isLoadingTracks() && !view.libraryPreviewTracks().isEmpty(); });
    view.startImportToLibrary();
    EXPECT_EQ(view.sourceErrorText(), ui::notAvailableText());
    EXPECT_FALSE(view.isImporting());
    EXPECT_TRUE(rig.api.uploads.isEmpty());
    EXPECT_TRUE(rig.api.calls.filter(QStringLiteral("uploadTracks")).isEmpty());
}

// The DJ leaves the screen while the import waits on the service and opens
// it again, before or after the import ended: the screen shown again is busy
// while it runs and shows what it made.
TEST(MusikImport, AScreenShownAgainFollowsTheImportAsPlaylists)
{
    for (const bool beforeTheEnd : {true, false}) {
        SCOPED_TRACE(beforeTheEnd ? "shown again while it runs" : "shown again after it ended");
        ImportRig rig;
        useTwoRekordboxPlaylists(rig);
        MusikImportView &view = tickBothPlaylists(rig);

        rig.api.replyDelay = 50ms;
        view.startImportAsPlaylists();
        ASSERT_TRUE(view.isImporting());
        std::unique_ptr<MusikImportView> shownAgain = leaveAndShowAgain(rig, beforeTheEnd);
        MusikImportView &again = *shownAgain;

        EXPECT_EQ(rig.api.calls.filter(QStringLiteral("createPlaylist")),
                  (QStringList {"createPlaylist One rekordbox 1", "createPlaylist Two rekordbox 2"}));
        EXPECT_FALSE(again.isImporting());
        EXPECT_EQ(again.importResult().value_or(QString()),
                  formatText(QStringLiteral("import_playlists_imported"),
                             {QStringLiteral("2"), localizedString(QStringLiteral("import_playlists_suffix"))}));
        EXPECT_EQ(again.sourceErrorText(), QString());
        EXPECT_EQ(rig.app.session->cachedTracks().size(), 2);
    }
}

// The DJ leaves the screen while the upload into the library waits on the
// service and opens it again, before or after the import ended: the upload
// and the refresh still run, the screen shown again is busy while they do
// and shows what the import took and what the event holds.
TEST(MusikImport, AScreenShownAgainFollowsTheImportIntoTheLibrary)
{
    for (const bool beforeTheEnd : {true, false}) {
        SCOPED_TRACE(beforeTheEnd ? "shown again while it runs" : "shown again after it ended");
        ImportRig rig;
        useTwoRekordboxPlaylists(rig);
        MusikImportView &view = rig.make();
        view.appeared();
        rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
        view.toggleLibraryPlaylist(QStringLiteral("1"));
        rig.settle([&] { return !view.isLoadingTracks() && view.libraryPreviewTracks().size() == 1; });
        rig.api.calls.clear();

        rig.api.replyDelay = 50ms;
        view.setLibraryName(QStringLiteral("Set"));
        view.startImportToLibrary();
        ASSERT_TRUE(view.isImporting());
        std::unique_ptr<MusikImportView> shownAgain = leaveAndShowAgain(rig, beforeTheEnd);
        MusikImportView &again = *shownAgain;

        // The limit's check, the upload, the refresh.
        EXPECT_EQ(rig.api.calls, (QStringList {"fetchTracks -", "fetchLibraries", "uploadTracks lib=Set playlist=-",
                                               "fetchTracks -"}));
        EXPECT_FALSE(again.isImporting());
        EXPECT_EQ(again.importResult().value_or(QString()), localizedCount(QStringLiteral("import_tracks_imported"), 1));
        EXPECT_EQ(again.sourceErrorText(), QString());
        EXPECT_EQ(again.serverTrackCount(), 2); // what the event holds after the import
        EXPECT_EQ(rig.app.session->cachedTracks().size(), 2);
    }
}

// A screen handed neither its calls nor its sources logs the wiring fault
// and says "not available" where it needed them, instead of crashing.
TEST(MusikImport, AScreenWithoutItsCallsOrSourcesSaysItIsNotAvailable)
{
    ImportRig rig;
    rig.make();
    MusikImportView bare;
    rig.app.handTo(bare);
    bare.appeared();
    EXPECT_EQ(bare.sourceErrorText(), ui::notAvailableText());
    bare.setApi(&rig.api);
    bare.selectSource(ImportSource::iTunes); // its playlists come through the sources
    EXPECT_EQ(bare.sourceErrorText(), ui::notAvailableText());
    EXPECT_FALSE(bare.isLoadingPlaylists());
    EXPECT_TRUE(rig.api.uploads.isEmpty());
}

// The import's calls address the active event: once the DJ switched events,
// nothing more is uploaded into the new one and the old event's tracks never
// replace the new event's track cache.
TEST(MusikImport, ImportsStopAtAnEventSwitch)
{
    const struct {
        const char *name;
        bool asPlaylists;
        bool duringUpload; // else while the limit is checked
    } cases[] = {{"as playlists, while uploading", true, true},
                 {"as playlists, while checking", true, false},
                 {"into the library, while uploading", false, true},
                 {"into the library, while checking", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig;
        useTwoRekordboxPlaylists(rig);
        MusikImportView &view = rig.make();
        view.appeared();
        rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
        if (c.asPlaylists) {
            view.selectMode(ImportMode::playlist);
            view.togglePlaylistForImport(false, QStringLiteral("1"));
            view.togglePlaylistForImport(false, QStringLiteral("2"));
        } else {
            view.toggleLibraryPlaylist(QStringLiteral("1"));
        }
        rig.settle([&] { return !view.isLoadingTracks(); });
        Track kept;
        kept.id = 99;
        rig.app.session->setCachedTracks({kept}); // the new event's, as its connect loaded them
        rig.api.calls.clear();
        rig.api.calledEvents.clear();

        // The check reads the event's tracks (and, into a library, the
        // libraries) first; the switch comes while the upload or the check waits.
        if (c.duringUpload)
            rig.api.delays = c.asPlaylists ? QList {0ms} : QList {0ms, 0ms};
        rig.api.replyDelay = 50ms;
        if (c.asPlaylists)
            view.startImportAsPlaylists();
        else
            view.startImportToLibrary();
        rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
        for (int i = 0; i < 20; ++i) {
            rig.app.scheduler->advance(50ms);
            QCoreApplication::processEvents();
        }

        EXPECT_EQ(rig.api.calls.filter(QStringLiteral("uploadTracks")).size(), c.duringUpload ? 1 : 0);
        EXPECT_EQ(rig.api.calledEvents.size(),
                  rig.api.calledEvents.count(QStringLiteral("evt1"))); // the import's event, named
        EXPECT_TRUE(rig.api.calls.filter(QStringLiteral("createPlaylist")).isEmpty());
        // Nothing is read after the upload.
        EXPECT_EQ(rig.api.calls.filter(QStringLiteral("fetchTracks")).size(), 1)
            << rig.api.calls.join(u',').toStdString();
        ASSERT_EQ(rig.app.session->cachedTracks().size(), 1);
        EXPECT_EQ(rig.app.session->cachedTracks().first().id, 99);
        EXPECT_FALSE(view.isImporting());
        if (c.asPlaylists || !c.duringUpload)
            EXPECT_TRUE(view.sourceErrorText().startsWith(localizedString(QStringLiteral("import_stopped_event_switched"))));
    }
}

// The limit is counted when the import starts, not from the screen's count:
// another import may have filled the event meanwhile, and a library of the
// name may serve other events and come along with everything it holds. Only
// what the event does not hold yet takes room in an import as playlists.
TEST(MusikImport, TheLimitIsCountedAnewWhenTheImportStarts)
{
    DJLibrary elsewhere;
    elsewhere.id = 4;
    elsewhere.name = QStringLiteral("Rekordbox");
    elsewhere.trackCount = 11;
    elsewhere.eventIds = QStringList {QStringLiteral("other")};
    DJLibrary here = elsewhere;
    here.eventIds = QStringList {QStringLiteral("other"), QStringLiteral("evt1")};
    DJLibrary unsaid = elsewhere;
    unsaid.eventIds.reset();
    const struct {
        const char *name;
        qint64 heldAtStart;  // what the screen counted when it appeared
        qint64 heldAtImport; // what the event holds when the import starts
        QList<DJLibrary> libraries;
        int previewed;
        bool sent;
        qint64 room;
    } cases[] = {{"filled meanwhile", 0, 995, {}, 10, false, 5},
                 {"fits what is held now", 0, 990, {}, 10, true, 10},
                 {"library of another event", 0, 0, {elsewhere}, 990, false, 989},
                 {"library of another event, room enough", 0, 0, {elsewhere}, 989, true, 989},
                 {"library of this event", 11, 11, {here}, 989, true, 989},
                 {"library that names no events", 0, 0, {unsaid}, 990, false, 989}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig;
        rig.useOneRekordboxList(c.previewed);
        qint64 held = c.heldAtStart;
        rig.api.eventTracks = [&](std::optional<QString>) { return QList<Track>(held, Track()); };
        rig.api.libraries = [&] { return c.libraries; };
        MusikImportView &view = rig.make();
        view.appeared();
        rig.settle([&] { return view.rekordboxPlaylists().size() == 1; });
        view.toggleLibraryPlaylist(QStringLiteral("1"));
        rig.settle([&] { return !view.isLoadingTracks(); });
        EXPECT_TRUE(view.libraryButtonEnabled());
        held = c.heldAtImport;
        view.openLibraryNameSheet(); // the source's name: "Rekordbox"
        view.startImportToLibrary();
        rig.settle([&] { return !view.isImporting(); });
        EXPECT_EQ(rig.api.uploads.size(), c.sent ? 1 : 0);
        if (c.sent)
            continue;
        EXPECT_EQ(view.serverTrackCount(), c.heldAtImport);
        const QString tooMany = localizedCount(QStringLiteral("import_too_many_tracks"), c.previewed).arg(c.room);
        if (c.libraries.isEmpty())
            EXPECT_EQ(view.sourceErrorText(), tooMany);
        else
            EXPECT_EQ(view.sourceErrorText(), tooMany + u'\n'
                                                  + localizedCount(QStringLiteral("import_library_brings_tracks"), 11)
                                                        .arg(QStringLiteral("Rekordbox")));
    }

    // As playlists: 995 held; a list of 10 new songs does not fit, a list of
    // 10 songs the event holds does (they are updated, not added).
    ImportRig rig;
    rig.sources.masterDatabase = rig.home.filePath(QStringLiteral("master.db"));
    rig.sources.appSupport = rig.home.path();
    writeBytes(*rig.sources.masterDatabase, "db");
    rig.sources.rekordboxLists = {playlistNode("new", "New", 10), playlistNode("old", "Old", 10)};
    QList<Track> held(985, Track());
    for (int i = 0; i < 10; ++i) {
        rig.sources.rekordboxTrackLists[QStringLiteral("new")]
            << localTrack(QStringLiteral("N%1").arg(i), QStringLiteral("A"), QStringLiteral("n%1").arg(i));
        rig.sources.rekordboxTrackLists[QStringLiteral("old")]
            << localTrack(QStringLiteral("O%1").arg(i), QStringLiteral("A"), QStringLiteral("o%1").arg(i));
        held << serverTrack(100 + i, QStringLiteral("O%1").arg(i), QStringLiteral("A"), QStringLiteral("rekordbox"),
                            QStringLiteral("o%1").arg(i));
    }
    rig.api.eventTracks = [&](std::optional<QString>) { return held; };
    MusikImportView &view = rig.make();
    view.appeared();
    rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
    view.selectMode(ImportMode::playlist);
    view.togglePlaylistForImport(false, QStringLiteral("new"));
    view.togglePlaylistForImport(false, QStringLiteral("old"));
    rig.settle([&] { return !view.isLoadingTracks(); });
    view.startImportAsPlaylists();
    rig.settle([&] { return !view.isImporting(); });
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("uploadTracks")),
              QStringList {QStringLiteral("uploadTracks lib=- playlist=Old")});
    EXPECT_EQ(view.sourceErrorText(),
              QStringLiteral("New: ") + localizedCount(QStringLiteral("import_too_many_tracks"), 10).arg(5));
}

TEST(MusikImport, LoaderErrorsAndFolderChoices)
{
    ImportRig rig;
    MusikImportView &view = rig.make();
    view.appeared();
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), localizedString(QStringLiteral("import_rekordbox_db_not_found")));
    EXPECT_EQ(view.playlistContent(), QStringLiteral("error"));
    EXPECT_TRUE(view.dbPathLine().isEmpty());

    // The database folder: the bookmark before the path, access held, the path
    // to master.db inside; the reload lists the playlists.
    const QString folder = rig.home.filePath(QStringLiteral("rb"));
    writeBytes(folder + QStringLiteral("/master.db"), "db");
    rig.sources.appSupport = rig.home.path();
    rig.sources.rekordboxLists = {playlistNode("1", "One", 1)};
    view.applyPickedFolder(QStringLiteral("rekordboxDatabase"), folder);
    EXPECT_EQ(rig.app.settings->current().lastRekordboxBookmark, platform::FolderAccess::bookmarkFor(folder));
    EXPECT_EQ(rig.app.settings->current().lastRekordboxPath, folder);
    EXPECT_EQ(view.dbPath(), folder + QStringLiteral("/master.db"));
    EXPECT_EQ(view.securityScopedDbPath(), folder);
    rig.settle([&] { return view.rekordboxPlaylists().size() == 1; });
    EXPECT_FALSE(view.hasSourceError());

    // A bookmarked folder without master.db is taken as given; a gone one falls back.
    QFile::remove(folder + QStringLiteral("/master.db"));
    view.checkRekordboxPaths();
    EXPECT_EQ(view.dbPath(), folder);
    QDir(folder).removeRecursively();
    rig.sources.masterDatabase = QStringLiteral("/standard/master.db");
    view.stopSecurityScopedAccess();
    view.checkRekordboxPaths();
    EXPECT_EQ(view.dbPath(), QStringLiteral("/standard/master.db"));
    view.disappeared();
    EXPECT_FALSE(view.securityScopedDbPath());
    EXPECT_FALSE(view.securityScopedAppSupportPath());

    // VirtualDJ: no bookmark and no folder where it usually is (said to be
    // missing, not out of reach); the folder there, readable and not picked,
    // is read as it is (without its sub-folders: said so); then picked.
    const QString vdj = rig.home.filePath(QStringLiteral("Documents/VirtualDJ"));
    view.selectSource(ImportSource::virtualDJ);
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), formatText(QStringLiteral("import_virtualdj_missing"), {vdj}));
    QDir().mkpath(vdj);
    view.reload();
    rig.settle([&] { return view.sourceErrorText() != formatText(QStringLiteral("import_virtualdj_missing"), {vdj}); });
    EXPECT_EQ(view.sourceErrorText(), formatText(QStringLiteral("import_virtualdj_not_found"), {vdj}));
    EXPECT_EQ(view.virtualDJPanelFolder(), vdj);
    writeBytes(vdj + QStringLiteral("/Playlists/Friday.m3u"), "/a.mp3\n");
    view.reload();
    rig.settle([&] { return view.rekordboxPlaylists().size() == 1; });
    EXPECT_FALSE(view.hasSourceError());
    EXPECT_TRUE(rig.app.settings->current().lastVirtualDJBookmark.isEmpty());
    QDir(vdj + QStringLiteral("/Playlists")).removeRecursively();
    view.applyPickedFolder(QStringLiteral("virtualDJ"), vdj);
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), formatText(QStringLiteral("import_virtualdj_not_found"), {vdj}));
    writeBytes(vdj + QStringLiteral("/History/a.m3u"), "/a.mp3\n");
    view.reload();
    rig.settle([&] { return view.rekordboxPlaylists().size() == 2; });
    EXPECT_EQ(view.securityScopedVDJPath(), vdj);
    // The picked folder is gone: said so, not that access is missing.
    const QString moved = vdj + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(vdj, moved));
    view.reload();
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), formatText(QStringLiteral("import_virtualdj_missing"), {vdj}));
    ASSERT_TRUE(QDir().rename(moved, vdj));

    // Serato: a folder without crates lists nothing and says nothing.
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return view.hasSourceError(); });
    QDir().mkpath(rig.home.filePath(QStringLiteral("Music/_Serato_")));
    view.reload();
    rig.settle([&] { return !view.isLoadingPlaylists() && !view.hasSourceError(); });
    EXPECT_EQ(view.playlistContent(), QStringLiteral("empty"));

    // Music.app: the reader's error, then a chosen export file.
    rig.sources.musicLibraryFailure = QStringLiteral("gone");
    view.selectSource(ImportSource::iTunes);
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), localizedString(QStringLiteral("import_itunes_error_prefix")) + QStringLiteral("gone"));
    rig.sources.musicLibraryFailure.reset();
    view.applyPickedFolder(QStringLiteral("musicLibrary"), rig.home.filePath(QStringLiteral("Library.xml")));
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(rig.sources.musicPath, rig.home.filePath(QStringLiteral("Library.xml")));
    EXPECT_EQ(view.sourceErrorText(), localizedString(QStringLiteral("import_itunes_no_playlists")));

    // Spotify shows its match screen and loads nothing.
    view.selectSource(ImportSource::spotify);
    EXPECT_TRUE(view.showsMatchScreen());
    EXPECT_EQ(view.libraryName(), QStringLiteral("Spotify"));
    EXPECT_FALSE(view.isLoadingPlaylists());
}

// VirtualDJ's folder where it usually is but out of reach: the DJ is asked
// to pick one (it is not said to be missing).
TEST(MusikImport, AnUnreadableVirtualDJFolderIsPicked)
{
    JUKORA_RUN_UNPRIVILEGED();
    ImportRig rig;
    const QString vdj = rig.home.filePath(QStringLiteral("Documents/VirtualDJ"));
    writeBytes(vdj + QStringLiteral("/Playlists/Friday.m3u"), "/a.mp3\n");
    ASSERT_TRUE(QFile::setPermissions(vdj, QFileDevice::WriteOwner));
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::virtualDJ);
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), localizedString(QStringLiteral("import_virtualdj_no_access")));
    EXPECT_TRUE(view.rekordboxPlaylists().isEmpty());
    QFile::setPermissions(vdj, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(MusikImport, SeratoWithoutItsFolderOffersAFolderThatIsRemembered)
{
    ImportRig rig;
    MusikImportView &view = rig.make();
    const QString home = rig.home.path();
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return view.hasSourceError(); });
    EXPECT_EQ(view.sourceErrorText(), formatText(QStringLiteral("import_serato_not_found"), {home + QStringLiteral("/Music/_Serato_")}));
    EXPECT_EQ(view.playlistContent(), QStringLiteral("error"));

    // The panel starts in the home folder, never in the working directory;
    // in "Music" once there is one.
    ASSERT_NE(QDir::currentPath(), home);
    EXPECT_EQ(view.pickerFolder(QStringLiteral("serato")), QUrl::fromLocalFile(home));
    QDir().mkpath(home + QStringLiteral("/Music"));
    EXPECT_EQ(view.pickerFolder(QStringLiteral("serato")), QUrl::fromLocalFile(home + QStringLiteral("/Music")));

    // A folder elsewhere: stored in the settings, its crates listed, and the
    // next panel starts there.
    const QString folder = home + QStringLiteral("/Sets/Serato Library");
    writeBytes(folder + QStringLiteral("/SubCrates/Warm.crate"), djsoftware::SeratoBridge::crateBytes(trackPaths(QStringLiteral("A"), 2)));
    view.applyPickedFolder(QStringLiteral("serato"), folder);
    EXPECT_EQ(rig.app.settings->current().lastSeratoPath, folder);
    EXPECT_EQ(rig.app.settings->current().lastSeratoBookmark, platform::FolderAccess::bookmarkFor(folder));
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 1; });
    EXPECT_FALSE(view.hasSourceError());
    EXPECT_EQ(view.pickerFolder(QStringLiteral("serato")), QUrl::fromLocalFile(folder));

    // The screen shown again keeps Serato and reads the stored folder at once.
    MusikImportView again;
    rig.app.handTo(again);
    again.setImports(rig.imports.get());
    again.setApi(&rig.api);
    again.setSources(&rig.sources);
    EXPECT_EQ(again.selectedSource(), ImportSource::serato);
    again.appeared();
    rig.settle([&] { return !again.isLoadingPlaylists() && again.rekordboxPlaylists().size() == 1; });

    // Cancelling a panel changes nothing.
    view.applyPickedFolder(QStringLiteral("serato"), QString());
    EXPECT_EQ(rig.app.settings->current().lastSeratoPath, folder);
}

TEST(MusikImport, UploadedTracksCarryTheirFilesTags)
{
    ImportRig rig;
    const QString music = rig.home.filePath(QStringLiteral("Music/Album"));
    const QString killers = music + QStringLiteral("/01 - The Killers - Mr. Brightside.mp3");
    ASSERT_TRUE(jukora::test::writeTaggedMp3(killers, 4, {QStringLiteral("Mr. Brightside"), QStringLiteral("The Killers"),
                                                          QStringLiteral("148"), QStringLiteral("1A")}));
    const QString untagged = music + QStringLiteral("/02 - Daft Punk - One More Time.mp3");
    ASSERT_TRUE(jukora::test::writeBytes(untagged, jukora::test::silentMp3Frames(3)));
    rig.seratoFolder({{QStringLiteral("Album"), {killers, untagged}}});
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 1; });
    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Album")));
    rig.settle([&] { return !view.isLoadingTracks() && view.libraryPreviewTracks().size() == 2; });

    view.openLibraryNameSheet();
    view.startImportToLibrary();
    rig.settle([&] { return !view.isImporting(); });
    ASSERT_EQ(rig.api.uploads.size(), 1);
    const QList<TrackInput> &sent = rig.api.uploads[0];
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].title, QStringLiteral("Mr. Brightside"));
    EXPECT_EQ(sent[0].artist, QStringLiteral("The Killers"));
    EXPECT_EQ(sent[0].duration, 4);
    EXPECT_EQ(sent[0].bpm, 148.0);
    EXPECT_EQ(sent[0].key, QStringLiteral("1A"));
    EXPECT_EQ(sent[1].title, QStringLiteral("One More Time"));
    EXPECT_EQ(sent[1].artist, QStringLiteral("Daft Punk"));
    EXPECT_EQ(sent[1].duration, 3);
}

TEST(MusikImport, ReadingTagsShowsProgressOfTheNewestLoadOnly)
{
    ImportRig rig;
    const QString music = rig.home.filePath(QStringLiteral("Music/Many"));
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        paths << music + QStringLiteral("/%1.mp3").arg(i);
        ASSERT_TRUE(jukora::test::writeTaggedMp3(paths.last(), 1, {QStringLiteral("T%1").arg(i), QStringLiteral("A"), {}, {}}));
    }
    rig.seratoFolder({{QStringLiteral("Many"), paths}});
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::serato);
    rig.settle([&] { return !view.isLoadingPlaylists() && view.rekordboxPlaylists().size() == 1; });

    QStringList shown;
    QList<double> parts;
    QObject::connect(&view, &MusikImportView::stateChanged, &view, [&] {
        if (!view.tagProgressText().isEmpty() && (shown.isEmpty() || shown.last() != view.tagProgressText())) {
            shown << view.tagProgressText();
            parts << view.tagProgress();
        }
    });

    // A load the DJ leaves at once shows nothing of its reading.
    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Many")));
    view.clearLibrarySelection();
    rig.settle([&] { return !view.isLoadingTracks(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u',').toStdString();

    view.toggleLibraryPlaylist(rig.crate(QStringLiteral("Many")));
    rig.settle([&] { return !view.isLoadingTracks() && view.libraryPreviewTracks().size() == 300; });
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), formatText(QStringLiteral("import_reading_tags"), {QStringLiteral("300"), QStringLiteral("300")}));
    EXPECT_TRUE(std::is_sorted(parts.cbegin(), parts.cend()));
    EXPECT_DOUBLE_EQ(parts.last(), 1.0);
    EXPECT_TRUE(view.tagProgressText().isEmpty()); // over with the load
    EXPECT_EQ(view.tagProgress(), 0.0);
}

// The counter is the active event's: a count asked for in the event the DJ
// left while it was awaited never stands for the new one.
TEST(MusikImport, ACountOfAnEventLeftMeanwhileIsDropped)
{
    ImportRig rig;
    rig.api.eventTracks = [](std::optional<QString>) { return QList<Track>(699, Track()); };
    MusikImportView &view = rig.make();
    view.selectSource(ImportSource::spotify); // no local playlists to read
    rig.api.replyDelay = 50ms;
    view.appeared();
    rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
    rig.app.scheduler->advance(50ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.api.calledEvents, QStringList {QStringLiteral("evt1")});
    EXPECT_EQ(view.serverTrackCount(), 0);
}
