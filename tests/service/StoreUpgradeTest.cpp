// A store written by an older version of the service, brought up to date at
// start: what it holds stays, and no request or message id it gave before
// is given again, also one deleted before the upgrade.

#include "ServiceHarness.h"

#include "service/Database.h"
#include "service/Schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A store at `version` as that version left it (0: none at all), holding an
// event whose requests and messages 1 to 5 were given and 4 and 5 deleted
// again; request 3 has a vote.
void writeOldStore(const QString &path, int version)
{
    if (version == 0)
        return;
    const QString name = QStringLiteral("old-store-%1").arg(version);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
        const QList<Schema::Step> steps = Schema::migrations();
        // The steps' own fills (song keys) have no rows to fill yet.
        for (int v = 1; v <= version; ++v) {
            for (const QStringList &part : {steps.at(v - 1).statements, steps.at(v - 1).after}) {
                for (const QString &statement : part)
                    ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
            }
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(v)));
        }
        QStringList statements {
            QStringLiteral(
                "INSERT INTO djs (id, uuid, email, created_at) VALUES (1, 'u1', 'dj@example.com', '2026-01-01')"),
            QStringLiteral("INSERT INTO events (id, dj_id, dj_name, event_name, dj_pin, created_at) "
                           "VALUES ('old', 1, 'DJ', 'Old', '1234', '2026-01-01')"),
        };
        for (int id = 1; id <= 5; ++id) {
            statements << QStringLiteral(
                              "INSERT INTO requests (id, event_id, title, artist, created_at, device_id, created_ms) "
                              "VALUES (%1, 'old', 'Song %1', 'Artist', '2026-01-01', 'device-old1', 1)")
                              .arg(id)
                       << QStringLiteral(
                              "INSERT INTO messages (id, event_id, content, created_at, device_id, created_ms) "
                              "VALUES (%1, 'old', 'Hello %1', '2026-01-01', 'device-old1', 1)")
                              .arg(id);
        }
        statements << QStringLiteral("INSERT INTO votes (request_id, event_id, device_id, created_ms) "
                                     "VALUES (3, 'old', 'device-old2', 1)")
                   << QStringLiteral("DELETE FROM requests WHERE id > 3")
                   << QStringLiteral("DELETE FROM messages WHERE id > 3");
        for (const QString &statement : std::as_const(statements))
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Each column of the requests as "name type notnull default", as the
// versions before 8 made them.
QStringList requestColumnsBeforeVersion8()
{
    QStringList columns;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version-7"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        const QList<Schema::Step> steps = Schema::migrations();
        for (int v = 1; v <= 7; ++v) {
            for (const QStringList &part : {steps.at(v - 1).statements, steps.at(v - 1).after}) {
                for (const QString &statement : part)
                    EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
            }
        }
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(requests)")));
        while (q.next())
            columns << QStringLiteral("%1 %2 %3 %4")
                           .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                q.value(4).toString());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version-7"));
    return columns;
}

// The store as a later look at it finds it: every table's, index's and
// trigger's definition, then every row of every table (the sequences
// among them), each table's rows in the order of their text.
QStringList storeContents(const QString &path)
{
    QStringList contents;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        QStringList tables;
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")));
        while (q.next()) {
            contents
                << QStringLiteral("%1 %2: %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
            if (q.value(0).toString() == QLatin1String("table"))
                tables << q.value(1).toString();
        }
        for (const QString &table : std::as_const(tables)) {
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table)));
            QStringList rows;
            while (q.next()) {
                QStringList values;
                for (int i = 0; i < q.record().count(); ++i)
                    values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
            }
            rows.sort();
            contents << rows;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return contents;
}

qint64 newRequest(ServiceHarness &h, const QString &eventId, const QString &device)
{
    const auto made = h.guestRequest(eventId, device, QStringLiteral("New song ") + device);
    EXPECT_EQ(made.status, 201) << made.raw.toStdString();
    return made.json.value("request").toObject().value("id").toInteger();
}

qint64 newMessage(ServiceHarness &h, const QString &eventId, const QString &device)
{
    const auto sent
        = h.send("POST", QStringLiteral("/api/guest/events/%1/messages").arg(eventId),
                 {{"content", "Hi"}, {"guestName", "Ann"}, {"deviceId", device}, {"sessionId", "session-" + device}});
    EXPECT_EQ(sent.status, 201) << sent.raw.toStdString();
    return sent.json.value("message").toObject().value("id").toInteger();
}

} // namespace

