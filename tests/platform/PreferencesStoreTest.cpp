/*
 * Exercises the preferences store through its file: values are written, the store is reopened, and
 * what comes back is compared by type and key. Further tests cover the file's permissions, a write
 * the file system refuses, and reads from several threads during writes. TestPreferences supplies
 * a store and its file, and after reopen() the store has to be fetched again, as the tests do. The
 * last test is about the home folder and its override.
 */
#include "TestPreferences.h"
#include "Unprivileged.h"
#include "platform/HomeDirectory.h"
#include "platform/PreferencesStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using jukora::platform::PreferencesStore;

TEST(PreferencesStore, TypedValuesSurviveARestart)
{
    jukora::test::TestPreferences prefs;
    auto &store = prefs.store();
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The zero and the 0xff also rule out storing it as ordinary text.
    const QByteArray binary("\x00\x01{\"a\":1}\xff", 10);
    store.setBytes(QStringLiteral("appSettings"), binary);
    store.setText(QStringLiteral("name"), QStringLiteral("Ünïcode = text; with [brackets]"));
    store.setBoolean(QStringLiteral("flag"), true);
    // This is 2^53 + 1, the first whole number a double cannot hold; a store that went through one
    // would return 9007199254740992.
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
    // The keys are chosen to collide: if a slash were escaped as %2F but the percent sign left
    // alone, the first and third would become the same entry.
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
    // Equal counts show that no key was merged with another or split into groups.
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

// A file that cannot be written is reported, and the store goes on holding
// what the file holds rather than the value that was refused.
TEST(PreferencesStore, RefusedWriteIsReportedAndNotKept)
{
    // Permission bits do not stop root, so the writes below would succeed there and the test would
    // prove nothing.
    JUKORA_RUN_UNPRIVILEGED();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Jukora.conf"));
    {
        // The scope ends this store before the file is read by a new one, so the final value has
        // to come from the disk.
        PreferencesStore store(path);
        ASSERT_TRUE(store.setText(QStringLiteral("name"), QStringLiteral("before")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        file.close();

        // Both the folder and the file lose their write permission: a writable folder would still
        // allow the file to be replaced by a new one.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        EXPECT_FALSE(store.setText(QStringLiteral("name"), QStringLiteral("after")));
        EXPECT_EQ(store.text(QStringLiteral("name")), QStringLiteral("before"));
        // A key that did not exist before must stay absent after a refused write, just as a
        // changed one keeps its old value.
        EXPECT_FALSE(store.setBoolean(QStringLiteral("other"), true));
        EXPECT_FALSE(store.contains(QStringLiteral("other")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), onDisk);
        file.close();

        // Writable again: the next write goes through.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_TRUE(store.setText(QStringLiteral("name"), QStringLiteral("again")));
    }
    EXPECT_EQ(PreferencesStore(path).text(QStringLiteral("name")), QStringLiteral("again"));
}

// Canvases read their texts on export workers while the screen writes
// settings: reads from several threads beside writes neither crash nor tear.
TEST(PreferencesStore, ReadsFromSeveralThreadsBesideWrites)
{
    jukora::test::TestPreferences prefs;
    auto &store = prefs.store();
    const QByteArray document(4096, 'x');
    store.setBytes(QStringLiteral("appSettings"), document);
    // Atomic because four readers may set it at the same time.
    std::atomic<bool> torn = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const auto read = store.bytes(QStringLiteral("appSettings"));
                // A torn read would show as a missing value or a wrong length; the bytes
                // themselves are not compared.
                if (!read || read->size() != document.size())
                    torn = true;
            }
        });
    }
    // The writes go round five other keys and leave appSettings alone, so its length has to be
    // 4096 in every read.
    for (int i = 0; i < 50; ++i)
        store.setText(QStringLiteral("other%1").arg(i % 5), QString::number(i));
    // The readers hold references to the locals of this test, so they must finish before it
    // returns and before torn is judged.
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_FALSE(torn);
}

TEST(HomeDirectory, OverrideAndUserDatabase)
{
    const QString real = jukora::platform::realHomeDirectory();
    EXPECT_FALSE(real.isEmpty());
    jukora::platform::setHomeDirectoryOverride(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(jukora::platform::realHomeDirectory(), QStringLiteral("/tmp/somewhere"));
    // An empty path removes the override, which otherwise would stay in place for later tests in
    // the same process.
    jukora::platform::setHomeDirectoryOverride(QString());
    EXPECT_EQ(jukora::platform::realHomeDirectory(), real);
}
