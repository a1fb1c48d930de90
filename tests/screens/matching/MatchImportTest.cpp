// Importing match results: the upload records, the library limit, the ids of
// the new server playlist, the result texts, and an import that outlives its
// screen.

#include "MatchFakes.h"
#include "ui/HandedIn.h"

#include "AppleMusicMatchView.h"
#include "SpotifyMatchView.h"
#include "playlists/PlaylistExportTargets.h"

#include "ScreenRig.h"

#include "model/LocalizedString.h"
#include "live/EventSession.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;


namespace {

PlaylistMatchResult confirmedResult(const SpotifyTrack &streaming, const RekordboxTrack &library)
{
    PlaylistMatchResult result;
    result.spotifyTrack = streaming;
    result.status = MatchStatus::fuzzyMatch(library, 0.93);
    result.confirmedTrack = library;
    return result;
}

PlaylistMatchResult unconfirmedResult(const SpotifyTrack &streaming, MatchStatus status = MatchStatus::notFound())
{
    PlaylistMatchResult result;
    result.spotifyTrack = streaming;
    result.status = std::move(status);
    return result;
}

Track serverTrack(qint64 id, QString title, QString artist, QString sourceId)
{
    Track track;
    track.id = id;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.sourceId = std::move(sourceId);
    return track;
}

// Runs a match of the tracks against a library of the same tracks (all
// found), on the given screen.
void matchAll(MatchScreen &view, PlaylistTable &table, FixedLibrary &library, const QList<SpotifyTrack> &tracks,
              std::function<void(const QString &)> choose)
{
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Club Night");
    playlist.owner = QStringLiteral("dj");
    playlist.tracks = tracks;
    table.playlists.insert(QStringLiteral("p"), playlist);
    library.tracks.clear();
    for (const SpotifyTrack &t : tracks)
        library.tracks.append(libraryTrack(t.title, t.artist, QStringLiteral("rb-") + t.id, QStringLiteral("rekordbox")));
    choose(QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
}

const char *const kWords[] = {"Sunrise", "Thunder", "Velvet", "Mirage", "Cascade", "Orbit", "Harbor", "Lantern",
                              "Glacier", "Meadow", "Ember", "Tundra", "Quartz", "Nebula", "Saffron", "Willow"};

QList<SpotifyTrack> distinctTracks(int n)
{
    QList<SpotifyTrack> tracks;
    for (int i = 0; i < n; ++i)
        tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), QString::fromLatin1(kWords[i % 16]) + QString(QChar(u'A' + i / 16)),
                                     QString::fromLatin1(kWords[(i + 5) % 16])));
    return tracks;
}

struct ImportRig {
    jukora::test::ScreenRig app;
    matching::ITunesLibraryService itunes;
    matching::test::SpotifyFixture spotifyFixture;
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;
    // The session's imports of each kind of screen, as the application makes them.
    std::unique_ptr<MatchImports> spotifyImports;
    std::unique_ptr<MatchImports> appleMusicImports;

    ImportRig()
    {
        AppSettings settings = jukora::test::ScreenRig::defaultSettings();
        settings.lastRekordboxPath = QStringLiteral("/db");
        app.make(settings);
        spotifyImports = std::make_unique<MatchImports>(*app.session);
        appleMusicImports = std::make_unique<MatchImports>(*app.session);
    }
    // Hands a screen its live objects and the imports of its kind.
    void handTo(SpotifyMatchView &view)
    {
        app.handTo(view);
        view.setImports(spotifyImports.get());
    }
    void handTo(AppleMusicMatchView &view)
    {
        app.handTo(view);
        view.setImports(appleMusicImports.get());
    }
    MatchScreenServices services() { return fakeServices(library, api, app.prefs(), playlists); }
};

