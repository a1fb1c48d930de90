// The match screens' rules and runs: sources offered and stored, formats,
// the run's progress in steps of five, its endings, the review's filter and
// version choice, and the Spotify link and export texts.

#include "MatchFakes.h"

#include "AppleMusicMatchView.h"
#include "SpotifyMatchView.h"

#include "ScreenRig.h"
#include "Unprivileged.h"

#include "model/LocalizedString.h"
#include "platform/Log.h"
#include "ui/HandedIn.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;


namespace {

// Only the language changes: the stored settings are loaded first and saved back whole, so the
// rest of them survive. Texts looked up afterwards follow the new language, even in a screen that
// already exists. A test that switches to "en" midway and goes on to German expectations has to
// set "de" again.
void useInterfaceLanguage(const char *language)
{
    AppSettings settings = AppSettings::load();
    settings.language = QString::fromLatin1(language);
    settings.save();
}

// A library counts as configured through its entry in the settings alone; none of these paths is
// opened here. Starting from the rig's defaults keeps the other settings the same whichever flags
// are set.
AppSettings settingsWith(bool rekordbox, bool serato, bool virtualDJ)
{
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    if (rekordbox)
        settings.lastRekordboxPath = QStringLiteral("/db/master.db");
    if (serato)
        settings.lastSeratoBookmark = QByteArrayLiteral("/serato"); // a bookmark alone counts
    if (virtualDJ)
        settings.lastVirtualDJPath = QStringLiteral("/vdj");
    return settings;
}

// The order of the sources is kept, so a comparison with an expected list checks the order of the
// choices as well as their presence.
QStringList rawValues(const QList<MatchSource> &sources)
{
    QStringList out;
    for (const MatchSource source : sources)
        out.append(matchSourceRawValue(source));
    return out;
}

// Titles and artists far apart, so that each track matches only itself.
const char *const kTitles[] = {"Sunrise", "Thunder", "Velvet", "Mirage", "Cascade", "Orbit",
                               "Harbor", "Lantern", "Glacier", "Meadow", "Ember", "Tundra"};
const char *const kArtists[] = {"Kora", "Mtume", "Zenith", "Lumen", "Pyro", "Nadir",
                                "Quill", "Rivet", "Sable", "Tarn", "Umber", "Vireo"};

// The index wraps after twelve, so track 12 would be called "Sunrise" like track 0. Playlists and
// libraries built from these names stay free of ambiguous matches only up to twelve tracks. The
// artist below wraps at the same length, which keeps the pairs together.
QString titleAt(qsizetype i)
{
    return QString::fromLatin1(kTitles[i % 12]);
}

QString artistAt(qsizetype i)
{
    return QString::fromLatin1(kArtists[i % 12]);
}

// Track i gets the id "sp" plus i and the i-th title and artist, so a library track built with the
// same index matches it. With n = 0 the playlist still has its name and owner, which is what the
// tests of empty playlists need.
FetchedPlaylist playlistOf(qsizetype n, QString name = QStringLiteral("Summer"))
{
    FetchedPlaylist playlist;
    playlist.name = std::move(name);
    playlist.owner = QStringLiteral("dj.anna");
    for (qsizetype i = 0; i < n; ++i)
        playlist.tracks.append(streamingTrack(QStringLiteral("sp%1").arg(i), titleAt(i), artistAt(i)));
    return playlist;
}

// A Spotify screen with a fixed library and fetches from a table.
struct SpotifyRig {
    jukora::test::ScreenRig app;
    matching::test::SpotifyFixture spotifyFixture;
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;
    // Declared last and therefore destroyed first: the screen goes before the library, the
    // playlists, the import calls and the preferences it was built on. A new member that the
    // screen uses belongs above this line.
    std::unique_ptr<SpotifyMatchView> view;

    explicit SpotifyRig(AppSettings settings = settingsWith(true, false, false))
    {
        // The settings have to be in place before the screen is built, because the screen reads
        // its stored source choice at creation. The hand-over to the app's rig comes last, since
        // it needs the finished screen.
        app.make(settings);
        view = std::make_unique<SpotifyMatchView>(withSpotify(fakeServices(library, api, app.prefs(), playlists), spotifyFixture.make()));
        app.handTo(*view);
    }
};

// The counterpart of SpotifyRig, with the same library, playlists and import calls but a real
// ITunesLibraryService in place of the Spotify fixture. The view is again the last member, so that
// it is destroyed before the service it reads from.
struct AppleMusicRig {
    jukora::test::ScreenRig app;
    matching::ITunesLibraryService itunes;
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;
    std::unique_ptr<AppleMusicMatchView> view;

    explicit AppleMusicRig(AppSettings settings = settingsWith(true, false, false))
    {
        app.make(settings);
        view = std::make_unique<AppleMusicMatchView>(withMusicLibrary(fakeServices(library, api, app.prefs(), playlists), itunes));
        app.handTo(*view);
    }
};

} // namespace

