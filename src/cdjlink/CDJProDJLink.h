#pragma once

#include "CDJInterface.h"
#include "CDJRecords.h"
#include "CDJSockets.h"
#include "model/CDJLinkSettings.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace jukora::cdjlink {

class CDJLibrary;

// The ten bytes that open every Pro DJ Link packet.
inline const QByteArray kProDJLinkHeader = QByteArrayLiteral("Qspt1WmJOL");

// The Pro DJ Link ports; tests bind other ones.
struct CDJLinkPorts {
    quint16 announce = 50000;
    quint16 beat = 50001;
    quint16 status = 50002;
};

// "rekordbox", "CDJ" or "Mixer" from a keep-alive's type byte and name.
QString deviceKind(quint8 typeByte, const QString &name);
// The device name of a keep-alive: bytes from 0x0c up to the first zero, at
// most 20, as UTF-8 with invalid sequences replaced.
QString announcedName(const QByteArray &packet);

// The computer as a linked device on the Pro DJ Link network: claims its device
// number, sends keep-alives and status packets, answers the players and keeps
// the peers and deck states they report. Lives on the link thread: created,
// started, stopped and destroyed there; everything it does runs there.
class CDJProDJLink final {
public:
    static constexpr int kMaxPeers = 64;      // a LAN host cannot grow the tables without bound
    static constexpr int kMaxLinkAcks = 64;

    // Where the announcer's packets go: the port they leave from, the bytes and
    // the destination. The default sends through the announcer's sockets.
    using Transport = std::function<void(quint16 fromPort, const QByteArray &bytes, const QString &host, quint16 port)>;

    CDJProDJLink(CDJInterface iface, CDJLinkSettings settings, std::shared_ptr<CDJLibrary> library,
                 CDJLinkPorts ports = {});
    ~CDJProDJLink();
    CDJProDJLink(const CDJProDJLink &) = delete;
    CDJProDJLink &operator=(const CDJProDJLink &) = delete;

    // Opens the three ports and begins the claim; sockets opened before a
    // failing one stay until stop().
    std::optional<CDJSocketError> start();
    void stop();
    void setTransport(Transport transport) { m_transport = std::move(transport); }
    // The clock of peer and deck times (tests move it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Packets.
    QByteArray buildClaimStart(int counter) const;
    QByteArray buildClaimNumber(quint8 deviceNumber, int counter) const;
    QByteArray buildKeepalive(qsizetype deviceCount) const;
    QByteArray buildHostname() const;
    QByteArray buildLinkReply() const;
    QByteArray buildDisplaySettings() const;
    QByteArray buildMediaResponse() const;
    QByteArray buildStatus() const;
    QByteArray buildMySettings() const;
    QByteArray buildAck(quint8 type) const;

    // Received packets (the sockets call these; tests too).
    void handleAnnounce(const QByteArray &bytes, const QString &sender);
    void handleStatus(const QByteArray &bytes, const QString &sender);
    void handleDeckStatus(const QByteArray &bytes, const QString &sender);
    void expirePeers();

    // Timer actions.
    void sendKeepalive();
    void sendClaimBurst();
    void sendStatus();

    // The deck table; safe to read from any thread.
    QMap<qint64, CDJDeckState> decks() const;
    QList<CDJPeer> peers() const { return m_peers.values(); }
    // A player that announced itself on the interface and has not expired (link thread).
    bool isDiscoveredPlayer(const QString &address) const;
    bool claimDone() const { return m_claimDone; }
    bool isStopped() const { return m_stopped; }
    int timerCount() const { return int(m_timers.size()); }

    std::function<void(const CDJDeckState &)> onDeckChanged;
    std::function<void(const QList<CDJPeer> &)> onPeersChanged;

    // The name as the 20-byte fields carry it: ASCII only, at most 20 characters.
    QString reducedName() const;

private:
    void claimStep(int step);
    void after(int ms, std::function<void()> action);
    void every(int ms, std::function<void()> action);
    void send(quint16 fromPort, const QByteArray &bytes, const QString &host, quint16 port);
    bool accepts(const QByteArray &bytes, qsizetype minimum, const QString &sender) const;
    QByteArray announcePacket(qsizetype length, quint8 type) const;
    QByteArray statusPacket(qsizetype length, quint8 type) const;
    void writeUtf16Name(QByteArray &packet, qsizetype offset, qsizetype maxUnits) const;
    // Lines caused by a peer name it (`sender`) and count against it.
    void logLink(const QString &message, const QString &sender = {}) const;

    const CDJInterface m_iface;
    const CDJLinkSettings m_settings;
    const std::shared_ptr<CDJLibrary> m_library;
    const CDJLinkPorts m_ports;
    const quint8 m_deviceNumber;
    std::unique_ptr<QObject> m_context;  // parent of the timers; dropping it ends them
    std::unique_ptr<CDJUdpSocket> m_announceSock;
    std::unique_ptr<CDJUdpSocket> m_statusSock;
    std::unique_ptr<CDJUdpSocket> m_beatSock;
    QList<QTimer *> m_timers;
    Transport m_transport;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
    bool m_claimDone = false;
    int m_burstCount = 0;
    int m_burstSlot = 0;
    int m_burstCounter = 1;
    bool m_stopped = false;

    QMap<QString, CDJPeer> m_peers;
    QHash<QString, int> m_linkAcks;
    mutable QMutex m_decksLock;
    QMap<qint64, CDJDeckState> m_decks;
};

} // namespace jukora::cdjlink
