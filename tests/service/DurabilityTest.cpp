// What the service answers as stored is on disk: a write's reply waits for
// the sync that covers it, which runs off the service's thread, so other
// clients are answered meanwhile; a killed service keeps what it answered.

#include "HeldSyncVfs.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"

#include "service/DiskSync.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

QByteArray guestRequestBytes(const QString &eventId, const QString &device)
{
    const QByteArray body = QJsonDocument(QJsonObject {{"title", "Song of " + device}, {"artist", "Artist"},
                                                       {"deviceId", device}, {"sessionId", "session-" + device}})
                                .toJson(QJsonDocument::Compact);
    return "POST /api/guest/events/" + eventId.toUtf8() + "/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Replies complete in `buffer` (Content-Length bodies), taken out of it.
QList<QPair<int, QJsonObject>> takeReplies(QByteArray &buffer)
{
    QList<QPair<int, QJsonObject>> replies;
    static const QRegularExpression length(QStringLiteral("\\r\\ncontent-length: *(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return replies;
        const QString head = QString::fromLatin1(buffer.left(end + 2));
        const auto match = length.match(head);
        const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (buffer.size() < end + 4 + size)
            return replies;
        replies.append({buffer.mid(9, 3).toInt(), QJsonDocument::fromJson(buffer.mid(end + 4, size)).object()});
        buffer.remove(0, end + 4 + size);
    }
}

} // namespace

TEST(Durability, AWriteIsAnsweredOnceOnDiskAndReadsAreAnsweredMeanwhile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> hold {false};
    std::atomic<int> syncs {0};
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.beforeDiskSync = [&] {
        while (hold)
            QThread::msleep(1);
        ++syncs;
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    ASSERT_GT(syncs.load(), 0);

    hold = true;
    auto release = qScopeGuard([&] { hold = false; });
    QTcpSocket guest;
    guest.connectToHost(QHostAddress::LocalHost, h.service().port());
    ASSERT_TRUE(guest.waitForConnected(jukora::test::kGiveUpMs));
    guest.write(guestRequestBytes("e1", "device-held"));
    Database &db = h.service().database();
    spinEventLoop([&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt() == 1; });
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt(), 1);

    // Stored and read by others, but not answered while its sync waits.
    const auto page = h.get("/api/guest/events/e1?deviceId=device-reader");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.json.value("requests").toArray().size(), 1);
    spinEventLoop([&] { return guest.bytesAvailable() > 0; }, 300); // a short look: no answer may come
    EXPECT_EQ(guest.bytesAvailable(), 0);

    hold = false;
    QByteArray received;
    spinEventLoop([&] {
        received += guest.readAll();
        return received.contains("\r\n\r\n");
    });
    EXPECT_TRUE(received.startsWith("HTTP/1.1 201")) << received.toStdString();
}

// Group commit: a write is answered only after a sync that began after it.
// A write that comes while a sync runs waits for the next one.
TEST(Durability, AWriteDuringASyncWaitsForTheNextSync)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<int> started {0};
    std::atomic<int> allowed {1'000'000};
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.beforeDiskSync = [&] {
        const int n = ++started;
        while (n > allowed)
            QThread::msleep(1);
    };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    allowed = started.load(); // the next sync waits
    auto release = qScopeGuard([&] { allowed = 1'000'000; });

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, h.service().port());
    ASSERT_TRUE(first.waitForConnected(jukora::test::kGiveUpMs));
    first.write(guestRequestBytes("e1", "device-first"));
    spinEventLoop([&] { return started > allowed; });
    ASSERT_EQ(started.load(), allowed + 1);

    // The second write is stored while the first one's sync runs.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, h.service().port());
    ASSERT_TRUE(second.waitForConnected(jukora::test::kGiveUpMs));
    second.write(guestRequestBytes("e1", "device-second"));
    Database &db = h.service().database();
    spinEventLoop([&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt() == 2; });
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt(), 2);

    // The first sync ends: the first write is answered, the second waits for a sync of its own.
    QByteArray firstReply;
    QByteArray secondReply;
    ++allowed;
    spinEventLoop([&] {
        firstReply += first.readAll();
        secondReply += second.readAll();
        return firstReply.contains("\r\n\r\n") && (!secondReply.isEmpty() || started > allowed);
    });
    EXPECT_TRUE(firstReply.startsWith("HTTP/1.1 201")) << firstReply.toStdString();
    EXPECT_TRUE(secondReply.isEmpty()) << secondReply.toStdString();

    allowed = 1'000'000;
    spinEventLoop([&] {
        secondReply += second.readAll();
        return secondReply.contains("\r\n\r\n");
    });
    EXPECT_TRUE(secondReply.startsWith("HTTP/1.1 201")) << secondReply.toStdString();
}

