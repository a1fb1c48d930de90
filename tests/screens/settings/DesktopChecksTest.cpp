// Checks that need a desktop session; desktop_checks.sh runs them on a private
// session bus (with GNOME Keyring, with and without a notification server).
// Run alone they skip.

#include "SettingsFakes.h"

#include "platform/QtKeychainBackend.h"
#include "settings/RekordboxKeyView.h"
#include "Waits.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

TEST(SettingsDesktop, ClientSecretGoesToTheKeyringNotTheSettingsFile)
{
    if (qgetenv("JUKORA_SETTINGS_DESKTOP") != "keyring")
        GTEST_SKIP() << "run by desktop_checks.sh";
    SettingsRig rig;
    SettingsView &view = rig.make();
    platform::QtKeychainBackend keychain;
    matching::StreamingSecrets secrets(keychain, rig.app.prefs(), matching::SettingsAccess::of(*rig.app.settings));
    view.setStreamingSecrets(&secrets);
    view.loadFromStore();
    view.setSpotifyClientId(QStringLiteral("client-id-1"));
    view.setSpotifyClientSecret(QStringLiteral("geheim-ä-7"));
    view.save();
    // The keyring answers later; the save shows its outcome then.
    ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.isSaving(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(view.saveResult().has_value());
    ASSERT_TRUE(view.saveResultSuccess()) << view.saveResult().value_or(QString()).toStdString();
    EXPECT_EQ(QCoro::waitFor(secrets.loadSpotifyClientSecret()).value(), QStringLiteral("geheim-ä-7"));

    QFile file(rig.app.preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The settings document is stored as Base64 inside the file; look at it decoded too.
    const QByteArray document = json::encodeToBytes(AppSettings::load(rig.app.prefs()));
    EXPECT_FALSE(stored.contains("geheim"));
    EXPECT_FALSE(document.contains("geheim"));
    EXPECT_TRUE(document.contains("client-id-1"));
}

TEST(SettingsDesktop, RekordboxKeyGoesToTheKeyringNotTheSettingsFile)
{
    if (qgetenv("JUKORA_SETTINGS_DESKTOP") != "keyring")
        GTEST_SKIP() << "run by desktop_checks.sh";
    SettingsRig rig;
    SettingsView &view = rig.make();
    RekordboxKeyView key; // with the desktop's keychain
    key.setSettings(&view);
    key.setKey(QStringLiteral("Db-Key_9"));
    key.save();
    ASSERT_TRUE(QTest::qWaitFor([&key] { return !key.busy(); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(key.statusSuccess()) << key.status().toStdString();
    EXPECT_EQ(rig.dj.usedKeys, QStringList {QStringLiteral("Db-Key_9")});
    QFile file(rig.app.preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Db-Key_9"));
    EXPECT_FALSE(json::encodeToBytes(AppSettings::load(rig.app.prefs())).contains("Db-Key_9"));
}

TEST(SettingsDesktop, NotificationStatusFollowsTheServerOnTheBus)
{
    const QByteArray expected = qgetenv("JUKORA_SETTINGS_EXPECT_NOTIFICATIONS");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by desktop_checks.sh";
    SettingsRig rig;
    rig.make();
    SettingsView view;  // with the desktop's own status reader
    view.setSettings(rig.app.settings.get());
    EXPECT_EQ(view.notificationAuthStatus(), 0);
    view.requestNotificationPermission();
    EXPECT_EQ(view.notificationAuthStatus(), expected.toInt());
    EXPECT_EQ(view.notificationSwitchesEnabled(), expected == "2");
}
