// The screens' services as the application builds them, not as a test hands
// them in: every match screen service is there, and the Apple Music match
// screen reads a Music library export through them.

#include "app/ScreenServices.h"
#include "app/ScreenWork.h"

#include "QmlTestHelper.h"
#include "TestPreferences.h"
#include "Waits.h"

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"
#include "cdjlink/CDJLinkSource.h"
#include "live/AppStoreFakes.h"
#include "model/DJEvent.h"
#include "screens/events/EventActions.h"
#include "screens/events/EventManagementView.h"
#include "screens/library/PlaylistImports.h"
#include "screens/matching/MatchImports.h"
#include "screens/media/MediaView.h"
#include "screens/media/StoryExport.h"
#include "screens/playlists/RematchImports.h"
#include "screens/profiles/ProfileActions.h"
#include "screens/settings/ServerSwitchQueue.h"

#include "screens/matching/AppleMusicMatchView.h"
#include "matching/StreamingSecrets.h"
#include "screens/matching/MatchScreen.h"
#include "ui/HandedIn.h"
#include "webservice/APIClient.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace jukora;

TEST(ScreenServices, TheApplicationsMatchServicesAreWhole)
{
    jukora::test::TestPreferences preferences;
    cdjlink::CDJLinkSource cdjSource;
    app::ScreenServices services(webservice::APIClient::shared(), matching::StreamingSecrets::shared(),
                                 preferences.store(), cdjSource);
    ASSERT_NE(services.matchServices(), nullptr);
    const matchscreens::MatchScreenServices &given = services.matchServices()->services();
    const struct {
        const char *name;
        const void *service;
    } handed[] = {
        {"import calls", given.importCalls}, {"library readers", given.library}, {"preferences", given.preferences},
        {"Spotify", given.spotify},          {"Apple Music", given.appleMusic},  {"Music library", given.musicLibrary},
        {"playlists", given.playlists},
    };
    for (const auto &service : handed)
        EXPECT_NE(service.service, nullptr) << service.name;

    // The Apple Music match screen over them reads the DJ's Music library export.
    matchscreens::AppleMusicMatchView screen;
    screen.setServices(services.matchServices());
    screen.chooseLibraryFile(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/tests/matching/fixtures/Library.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoadingPlaylists() && (screen.hasPlaylists() || screen.error()); },
                                jukora::test::kGiveUpMs));
    EXPECT_NE(screen.errorMessage(), ui::notAvailableText());
    EXPECT_TRUE(screen.hasPlaylists()) << screen.errorMessage().toStdString();
}

namespace {

// The shell as the application puts it together, on the store's fakes.
struct Shell {
    Shell() { rig.prefs().setBoolean(QStringLiteral("guide_welcome_shown"), true); }

    // MainView in a window of its own, with the window's save dialog.
    std::unique_ptr<jukora::test::QmlScreen> show()
    {
        return std::make_unique<jukora::test::QmlScreen>(
            QUrl(QStringLiteral("qrc:/Jukora/App/MainView.qml")),
            QVariantMap {{QStringLiteral("store"), QVariant::fromValue(&store)},
                         {QStringLiteral("guide"), QVariant::fromValue(&guide)},
                         {QStringLiteral("demo"), QVariant::fromValue(&demo)},
                         {QStringLiteral("windows"), QVariant::fromValue<QObject *>(nullptr)},
                         {QStringLiteral("services"), QVariant::fromValue<QObject *>(&services)},
                         {QStringLiteral("work"), QVariant::fromValue<QObject *>(&work)}},
            QSize(1200, 800), jukora::test::SaveDialog::handedIn);
    }

    live::test::AppStoreRig rig;
    live::AppStore &store = rig.make();
    app::OnboardingGuideManager guide {rig.prefs()};
    app::DemoDataManager demo {rig.prefs()};
    cdjlink::CDJLinkSource cdjSource;
    app::ScreenServices services {webservice::APIClient::shared(), matching::StreamingSecrets::shared(), rig.prefs(),
                                  cdjSource};
    app::ScreenWork work {*store.session(), *store.roster(), *store.deck(), *store.settingsStore()};
};

} // namespace