TEST(MatchSources, DecodingAndWhatEachScreenOffers)
{
    // Decoding compares the raw value exactly, upper and lower case included: "music.app" gives no
    // source at all rather than a near match or a default. Falling back to a default is left to
    // the caller.
    EXPECT_EQ(matchSourceFromRawValue(QStringLiteral("Music.app")), MatchSource::iTunes);
    EXPECT_EQ(matchSourceFromRawValue(QStringLiteral("music.app")), std::nullopt);
    EXPECT_EQ(matchSourceFromRawValue(QStringLiteral("Alle")), MatchSource::all);

    // Each row gives the configured libraries and the choices expected on the two screens. The
    // Spotify screen also offers "Music.app", the Apple Music screen does not. "Alle" joins in
    // once there are two single sources: with Rekordbox alone, Apple Music has one source and no
    // "Alle", while Spotify has Rekordbox and Music.app and so gets it.
    struct Case {
        bool rekordbox, serato, virtualDJ;
        QStringList appleMusic;
        QStringList spotify;
    };
    const QList<Case> cases {
        {false, false, false, {}, {"Music.app"}},
        {true, false, false, {"Rekordbox"}, {"Rekordbox", "Music.app", "Alle"}},
        {false, true, false, {"Serato"}, {"Serato", "Music.app", "Alle"}},
        {true, true, false, {"Rekordbox", "Serato", "Alle"}, {"Rekordbox", "Serato", "Music.app", "Alle"}},
        {true, true, true, {"Rekordbox", "Serato", "VirtualDJ", "Alle"}, {"Rekordbox", "Serato", "VirtualDJ", "Music.app", "Alle"}},
    };
    for (const Case &c : cases) {
        const AppSettings settings = settingsWith(c.rekordbox, c.serato, c.virtualDJ);
        EXPECT_EQ(rawValues(availableMatchSources(settings, false)), c.appleMusic) << c.appleMusic.join(u',').toStdString();
        EXPECT_EQ(rawValues(availableMatchSources(settings, true)), c.spotify) << c.spotify.join(u',').toStdString();
    }
}

TEST(MatchSources, TheMusicLibraryIsOfferedOnlyWhereAnExportOfItIsFound)
{
    // Each pass builds its own rig and screen, so nothing from the first carries over into the
    // second.
    for (const bool exported : {false, true}) {
        jukora::test::ScreenRig app;
        app.make(settingsWith(true, false, false));
        matching::test::SpotifyFixture spotifyFixture;
        FixedLibrary library;
        PlaylistTable playlists;
        FakeImportCalls api;
        MatchScreenServices services = fakeServices(library, api, app.prefs(), playlists);
        // The DJ's chosen export, there or gone.
        matching::setMusicLibraryExportPath(app.prefs(), exported
                                                             ? QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml")
                                                             : QStringLiteral(JUKORA_MATCHING_FIXTURES "/Gone.xml"));
        SpotifyMatchView view(withSpotify(services, spotifyFixture.make()));
        app.handTo(view);
        QStringList labels;
        for (const QVariant &item : view.availableMatchSourceItems())
            labels.append(item.toMap().value(QStringLiteral("label")).toString());
        // Without the export not only "Music.app" goes but "Alle" too, since Rekordbox is then the
        // single source left.
        const QStringList expected = exported ? QStringList {"Rekordbox", "Music.app", "Alle"} : QStringList {"Rekordbox"};
        EXPECT_EQ(labels, expected) << "export found: " << exported;
    }
}

TEST(MatchSources, ChoiceIsStoredPerScreenAndReadAtCreation)
{
    SpotifyRig rig;
    EXPECT_EQ(rig.view->selectedMatchSource(), MatchSource::all); // nothing stored
    // Stored in the wrong case on purpose, and under the Apple Music key. The Spotify choice made
    // next must not touch this key, and the Apple Music screen below must cope with the value.
    rig.app.prefs().setText(QStringLiteral("appleMusicMatchSource"), QStringLiteral("music.app"));
    rig.view->setSelectedMatchSourceText(QStringLiteral("Music.app"));
    EXPECT_EQ(rig.app.prefs().text(QStringLiteral("spotifyMatchSource")), QStringLiteral("Music.app"));

    // Preferences are enough here: the screens are only created and asked for their stored choice,
    // and no match is run.
    MatchScreenServices services;
    services.preferences = &rig.app.prefs();
    matching::ITunesLibraryService itunes;
    AppleMusicMatchView apple(withMusicLibrary(services, itunes));
    EXPECT_EQ(apple.selectedMatchSource(), MatchSource::all); // "music.app" is no raw value
    // A second Spotify screen on the same preferences stands for the next visit: it gets the
    // choice from the store, not from the first screen.
    SpotifyMatchView again(withSpotify(services, *rig.spotifyFixture.service));
    EXPECT_EQ(again.selectedMatchSource(), MatchSource::iTunes);
}

