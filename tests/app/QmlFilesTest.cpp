#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "cdjlink/CDJLinkSource.h"
#include "app/OnboardingGuideManager.h"
#include "live/AppStoreFakes.h"

#include <QDir>

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The QML plugin is imported once for the whole executable, in MainWindowTest.cpp.

using jukora::test::QmlLoad;

namespace {
QUrl appQmlUrl(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/App/") + QString::fromLatin1(file)); }
} // namespace

// The shell's own small layouts load offscreen without a QML warning (the
// shared components are loaded by the ui tests).
TEST(QmlFiles, ComponentsLoadWithoutWarnings)
{
    jukora::test::TestPreferences prefs;
    for (const char *file : {"ScreenPlaceholder.qml", "GuideWelcomeSheet.qml"}) {
        SCOPED_TRACE(file);
        QmlLoad load(appQmlUrl(file));
        EXPECT_TRUE(load.object());
    }
    QmlLoad splash(appQmlUrl("SplashScreenView.qml"), {{"status", "Konto wird geladen"}, {"width", 900}, {"height", 600}});
    splash.settle(1200); // through the particle layer's appearance
}

// The shell's views with their stores, and a check that every layout of the
// folder is loaded by some test here or by the window tests.
TEST(QmlFiles, ShellViewsLoadWithTheirStores)
{
    jukora::live::test::AppStoreRig rig;
    jukora::live::AppStore &store = rig.make();
    jukora::app::OnboardingGuideManager guide(rig.prefs());
    jukora::app::DemoDataManager demo(rig.prefs());
    guide.startGuide();
    // The welcome sheet is a popup and needs a window; MainWindowTest shows it.
    rig.prefs().setBoolean(QStringLiteral("guide_welcome_shown"), true);
    const QVariant storeValue = QVariant::fromValue(static_cast<QObject *>(&store));
    const QVariant noWindows = QVariant::fromValue(static_cast<QObject *>(nullptr));
    const QVariantMap views {{"store", storeValue}, {"guide", QVariant::fromValue(&guide)},
                             {"demo", QVariant::fromValue(&demo)}, {"windows", noWindows},
                             {"width", 1200}, {"height", 800}};
    {
        QmlLoad main(appQmlUrl("MainView.qml"), views);
        ASSERT_TRUE(main.object());
        store.setSelectedNavigation(jukora::live::AppStore::NavigationItem::media);
        main.settle(100);
    }
    {
        QmlLoad sidebar(appQmlUrl("SidebarView.qml"), views);
        EXPECT_TRUE(sidebar.object());
        sidebar.settle(50);
    }
    QmlLoad header(appQmlUrl("SidebarHeaderView.qml"), {{"store", storeValue}, {"demo", QVariant::fromValue(&demo)},
                                                  {"windows", noWindows}, {"width", 300}});
    EXPECT_TRUE(header.object());
    QmlLoad badge(appQmlUrl("GuideMiniBadge.qml"), {{"guide", QVariant::fromValue(&guide)}, {"width", 300}});
    EXPECT_TRUE(badge.object());
    QmlLoad panel(appQmlUrl("OnboardingGuidePanel.qml"), {{"guide", QVariant::fromValue(&guide)}});
    EXPECT_TRUE(panel.object());
    {
        // The settings screen's Pro DJ Link section, with the link source the app exposes.
        jukora::cdjlink::CDJLinkSource source;
        jukora::app::exposeCDJSource(&source);
        QmlLoad link(appQmlUrl("ProDJLinkSettings.qml"), {{"store", storeValue}, {"width", 700}});
        EXPECT_TRUE(link.object());
        EXPECT_TRUE(link.warnings().isEmpty()) << link.warnings().join(QLatin1Char('\n')).toStdString();
    }

    // Main.qml, ContentView.qml and CompactWindow.qml load in MainWindowTest.
    const QStringList covered {"ScreenPlaceholder.qml", "GuideWelcomeSheet.qml", "SplashScreenView.qml", "MainView.qml",
                               "SidebarView.qml", "SidebarHeaderView.qml", "GuideMiniBadge.qml",
                               "OnboardingGuidePanel.qml", "Main.qml", "ContentView.qml", "CompactWindow.qml",
                               "ProDJLinkSettings.qml"};
    const QDir folder(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/src/app"));
    for (const QString &file : folder.entryList({QStringLiteral("*.qml")}, QDir::Files))
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " is loaded by no test";
}
