// libFuzzer target for the Pro DJ Link packet parsers: the announce and status
// handlers of the announcer and the standby listener's handler. The first
// input byte chooses the port; the rest is the datagram.

#include "cdjlink/CDJDiscovery.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"
#include "cdjlink/CDJProDJLink.h"

#include <QCoreApplication>

#include <cstdint>

using namespace jukora::cdjlink;

namespace {

// Built once and reused for every input, so peers learned from one packet are still there for the
// next. A failure may therefore depend on earlier inputs.
struct FuzzRig {
    FuzzRig()
    {
        // QCoreApplication keeps references to argc and argv, so they have to be static.
        static int argc = 1;
        static char name[] = "cdjlink_packet_fuzz";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        qputenv("XDG_STATE_HOME", "/tmp/jukora-cdjlink-fuzz-state");
        library = std::make_shared<CDJLibrary>();
        CDJTrack track;
        track.id = 7;
        track.title = QStringLiteral("T");
        {
            QMutexLocker locker(&library->mutex());
            library->update({track}, {});
        }
        const CDJInterface iface {QStringLiteral("eth0"), QStringLiteral("10.0.0.1"), QStringLiteral("255.255.255.0"),
                                  QByteArray::fromHex("020000000001")};
        link = std::make_unique<CDJProDJLink>(iface, jukora::CDJLinkSettings {}, library);
        // Replies end here, so no packet leaves the process.
        link->setTransport([](quint16, const QByteArray &, const QString &, quint16) {});
        discovery = std::make_unique<CDJDiscovery>(0);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    QCoreApplication *app = nullptr;
    std::shared_ptr<CDJLibrary> library;
    std::unique_ptr<CDJProDJLink> link;
    std::unique_ptr<CDJDiscovery> discovery;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzRig rig;
    if (size < 1)
        return 0;
    const QByteArray packet(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString sender = QStringLiteral("10.0.0.%1").arg(2 + data[0] % 3);
    switch (data[0] % 3) {
    case 0:
        rig.link->handleAnnounce(packet, sender);
        break;
    case 1:
        rig.link->handleStatus(packet, sender);
        break;
    default:
        // The discovery handler runs on its own queue; sync keeps packet and sender alive until it
        // is done.
        rig.discovery->queue().sync([&] { rig.discovery->handlePacket(packet, sender); });
        break;
    }
    // Exceeding the peer limit corrupts nothing by itself, so it is turned into a crash that
    // libFuzzer records.
    if (rig.link->peers().size() > CDJProDJLink::kMaxPeers)
        __builtin_trap();
    return 0;
}