// A screen whose import of two matched tracks waits for its upload; the
// service will list the first of them.
std::unique_ptr<AppleMusicMatchView> importWaitingForItsUpload(ImportRig &rig)
{
    auto view = std::make_unique<AppleMusicMatchView>(withMusicLibrary(rig.services(), rig.itunes));
    rig.handTo(*view);
    const QList<SpotifyTrack> tracks = distinctTracks(2);
    matchAll(*view, rig.playlists, rig.library, tracks, [&](const QString &id) { view->choosePlaylist(id); });
    rig.api.holdUpload = true;
    rig.api.serverTracks = {serverTrack(5, tracks[0].title, tracks[0].artist, QString())};
    view->importMatchResults();
    return view;
}

} // namespace

TEST(MatchImport, UploadRecords)
{
    const SpotifyTrack streaming = streamingTrack(QStringLiteral("sp1"), QStringLiteral("Stream"), QStringLiteral("Artist"), 1999);
    RekordboxTrack rekordbox = libraryTrack(QStringLiteral("Lib"), QStringLiteral("LibArtist"), QStringLiteral("42"), QStringLiteral("rekordbox"));
    rekordbox.genre = QStringLiteral("House");
    rekordbox.duration = 0;
    rekordbox.bpm = 124.0;
    rekordbox.key = QStringLiteral("8A");
    RekordboxTrack unsourced = rekordbox;
    unsourced.djSource.clear();
    unsourced.genre.clear();
    unsourced.duration = 300;

    const QList<PlaylistMatchResult> results {
        confirmedResult(streaming, rekordbox),
        confirmedResult(streaming, unsourced),
        unconfirmedResult(streaming),
        unconfirmedResult(streaming, MatchStatus::multipleMatches({ScoredMatch {QUuid::createUuid(), rekordbox, 0.8, {}}})),
    };
    const UploadPolicy spotify {QStringLiteral("spotify"), QString()};
    const UploadPolicy apple {QStringLiteral("applemusic"), QStringLiteral("applemusic:")};

    const QList<TrackInput> underAll = uploadRecords(results, spotify, MatchSource::all);
    ASSERT_EQ(underAll.size(), 4);
    const TrackInput &a = underAll[0];
    EXPECT_EQ(a.title, QStringLiteral("Lib"));
    EXPECT_EQ(a.genre, QStringLiteral("House"));
    EXPECT_EQ(a.duration, std::nullopt); // 0 s is no duration
    EXPECT_EQ(a.bpm, 124.0);
    EXPECT_EQ(a.key, QStringLiteral("8A"));
    EXPECT_EQ(a.source, QStringLiteral("rekordbox"));
    EXPECT_EQ(a.sourceId, QStringLiteral("42"));
    EXPECT_EQ(a.rekordboxId, QStringLiteral("42"));
    EXPECT_EQ(a.externalId, QStringLiteral("sp1"));
    EXPECT_EQ(a.folderPath, QStringLiteral("/music/42.mp3"));
    const TrackInput &b = underAll[1];
    EXPECT_EQ(b.source, QString(QLatin1String(""))); // present and empty under "Alle"
    EXPECT_TRUE(b.source.has_value());
    EXPECT_EQ(b.genre, std::nullopt);
    EXPECT_EQ(b.duration, 300);
    EXPECT_EQ(b.rekordboxId, std::nullopt);
    for (const TrackInput &streamingOnly : {underAll[2], underAll[3]}) {
        EXPECT_EQ(streamingOnly.title, QStringLiteral("Stream"));
        EXPECT_EQ(streamingOnly.duration, 1); // 1999 ms
        EXPECT_EQ(streamingOnly.source, QStringLiteral("spotify"));
        EXPECT_EQ(streamingOnly.sourceId, QStringLiteral("sp1"));
        EXPECT_EQ(streamingOnly.externalId, std::nullopt);
        EXPECT_EQ(streamingOnly.folderPath, std::nullopt);
    }
    // Under "Rekordbox" an unsourced library track counts as rekordbox.
    const QList<TrackInput> underRekordbox = uploadRecords(results, apple, MatchSource::rekordbox);
    EXPECT_EQ(underRekordbox[1].source, QStringLiteral("rekordbox"));
    EXPECT_EQ(underRekordbox[1].rekordboxId, QStringLiteral("42"));
    EXPECT_EQ(underRekordbox[2].sourceId, QStringLiteral("applemusic:sp1"));
    EXPECT_EQ(underRekordbox[2].source, QStringLiteral("applemusic"));

    EXPECT_TRUE(fitsServerLibrary(10, 990));
    EXPECT_FALSE(fitsServerLibrary(11, 990));
    EXPECT_FALSE(fitsServerLibrary(1, 1000));
    EXPECT_TRUE(fitsServerLibrary(0, 1200));
}