// The service's thread never waits for the disk: a checkpoint held in the
// middle of its copy (holding SQLite's checkpoint locks) holds up neither
// reads nor the sync that answers a write, and SQLite makes no sync on the
// service's thread, not even for the WAL's new header after a complete
// checkpoint.
TEST(Durability, TheServiceThreadNeitherSyncsNorWaitsForACheckpoint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HeldSyncVfs vfs; // before the service opens its store, gone after it closed it
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    ServiceHarness h(config);
    // Opening the store syncs (WAL mode set, migrations): that is before
    // the service answers anyone.
    const int syncsAtStart = vfs.syncsOnServiceThread();
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    DiskSync &disk = h.service().database().disk();

    vfs.hold();
    auto release = qScopeGuard([&] { vfs.release(); });
    disk.checkpoint();
    spinEventLoop([&] { return vfs.heldSyncs() > 0; });
    ASSERT_EQ(vfs.heldSyncs(), 1);

    const auto written = h.guestRequest("e1", "device-a", "Song A");
    EXPECT_EQ(written.status, 201) << written.raw.toStdString();
    const auto page = h.get("/api/guest/events/e1?deviceId=device-b");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.json.value("requests").toArray().size(), 1);
    EXPECT_EQ(disk.checkpointsFinished(), 0);
    EXPECT_EQ(vfs.heldSyncs(), 1);

    vfs.release();
    spinEventLoop([&] { return disk.checkpointsFinished() == 1; });
    ASSERT_EQ(disk.checkpointsFinished(), 1);
    // Nothing written meanwhile: this one copies the whole WAL, and the
    // next write starts it anew.
    disk.checkpoint();
    spinEventLoop([&] { return disk.checkpointsFinished() == 2; });
    ASSERT_EQ(disk.checkpointsFinished(), 2);
    const auto afterCopy = h.guestRequest("e1", "device-c", "Song C");
    EXPECT_EQ(afterCopy.status, 201) << afterCopy.raw.toStdString();
    EXPECT_EQ(h.get("/api/guest/events/e1?deviceId=device-b").json.value("requests").toArray().size(), 2);
    EXPECT_EQ(vfs.syncsOnServiceThread(), syncsAtStart);
}

// The checkpoints' connection is opened at the first checkpoint; one that
// could not open the store tries again at the next, instead of failing every
// checkpoint from then on while the WAL grows.
TEST(Durability, ACheckpointThatCouldNotOpenTheStoreTriesAgainAtTheNext)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HeldSyncVfs vfs;
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    DiskSync &disk = h.service().database().disk();

    vfs.refuseOpensElsewhere(true);
    disk.checkpoint();
    spinEventLoop([&] { return disk.checkpointsFinished() == 1; });
    ASSERT_EQ(disk.checkpointsFinished(), 1);
    EXPECT_EQ(vfs.syncsElsewhere(), 0); // nothing copied

    vfs.refuseOpensElsewhere(false);
    EXPECT_EQ(h.guestRequest("e1", "device-a", "Song A").status, 201);
    disk.checkpoint();
    spinEventLoop([&] { return disk.checkpointsFinished() == 2; });
    ASSERT_EQ(disk.checkpointsFinished(), 2);
    // The copy ran: SQLite synced the WAL and the database file on the checkpoint's thread.
    EXPECT_GT(vfs.syncsElsewhere(), 0);
}