TEST(MatchFormats, DurationsPercentagesAndDetails)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // Seconds are cut off, not rounded: 215.999 becomes 215, which is 3 × 60 + 35. There is no
    // hour part, so 3725 = 62 × 60 + 5 reads "62:05". A duration that is not a number shows as
    // zero instead of reaching the integer arithmetic.
    for (const Case &c : {Case {215.999, "3:35"}, Case {0, "0:00"}, Case {3725, "62:05"}, Case {59.9, "0:59"},
                          Case {std::nan(""), "0:00"}})
        EXPECT_EQ(formatMinutesSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // Percentages are cut off too, so "100%" appears only for a full score and 0.999 does not pass
    // for one.
    EXPECT_EQ(wholePercent(0.999), QStringLiteral("99%"));
    EXPECT_EQ(wholePercent(1.0), QStringLiteral("100%"));
    EXPECT_EQ(wholePercent(0.0), QStringLiteral("0%"));

    RekordboxTrack track = libraryTrack(QStringLiteral("T"), QStringLiteral("Ann"), QStringLiteral("1"));
    // With neither duration nor tempo assigned, the detail is the artist alone, with no separators
    // left dangling. Once both are set they follow in a fixed order, and the tempo is cut to a
    // whole number: 127.9 gives 127.
    EXPECT_EQ(libraryTrackDetail(track), QStringLiteral("Ann"));
    track.duration = 3725;
    track.bpm = 127.9;
    EXPECT_EQ(libraryTrackDetail(track), QStringLiteral("Ann · 62:05 · 127 BPM"));
    ScoredMatch candidate;
    candidate.track = track;
    candidate.score = 0.876;
    EXPECT_EQ(candidateLabel(candidate), QStringLiteral("T — Ann (87%)"));

    // Spaces and tabs at the ends are trimmed, and a name with nothing else in it is not sent at
    // all. A line break is not trimmed: " Club\n " loses its outer spaces but keeps the "\n".
    EXPECT_EQ(libraryNameToSend(QStringLiteral("  \t ")), std::nullopt);
    EXPECT_EQ(libraryNameToSend(QStringLiteral(" Club\n ")), QStringLiteral("Club\n"));
    // Control characters become visible escapes, so that a text from outside stays on one line of
    // the log and cannot act on a terminal.
    EXPECT_EQ(escapedForLog(QStringLiteral("a\nb\r\x1b[0m")), QStringLiteral("a\\nb\\r\\u001b[0m"));
}

TEST(MatchRun, ProgressInStepsOfFiveAndResultsAsTheyArrive)
{
    SpotifyRig rig;
    // The indices 0, 2, 4, 6, 8 and 10 give six library tracks against a playlist of twelve, hence
    // the six found and six missing at the end.
    for (int i = 0; i < 12; i += 2) // every other playlist track is in the library
        rig.library.tracks.append(libraryTrack(titleAt(i), artistAt(i), QStringLiteral("rb%1").arg(i), QStringLiteral("rekordbox")));
    rig.playlists.playlists.insert(QStringLiteral("list12"), playlistOf(12));
    // The testers are attached while the models are still empty, so they check the row signals of
    // the whole run and not just the final state.
    QAbstractItemModelTester resultsTester(rig.view->results());
    QAbstractItemModelTester filterTester(rig.view->filteredResults());

    QList<double> progress;
    QList<int> rowsAtProgress;
    // The row count is taken inside the signal, which shows that the rows of a step are already in
    // the model when its progress is announced. Announcing progress before appending would give
    // smaller counts here.
    QObject::connect(rig.view.get(), &MatchScreen::loadingProgressChanged, [&] {
        progress.append(rig.view->loadingProgress());
        rowsAtProgress.append(rig.view->results()->rowCount());
    });
    rig.view->choosePlaylist(QStringLiteral("list12"));
    // The run counts as loading as soon as the call returns, before any event is processed. The
    // guard against a second start relies on this.
    EXPECT_TRUE(rig.view->isLoading());
    // A second start while the run is under way (a key press) is ignored.
    rig.view->choosePlaylist(QStringLiteral("unknown"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));

    // Twelve tracks are reported after 5, after 10 and at the end, so the last step covers just
    // two. Neither a starting value of 0 nor a reset afterwards may emit the signal, as either
    // would add an entry to the list.
    EXPECT_EQ(progress, (QList<double> {5.0 / 12.0, 10.0 / 12.0, 1.0}));
    EXPECT_EQ(rowsAtProgress, (QList<int> {5, 10, 12}));
    EXPECT_TRUE(rig.view->errorMessage().isEmpty());
    EXPECT_EQ(rig.view->playlistName(), QStringLiteral("Summer"));
    // This counts the tracks of the library, not those of the playlist.
    EXPECT_EQ(rig.view->libraryTracksLoaded(), 6);
    EXPECT_TRUE(rig.view->libraryLoadCompleted());
    EXPECT_EQ(rig.view->results()->autoCount(), 6);
    EXPECT_EQ(rig.view->results()->missingCount(), 6);
    EXPECT_TRUE(rig.view->loadingStatus().isEmpty());
}