TEST(MatchImport, SpotifyImportMakesThePlaylistAndFindsItAgain)
{
    ImportRig rig;
    SpotifyMatchView view(withSpotify(rig.services(), rig.spotifyFixture.make()));
    rig.handTo(view);
    playlists::ProgramExportTargets exportTargets;
    view.setExportTargets(&exportTargets);
    view.setServerTrackCount(5);
    view.setLibraryName(QStringLiteral("  Club \t"));
    const QList<SpotifyTrack> tracks = distinctTracks(3);
    matchAll(view, rig.playlists, rig.library, tracks, [&](const QString &id) { view.choosePlaylist(id); });
    ASSERT_EQ(view.results()->confirmedCount(), 3);

    // The server holds the first by sourceId, the other two by title and
    // artist, twice over: the first of equal tracks wins.
    rig.api.serverTracks = {serverTrack(10, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("rb-t0")),
                            serverTrack(11, tracks[1].title, tracks[1].artist, QStringLiteral("other")),
                            serverTrack(12, tracks[1].title, tracks[1].artist, QStringLiteral("other2")),
                            serverTrack(13, tracks[2].title, tracks[2].artist, QString())};
    ServerPlaylist made;
    made.id = rig.api.createdId;
    made.name = QStringLiteral("Club Night");
    rig.api.playlists = {made};
    QCoro::waitFor(view.importMatchResultsTask());

    ASSERT_EQ(rig.api.uploads.size(), 1);
    EXPECT_EQ(rig.api.libraryNames.first(), QStringLiteral("Club"));
    ASSERT_EQ(rig.api.createdPlaylists.size(), 1);
    EXPECT_EQ(rig.api.createdPlaylists.first().first, QStringLiteral("Club Night"));
    EXPECT_EQ(rig.api.createdPlaylists.first().second, (QList<qint64> {10, 11, 13}));
    EXPECT_TRUE(view.hasImportedPlaylist());
    EXPECT_EQ(view.serverTrackCount(), 8);
    EXPECT_EQ(rig.app.session->cachedTracks().size(), 4);
    EXPECT_EQ(view.importResult(), localizedString(QStringLiteral("spotify_import_success")).arg(3).arg(QStringLiteral("Club Night")));
    EXPECT_FALSE(view.canImport()); // imported once per session

    // The export sheet of the playlists screen opens for the imported playlist.
    view.setShowExportSheet(true);
    ASSERT_TRUE(view.exportSheet());
    EXPECT_EQ(view.exportSheet()->playlistName(), QStringLiteral("Club Night"));
    view.setShowExportSheet(false);
    EXPECT_FALSE(view.exportSheet());

    // Nothing found again: no playlist, the success text all the same; the
    // created playlist missing from the list leaves none.
    view.leavePlaylist();
    rig.api.serverTracks.clear();
    rig.api.playlists.clear();
    matchAll(view, rig.playlists, rig.library, tracks, [&](const QString &id) { view.choosePlaylist(id); });
    QCoro::waitFor(view.importMatchResultsTask());
    EXPECT_EQ(rig.api.createdPlaylists.size(), 1);
    EXPECT_FALSE(view.importResult().isEmpty());
}