// The work a screen starts outlives it: the shell hands every showing of a
// screen the one object the application made for that work, and each kind of
// match screen the imports of its own kind.
TEST(ScreenWork, EveryShowingOfAScreenIsHandedTheApplicationsWork)
{
    Shell shell;
    live::AppStore &store = shell.store;
    // In a window: a screen whose load fails shows its error dialog there.
    const std::unique_ptr<jukora::test::QmlScreen> shown = shell.show();
    jukora::test::QmlScreen &main = *shown;
    ASSERT_TRUE(main.object());
    auto *loader = main.object()->findChild<QObject *>(QStringLiteral("detailScreen"));
    ASSERT_TRUE(loader);
    const auto shownScreen = [&](live::NavigationItem destination) {
        store.navigation()->setSelectedNavigation(destination);
        main.settle(0);
        return loader->property("item").value<QObject *>();
    };
    const auto handed = [](QObject *screen, const char *property) {
        QObject *model = screen ? screen->property("model").value<QObject *>() : nullptr;
        return model ? model->property(property).value<QObject *>() : nullptr;
    };

    const struct {
        const char *name;
        live::NavigationItem destination;
        const char *property; // the screen's model's
        QObject *work;
    } cases[] = {
        {"events", live::NavigationItem::events, "actions", shell.work.eventActions()},
        {"profiles", live::NavigationItem::profiles, "actions", shell.work.profileActions()},
        {"settings", live::NavigationItem::settings, "serverSwitches", shell.work.serverSwitches()},
        {"music import", live::NavigationItem::musikImport, "imports", shell.work.playlistImports()},
        {"playlists", live::NavigationItem::playlists, "rematchImports", shell.work.rematchImports()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.work, nullptr);
        QPointer<QObject> first = shownScreen(c.destination);
        EXPECT_EQ(handed(first, c.property), c.work);
        shownScreen(live::NavigationItem::dashboard);
        // Shown again: another screen, the same work.
        QObject *again = shownScreen(c.destination);
        ASSERT_TRUE(again);
        EXPECT_NE(again, first.data());
        EXPECT_EQ(handed(again, c.property), c.work);
    }

    // The music import's match screens, as it makes them: each kind its own imports.
    QObject *musicImport = shownScreen(live::NavigationItem::musikImport);
    ASSERT_TRUE(musicImport);
    ASSERT_NE(shell.work.spotifyImports(), shell.work.appleMusicImports());
    const struct {
        const char *component;
        matchscreens::MatchImports *imports;
    } kinds[] = {{"spotifyMatchScreen", shell.work.spotifyImports()},
                 {"appleMusicMatchScreen", shell.work.appleMusicImports()}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.component);
        auto *component = musicImport->property(kind.component).value<QQmlComponent *>();
        ASSERT_TRUE(component);
        std::unique_ptr<QObject> matchScreen(component->create(component->creationContext()));
        ASSERT_TRUE(matchScreen) << component->errorString().toStdString();
        EXPECT_EQ(handed(matchScreen.get(), "imports"), kind.imports);
    }
    shownScreen(live::NavigationItem::dashboard);
}

// The savers of every screen the shell shows, in its tabs and sheets too,
// borrow the one save dialog the window was made with: none is handed one of
// its own (Qt 6.4's own file dialog leaves a thread behind for each one made).
TEST(SharedSaveDialog, EverySaverTheShellShowsBorrowsTheWindowsOne)
{
    Shell shell;
    live::AppStore &store = shell.store;
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Party");
    event.isActive = true; // the dashboard shows its QR card
    store.session()->setEvent(event);
    const std::unique_ptr<jukora::test::QmlScreen> shown = shell.show();
    jukora::test::QmlScreen &main = *shown;
    ASSERT_TRUE(main.object());
    ASSERT_TRUE(main.saveDialog());
    auto *loader = main.object()->findChild<QObject *>(QStringLiteral("detailScreen"));
    ASSERT_TRUE(loader);

    const auto visitMediaTabs = [&](QObject *screen) {
        auto *hub = screen->property("model").value<media::MediaView *>();
        ASSERT_TRUE(hub);
        for (const media::MediaTab tab :
             {media::MediaTab::qrPrint, media::MediaTab::social, media::MediaTab::animated}) {
            hub->setSelectedTab(tab);
            main.settle(0);
        }
    };
    const auto openPosterSheet = [&](QObject *screen) {
        auto *events = screen->property("model").value<events::EventManagementView *>();
        ASSERT_TRUE(events);
        events->qrCode()->setPrintShown(true);
        main.settle(0);
    };
    const struct {
        const char *name;
        live::NavigationItem destination;
        std::function<void(QObject *)> shownWhole; // its tabs and sheets
        qsizetype savers;
    } cases[] = {
        {"dashboard", live::NavigationItem::dashboard, {}, 1},
        {"QR code", live::NavigationItem::qrCode, {}, 1},
        {"statistics", live::NavigationItem::statistics, {}, 1},
        {"marketing", live::NavigationItem::media, visitMediaTabs, 4},
        {"events", live::NavigationItem::events, openPosterSheet, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.navigation()->setSelectedNavigation(c.destination);
        main.settle(0);
        QObject *screen = loader->property("item").value<QObject *>();
        ASSERT_TRUE(screen);
        if (c.shownWhole)
            c.shownWhole(screen);
        qsizetype savers = 0;
        for (QObject *object : screen->findChildren<QObject *>()) {
            if (!QByteArray(object->metaObject()->className()).startsWith("SaveFileDialog_QMLTYPE"))
                continue;
            ++savers;
            EXPECT_EQ(object->property("dialog").value<QObject *>(), main.saveDialog());
        }
        EXPECT_EQ(savers, c.savers);
    }
    store.navigation()->setSelectedNavigation(live::NavigationItem::requests);
    main.settle(0);
    EXPECT_TRUE(main.warnings().isEmpty()) << main.warnings().join('\n').toStdString();
}