TEST(StoreUpgrade, NoIdIsGivenAgainAfterAnUpgradeFromAnyVersionNorAfterAnEventsDeletion)
{
    const int newest = int(Schema::migrations().size());
    for (int version = 0; version < newest; ++version) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        ServiceConfig config = ServiceHarness::testConfig();
        config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
        writeOldStore(config.databasePath, version);
        if (testing::Test::HasFatalFailure())
            return;

        qint64 lastRequest = 0;
        qint64 lastMessage = 0;
        {
            ServiceHarness h(config);
            Database &db = h.service().database();
            EXPECT_EQ(db.schemaVersion(), newest);
            // The requests' rebuild keeps every column as it was.
            QStringList columns;
            for (const QSqlRecord &c : db.rows(QStringLiteral("PRAGMA table_info(requests)")))
                columns << QStringLiteral("%1 %2 %3 %4")
                               .arg(c.value(1).toString(), c.value(2).toString(), c.value(3).toString(),
                                    c.value(4).toString());
            EXPECT_EQ(columns, requestColumnsBeforeVersion8());
            QString eventId = QStringLiteral("old");
            if (version == 0) {
                // A new store has given no id: its first ones are 1.
                eventId
                    = h.createEvent(h.signIn(QStringLiteral("dj@example.com")).accessToken, QStringLiteral("fresh"));
                EXPECT_EQ(newRequest(h, eventId, QStringLiteral("device-new1")), 1);
                EXPECT_EQ(newMessage(h, eventId, QStringLiteral("device-new1")), 1);
            } else {
                // What the store held stays, the vote with its request.
                EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(id) FROM requests")).toString(),
                          QStringLiteral("1,2,3"));
                EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(id) FROM messages")).toString(),
                          QStringLiteral("1,2,3"));
                EXPECT_EQ(db.scalar(QStringLiteral("SELECT request_id FROM votes")).toLongLong(), 3);
                // 4 and 5 were given before the upgrade.
                EXPECT_GT(newRequest(h, eventId, QStringLiteral("device-new1")), 5);
                EXPECT_GT(newMessage(h, eventId, QStringLiteral("device-new1")), 5);
            }
            lastRequest = db.scalar(QStringLiteral("SELECT max(id) FROM requests")).toLongLong();
            lastMessage = db.scalar(QStringLiteral("SELECT max(id) FROM messages")).toLongLong();

            // The event goes with its requests and messages (as a reset or a
            // restore takes it); the next event's ids follow on from them.
            db.exec(QStringLiteral("DELETE FROM events WHERE id = ?"), {eventId});
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM requests")).toInt(), 0);
            h.createEvent(h.signIn(QStringLiteral("dj@example.com")).accessToken, QStringLiteral("next"));
            EXPECT_EQ(newRequest(h, QStringLiteral("next"), QStringLiteral("device-new2")), lastRequest + 1);
            EXPECT_EQ(newMessage(h, QStringLiteral("next"), QStringLiteral("device-new2")), lastMessage + 1);
            db.exec(QStringLiteral("DELETE FROM events WHERE id = 'next'"));
        }
        // Started again, the store is not upgraded once more and still
        // remembers the ids it gave.
        ServiceHarness again(config);
        again.createEvent(again.signIn(QStringLiteral("dj@example.com")).accessToken, QStringLiteral("later"));
        EXPECT_EQ(newRequest(again, QStringLiteral("later"), QStringLiteral("device-new3")), lastRequest + 2);
        EXPECT_EQ(newMessage(again, QStringLiteral("later"), QStringLiteral("device-new3")), lastMessage + 2);
    }
}

// A store an older version wrote with its foreign keys off may hold a row
// pointing nowhere: here a vote whose request is gone. The step that rebuilds
// the requests checks every table's keys before it commits: the store is
// refused with the step's error, and left as it was (the step undone, no
// later step run), so a version that mends it finds it untouched.
TEST(StoreUpgrade, AStoreWithARowPointingNowhereIsRefusedAndKeptAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.sqlite"));
    writeOldStore(path, 7);
    if (testing::Test::HasFatalFailure())
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("orphan"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys=OFF")));
        // Request 4 was deleted before.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO votes (request_id, event_id, device_id, created_ms) "
                                          "VALUES (4, 'old', 'device-old3', 1)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("orphan"));
    const QStringList before = storeContents(path);
    ASSERT_TRUE(before.contains(QStringLiteral("votes: 4|old|device-old3|1")));

    {
        Database db(path);
        QString error;
        EXPECT_FALSE(db.open(&error));
        EXPECT_EQ(error.toStdString(), "schema step 8 leaves rows of votes pointing nowhere");
    }
    EXPECT_EQ(storeContents(path).join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString());
}