// The next sync starts as soon as one ends when something was written
// meanwhile, also while the service's thread is busy and has not taken the
// first sync's answer yet; the answers come in order once it has.
TEST(Durability, TheNextSyncStartsWhileTheServiceThreadIsBusy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    QFile wal(path + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.close();
    std::atomic<int> started {0};
    std::atomic<int> allowed {0};
    DiskSync disk(path, [&] {
        const int n = ++started;
        while (n > allowed)
            QThread::msleep(1);
        return true;
    });
    QObject context;
    QList<int> answered;
    const quint64 first = disk.mark();
    disk.whenDurable(first, &context, [&](bool ok) { answered << (ok ? 1 : -1); });
    // The first sync runs (held); a write made meanwhile gets a mark of its own.
    auto waitFor = [](const std::function<bool()> &done) {
        const QDeadlineTimer giveUp(jukora::test::kGiveUpMs);
        while (!done() && !giveUp.hasExpired())
            QThread::msleep(1);
    };
    waitFor([&] { return started == 1; });
    ASSERT_EQ(started.load(), 1);
    const quint64 second = disk.mark();
    EXPECT_GT(second, first);
    disk.whenDurable(second, &context, [&](bool ok) { answered << (ok ? 2 : -2); });

    // This thread stays busy (no event loop) while the first sync ends.
    allowed = 1;
    waitFor([&] { return started == 2; });
    EXPECT_EQ(started.load(), 2);
    EXPECT_TRUE(answered.isEmpty());
    EXPECT_FALSE(disk.isDurable(first));

    allowed = 2;
    spinEventLoop([&] { return answered.size() == 2; });
    EXPECT_EQ(answered, (QList<int> {1, 2}));
    EXPECT_TRUE(disk.isDurable(second));
}

// A sync that fails is never answered as stored, and the store takes no
// more writes (a later sync would not report pages the kernel dropped)
// until the service starts again; the health check says so meanwhile.
TEST(Durability, AFailedSyncIsNeverReportedAsStoredAndStopsWritesUntilARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> failing {false};
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.failDiskSync = [&] { return failing.load(); };
    QString token;
    {
        ServiceHarness h(config);
        token = h.signIn("dj@example.com").accessToken;
        h.createEvent(token, "e1");
        EXPECT_EQ(h.get("/api/health").json.value("status").toString(), "ok");

        failing = true;
        const auto failed = h.guestRequest("e1", "device-a", "Song A");
        EXPECT_EQ(failed.status, 500) << failed.raw.toStdString();
        failing = false; // the disk seems fine again: nothing written since is promised either
        const auto later = h.guestRequest("e1", "device-b", "Song B");
        EXPECT_EQ(later.status / 100, 5) << later.raw.toStdString();
        EXPECT_EQ(h.send("POST", "/api/events/e1/now-playing", {{"title", "T"}, {"artist", "A"}}, token).status / 100, 5);
        EXPECT_EQ(h.get("/api/guest/events/e1").status, 200);
        const auto health = h.get("/api/health");
        EXPECT_EQ(health.status, 503) << health.raw.toStdString();
        EXPECT_EQ(health.json.value("status").toString(), "writes_stopped");
    }
    ServiceHarness restarted(config);
    const auto stored = restarted.guestRequest("e1", "device-c", "Song C");
    EXPECT_EQ(stored.status, 201) << stored.raw.toStdString();
    EXPECT_EQ(restarted.get("/api/health").json.value("status").toString(), "ok");
}

// The writes were committed and handed to the sync thread, and that sync
// fails there: each write waiting for it is refused, the one its sync
// covers and the one that waited for the next sync alike; none is answered
// as stored.
TEST(Durability, WritesWaitingForASyncThatFailsAreAllRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic<bool> hold {false};
    std::atomic<int> started {0};
    std::atomic<bool> failing {false};
    ServiceConfig config = ServiceHarness::testConfig();
    config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
    config.beforeDiskSync = [&] {
        ++started;
        while (hold)
            QThread::msleep(1);
    };
    config.failDiskSync = [&] { return failing.load(); };
    ServiceHarness h(config);
    const auto dj = h.signIn("dj@example.com");
    h.createEvent(dj.accessToken, "e1");
    Database &db = h.service().database();
    DiskSync &disk = db.disk();

    hold = true;
    failing = true;
    auto release = qScopeGuard([&] { hold = false; });
    const int startedBefore = started;
    // The first write's sync starts and is held; the second is stored
    // meanwhile and waits for the sync after it.
    std::vector<std::unique_ptr<QTcpSocket>> guests;
    for (const char *device : {"device-first", "device-second"}) {
        guests.push_back(std::make_unique<QTcpSocket>());
        guests.back()->connectToHost(QHostAddress::LocalHost, h.service().port());
        ASSERT_TRUE(guests.back()->waitForConnected(jukora::test::kGiveUpMs));
        guests.back()->write(guestRequestBytes("e1", QString::fromLatin1(device)));
        const int stored = int(guests.size());
        spinEventLoop([&] {
            return started > startedBefore
                   && db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt() == stored;
        });
        ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests")).toInt(), stored);
    }
    ASSERT_EQ(started.load(), startedBefore + 1);
    EXPECT_EQ(disk.waiting(), 2);
    EXPECT_FALSE(disk.failed());

    hold = false;
    std::vector<QByteArray> replies(guests.size());
    spinEventLoop([&] {
        bool all = true;
        for (std::size_t i = 0; i < guests.size(); ++i) {
            replies[i] += guests[i]->readAll();
            all = all && replies[i].contains("\r\n\r\n");
        }
        return all;
    });
    for (const QByteArray &reply : replies)
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 500")) << reply.toStdString();
    EXPECT_EQ(disk.waiting(), 0);
    EXPECT_TRUE(disk.failed());
}

TEST(Durability, WritesAnsweredBeforeTheServiceIsKilledAreThereAfterItsRestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto start = [&](QProcess &process) -> quint16 {
        startService(process,
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dir.path(),
                      QStringLiteral("--dev"), QStringLiteral("--new-devices-per-hour"), QStringLiteral("100000")});
        return waitUntilListening(process);
    };
    // One call on a connection of its own, answered in full.
    auto call = [](quint16 port, const QByteArray &method, const QString &path, const QJsonObject &body = {},
                   const QString &token = {}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(jukora::test::kGiveUpMs);
        const QByteArray json = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        socket.write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     + (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token.toUtf8() + "\r\n")
                     + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n"
                     + json);
        QByteArray buffer;
        QList<QPair<int, QJsonObject>> replies;
        while (replies.isEmpty() && socket.waitForReadyRead(jukora::test::kGiveUpMs)) {
            buffer += socket.readAll();
            replies = takeReplies(buffer);
        }
        return replies.value(0);
    };

    QProcess first;
    const quint16 port = start(first);
    ASSERT_NE(port, 0);
    const QJsonObject email {{"email", "dj@example.com"}};
    ASSERT_EQ(call(port, "POST", "/api/auth/otp/send", email).first, 200);
    const QString code = call(port, "GET", "/api/dev/otp?email=dj@example.com").second.value("code").toString();
    const QString token = call(port, "POST", "/api/auth/otp/verify", {{"email", "dj@example.com"}, {"code", code}})
                              .second.value("accessToken").toString();
    ASSERT_EQ(call(port, "POST", "/api/events", {{"djName", "DJ"}, {"eventName", "Party"}, {"djPin", "1234"}, {"id", "e1"}},
                   token).first, 201);

    // Four guests' connections, each with many requests sent at once; the
    // service is killed while they are being answered.
    std::vector<std::unique_ptr<QTcpSocket>> guests;
    std::vector<QByteArray> buffers(4);
    QSet<qint64> acknowledged;
    for (int g = 0; g < 4; ++g) {
        guests.push_back(std::make_unique<QTcpSocket>());
        guests.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(guests.back()->waitForConnected(jukora::test::kGiveUpMs));
        QByteArray pipelined;
        for (int i = 0; i < 60; ++i)
            pipelined += guestRequestBytes("e1", QStringLiteral("device-%1-%2").arg(g).arg(i));
        guests.back()->write(pipelined);
    }
    auto readAcks = [&] {
        for (int g = 0; g < 4; ++g) {
            buffers[g] += guests[g]->readAll();
            for (const auto &[status, json] : takeReplies(buffers[g])) {
                EXPECT_EQ(status, 201);
                acknowledged.insert(json.value("request").toObject().value("id").toInteger());
            }
        }
    };
    spinEventLoop([&] {
        readAcks();
        return acknowledged.size() >= 40;
    });
    first.kill();
    ASSERT_TRUE(first.waitForFinished(jukora::test::kGiveUpMs));
    readAcks(); // what came before the kill
    ASSERT_GE(acknowledged.size(), 40);

    QProcess second;
    const quint16 restarted = start(second);
    ASSERT_NE(restarted, 0);
    auto stop = qScopeGuard([&] { endProcess(second); });
    QSet<qint64> stored;
    for (const QJsonValue &r : call(restarted, "GET", "/api/events/e1/requests").second.value("requests").toArray())
        stored.insert(r.toObject().value("id").toInteger());
    for (qint64 id : acknowledged)
        EXPECT_TRUE(stored.contains(id)) << "acknowledged request " << id << " is gone";
}

// A store that cannot be opened (here a folder where the file should be)
// stops the start with the reason, alone and in venue mode, where each lane
// opens it: the service never answers on a store it could not open.
TEST(Durability, AStoreThatCannotBeOpenedStopsTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool venue : {false, true}) {
        SCOPED_TRACE(venue ? "venue mode" : "alone");
        ServiceConfig config = ServiceHarness::testConfig();
        config.databasePath = dir.path();
        if (venue)
            config.venueAddress = QHostAddress(QStringLiteral("127.0.0.2"));
        Service service(config);
        QString error;
        EXPECT_FALSE(service.start(&error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open the database"))) << error.toStdString();
    }
}
