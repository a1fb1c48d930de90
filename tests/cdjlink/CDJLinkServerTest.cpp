/*
 * Checks how CDJLinkServer starts, refuses, rolls back and stops, and how CDJDiscovery keeps its
 * list of devices. Interfaces come from injected lists, and recording services take the place of
 * the file and database servers, counting starts and stops in a ServiceLog that the tests read
 * afterwards. Discovery gets its packets and expiry calls by hand through its queue and reads the
 * time from a variable, so eight seconds of silence take no waiting. A successful start returns an
 * empty optional, hence ASSERT_FALSE around starts that must work.
 */
#include "cdjlink/CDJDiscovery.h"
#include "cdjlink/CDJLinkServer.h"
#include "platform/Log.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace jukora;
using namespace jukora::cdjlink;

namespace {

// The 02 in the first byte marks a locally administered address, so it cannot clash with one
// assigned by a hardware maker.
const QByteArray kTestMac = QByteArray::fromHex("020000000001");

CDJInterface loopbackIface(const char *name, const char *address)
{
    return {QString::fromLatin1(name), QString::fromLatin1(address), QStringLiteral("255.0.0.0"), kTestMac};
}

// A service that records what the link server asks of it.
struct ServiceLog {
    // Atomic, so that counting stays well defined if a service is started or stopped on another
    // thread than the one that reads the numbers.
    std::atomic<int> starts {0};
    std::atomic<int> stops {0};
    QList<CDJLinkSettings> updates;
    QString interfaceName;
};

class RecordingService final : public CDJLinkService {
public:
    RecordingService(ServiceLog &log, bool fail) : m_log(log), m_fail(fail) {}
    std::optional<CDJSocketError> start() override
    {
        ++m_log.starts;
        if (m_fail)
            return CDJSocketError {CDJSocketError::Kind::bind, 2049, QStringLiteral("Address already in use"), EADDRINUSE};
        return std::nullopt;
    }
    void stop() override { ++m_log.stops; }
    void updateSettings(const CDJLinkSettings &settings) override { m_log.updates.append(settings); }

private:
    ServiceLog &m_log;
    bool m_fail;
};

CDJServiceFactory recordingFactory(ServiceLog &log, bool fail = false)
{
    return [&log, fail](const CDJServiceContext &context) {
        // Noted when the service is created, before its start, so it shows which interface the
        // server put into the context.
        log.interfaceName = context.iface.name;
        return std::make_unique<RecordingService>(log, fail);
    };
}

// A UDP port held by someone else for the length of a test.
struct HeldPort {
    // The address is zeroed, so bind gets port 0 and the system picks a free one; getsockname then
    // tells which. That avoids a fixed port which might be in use on the test machine.
    HeldPort()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~HeldPort() { release(); }
    // Setting fd to -1 makes a second call harmless, since the destructor calls this again after a
    // test has released the port early.
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    quint16 port = 0;
};

} // namespace

TEST(CDJLinkServerTest, InterfaceChoiceAndItsErrors)
{
    CDJLinkSettings settings;
    // Port 0 lets the system choose, so these tests do not compete for the real ports.
    CDJLinkServer none(settings, {0, 0, 0});
    none.setInterfaceSource([] { return QList<CDJInterface> {}; });
    auto error = none.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Kein Netzwerk-Interface mit IPv4-Adresse gefunden."));

    // The only interface is called eth0: names are compared with regard to case, and a configured
    // name that is not found is an error instead of a fallback to another interface.
    settings.interfaceName = QStringLiteral("ETH0");
    CDJLinkServer wrongCase(settings, {0, 0, 0});
    wrongCase.setInterfaceSource([] { return QList<CDJInterface> {loopbackIface("eth0", "127.0.0.1")}; });
    error = wrongCase.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("Interface ETH0 nicht gefunden."));
    EXPECT_FALSE(wrongCase.isRunning());
}

