#include "TestPreferences.h"
#include "platform/HomeDirectory.h"
#include "platform/PreferencesStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using jukora::platform::PreferencesStore;

TEST(PreferencesStore, TypedValuesSurviveARestart)
{
    jukora::test::TestPreferences prefs;
    auto &store = prefs.store();
    const QByteArray binary("\x00\x01{\"a\":1}\xff", 10);
    store.setBytes(QStringLiteral("appSettings"), binary);
    store.setText(QStringLiteral("name"), QStringLiteral("Ünïcode = text; with [brackets]"));
    store.setBoolean(QStringLiteral("flag"), true);
    store.setInteger(QStringLiteral("big"), Q_INT64_C(9007199254740993));
    store.setNumber(QStringLiteral("ratio"), 0.1);

    prefs.reopen();
    auto &again = prefs.store();
    EXPECT_EQ(again.bytes(QStringLiteral("appSettings")), binary);
    EXPECT_EQ(again.text(QStringLiteral("name")), QStringLiteral("Ünïcode = text; with [brackets]"));
    EXPECT_EQ(again.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(again.integer(QStringLiteral("big")), Q_INT64_C(9007199254740993));
    EXPECT_EQ(again.number(QStringLiteral("ratio")), 0.1);
    // A value read as another type is absent, not coerced.
    EXPECT_FALSE(again.integer(QStringLiteral("flag")).has_value());
    EXPECT_FALSE(again.bytes(QStringLiteral("missing")).has_value());
}

TEST(PreferencesStore, KeysWithSeparatorsStayFlat)
{
    jukora::test::TestPreferences prefs;
    auto &store = prefs.store();
    const QStringList keys {
        QStringLiteral("exportedRequestIds_a/b"),
        QStringLiteral("exportedRequestIds_a\\b"),
        QStringLiteral("exportedRequestIds_a%2Fb"),
        QStringLiteral("x"),
    };
    for (int i = 0; i < keys.size(); ++i)
        store.setInteger(keys[i], i);
    prefs.reopen();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(prefs.store().integer(keys[i]), i) << keys[i].toStdString();
    EXPECT_EQ(prefs.store().keys().size(), keys.size());

    prefs.store().remove(keys[0]);
    EXPECT_FALSE(prefs.store().contains(keys[0]));
    EXPECT_TRUE(prefs.store().contains(keys[1]));
}

TEST(PreferencesStore, FileIsReadableByTheUserOnly)
{
    jukora::test::TestPreferences prefs;
    prefs.store().setText(QStringLiteral("djPin"), QStringLiteral("1234"));
    const auto permissions = QFileInfo(prefs.filePath()).permissions();
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST(HomeDirectory, OverrideAndUserDatabase)
{
    const QString real = jukora::platform::realHomeDirectory();
    EXPECT_FALSE(real.isEmpty());
    jukora::platform::setHomeDirectoryOverride(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(jukora::platform::realHomeDirectory(), QStringLiteral("/tmp/somewhere"));
    jukora::platform::setHomeDirectoryOverride(QString());
    EXPECT_EQ(jukora::platform::realHomeDirectory(), real);
}
