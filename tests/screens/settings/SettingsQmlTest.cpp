// The settings and data management layouts load offscreen without a QML
// warning, with every part shown that depends on state.

#include "SettingsFakes.h"

#include "QmlTestHelper.h"

#include "settings/DataManagementView.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_SettingsPlugin)

TEST(SettingsQml, SettingsAndDataManagementLoadWithoutWarnings)
{
    SettingsRig rig;
    AppSettings s = AppStoreRig::defaultSettings();
    s.djEmail = QStringLiteral("dj@example.com");
    rig.make(s);
    rig.dj.playlist = QStringLiteral("Jukora Event");

    jukora::test::QmlLoad load(QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/SettingsView.qml")),
                               {{QStringLiteral("store"), QVariant::fromValue(rig.app.store.get())},
                                {QStringLiteral("help"), QVariant::fromValue(static_cast<HelpActions *>(&rig.help))}});
    ASSERT_TRUE(load.object());
    QQuickWindow window;
    window.resize(1000, 800);
    qobject_cast<QQuickItem *>(load.object())->setParentItem(window.contentItem());
    auto *view = load.object()->property("model").value<SettingsView *>();
    ASSERT_TRUE(view);
    load.settle();
    view->setSpotifyClientId(QStringLiteral("id"));
    view->save();
    view->testRekordbox();
    view->testVirtualDJ();
    view->loadDemoData();
    view->pickFolder(2);
    load.settle(200);

    // The data management screen on its own.
    jukora::test::QmlLoad data(QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/DataManagementView.qml")),
                               {{QStringLiteral("store"), QVariant::fromValue(rig.app.store.get())}});
    ASSERT_TRUE(data.object());
    auto *manage = data.object()->property("model").value<DataManagementView *>();
    ASSERT_TRUE(manage);
    manage->setSourceEmail(QStringLiteral("old@example.com"));
    manage->openResetConfirm();
    manage->requestRestore(1);
    data.settle(200);

    EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    EXPECT_TRUE(data.warnings().isEmpty()) << data.warnings().join('\n').toStdString();
}
