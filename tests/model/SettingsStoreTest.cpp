// The one owner of the settings record.

#include "model/SettingsStore.h"
#include "model/StoredDocument.h"
#include "platform/Log.h"

#include "TestPreferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace jukora;

namespace {

const QString kStoredSettingsKey = QStringLiteral("appSettings");
const QString kStoredSettingsBackupKey = QStringLiteral("appSettings.unreadable");

} // namespace

TEST(SettingsStore, UpdatesChangeFieldsOfTheCurrentRecordAndStoreItAtOnce)
{
    test::TestPreferences prefs;
    AppSettings stored;
    stored.djName = QStringLiteral("Kim");
    stored.language = QStringLiteral("en");
    // Stored before the SettingsStore is made, because the constructor is what loads the record.
    stored.save(prefs.store());

    SettingsStore settings(prefs.store());
    EXPECT_EQ(settings.current().djName, QStringLiteral("Kim"));
    QSignalSpy changed(&settings, &SettingsStore::changed);

    // Two writers in turn, each changing only its own field.
    EXPECT_TRUE(settings.update([](AppSettings &s) { s.acceptedTermsVersion = QStringLiteral("2026-06-12"); }));
    // The first writer's field must survive this second update, which shows that the function gets
    // the current record and not the one first loaded.
    EXPECT_TRUE(settings.update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt-9"); }));
    EXPECT_EQ(changed.count(), 2);
    const AppSettings reread = AppSettings::load(prefs.store());
    EXPECT_EQ(reread.acceptedTermsVersion, QStringLiteral("2026-06-12"));
    EXPECT_EQ(reread.activeEventId, QStringLiteral("evt-9"));
    EXPECT_EQ(reread.language, QStringLiteral("en"));
    EXPECT_EQ(reread, settings.current());

    // An update that changes nothing stores nothing and tells no one.
    prefs.store().remove(kStoredSettingsKey);
    EXPECT_TRUE(settings.update([](AppSettings &s) { s.djName = QStringLiteral("Kim"); }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(prefs.store().contains(kStoredSettingsKey));

    // A record that cannot be stored is not taken either.
    EXPECT_FALSE(settings.update([](AppSettings &s) {
        s.djName = QStringLiteral("Lost");
        // JSON has no way to write NaN, so storing fails. The name set in the same update is then
        // dropped too: an update is taken whole or not at all, and no signal is sent.
        s.windowWidth = std::nan("");
    }));
    EXPECT_EQ(settings.current().djName, QStringLiteral("Kim"));
    EXPECT_EQ(settings.current().windowWidth, 1200.0);
    EXPECT_EQ(changed.count(), 2);
}

TEST(SettingsStore, MigratesAnOlderDocumentBeforeItLoads)
{
    test::TestPreferences prefs;
    // This document has no settingsVersion, which makes it an older one.
    prefs.store().setBytes(kStoredSettingsKey, R"({"djName":"Kim","djPin":"1234","language":"en"})");
    SettingsStore settings(prefs.store());
    EXPECT_EQ(settings.current().settingsVersion, AppSettings::kCurrentVersion);
    EXPECT_EQ(settings.current().djName, QStringLiteral("Kim"));
    // Reading the store again gives the same record, so what is stored and what is held in memory
    // agree after migration.
    EXPECT_EQ(AppSettings::load(prefs.store()), settings.current());
}

TEST(SettingsStore, UnreadableDocumentIsKeptWhenTheFirstUpdateReplacesIt)
{
    test::TestPreferences prefs;
    // One number given as text makes the whole document unreadable. Even the valid name "Kim" is
    // not picked out of it, and the store runs on the defaults.
    const QByteArray unreadable = R"({"settingsVersion":3,"djName":"Kim","pollIntervalSecs":"3"})";
    prefs.store().setBytes(kStoredSettingsKey, unreadable);
    log::Capture capture;
    SettingsStore settings(prefs.store());
    EXPECT_EQ(settings.current(), AppSettings::defaults());
    EXPECT_EQ(prefs.store().bytes(kStoredSettingsKey), unreadable) << "loading never writes";

    // The first real change is what replaces the old document, so its exact bytes have to be
    // copied aside at this point.
    settings.update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    const QStringList copies = unreadableCopyKeys(prefs.store(), kStoredSettingsBackupKey);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(prefs.store().bytes(copies.first()), unreadable);
    EXPECT_EQ(AppSettings::load(prefs.store()).language, QStringLiteral("en"));
}
