// The match screens' layouts load offscreen without a QML warning: the
// browsers (the Apple Music one on a library export), the Spotify choice page
// with the developer guide open, and a review with rows of every kind, the
// version menu open and the import done with the export controls. With
// JUKORA_SOURCE_DIR set, images of them are saved to test-artifacts/.

#include "AppleMusicFakes.h"
#include "FinishedMatch.h"
#include "MatchFakes.h"

#include "ScreenRig.h"
#include "QmlTestHelper.h"

#include "AppleMusicMatchView.h"
#include "SpotifyMatchView.h"

#include "matching/AppleMusicService.h"
#include "matching/ITunesLibraryService.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;

// The macro refers to the static plugin by name, so the linker keeps it and Qt can find the QML
// module in this test binary. It stands at global scope because it declares symbols of its own,
// which must not fall into the unnamed namespace below.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_MatchingPlugin)

namespace {

QUrl matchingQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Matching/") + QString::fromLatin1(file));
}

// A match layout's properties with the screen's services (the test's own,
// outliving the layout); it exports nothing through the export targets.
QVariantMap withServices(const char *file, QVariantMap props, MatchServices &services, MatchImports &imports)
{
    // The map was passed by value, so a caller can use the same props for several layouts. The
    // explicit QObject * gives the variant that pointer type and not the derived one. The variants
    // hold bare addresses and keep nothing alive.
    props.insert(QStringLiteral("matchServices"), QVariant::fromValue<QObject *>(&services));
    props.insert(QStringLiteral("matchImports"), QVariant::fromValue<QObject *>(&imports));
    // Just the Spotify layout is given this key, with a typed null pointer as its value; for
    // another file the map goes back without it.
    if (QString::fromLatin1(file) == QLatin1String("SpotifyMatchView.qml"))
        props.insert(QStringLiteral("exportTargets"), QVariant::fromValue<QObject *>(nullptr));
    return props;
}

// Renders the window (which also lays out the lists' rows) and keeps the
// image when JUKORA_SOURCE_DIR names the source tree.
void saveImage(QQuickWindow &window, const QString &name)
{
    // Grabbed before the variable is looked at, so a run that keeps no images still renders the
    // window, and a null image still fails the test.
    const QImage image = window.grabWindow();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    const QString source = qEnvironmentVariable("JUKORA_SOURCE_DIR");
    if (source.isEmpty())
        return;
    const QString dir = source + QStringLiteral("/test-artifacts");
    // mkpath makes missing parents and accepts a directory that is already there, so each call can
    // ask for it again.
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

// Items by name through the visual tree (list delegates included).
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // Walks depth first, an item before its children, so matches come out in tree order. The list
    // is appended to, not cleared, and the item must not be null.
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collectNamed(child, name, out);
}

// Several items can bear one name, some of them on hidden pages. isVisible() is also false when an
// ancestor is hidden, so those are passed over and the first shown one is returned, or null if
// none is. Opacity and covering by other items play no part.
QQuickItem *visibleNamed(QQuickItem *root, const char *name)
{
    QList<QQuickItem *> found;
    collectNamed(root, QString::fromLatin1(name), found);
    for (QQuickItem *item : found) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// A store whose settings name a rekordbox database, and the screen's fakes.
struct ReviewRig {
    // The services made from these fakes refer back to them, so a test declares its rig before the
    // services and the layout, which are then destroyed first.
    jukora::test::ScreenRig app;
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;

    ReviewRig()
    {
        AppSettings settings = jukora::test::ScreenRig::defaultSettings();
        settings.lastRekordboxPath = QStringLiteral("/db/master.db");
        app.make(settings);
    }
};

} // namespace

