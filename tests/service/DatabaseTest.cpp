// The store itself, below the routes: once a sync to disk failed it takes no
// more writes, so nothing is stored that its caller could only answer as
// failed.

#include "ServiceHarness.h"
#include "Waits.h"

#include "service/Database.h"
#include "service/DiskSync.h"
#include "service/HttpError.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

void insert(Database &db, int n)
{
    Database::Transaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO probe (n) VALUES (?)"), {n});
    transaction.commit();
}

bool has(Database &db, int n)
{
    return db.row(QStringLiteral("SELECT 1 FROM probe WHERE n = ?"), {n}).has_value();
}

} // namespace

TEST(Database, NoWriteIsCommittedOnceASyncFailed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    std::atomic<bool> failing {false};
    {
        Database db(path, [&] { return !failing.load(); });
        QString error;
        ASSERT_TRUE(db.open(&error)) << error.toStdString();
        db.exec(QStringLiteral("CREATE TABLE probe (n INTEGER NOT NULL)"));
        insert(db, 1);

        failing = true;
        insert(db, 2);
        QObject context;
        std::optional<bool> synced;
        db.disk().whenDurable(db.markWrites(), &context, [&](bool ok) { synced = ok; });
        spinEventLoop([&] { return synced.has_value(); }, jukora::test::kGiveUpMs);
        ASSERT_EQ(synced, false);
        ASSERT_TRUE(db.disk().failed());

        // The disk seems fine again; the store still refuses, and keeps nothing of the attempt.
        failing = false;
        EXPECT_THROW(insert(db, 3), StorageError);
        EXPECT_FALSE(has(db, 3));
        EXPECT_TRUE(has(db, 2));
    }
    // Started again, it has nothing of the refused write and takes writes again.
    Database reopened(path);
    QString error;
    ASSERT_TRUE(reopened.open(&error)) << error.toStdString();
    EXPECT_FALSE(has(reopened, 3));
    EXPECT_NO_THROW(insert(reopened, 4));
    EXPECT_TRUE(has(reopened, 4));
}