TEST(MatchRun, Endings)
{
    // A failed fetch keeps the session shown before.
    SpotifyRig rig;
    rig.playlists.playlists.insert(QStringLiteral("one"), playlistOf(1));
    rig.playlists.playlists.insert(QStringLiteral("empty"), playlistOf(0, QStringLiteral("Empty")));
    rig.view->choosePlaylist(QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    // Kept as a pointer, so the comparison after the failed fetch shows that the very same session
    // object is still there and not a rebuilt one with equal content.
    PlaylistImportSession *first = rig.view->session();
    rig.view->choosePlaylist(QStringLiteral("missing"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    EXPECT_EQ(rig.view->session(), first);
    EXPECT_EQ(rig.view->errorMessage(), QStringLiteral("Playlist nicht gefunden"));

    // An empty Spotify playlist: the library is loaded, then the error.
    rig.library.tracks.clear();
    rig.view->choosePlaylist(QStringLiteral("empty"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    EXPECT_EQ(rig.view->errorMessage(), QStringLiteral("Die Playlist enthält keine abspielbaren Tracks."));
    // The fetch itself succeeded, so the name is already that of the new playlist although the run
    // ends in an error. The failed fetch above got no such name.
    EXPECT_EQ(rig.view->playlistName(), QStringLiteral("Empty"));
    EXPECT_TRUE(rig.view->libraryLoadCompleted());
    EXPECT_EQ(rig.view->libraryTracksLoaded(), 0);
    // The source in brackets is the selected one, which is "Alle" because nothing is stored.
    EXPECT_EQ(rig.view->libraryStatusLine(), QStringLiteral("Keine Tracks aus DJ-Bibliothek geladen (Alle)"));

    // The empty playlist's error in the English interface.
    useInterfaceLanguage("en");
    rig.view->choosePlaylist(QStringLiteral("empty"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    EXPECT_EQ(rig.view->errorMessage(), QStringLiteral("The playlist holds no playable tracks."));
    useInterfaceLanguage("de");

    // An empty Apple Music playlist is no error; an empty library finds nothing.
    AppleMusicRig apple;
    apple.playlists.playlists.insert(QStringLiteral("empty"), playlistOf(0));
    apple.playlists.playlists.insert(QStringLiteral("three"), playlistOf(3));
    apple.view->choosePlaylist(QStringLiteral("empty"));
    ASSERT_TRUE(waitUntil([&] { return !apple.view->isLoading(); }));
    EXPECT_TRUE(apple.view->errorMessage().isEmpty());
    EXPECT_TRUE(apple.view->hasSession());
    apple.view->choosePlaylist(QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return !apple.view->isLoading(); }));
    EXPECT_EQ(apple.view->results()->missingCount(), 3);
}

// A library that could not be read is said, and no track of the playlist is
// marked as not in it: no review opens. Readable again, the match runs.
TEST(MatchRun, AnUnreadableLibraryIsSaidAndNoTrackMarkedMissing)
{
    const librarysources::SourceFailure locked {QStringLiteral("locked"), QStringLiteral("database is locked")};
    // The expected message puts the library's name and the reader's own message into the localized
    // text. The check of the German wording below matters because the later comparisons look up
    // the same key on both sides and would not notice a missing text.
    const QString said = localizedString(QStringLiteral("match_library_unreadable"))
                             .arg(QStringLiteral("Rekordbox: database is locked"));
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("Die DJ-Bibliothek konnte nicht gelesen werden (Rekordbox: database is locked)")));

    // One screen of each kind, one after the other (each rig has the preferences to itself).
    const auto run = [&](auto &rig, const char *name) {
        SCOPED_TRACE(name);
        rig.playlists.playlists.insert(QStringLiteral("three"), playlistOf(3));
        // The library holds a match for the first of the three tracks even while the failure is
        // set. The failure must therefore win over whatever tracks were delivered, and the same
        // data gives one found and two missing once it is lifted.
        rig.library.tracks
            = {libraryTrack(titleAt(0), artistAt(0), QStringLiteral("rb0"), QStringLiteral("rekordbox"))};
        rig.library.rekordboxFailure = locked;
        rig.view->choosePlaylist(QStringLiteral("three"));
        ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
        EXPECT_EQ(rig.view->errorMessage(), said);
        // No session also means no review with false "missing" marks, which is why both the count
        // and the rows are checked for zero.
        EXPECT_FALSE(rig.view->hasSession());
        EXPECT_EQ(rig.view->results()->missingCount(), 0);
        EXPECT_EQ(rig.view->results()->rowCount(), 0);
        EXPECT_TRUE(rig.view->loadingStatus().isEmpty());

        rig.library.rekordboxFailure.reset();
        // The second run uses the same screen, so it also shows that the earlier error is cleared
        // and does not block a new start.
        rig.view->choosePlaylist(QStringLiteral("three"));
        ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
        EXPECT_TRUE(rig.view->errorMessage().isEmpty());
        EXPECT_TRUE(rig.view->hasSession());
        EXPECT_EQ(rig.view->results()->autoCount(), 1);
        EXPECT_EQ(rig.view->results()->missingCount(), 2);
    };
    {
        SpotifyRig spotify;
        run(spotify, "Spotify");
    }
    {
        AppleMusicRig apple;
        run(apple, "Apple Music");
    }
}

TEST(MatchRun, LeavingTheScreenStopsWritingIntoIt)
{
    auto rig = std::make_unique<SpotifyRig>();
    // The fetch stays unanswered until the test releases it, which allows the screen to be
    // destroyed at a known point in the middle of a run.
    HeldPlaylists waiting;
    HeldReply<FetchedPlaylist> &held = waiting.held;
    rig->view.reset(); // rebuilt with a fetch that waits
    MatchScreenServices services = fakeServices(rig->library, rig->api, rig->app.prefs(), rig->playlists);
    services.playlists = &waiting;
    rig->view = std::make_unique<SpotifyMatchView>(withSpotify(services, *rig->spotifyFixture.service));
    rig->view->choosePlaylist(QStringLiteral("x"));
    // Without a fetch really waiting here, the release further down would answer nobody and the
    // test would pass without testing anything.
    ASSERT_TRUE(held.waiting());
    rig->view.reset(); // the import screen made a new screen
    held.release(playlistOf(3));
    // A reply that comes through the event loop, and anything it queues in turn, gets its chance
    // to run while the test is still there to notice.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SUCCEED(); // nothing wrote into the destroyed screen (ASan and the sanitizer-free run both stay quiet)
}

// A screen handed its services without one of them logs the wiring fault
// and says "not available" where that service was needed; nothing else runs.
TEST(MatchServices, AScreenWithoutOneOfItsServicesSaysItIsNotAvailable)
{
    jukora::test::ScreenRig app;
    app.make();
    FixedLibrary library;
    FakeImportCalls api;
    PlaylistTable playlists;
    // A playlist with a name and no tracks is enough, since each run below has to stop at the
    // absent service before any track matters.
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("P");
    playlists.playlists.insert(QStringLiteral("p"), playlist);
    // The base set for the blocks below. It has neither the Spotify client nor the Music library's
    // reader, because those are added only by withSpotify and withMusicLibrary.
    const MatchScreenServices all = fakeServices(library, api, app.prefs(), playlists);
    const QString notAvailable = ui::notAvailableText();
    {
        SCOPED_TRACE("a Spotify link without the Spotify client");
        SpotifyMatchView view(all);
        view.setUrlInput(QStringLiteral("https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M"));
        // The missing client is noticed within the call, so the error is checked without waiting
        // and the screen never stays in its loading state. The runs started by choosePlaylist
        // below are waited for instead.
        view.importFromURL();
        EXPECT_EQ(view.errorMessage(), notAvailable);
        EXPECT_FALSE(view.isLoading());
    }
    {
        SCOPED_TRACE("a run without the library's readers");
        // Each block copies the set and clears a single pointer, so the error can be traced to
        // that one service.
        MatchScreenServices without = all;
        without.library = nullptr;
        SpotifyMatchView view(without);
        view.choosePlaylist(QStringLiteral("p"));
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
        EXPECT_EQ(view.errorMessage(), notAvailable);
        EXPECT_TRUE(api.uploads.isEmpty());
    }
    {
        SCOPED_TRACE("a Spotify playlist without the playlists' fetcher");
        MatchScreenServices without = all;
        without.playlists = nullptr;
        SpotifyMatchView view(without);
        view.choosePlaylist(QStringLiteral("p"));
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
        EXPECT_EQ(view.errorMessage(), notAvailable);
        EXPECT_TRUE(api.uploads.isEmpty());
    }
    {
        SCOPED_TRACE("the Apple Music playlists without the Music library's reader");
        AppleMusicMatchView view(all);
        view.loadPlaylists();
        EXPECT_EQ(view.errorMessage(), notAvailable);
        EXPECT_FALSE(view.isLoadingPlaylists());
    }
}

TEST(MatchReview, FilterFollowsTheVersionChoice)
{
    SpotifyRig rig;
    // Two library versions of one song: the matcher offers both.
    rig.library.tracks = {libraryTrack(titleAt(0), artistAt(0), QStringLiteral("a")),
                          libraryTrack(titleAt(0), artistAt(0), QStringLiteral("b"))};
    // The first playlist track meets two equal library versions and needs a review; the second has
    // no counterpart in the library. Exactly one result therefore waits for a choice.
    rig.playlists.playlists.insert(QStringLiteral("p"), playlistOf(2));
    rig.view->choosePlaylist(QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
    QAbstractItemModelTester tester(rig.view->filteredResults());
    ASSERT_EQ(rig.view->results()->reviewCount(), 1);
    // A copy, so that the ids and candidates stay at hand after the choice has changed the
    // session's own result.
    const PlaylistMatchResult several = rig.view->session()->results().at(0);
    // This has to hold before the list of candidates is used: the test takes the second entry
    // further down.
    ASSERT_EQ(several.status.kind(), MatchStatus::Kind::multipleMatches);

    rig.view->setFilterModeText(QStringLiteral("Prüfen"));
    EXPECT_EQ(rig.view->filteredResults()->rowCount(), 1);
    rig.view->setFilterModeText(QStringLiteral("Gefunden"));
    EXPECT_EQ(rig.view->filteredResults()->rowCount(), 0);

    rig.view->setFilterModeText(QStringLiteral("Prüfen"));
    // The second candidate is taken, not the first, so that code which simply confirmed the first
    // one would fail the comparison of content ids at the end.
    const ScoredMatch chosen = several.status.candidates().at(1);
    rig.view->selectVersion(several.id.toString(), chosen.id.toString());
    EXPECT_EQ(rig.view->filteredResults()->rowCount(), 0); // leaves "Prüfen" at once
    EXPECT_EQ(rig.view->results()->reviewCount(), 0);
    EXPECT_EQ(rig.view->results()->autoCount(), 1);
    rig.view->setFilterModeText(QStringLiteral("Gefunden"));
    ASSERT_EQ(rig.view->filteredResults()->rowCount(), 1);
    const QModelIndex row = rig.view->filteredResults()->index(0, 0);
    EXPECT_EQ(row.data(MatchResultsModel::BadgeTextRole).toString(), QStringLiteral("ISRC"));
    // Read from the session again: the choice must reach the stored result, not just the rows on
    // display.
    const PlaylistMatchResult settled = rig.view->session()->results().at(0);
    EXPECT_TRUE(settled.isManuallyResolved);
    EXPECT_EQ(settled.confirmedTrack->contentId, chosen.track.contentId);

    // A result no longer in the session changes nothing; leaving resets the filter.
    rig.view->selectVersion(QUuid::createUuid().toString(), chosen.id.toString());
    // The filter still stands on "Gefunden" from above, so the return to "all" is a real reset.
    rig.view->leavePlaylist();
    EXPECT_FALSE(rig.view->hasSession());
    EXPECT_EQ(rig.view->filterMode(), FilterMode::all);
    EXPECT_EQ(rig.view->results()->rowCount(), 0);
}

TEST(SpotifyScreen, LinksAndExportTexts)
{
    SpotifyRig rig;
    // The table knows the playlist by its bare id only. Each form of link below must be reduced to
    // exactly this id, or the fetch finds nothing.
    rig.playlists.playlists.insert(QStringLiteral("37i9dQZF1DXcBWIGoYBM5M"), playlistOf(1));
    log::Capture capture;
    // The line break would start a second log line that looks like an entry of its own. The
    // expected entry shows it escaped, on the same line as the rest of the input.
    rig.view->setUrlInput(QStringLiteral("not a link\n[SpotifyMatch] forged"));
    rig.view->importFromURL();
    EXPECT_FALSE(rig.view->isLoading());
    EXPECT_EQ(rig.view->errorMessage(), localizedString(QStringLiteral("spotify_error_invalid_url")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[SpotifyMatch] URL input: 'not a link\\n[SpotifyMatch] forged'")));

    // A web address with a query after the id, a Spotify URI, and the bare id with blanks and a
    // tab around it.
    for (const char *link : {"https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M?si=abc",
                             "spotify:playlist:37i9dQZF1DXcBWIGoYBM5M", " \t37i9dQZF1DXcBWIGoYBM5M "}) {
        rig.view->setUrlInput(QString::fromLatin1(link));
        rig.view->importFromURL();
        ASSERT_TRUE(waitUntil([&] { return !rig.view->isLoading(); }));
        EXPECT_TRUE(rig.view->errorMessage().isEmpty()) << link;
        EXPECT_EQ(rig.view->playlistName(), QStringLiteral("Summer")) << link;
        // Leaving ends the session between the links, so each form is imported from the playlist
        // choice and not on top of the one before.
        rig.view->leavePlaylist();
    }

    // The export sheet's result line in each interface language, counts in
    // their singular and plural forms.
    struct Case {
        const char *language;
        qint64 given, added;
        const char *text;
    };
    // The number named first is what Spotify took, and the rest is given minus added: 150 − 100
    // leaves 50 not transferred. Nothing taken out of a non-empty list is a failure, while an
    // empty list still counts as a playlist created. One track has its own wording in English, in
    // success and in failure.
    for (const Case &c : {Case {"de", 150, 150, "✓ 150 Tracks in Spotify-Playlist \"Summer\" exportiert"},
                          Case {"de", 150, 100, "✓ 100 Tracks in Spotify-Playlist \"Summer\" exportiert · 50 nicht übertragen"},
                          Case {"de", 150, 0, "Export fehlgeschlagen: Spotify hat keinen der 150 Tracks übernommen"},
                          Case {"de", 0, 0, "Playlist in Spotify angelegt (keine kompatiblen Tracks)"},
                          Case {"en", 150, 150, "✓ 150 tracks exported to the Spotify playlist \"Summer\""},
                          Case {"en", 1, 1, "✓ 1 track exported to the Spotify playlist \"Summer\""},
                          Case {"en", 150, 100, "✓ 100 tracks exported to the Spotify playlist \"Summer\" · 50 not transferred"},
                          Case {"en", 150, 0, "Export failed: Spotify took none of the 150 tracks"},
                          Case {"en", 1, 0, "Export failed: Spotify did not take the track"},
                          Case {"en", 0, 0, "Playlist created in Spotify (no compatible tracks)"}}) {
        useInterfaceLanguage(c.language);
        EXPECT_EQ(spotifyExportText(c.given, c.added, QStringLiteral("Summer")), QString::fromUtf8(c.text))
            << c.language << ' ' << c.given << '/' << c.added;
    }

    // Covers are loaded over https; a local file or a script address in that field is refused.
    EXPECT_TRUE(isLoadableCoverUrl(QStringLiteral("https://i.scdn.co/image/ab67")));
    EXPECT_FALSE(isLoadableCoverUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(isLoadableCoverUrl(QStringLiteral("javascript:alert(1)")));
    // The screen must show the same redirect address the service uses, so both are tied to one
    // constant.
    EXPECT_EQ(SpotifyMatchView::redirectUri(), QString::fromLatin1(matching::SpotifyService::kRedirectUri));
}

TEST(AppleMusicScreen, StreamingTracksFromLibraryTracks)
{
    AppleMusicTrack track;
    track.id = QStringLiteral("123");
    track.title = QStringLiteral("T");
    track.artist = QStringLiteral("A");
    track.durationMs = 1999;
    track.isrc = QStringLiteral("DEA");
    const SpotifyTrack streaming = streamingTrackOf(track);
    // The single artist name becomes a list of one. There is no Spotify link to carry over, and
    // the duration stays in milliseconds without rounding.
    EXPECT_EQ(streaming.allArtists, QStringList {"A"});
    EXPECT_TRUE(streaming.spotifyUrl.isEmpty());
    EXPECT_EQ(streaming.durationMs, 1999);
    EXPECT_EQ(streaming.isrc, QStringLiteral("DEA"));
}

TEST(AppleMusicScreen, BrowserOnALibraryExport)
{
    // The file system refuses the export: root reads every file.
    JUKORA_RUN_UNPRIVILEGED();
    jukora::test::ScreenRig app;
    app.make();
    QTemporaryDir folder;
    const QString exported = folder.filePath(QStringLiteral("Library.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml"), exported));
    // The copy may be written but not read. The file is thus present yet refused, which the screen
    // must tell apart from one that does not exist. Working on a copy leaves the shared fixture's
    // permissions alone.
    ASSERT_TRUE(QFile::setPermissions(exported, QFileDevice::WriteOwner));
    matching::setMusicLibraryExportPath(app.prefs(), exported);
    matching::ITunesLibraryService itunes;
    MatchScreenServices services;
    services.preferences = &app.prefs();
    AppleMusicMatchView view(withMusicLibrary(services, itunes));

    // Refused: the card, no error banner; retry after access was granted.
    view.appeared();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoadingPlaylists(); }));
    EXPECT_TRUE(view.musicPermissionDenied());
    EXPECT_TRUE(view.errorMessage().isEmpty());
    ASSERT_TRUE(QFile::setPermissions(exported, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    view.retry();
    EXPECT_FALSE(view.musicPermissionDenied()); // the card gives way at once
    ASSERT_TRUE(waitUntil([&] { return !view.isLoadingPlaylists(); }));
    // All five playlists of the export are held, whatever the switches say; the filtering happens
    // in filteredPlaylists alone. The ASSERT stops the test here if the read failed, as the name
    // checks would then mean nothing.
    ASSERT_EQ(view.userPlaylists().size(), 5);

    // Asks the view afresh at each call, so it can be used again after every change of a switch or
    // of the search.
    auto names = [&] {
        QStringList out;
        for (const AppleMusicPlaylistInfo &p : view.filteredPlaylists())
            out.append(p.name);
        return out;
    };
    EXPECT_EQ(names(), (QStringList {"Warm-up \"Set\"", "Fresh"})); // regular and smart at first
    EXPECT_EQ(view.countsText(), QStringLiteral("1 / 1 / 2"));      // whatever the switches say
    // The two extra switches bring in three more names, and the order is that of the whole list
    // rather than the order in which the types were switched on.
    view.setShowSystem(true);
    view.setShowFolders(true);
    EXPECT_EQ(names(), (QStringList {"Library", "Music", "Gigs", "Warm-up \"Set\"", "Fresh"}));
    // The search ignores case and matches within the name. A search of blanks is not trimmed to an
    // empty one: two spaces are looked for as they are and occur in no name.
    view.setPlaylistSearchQuery(QStringLiteral("SET"));
    EXPECT_EQ(names(), (QStringList {"Warm-up \"Set\""}));
    view.setPlaylistSearchQuery(QStringLiteral("  "));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(view.emptyResultText(), QStringLiteral("Keine Playlists für \"  \" gefunden."));
    view.setPlaylistSearchQuery(QString()); // every switch off, empty search
    view.setShowRegular(false);
    view.setShowSmart(false);
    view.setShowSystem(false);
    view.setShowFolders(false);
    EXPECT_EQ(view.emptyResultText(), QStringLiteral("Keine Playlists für die ausgewählten Typen gefunden."));
    useInterfaceLanguage("en");
    EXPECT_EQ(view.emptyResultText(), QStringLiteral("No playlists of the chosen types found."));
    // A search text takes precedence in the message: all switches are still off, yet the text
    // names the query and not the types.
    view.setPlaylistSearchQuery(QStringLiteral("Gig"));
    EXPECT_EQ(view.emptyResultText(), QStringLiteral("No playlists found for \"Gig\"."));
    view.setPlaylistSearchQuery(QString());
    useInterfaceLanguage("de");
    EXPECT_EQ(view.countsText(), QStringLiteral("1 / 1 / 2"));

    // Another appearance with playlists shown reads nothing again.
    view.appeared();
    EXPECT_FALSE(view.isLoadingPlaylists());
}

TEST(AppleMusicScreen, AChosenLibraryFileIsStoredAndReadAnew)
{
    jukora::test::ScreenRig app;
    app.make();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Library.xml"));
    QFile fixture(QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray original = fixture.readAll();
    // The file object closes when the lambda ends, so the bytes are on disk before a reader opens
    // the path. Truncating keeps no rest of a longer earlier version.
    auto write = [&](const QByteArray &bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    write(original);
    matching::setMusicLibraryExportPath(app.prefs(), dir.filePath(QStringLiteral("gone.xml")));
    matching::ITunesLibraryService itunes;
    MatchScreenServices services;
    services.preferences = &app.prefs(); // the path is the stored one
    AppleMusicMatchView view(withMusicLibrary(services, itunes));
    // Uses the unfiltered list, so the switches for the playlist types play no part in this test.
    auto names = [&] {
        QStringList out;
        for (const AppleMusicPlaylistInfo &p : view.userPlaylists())
            out.append(p.name);
        return out;
    };

    // Nothing where the stored path points: the reader's error.
    view.appeared();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoadingPlaylists(); }));
    EXPECT_FALSE(view.errorMessage().isEmpty());
    EXPECT_TRUE(view.userPlaylists().isEmpty());

    // The file dialog's choice is stored where the reader looks, the error
    // goes and the library is read.
    view.chooseLibraryFile(QUrl::fromLocalFile(file).toString());
    EXPECT_EQ(matching::musicLibraryExportPath(app.prefs()), file);
    // The old error is gone as soon as the choice is made, before the new read has finished.
    EXPECT_TRUE(view.errorMessage().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoadingPlaylists(); }));
    EXPECT_EQ(view.userPlaylists().size(), 5);
    EXPECT_TRUE(names().contains(QStringLiteral("Fresh")));

    // The same file chosen again after it changed: the library read before
    // is dropped and the file read anew.
    write(QByteArray(original).replace("<string>Fresh</string>", "<string>Fresh Finds</string>"));
    // Path and stored preference are the same as before, so only dropping the library already read
    // can bring the changed name to light.
    view.chooseLibraryFile(file);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoadingPlaylists(); }));
    EXPECT_TRUE(names().contains(QStringLiteral("Fresh Finds"))) << names().join(u',').toStdString();
    // The list compares whole names, so "Fresh Finds" does not count as "Fresh" and the old entry
    // must really be gone.
    EXPECT_FALSE(names().contains(QStringLiteral("Fresh")));
}