TEST(MatchScreensQml, ScreensLoadWithoutWarnings)
{
    jukora::test::ScreenRig app;
    AppSettings settings = jukora::test::ScreenRig::defaultSettings();
    settings.lastRekordboxPath = QStringLiteral("/nowhere/master.db");
    settings.lastSeratoPath = QStringLiteral("/nowhere/serato");
    app.make(settings);
    // The Music library's export is looked for where no file is.
    matching::setMusicLibraryExportPath(app.prefs(), QStringLiteral("/nowhere/Library.xml"));

    // Both layouts below start from this one map; withServices adds to a copy.
    const QVariantMap props = app.layoutObjects({"settings", "session"}, {{QStringLiteral("serverTrackCount"), 12}});
    matching::ITunesLibraryService musicLibrary;
    MatchScreenServices given;
    given.preferences = &app.prefs();
    given.spotify = &matching::SpotifyService::shared();
    // The services keep this address, so the library is declared before them and destroyed after
    // them.
    given.musicLibrary = &musicLibrary;
    MatchServices services(given);
    MatchImports imports(*app.session); // the session's, as the application makes them
    for (const char *file : {"AppleMusicMatchView.qml", "SpotifyMatchView.qml"}) {
        // Made anew in each round: the layout goes away before the services and imports it points
        // to, and the warnings read below belong to this file alone.
        jukora::test::QmlScreen screen(matchingQmlUrl(file), withServices(file, props, services, imports),
                                       QSize(1100, 800));
        ASSERT_TRUE(screen.root()) << file;
        screen.settle(200);
        // "SpotifyMatchView.qml" is saved as "SpotifyMatchView-browser.png".
        saveImage(screen.window(), QString::fromLatin1(file).replace(QStringLiteral(".qml"), QStringLiteral("-browser.png")));
        // Read last, so that warnings raised while the layout settles and renders count as well.
        EXPECT_TRUE(screen.warnings().isEmpty()) << file << ": " << screen.warnings().join(u'\n').toStdString();
    }
}

