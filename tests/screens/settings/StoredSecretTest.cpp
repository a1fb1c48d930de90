// A secret row's memory of the keychain: which load may still land, and what
// a save does with the field.

#include "SettingsFakes.h"

#include "HeldSecretBackend.h"
#include "Waits.h"

#include "settings/RekordboxKeyView.h"
#include "settings/StoredSecret.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;
using platform::SecretText;
using Step = StoredSecret::SaveStep;

// A load lands only while nothing came after it: the DJ typing or a newer
// load. One that was overtaken changes nothing, a failed read included.
TEST(StoredSecret, OnlyALoadNothingOvertookLands)
{
    const struct {
        const char *name;
        std::function<void(StoredSecret &)> meanwhile;
        bool lands;
    } cases[] = {
        {"nothing in between", [](StoredSecret &) {}, true},
        {"the DJ typed", [](StoredSecret &s) { s.edited(); }, false},
        {"a newer load started", [](StoredSecret &s) { s.beginLoad(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const SecretText &answer : {SecretText::foundData(QStringLiteral("stored")), SecretText::readFailed()}) {
            StoredSecret secret;
            const quint64 load = secret.beginLoad();
            c.meanwhile(secret);
            const std::optional<QString> landed = secret.land(load, answer);
            EXPECT_EQ(landed.has_value(), c.lands);
            EXPECT_EQ(secret.unreadable(), c.lands && answer.failed());
            // What an overtaken load read is not what the field holds: emptying it removes nothing.
            EXPECT_EQ(secret.saveStep(QString()), c.lands && answer.found() ? Step::remove : Step::keep);
        }
    }
    // The newer of two loads lands, whichever answers first.
    StoredSecret secret;
    const quint64 older = secret.beginLoad();
    const quint64 newer = secret.beginLoad();
    EXPECT_EQ(secret.land(newer, SecretText::nothingStored()), std::optional<QString>(QString()));
    EXPECT_EQ(secret.land(older, SecretText::foundData(QStringLiteral("old"))), std::nullopt);
    EXPECT_EQ(secret.saveStep(QString()), Step::keep);
}

// A typed field is always stored; an empty one removes only a value that was
// read (or stored) as not empty.
TEST(StoredSecret, AnEmptyFieldRemovesOnlyAValueThatWasRead)
{
    const struct {
        const char *name;
        std::function<void(StoredSecret &)> before;
        Step emptied;
    } cases[] = {
        {"nothing read yet", [](StoredSecret &) {}, Step::keep},
        {"read", [](StoredSecret &s) { s.land(s.beginLoad(), SecretText::foundData(QStringLiteral("x"))); }, Step::remove},
        {"read: nothing stored", [](StoredSecret &s) { s.land(s.beginLoad(), SecretText::nothingStored()); }, Step::keep},
        {"read failed", [](StoredSecret &s) { s.land(s.beginLoad(), SecretText::readFailed()); }, Step::keep},
        {"stored by a save", [](StoredSecret &s) { s.stored(QStringLiteral("x")); }, Step::remove},
        {"removed by a save", [](StoredSecret &s) { s.stored(QString()); }, Step::keep},
        {"read failed, then stored by a save",
         [](StoredSecret &s) {
             s.land(s.beginLoad(), SecretText::readFailed());
             s.stored(QStringLiteral("x"));
         },
         Step::remove},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoredSecret secret;
        c.before(secret);
        EXPECT_EQ(secret.saveStep(QStringLiteral("typed")), Step::store);
        EXPECT_EQ(secret.saveStep(QString()), c.emptied);
    }
}

// Both secret rows while the keychain waits (an unlock prompt): what the DJ
// types meanwhile stays when the load answers, and is what a save stores.
TEST(StoredSecret, WhatTheDJTypedWhileTheKeychainWaitsStays)
{
    struct Row {
        const char *name;
        QString service, account;
        std::function<void()> load;
        std::function<QString()> field;
        std::function<void(QString)> type;
        std::function<void()> save;
        std::function<bool()> saving;
    };
    SettingsRig rig;
    SettingsView &view = rig.make();
    jukora::test::HeldSecretBackend backend;
    matching::StreamingSecrets secrets(backend, rig.app.prefs(), matching::SettingsAccess::of(*rig.app.settings));
    view.setStreamingSecrets(&secrets);
    RekordboxKeyView key;
    key.setSecretBackend(&backend);
    key.setSettings(&view);
    const Row rows[] = {
        {"Spotify client secret", QString::fromLatin1(matching::StreamingSecrets::kService),
         QString::fromLatin1(matching::StreamingSecrets::kSpotifyClientSecret), [&] { view.loadFromStore(); },
         [&] { return view.spotifyClientSecret(); }, [&](QString text) { view.setSpotifyClientSecret(text); },
         [&] { view.save(); }, [&] { return view.isSaving(); }},
        {"rekordbox key", QString::fromLatin1(RekordboxKeyView::kKeychainService),
         QString::fromLatin1(RekordboxKeyView::kKeychainAccount), [&] { key.appeared(); }, [&] { return key.key(); },
         [&](QString text) { key.setKey(text); }, [&] { key.save(); }, [&] { return key.busy(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        backend.setItem(row.service, row.account, "stored");
        backend.hold();
        row.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting > 0; }, jukora::test::kGiveUpMs));
        row.type(QStringLiteral("typed"));
        // Every call from here on answers at once: the load ends within the gate's opening.
        backend.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.waiting == 0; }, jukora::test::kGiveUpMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(row.field(), QStringLiteral("typed"));

        row.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row.saving(); }, jukora::test::kGiveUpMs));
        EXPECT_EQ(backend.item(row.service, row.account), std::optional<QByteArray>("typed"));
    }
}