TEST(MatchImport, ASecondImportShowsItsOwnFailure)
{
    ImportRig rig;
    AppleMusicMatchView view(withMusicLibrary(rig.services(), rig.itunes));
    rig.handTo(view);
    view.setServerTrackCount(990);
    matchAll(view, rig.playlists, rig.library, distinctTracks(10), [&](const QString &id) { view.choosePlaylist(id); });
    QCoro::waitFor(view.importMatchResultsTask());
    ASSERT_FALSE(view.importResult().isEmpty());
    EXPECT_EQ(view.serverTrackCount(), 1000);
    EXPECT_TRUE(view.canImport()); // Apple Music may import again

    // Now the library is full: the refusal shows, not the old success.
    QCoro::waitFor(view.importMatchResultsTask());
    EXPECT_EQ(rig.api.uploads.size(), 1);
    EXPECT_TRUE(view.importResult().isEmpty());
    EXPECT_EQ(view.importStatusLine().value(QStringLiteral("text")).toString(),
              localizedString(QStringLiteral("spotify_import_limit_exceeded")));

    // An upload that fails shows its error with the button usable again.
    view.setServerTrackCount(0);
    rig.api.uploadFailure = webservice::ApiFailure(webservice::APIError::noActiveEvent());
    QCoro::waitFor(view.importMatchResultsTask());
    EXPECT_FALSE(view.isImporting());
    EXPECT_EQ(view.errorMessage(), rig.api.uploadFailure->localizedDescription());
    EXPECT_EQ(view.importStatusLine().value(QStringLiteral("kind")).toString(), QStringLiteral("failure"));
    EXPECT_TRUE(rig.api.createdPlaylists.isEmpty()); // no track was found again: no playlist
}