TEST(CDJLinkServerTest, StartsWarnsRefusesASecondStartAndStopsOnce)
{
    CDJLinkServer server(CDJLinkSettings {}, {0, 0, 0});
    server.setInterfaceSource([] {
        return QList<CDJInterface> {loopbackIface("eth0", "127.0.0.1"), loopbackIface("eth1", "127.0.0.2"),
                                    {QStringLiteral("wlan0"), QStringLiteral("10.0.0.2"), QStringLiteral("255.255.255.0"), kTestMac}};
    });
    ServiceLog files;
    ServiceLog database;
    server.setFileServiceFactory(recordingFactory(files));
    server.setDatabaseServiceFactory(recordingFactory(database));
    EXPECT_TRUE(server.decks().isEmpty());

    log::Capture capture;
    ASSERT_FALSE(server.start());
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.chosenInterface()->name, QStringLiteral("eth0"));
    EXPECT_EQ(files.interfaceName, QStringLiteral("eth0"));
    EXPECT_EQ(files.starts.load(), 1);
    EXPECT_EQ(database.starts.load(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "[CDJLink INFO] CDJ-Library \"Jukora Library\" startet auf eth0 127.0.0.1/255.0.0.0 → 127.255.255.255")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] Weitere Interfaces im selben Subnetz: eth1 127.0.0.2 – ")));
    EXPECT_FALSE(capture.contains(QStringLiteral("wlan0 10.0.0.2")));

    // The refusal must come before any service is touched, so the start count stays at 1.
    const auto again = server.start();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->description(), QStringLiteral("CDJ-Library läuft bereits."));
    EXPECT_EQ(files.starts.load(), 1);

    // New settings reach the database server at once; the announcer keeps its own.
    CDJLinkSettings changed;
    changed.column = CDJColumn::genre;
    server.update(changed);
    ASSERT_EQ(database.updates.size(), 1);
    EXPECT_EQ(database.updates.first().column, CDJColumn::genre);

    capture.clear();
    // Stopping twice must act once: one line in the log and one stop per service.
    server.stop();
    server.stop();
    EXPECT_EQ(capture.lines().filter(QStringLiteral("CDJ-Library wird beendet")).size(), 1);
    EXPECT_EQ(files.stops.load(), 1);
    EXPECT_EQ(database.stops.load(), 1);
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(server.decks().isEmpty());
}

TEST(CDJLinkServerTest, FailedStartStopsEverythingAndCanBeRetried)
{
    // The server gets the occupied port as the first of its three, so its start fails at a bind.
    HeldPort held;
    CDJLinkServer server(CDJLinkSettings {}, {held.port, 0, 0});
    server.setInterfaceSource([] { return QList<CDJInterface> {loopbackIface("eth0", "127.0.0.1")}; });
    ServiceLog files;
    server.setFileServiceFactory(recordingFactory(files));
    const auto error = server.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CDJLinkServerError::Kind::socket);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Port %1 belegt oder nicht bindbar (").arg(held.port)));
    // The file service had already been started when the bind failed, so the server has to stop it
    // again. One start and one stop prove that rollback.
    EXPECT_EQ(files.starts.load(), 1);
    EXPECT_EQ(files.stops.load(), 1);
    EXPECT_FALSE(server.isRunning());
    // The chosen interface outlives the failure, although the server is not running.
    EXPECT_TRUE(server.chosenInterface().has_value());

    held.release();
    // The same object must start once the port is free, so a failed start may leave nothing behind
    // that blocks the next.
    EXPECT_FALSE(server.start());
    EXPECT_TRUE(server.isRunning());
}

TEST(CDJLinkServerTest, MissingServicesAreReportedNotPretended)
{
    // No factory is set for either service. The start still succeeds, and the log names both gaps.
    CDJLinkServer server(CDJLinkSettings {}, {0, 0, 0});
    server.setInterfaceSource([] { return QList<CDJInterface> {loopbackIface("eth0", "127.0.0.1")}; });
    EXPECT_FALSE(server.hasFileService());
    log::Capture capture;
    ASSERT_FALSE(server.start());
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] NFS-Dienst in diesem Build nicht verfügbar")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink WARN] Datenbank-Server in diesem Build nicht verfügbar")));
}

