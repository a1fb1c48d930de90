// The playlists screen and its two sheets load offscreen without a QML
// warning, with data in every part.

#include "PlaylistsFakes.h"
#include "Waits.h"

#include "PlaylistExportSheet.h"
#include "PlaylistsView.h"
#include "RematchSheet.h"

#include "QmlTestHelper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::playlists;
using namespace jukora::playlists::test;

// Links the static QML plugin into the executable, so that the screen's qrc address can be loaded
// below. PlaylistsServiceTest.cpp loads the same screen and relies on this import.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_PlaylistsPlugin)

namespace {
// One local track whose title and 185 seconds equal those of track 2 in the test, so the rematch
// has something to review.
QCoro::Task<RematchLibrary> smallLibrary()
{
    RekordboxTrack match;
    match.title = QStringLiteral("Stream 2");
    match.artist = QStringLiteral("Artist");
    match.duration = 185;
    match.folderPath = QStringLiteral("/music/Artist - Stream 2.mp3");
    co_return RematchLibrary {{match}, {}};
}

// With JUKORA_SCREENSHOT_DIR set (a run under Xvfb), the window as it looks now.
void snapshot(QQuickWindow &window, const char *name)
{
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The wait runs the event loop, so pending layout and painting are done before the window is
    // grabbed.
    QTest::qWait(200);
    window.grabWindow().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}
} // namespace

TEST(PlaylistsQml, ScreenAndSheetsLoadWithoutWarnings)
{
    jukora::test::ScreenRig app;
    app.make();
    EventPreferences prefs;
    prefs.activePlaylistId = 1;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});

    QList<Track> tracks;
    for (int i = 1; i <= 6; ++i) {
        // Odd ids become file tracks, even ones Spotify tracks: 1, 3 and 5 against 2, 4 and 6.
        Track t = i % 2 ? fileTrack(i, QStringLiteral("File %1").arg(i)) : makeTrack(i, QStringLiteral("Stream %1").arg(i));
        if (i % 2 == 0) {
            t.source = QStringLiteral("spotify");
            t.sourceId = QStringLiteral("sp%1").arg(i);
            t.streamingService = QStringLiteral("spotify");
        }
        // Genre, key and the hidden mark are each set on a single track, so the rows are laid out
        // with these values both filled and empty.
        t.genre = i == 1 ? QStringLiteral("House") : QString();
        t.bpm = 120.5;
        t.keyNotation = i == 3 ? QStringLiteral("8A") : QString();
        t.hidden = i == 4;
        t.durationSeconds = 185;
        tracks << t;
    }
    FakePlaylistsCalls api;
    // Two different sources make the source picker appear. The markup in the name and the missing
    // track list of the second playlist are there for the QML to cope with.
    api.playlists = {makePlaylist(1, QStringLiteral("Warm <b>up</b>"), QStringLiteral("spotify"), tracks),
                     makePlaylist(2, QStringLiteral("Crate"), QStringLiteral("serato"), std::nullopt)};
    FakeExportTargets targets;
    RematchImports rematchImports(*app.settings);
    FakeRematchLibraries small([](DJMatchSource, AppSettings) { return smallLibrary(); });

    // The map carries plain pointers to the objects above, so they have to outlive the screen. The
    // inner block ends the screen first.
    const QVariantMap props = app.layoutObjects(
        {"settings", "roster"}, {{QStringLiteral("playlistsCalls"), QVariant::fromValue<QObject *>(&api)},
                                 {QStringLiteral("exportTargets"), QVariant::fromValue<QObject *>(&targets)},
                                 {QStringLiteral("rematchImports"), QVariant::fromValue<QObject *>(&rematchImports)},
                                 {QStringLiteral("rematchLibraries"), QVariant::fromValue<QObject *>(&small)}});
    {
        jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Playlists/PlaylistsView.qml")), props, QSize(1100, 800));
        ASSERT_TRUE(screen.root());
        auto *view = screen.model<PlaylistsView>();
        ASSERT_TRUE(view);
        screen.settle();
        EXPECT_TRUE(view->showSourcePicker());
        view->selectPlaylist(1);
        screen.settle();
        EXPECT_EQ(view->detailCase(), QStringLiteral("tracks"));
        snapshot(screen.window(), "playlists-selected");

        view->openExport(1);
        screen.settle();
        ASSERT_TRUE(view->exportSheet());
        view->exportSheet()->setChosen(djsoftware::DJSoftwareType::virtualDJ, true);
        view->exportSheet()->setChosen(djsoftware::DJSoftwareType::spotify, true);
        screen.settle();
        view->exportSheet()->runExport();
        screen.settle();
        EXPECT_TRUE(view->exportSheet()->showResults());
        snapshot(screen.window(), "playlists-export-results");
        view->closeExport();
        screen.settle();

        view->openRematch();
        ASSERT_TRUE(view->rematchSheet());
        screen.settle();
        // The test does not call startMatching() itself: with the screen loaded, the sheet gets to
        // the review without it.
        EXPECT_TRUE(QTest::qWaitFor([view] { return view->rematchSheet()->phase() == RematchSheet::Phase::reviewing; }, jukora::test::kGiveUpMs));
        screen.settle();
        snapshot(screen.window(), "playlists-rematch-review");
        view->closeRematch();

        view->setShowDeleteConfirmation(true);
        screen.settle();
        // From here on each call of the fake fails. It is set this late because the steps before
        // need their answers; the reload then brings up the error state.
        api.fail = [](const QString &) { return failWith(QStringLiteral("down")); };
        view->loadPlaylists();
        screen.settle();
        // Checked last, so that warnings from every state passed through above count, and printed
        // in full when there are any.
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
}