TEST(MatchScreensQml, TheAppleMusicBrowserOnALibraryExport)
{
    jukora::test::ScreenRig app;
    app.make();
    // The fixture directory is a string literal supplied by the build, joined to the file name at
    // compile time. The path is set before the library service and the layout exist, so both start
    // with it.
    matching::setMusicLibraryExportPath(app.prefs(), QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml"));
    matching::ITunesLibraryService musicLibrary;
    MatchScreenServices given;
    given.preferences = &app.prefs();
    given.musicLibrary = &musicLibrary;
    MatchServices services(given);
    MatchImports imports(*app.session); // the session's, as the application makes them
    jukora::test::QmlScreen screen(
        matchingQmlUrl("AppleMusicMatchView.qml"),
        withServices("AppleMusicMatchView.qml", app.layoutObjects({"settings", "session"}), services, imports),
        QSize(1100, 800));
    QQuickItem *item = screen.root();
    ASSERT_TRUE(item);
    auto *view = screen.model<AppleMusicMatchView>();
    ASSERT_TRUE(view);
    // The playlists are not taken to be there as soon as the layout is. The fixture's five are
    // waited for, and a timeout stops the test here instead of at a missing item further down.
    ASSERT_TRUE(waitUntil([&] { return view->userPlaylists().size() == 5; }));
    view->setShowFolders(true);
    screen.settle(200);
    saveImage(screen.window(), QStringLiteral("applemusic-browser-library.png"));
    ASSERT_TRUE(visibleNamed(item, "playlistBrowser"));
    // Compares the shown text with the view's own, so this checks the layout's binding and not
    // whether the counts are right.
    EXPECT_EQ(visibleNamed(item, "playlistCounts")->property("text").toString(), view->countsText());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

TEST(MatchScreensQml, TheSpotifyChoicePageWithTheGuideOpen)
{
    jukora::test::ScreenRig app;
    app.make(); // no client id: the notice shows
    MatchScreenServices given;
    given.preferences = &app.prefs();
    given.spotify = &matching::SpotifyService::shared();
    MatchServices services(given);
    MatchImports imports(*app.session); // the session's, as the application makes them
    jukora::test::QmlScreen screen(
        matchingQmlUrl("SpotifyMatchView.qml"),
        withServices("SpotifyMatchView.qml", app.layoutObjects({"settings", "session"}), services, imports),
        QSize(1100, 800));
    auto *view = screen.model<SpotifyMatchView>();
    ASSERT_TRUE(view);
    QQuickItem *item = screen.root();
    view->setShowSpotifyDevGuide(true);
    screen.settle(200);
    saveImage(screen.window(), QStringLiteral("spotify-choice-guide.png"));
    // The notice counts as visible even where the open guide lies over it.
    EXPECT_TRUE(visibleNamed(item, "missingCredentials"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

TEST(MatchScreensQml, AReviewWithEveryKindOfRowAndTheImportDone)
{
    ReviewRig rig;
    jukora::test::ScreenRig &app = rig.app;
    FixedLibrary &library = rig.library;
    PlaylistTable &playlists = rig.playlists;
    FakeImportCalls &api = rig.api;
    const FetchedPlaylist playlist = summerNight(library);
    playlists.playlists.insert(QStringLiteral("p"), playlist);

    matching::test::SpotifyFixture spotify; // outlives the layout
    spotify.storeRefreshToken("refresh");
    MatchScreenServices browsing;
    browsing.preferences = &app.prefs();
    browsing.spotify = &matching::SpotifyService::shared();
    // The layout is loaded with these services first; the fakes replace them through handServices
    // once the view exists, and before a playlist is chosen.
    MatchServices browsingServices(browsing);
    MatchImports imports(*app.session); // the session's, as the application makes them
    jukora::test::QmlScreen screen(
        matchingQmlUrl("SpotifyMatchView.qml"),
        withServices("SpotifyMatchView.qml", app.layoutObjects({"settings", "session"}), browsingServices, imports),
        QSize(1100, 800));
    auto *view = screen.model<SpotifyMatchView>();
    ASSERT_TRUE(view);
    QQuickItem *item = screen.root();
    // Signed in to the fake Spotify, so that the export controls show; the
    // import finds its playlist among the server's.
    handServices(*view, withSpotify(fakeServices(library, api, app.prefs(), playlists), spotify.make()));
    ServerPlaylist made;
    // The import looks for the playlist it created in the server's list by id. With another id
    // here it would find none, and the export controls would not show.
    made.id = api.createdId;
    made.name = playlist.name;
    api.playlists = {made};
    // Without a sourceId the track is found again by title and artist, so both must agree with a
    // matched track of the playlist. If no track were found, the import would create no playlist.
    Track onServer;
    onServer.id = 5;
    onServer.title = QStringLiteral("Velvet Sky");
    onServer.artist = QStringLiteral("Zenith");
    api.serverTracks = {onServer};
    view->choosePlaylist(QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    screen.settle(200);
    // One track of each kind, so the saved review has a row of each to draw.
    EXPECT_EQ(view->results()->reviewCount(), 1);
    EXPECT_EQ(view->results()->autoCount(), 1);
    EXPECT_EQ(view->results()->missingCount(), 1);

    saveImage(screen.window(), QStringLiteral("spotify-review.png"));
    QQuickItem *menuButton = visibleNamed(item, "versionMenuButton");
    ASSERT_TRUE(menuButton);
    // Emits the button's signal by name, which runs its handler without a mouse event or a
    // position in the window.
    QMetaObject::invokeMethod(menuButton, "clicked");
    screen.settle(100);
    saveImage(screen.window(), QStringLiteral("spotify-review-menu.png"));

    // Runs the event loop until the import's coroutine has ended, so the status text and the
    // controls can be checked after a short settle.
    QCoro::waitFor(view->importMatchResultsTask());
    screen.settle(100);
    ASSERT_TRUE(visibleNamed(item, "importStatusText"));
    for (const char *control : {"exportSheetButton", "exportToAppleMusic", "exportToSpotify"})
        EXPECT_TRUE(visibleNamed(item, control)) << control;
    saveImage(screen.window(), QStringLiteral("spotify-review-imported.png"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

TEST(MatchScreensQml, TheMissingTracksButtonOpensTheNotFoundSheet)
{
    ReviewRig rig;
    jukora::test::ScreenRig &app = rig.app;
    FixedLibrary &library = rig.library;
    PlaylistTable &playlists = rig.playlists;
    FakeImportCalls &api = rig.api;
    matching::test::FakeAppleMusic platform;
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Roof Top");
    for (int i = 0; i < 8; ++i) {
        const QString title = QStringLiteral("Song %1").arg(i);
        playlist.tracks.append(streamingTrack(QStringLiteral("t%1").arg(i), title, QStringLiteral("Ann")));
        // Songs 1, 2, 4, 5 and 7 get an entry, such as "Song 1 Ann" giving "am1". Songs 0, 3 and 6
        // have none, and those are the three titles expected in the sheet.
        if (i % 3 != 0)
            platform.songByTerm.insert(title + QStringLiteral(" Ann"), QStringLiteral("am%1").arg(i));
    }
    playlists.playlists.insert(QStringLiteral("p"), playlist);
    matching::ITunesLibraryService musicLibrary;
    // Refers to the library and the fake platform, so it is declared after both.
    matching::AppleMusicService appleMusic(musicLibrary, platform);
    MatchScreenServices given = withSpotify(fakeServices(library, api, app.prefs(), playlists), matching::SpotifyService::shared());
    given.appleMusic = &appleMusic;
    MatchServices services(given);
    MatchImports imports(*app.session); // the session's, as the application makes them

    jukora::test::QmlScreen screen(
        matchingQmlUrl("SpotifyMatchView.qml"),
        withServices("SpotifyMatchView.qml", app.layoutObjects({"settings", "session"}), services, imports),
        QSize(1100, 800));
    auto *view = screen.model<SpotifyMatchView>();
    ASSERT_TRUE(view);
    QQuickItem *item = screen.root();
    view->choosePlaylist(QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // The export has to end before the button is looked for, since its misses are what the sheet
    // lists.
    QCoro::waitFor(view->exportToAppleMusicTask());
    screen.settle(100);

    QQuickItem *button = visibleNamed(item, "missingTracksButton");
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
    screen.settle(200);
    // Searched from the window's content item, which stands above the screen's root, so a sheet
    // shown beside the root and not inside it is found too.
    QQuickItem *sheet = visibleNamed(screen.window().contentItem(), "appleMusicNotFoundSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), 480);
    EXPECT_EQ(sheet->height(), 400);
    saveImage(screen.window(), QStringLiteral("spotify-not-found-sheet.png"));
    QList<QQuickItem *> titles;
    collectNamed(sheet, QStringLiteral("notFoundTitle"), titles);
    QStringList shown;
    for (QQuickItem *title : titles)
        shown.append(title->property("text").toString());
    // The comparison covers the order as well: the titles are collected in tree order and must
    // follow the playlist.
    EXPECT_EQ(shown, (QStringList {QStringLiteral("Song 0"), QStringLiteral("Song 3"), QStringLiteral("Song 6")}));

    // Searched within the sheet, so a button of the same name elsewhere in the window is not
    // clicked instead.
    QQuickItem *close = visibleNamed(sheet, "closeButton");
    ASSERT_TRUE(close);
    QMetaObject::invokeMethod(close, "clicked");
    screen.settle(200);
    // Checks both sides of closing: the view's flag is reset, and a fresh search finds no visible
    // sheet. The old sheet pointer is not used again, as closing may have destroyed the item.
    EXPECT_FALSE(view->showAppleMusicNotFound());
    EXPECT_FALSE(visibleNamed(screen.window().contentItem(), "appleMusicNotFoundSheet"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}