// The limit is counted when the import starts: the event's tracks read then
// (the count the screen was made with may be old), and what a library of the
// typed name brings along from other events. Nothing is sent past it.
TEST(MatchImport, TheLimitIsCountedAnewWhenTheImportStarts)
{
    const struct {
        const char *name;
        int heldNow;
        const char *libraryName;
        qint64 clubTracks; // in the library "Club" of another event
        bool sent;
        qint64 room;
    } cases[] = {{"filled meanwhile", 995, "Mine", 995, false, 5},
                 {"room enough", 990, "Mine", 995, true, 10},
                 {"another event's library", 0, " Club", 995, false, 5},
                 {"another event's library, room enough", 0, "Club", 990, true, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig;
        AppleMusicMatchView view(withMusicLibrary(rig.services(), rig.itunes));
        rig.handTo(view);
        view.setServerTrackCount(0);
        view.setLibraryName(QString::fromLatin1(c.libraryName));
        matchAll(view, rig.playlists, rig.library, distinctTracks(10),
                 [&](const QString &id) { view.choosePlaylist(id); });
        rig.api.serverTracks = QList<Track>(c.heldNow, Track());
        DJLibrary club;
        club.id = 3;
        club.name = QStringLiteral("Club");
        club.trackCount = c.clubTracks;
        club.eventIds = QStringList {QStringLiteral("other")};
        rig.api.libraries = {club};
        QCoro::waitFor(view.importMatchResultsTask());
        EXPECT_EQ(rig.api.uploads.size(), c.sent ? 1 : 0);
        EXPECT_FALSE(view.isImporting());
        if (c.sent)
            continue;
        QString refusal = localizedCount(QStringLiteral("import_too_many_tracks"), 10).arg(c.room);
        if (c.heldNow == 0)
            refusal += u'\n'
                       + localizedCount(QStringLiteral("import_library_brings_tracks"), c.clubTracks)
                             .arg(QStringLiteral("Club"));
        EXPECT_EQ(view.errorMessage(), refusal);
    }
}

// A screen not handed the session's imports logs the wiring fault: the
// import says "not available" and sends nothing.
TEST(MatchImport, WithoutTheSessionsImportsNothingIsSent)
{
    ImportRig rig;
    AppleMusicMatchView view(withMusicLibrary(rig.services(), rig.itunes));
    rig.app.handTo(view);
    matchAll(view, rig.playlists, rig.library, distinctTracks(2), [&](const QString &id) { view.choosePlaylist(id); });
    QCoro::waitFor(view.importMatchResultsTask());
    EXPECT_EQ(view.errorMessage(), ui::notAvailableText());
    EXPECT_FALSE(view.isImporting());
    EXPECT_TRUE(rig.api.uploads.isEmpty());
}

TEST(MatchImport, AnImportOutlivesItsScreen)
{
    ImportRig rig;
    std::unique_ptr<AppleMusicMatchView> view = importWaitingForItsUpload(rig);
    ASSERT_TRUE(rig.api.heldUpload.waiting());
    EXPECT_TRUE(view->isImporting());

    view.reset(); // the DJ switched the import source
    ImportTracksResponse uploaded;
    uploaded.imported = 2;
    rig.api.heldUpload.release(uploaded);
    // The limit's check, the find-again, the refresh.
    ASSERT_TRUE(waitUntil([&] { return rig.api.fetchTracksCalls == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.api.createdPlaylists.size(), 1);
    EXPECT_EQ(rig.app.session->cachedTracks().size(), 1); // refreshed all the same
}

// The DJ leaves the screen while the upload waits and opens it again: the
// screen shown again is busy until the import has made its playlist and
// refreshed the event's tracks.
TEST(MatchImport, AScreenShownAgainIsBusyUntilTheImportEnds)
{
    ImportRig rig;
    std::unique_ptr<AppleMusicMatchView> view = importWaitingForItsUpload(rig);
    ASSERT_TRUE(rig.api.heldUpload.waiting());
    view.reset();

    AppleMusicMatchView again(withMusicLibrary(rig.services(), rig.itunes));
    rig.handTo(again);
    EXPECT_TRUE(again.isImporting());
    QSignalSpy busyChanges(&again, &MatchScreen::isImportingChanged);
    ImportTracksResponse uploaded;
    uploaded.imported = 2;
    rig.api.heldUpload.release(uploaded);
    ASSERT_TRUE(waitUntil([&] { return !again.isImporting(); }));
    EXPECT_GE(busyChanges.count(), 1); // its layout hears the import end
    EXPECT_EQ(rig.api.createdPlaylists.size(), 1);
    EXPECT_EQ(rig.api.fetchTracksCalls, 3);
    EXPECT_EQ(rig.app.session->cachedTracks().size(), 1);
}

// The upload is held; meanwhile the DJ switches the event (and leaves the
// screen: AnImportOutlivesItsScreen has that alone). A switch stops the import: no playlist in the new event and
// no refresh of its track cache with the old event's tracks.
TEST(MatchImport, AnImportStopsAtAnEventSwitch)
{
    const struct {
        const char *name;
        bool leaveScreen;
        bool switchEvent;
    } cases[] = {
        {"switch the event", false, true},
        {"leave the screen and switch the event", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig;
        auto view = std::make_unique<AppleMusicMatchView>(withMusicLibrary(rig.services(), rig.itunes));
        rig.handTo(*view);
        const QList<SpotifyTrack> tracks = distinctTracks(2);
        matchAll(*view, rig.playlists, rig.library, tracks, [&](const QString &id) { view->choosePlaylist(id); });
        Track kept;
        kept.id = 99;
        rig.app.session->setCachedTracks({kept});
        rig.api.holdUpload = true;
        rig.api.serverTracks = {serverTrack(5, tracks[0].title, tracks[0].artist, QString())};
        view->importMatchResults();
        ASSERT_TRUE(rig.api.heldUpload.waiting());

        if (c.leaveScreen)
            view.reset();
        if (c.switchEvent)
            rig.app.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt2"); });
        ImportTracksResponse uploaded;
        uploaded.imported = 2;
        rig.api.heldUpload.release(uploaded);
        if (!c.switchEvent)
            ASSERT_TRUE(waitUntil([&] { return rig.api.fetchTracksCalls == 3; }));
        QCoreApplication::processEvents();

        EXPECT_EQ(rig.api.createdPlaylists.size(), c.switchEvent ? 0 : 1);
        EXPECT_EQ(rig.api.fetchTracksCalls, c.switchEvent ? 1 : 3); // the limit's check before the upload
        ASSERT_EQ(rig.app.session->cachedTracks().size(), 1);
        EXPECT_EQ(rig.app.session->cachedTracks().first().id, c.switchEvent ? 99 : 5);
        if (view) {
            EXPECT_FALSE(view->isImporting());
            EXPECT_EQ(view->errorMessage(), localizedString(QStringLiteral("import_stopped_event_switched")));
        }
    }
}