namespace {
// Builds a keep-alive of exactly 54 bytes, the length below which discovery ignores a packet. The
// name goes to 0x0c and the type byte to 0x34; the name replaces as many bytes as it has, so the
// length stays.
QByteArray heardKeepalive(const char *name, quint8 typeByte)
{
    QByteArray p(54, '\0');
    p.replace(0, 10, QByteArray("Qspt1WmJOL"));
    p[0x0a] = 0x06;
    p.replace(0x0c, qstrlen(name), QByteArray(name));
    p[0x34] = char(typeByte);
    return p;
}
} // namespace

TEST(CDJDiscoveryTest, ReportsNewDevicesOnceAndExpiresSilentOnes)
{
    CDJDiscovery discovery(0);
    QDateTime now = QDateTime::currentDateTime();
    discovery.setClock([&now] { return now; });
    QList<QList<CDJPeer>> reports;
    discovery.setOnDevicesChanged([&reports](const QList<CDJPeer> &devices) { reports.append(devices); });
    ASSERT_FALSE(discovery.start());
    EXPECT_TRUE(discovery.isListening());
    log::Capture capture;
    // Packets and expiry run on discovery's own queue, and sync returns after the work is done, so
    // the reports can be checked right after the call.
    auto hear = [&](const QByteArray &packet, const char *from) {
        discovery.queue().sync([&] { discovery.handlePacket(packet, QString::fromLatin1(from)); });
    };
    auto tick = [&] { discovery.queue().sync([&] { discovery.expire(); }); };

    // The same device twice and a packet one byte too short must together give one report and one
    // log line.
    hear(heardKeepalive("CDJ-3000", 1), "10.0.0.2");
    hear(heardKeepalive("CDJ-3000", 1), "10.0.0.2");
    hear(heardKeepalive("CDJ-3000", 1).left(53), "10.0.0.9");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Gerät im Netz")).size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("[CDJLink INFO] Gerät im Netz: CDJ-3000 (CDJ, Typbyte 0x1) @ 10.0.0.2")));
    EXPECT_EQ(reports.last().first().deviceNumber, 0);

    now = now.addMSecs(3000);
    hear(heardKeepalive("DJM-900", 3), "10.0.0.3");
    hear(heardKeepalive("rekordbox", 4), "10.0.0.4");
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last().at(1).kind, QStringLiteral("Mixer"));
    EXPECT_EQ(reports.last().at(2).kind, QStringLiteral("rekordbox"));

    // 7.9 s after the first player: all stay; at 8 s it goes alone.
    now = now.addMSecs(4900);
    tick();
    EXPECT_EQ(reports.size(), 3);
    // At exactly 8000 ms the player goes, while the other two have been silent for 5000.
    // CDJProDJLink differs by a hair: it keeps a peer at 8000 ms and drops it at 8001.
    now = now.addMSecs(100);
    tick();
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(reports.last().size(), 2);
    // The two others went silent together: one report.
    now = now.addMSecs(6000);
    tick();
    ASSERT_EQ(reports.size(), 5);
    EXPECT_TRUE(reports.last().isEmpty());

    // After stop and a new start a device is new again.
    hear(heardKeepalive("CDJ-3000", 1), "10.0.0.2");
    discovery.stop();
    EXPECT_FALSE(discovery.isListening());
    ASSERT_FALSE(discovery.start());
    // Taken after the restart, so that reports made by stop or start themselves do not count.
    const qsizetype before = reports.size();
    hear(heardKeepalive("CDJ-3000", 1), "10.0.0.2");
    EXPECT_EQ(reports.size(), before + 1);
}

TEST(CDJDiscoveryTest, BusyPortFailsTheStart)
{
    // A failed bind must come back as an error of kind bind and leave discovery not listening.
    HeldPort held;
    CDJDiscovery discovery(held.port);
    const auto error = discovery.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CDJSocketError::Kind::bind);
    EXPECT_FALSE(discovery.isListening());
}
