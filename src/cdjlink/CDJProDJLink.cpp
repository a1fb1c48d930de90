/*
 * Announces this machine as a source on the chosen subnet, answers the players' packets and
 * records what their decks play. start opens the sockets and begins a timed claim sequence, whose
 * last step sets up the repeating timers for keepalives, claim bursts, status and peer expiry.
 * Keepalives from other devices fill m_peers; deck reports count only from players listed there.
 * The first 0x46 packet sets m_claimDone, which ends the claim burst and lets the status
 * broadcasts begin. Sending, receiving and m_peers belong to the link thread; m_decks has its own
 * lock because decks() is read from elsewhere.
 */
#include "CDJProDJLink.h"

#include "CDJBytes.h"
#include "CDJLibrary.h"
#include "CDJLog.h"

#include "platform/LogText.h"

#include <QObject>
#include <QTimer>

namespace jukora::cdjlink {

namespace {

// The claim steps go through the whole list; sendClaimBurst indexes it with m_burstSlot, whose
// upper limit of 5 must follow if the list changes.
constexpr quint8 kClaimNumbers[] = {0x11, 0x12, 0x29, 0x2a, 0x2b, 0x2c};
constexpr int kClaimStepMs = 300;
// At one packet every 50 ms the burst lasts at most 10 seconds when no player answers.
constexpr int kMaxBurstPackets = 200;

const quint8 kSettingsBlockA[32] = {0x81, 0x83, 0x81, 0x88, 0x81, 0x01, 0x82, 0x81, 0x81, 0x01, 0x01,
                                    0x01, 0x82, 0x80, 0x80, 0x81, 0x80, 0x81, 0x80, 0x00, 0x00, 0x81,
                                    0x00, 0x00, 0x81, 0x81, 0x81, 0x80, 0x81, 0x80, 0x00, 0x00};
const quint8 kSettingsBlockB[13] = {0x81, 0x80, 0x83, 0x83, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x81, 0x85};

QString logTag(const char *text)
{
    return QString::fromLatin1(text);
}

quint8 packetByte(const QByteArray &bytes, qsizetype offset)
{
    // No range check is made for the caller: it must have compared the packet size with the offset
    // first.
    return static_cast<quint8>(bytes.at(offset));
}

QString slotName(qint64 slot)
{
    switch (slot) {
    case 0:
        return QStringLiteral("-");
    case 1:
        return QStringLiteral("CD");
    case 2:
        return QStringLiteral("SD");
    case 3:
        return QStringLiteral("USB");
    case 4:
        return QStringLiteral("rekordbox");
    case 6:
        return QStringLiteral("Streaming");
    case 7:
        return QStringLiteral("USB2");
    default:
        return QString::number(slot);
    }
}

bool isPlayingState(qint64 state)
{
    return state == 3 || state == 4 || state == 7 || state == 8;
}

} // namespace

QString deviceKind(quint8 typeByte, const QString &name)
{
    const QString upper = name.toUpper();
    // The order of the tests decides. Type byte 4 wins over any name, and a known player prefix
    // wins over the type byte, so a device named "XDJ-…" with type byte 3 is a player and not a
    // mixer. What matches nothing and doesn't start with DJM counts as "CDJ", which matters
    // because isDiscoveredPlayer accepts only that kind.
    if (typeByte == 4 || upper.startsWith(QLatin1String("REKORDBOX")))
        return QStringLiteral("rekordbox");
    for (const char *prefix : {"CDJ", "XDJ", "OPUS", "OMNIS", "DDJ"}) {
        if (upper.startsWith(QLatin1String(prefix)))
            return QStringLiteral("CDJ");
    }
    if (typeByte == 2 || typeByte == 3)
        return QStringLiteral("Mixer");
    if (typeByte == 1)
        return QStringLiteral("CDJ");
    return upper.startsWith(QLatin1String("DJM")) ? QStringLiteral("Mixer") : QStringLiteral("CDJ");
}

QString announcedName(const QByteArray &packet)
{
    // A name that fills all 20 bytes has no terminating zero and is taken whole; mid() returns
    // fewer bytes if the packet ends earlier.
    QByteArray field = packet.mid(0x0c, 20);
    const qsizetype zero = field.indexOf('\0');
    if (zero >= 0)
        field.truncate(zero);
    return QString::fromUtf8(field);  // invalid sequences become replacement characters
}

// The device number is read from m_settings because the settings parameter has already been moved
// from. m_context is the parent of the timers and the receiver of the delayed calls, so it must be
// created on the link thread.
CDJProDJLink::CDJProDJLink(CDJInterface iface, CDJLinkSettings settings, std::shared_ptr<CDJLibrary> library,
                           CDJLinkPorts ports)
    : m_iface(std::move(iface))
    , m_settings(std::move(settings))
    , m_library(std::move(library))
    , m_ports(ports)
    , m_deviceNumber(m_settings.deviceNumber)
    , m_context(std::make_unique<QObject>())
{
}

CDJProDJLink::~CDJProDJLink()
{
    stop();
}

// --- Packets ---------------------------------------------------------------

QString CDJProDJLink::reducedName() const
{
    // Characters outside ASCII are dropped, not replaced, and the cut to 20 comes afterwards:
    // "Büro" becomes "Bro". The fields written by writeUtf16Name carry the unreduced name.
    QString ascii;
    for (QChar c : m_settings.deviceName) {
        if (c.unicode() < 0x80)
            ascii.append(c);
    }
    return ascii.left(20);
}

// Common start of the packets sent from the announce port. The name occupies 0x0c to 0x1f and the
// total length follows at 0x22, so a 54-byte keepalive carries 0x0036 there. Builders fill in the
// bytes from 0x24 on.
QByteArray CDJProDJLink::announcePacket(qsizetype length, quint8 type) const
{
    QByteArray p(length, '\0');
    writeBytes(kProDJLinkHeader, 0, p);
    p[0x0a] = char(type);
    writeStringField(reducedName(), 0x0c, 20, p);
    p[0x20] = 0x01;
    p[0x21] = 0x03;
    writeU16BE(quint16(length), 0x22, p);
    return p;
}

// Common start of the packets sent from the status port. The name begins one byte earlier than in
// announcePacket, at 0x0b, so the two layouts can't be exchanged. The 16-bit field at 0x22 stays
// zero here; builders that need it write it themselves.
QByteArray CDJProDJLink::statusPacket(qsizetype length, quint8 type) const
{
    QByteArray p(length, '\0');
    writeBytes(kProDJLinkHeader, 0, p);
    p[0x0a] = char(type);
    writeStringField(reducedName(), 0x0b, 20, p);
    p[0x1f] = 0x01;
    p[0x20] = 0x01;
    p[0x21] = char(m_deviceNumber);
    return p;
}

void CDJProDJLink::writeUtf16Name(QByteArray &packet, qsizetype offset, qsizetype maxUnits) const
{
    const QString &name = m_settings.deviceName;
    // maxUnits counts UTF-16 units of two bytes each, and the caller chooses it so that the field
    // stays inside the packet. A shorter name leaves the rest zero.
    for (qsizetype i = 0; i < name.size() && i < maxUnits; ++i)
        writeU16BE(name.at(i).unicode(), offset + 2 * i, packet);
}

QByteArray CDJProDJLink::buildClaimStart(int counter) const
{
    QByteArray p = announcePacket(44, 0x00);
    p[0x24] = char(counter);
    p[0x25] = 0x04;
    // The six bytes of the MAC address end exactly at the packet's length of 44.
    writeBytes(m_iface.mac, 0x26, p);
    return p;
}

QByteArray CDJProDJLink::buildClaimNumber(quint8 deviceNumber, int counter) const
{
    QByteArray p = announcePacket(50, 0x02);
    // Here the IP address comes before the MAC address; in the keepalive it is the other way
    // round.
    writeBytes(m_iface.addressBytes(), 0x24, p);
    writeBytes(m_iface.mac, 0x28, p);
    p[0x2e] = char(deviceNumber);
    p[0x2f] = char(counter);
    p[0x30] = 0x04;
    p[0x31] = 0x01;
    return p;
}

QByteArray CDJProDJLink::buildKeepalive(qsizetype deviceCount) const
{
    QByteArray p = announcePacket(54, 0x06);
    // handleAnnounce reads the number at 0x24 and the type byte at 0x34 from other devices'
    // keepalives, the same places filled here. The 0x04 written at 0x34 is the value deviceKind
    // takes for rekordbox.
    p[0x24] = char(m_deviceNumber);
    p[0x25] = 0x01;
    writeBytes(m_iface.mac, 0x26, p);
    writeBytes(m_iface.addressBytes(), 0x2c, p);
    // The field is a single byte, so larger counts stay at 255 instead of wrapping to a small
    // number.
    p[0x30] = char(std::min<qsizetype>(deviceCount, 255));
    p[0x31] = 0x01;
    p[0x34] = 0x04;
    p[0x35] = 0x08;
    return p;
}

QByteArray CDJProDJLink::buildHostname() const
{
    QByteArray p = statusPacket(296, 0x11);
    // 0x0104 is 260, the 296 bytes of the packet less the first 36. The media, display, settings
    // and ack packets follow the same arithmetic, so a changed length needs a changed value here;
    // buildStatus instead writes its full length of 56.
    writeU16BE(0x0104, 0x22, p);
    p[0x24] = char(m_deviceNumber);
    p[0x25] = 0x01;
    // 128 units from 0x28 take 256 bytes and end exactly at byte 296, so a longer limit would run
    // past the packet.
    writeUtf16Name(p, 0x28, 128);
    return p;
}

QByteArray CDJProDJLink::buildLinkReply() const
{
    return statusPacket(48, 0x16);
}

QByteArray CDJProDJLink::buildDisplaySettings() const
{
    QByteArray p = statusPacket(72, 0x47);
    writeU16BE(0x0024, 0x22, p);
    p[0x24] = char(m_deviceNumber);
    p[0x25] = 0x04;
    writeU32BE(0x12345678, 0x28, p);
    p[0x2f] = 0x01;
    const auto display = m_settings.displayBytes();
    for (int i = 0; i < 6; ++i)
        p[0x30 + i] = char(display[i]);
    return p;
}

QByteArray CDJProDJLink::buildMediaResponse() const
{
    QByteArray p = statusPacket(192, 0x06);
    writeU16BE(0x009c, 0x22, p);
    writeU32BE(m_deviceNumber, 0x24, p);
    // 4 is the slot under which this library is offered; handleDeckStatus looks for the same
    // number to recognise a deck playing from it.
    writeU32BE(4, 0x28, p);
    writeUtf16Name(p, 0x2c, 32);
    qsizetype tracks = 0;
    qsizetype playlists = 0;
    if (m_library) {
        tracks = m_library->trackCount();
        playlists = m_library->playlistCount();
    }
    // The count has 16 bits. 70000 tracks are reported as 65535; the bare cast would turn them
    // into 4464.
    writeU16BE(quint16(std::min<qsizetype>(tracks, 65535)), 0xa6, p);
    p[0xaa] = 0x01;
    p[0xab] = 0x01;
    // At least one playlist is reported, even with an empty library or none at all.
    writeU32BE(quint32(std::max<qsizetype>(playlists, 1)), 0xac, p);
    return p;
}

QByteArray CDJProDJLink::buildStatus() const
{
    QByteArray p = statusPacket(56, 0x29);
    writeU16BE(0x0038, 0x22, p);
    p[0x24] = char(m_deviceNumber);
    p[0x27] = char(0xc0);
    p[0x29] = 0x10;
    p[0x31] = 0x10;
    p[0x35] = 0x09;
    p[0x36] = char(0xff);
    return p;
}

QByteArray CDJProDJLink::buildMySettings() const
{
    QByteArray p = statusPacket(120, 0x36);
    writeU16BE(0x0054, 0x22, p);
    p[0x24] = char(m_deviceNumber);
    p[0x25] = 0x04;
    writeU32BE(0x12345678, 0x28, p);
    writeU32BE(3, 0x2c, p);
    // The first block's 32 bytes fill 0x30 to 0x4f, so the second joins it at 0x50 without a gap.
    writeBytes(QByteArray(reinterpret_cast<const char *>(kSettingsBlockA), sizeof kSettingsBlockA), 0x30, p);
    writeBytes(QByteArray(reinterpret_cast<const char *>(kSettingsBlockB), sizeof kSettingsBlockB), 0x50, p);
    return p;
}

QByteArray CDJProDJLink::buildAck(quint8 type) const
{
    QByteArray p = statusPacket(40, type);
    // Clears the byte that statusPacket set to 1; acknowledgements differ from the other status
    // packets in this.
    p[0x20] = 0x00;
    writeU16BE(0x0004, 0x22, p);
    p[0x24] = char(m_deviceNumber);
    p[0x25] = 0x04;
    return p;
}

// --- Start, claim, timers, stop -----------------------------------------------

std::optional<CDJSocketError> CDJProDJLink::start()
{
    CDJSocketError error;
    const auto announceHandler = [this](const QByteArray &bytes, const QString &host, quint16) {
        handleAnnounce(bytes, host);
    };
    const auto statusHandler = [this](const QByteArray &bytes, const QString &host, quint16) {
        handleStatus(bytes, host);
    };
    // Sockets opened before a failure stay open when start returns the error. The caller has to
    // call stop(), as CDJLinkServer does through stopServices, or destroy the object.
    m_announceSock = CDJUdpSocket::open(m_ports.announce, QStringLiteral("Announce"), announceHandler, &error);
    if (!m_announceSock)
        return error;
    m_statusSock = CDJUdpSocket::open(m_ports.status, QStringLiteral("Status"), statusHandler, &error);
    if (!m_statusSock)
        return error;
    // The handler is empty, so the port is held but whatever arrives there is not evaluated.
    m_beatSock = CDJUdpSocket::open(m_ports.beat, QStringLiteral("Beat (nur mithören)"), {}, &error);
    if (!m_beatSock)
        return error;

    CDJLog::log(logTag("INFO"), QStringLiteral("Claim-Sequenz als \"%1\" (Nr. %2) auf %3 %4 → %5")
                                 .arg(reducedName(), QString::number(m_deviceNumber), m_iface.name,
                                      m_iface.address, m_iface.broadcast()));
    // The first step is delayed as well, so step n runs about 300 * (n + 1) ms after start. Steps
    // 0 to 8 send the claims and step 9 finishes after roughly 3 seconds.
    after(kClaimStepMs, [this] { claimStep(0); });
    return std::nullopt;
}

void CDJProDJLink::claimStep(int step)
{
    if (m_stopped)
        return;
    const QString broadcast = m_iface.broadcast();
    // Steps 0 to 2 send the opening claim with counters 1 to 3. Steps 3 to 8 send every number in
    // kClaimNumbers with counters 1 to 6, which is what step - 2 yields. Each packet goes out
    // twice, as UDP broadcasts may be lost.
    if (step <= 2) {
        const QByteArray packet = buildClaimStart(step + 1);
        // The source port comes from m_ports and can be moved, but the destination stays 50000, or
        // 50002 for status packets.
        send(m_ports.announce, packet, broadcast, 50000);
        send(m_ports.announce, packet, broadcast, 50000);
    } else if (step <= 8) {
        for (quint8 number : kClaimNumbers) {
            const QByteArray packet = buildClaimNumber(number, step - 2);
            send(m_ports.announce, packet, broadcast, 50000);
            send(m_ports.announce, packet, broadcast, 50000);
        }
    } else {
        CDJLog::log(logTag("OK"), QStringLiteral("Claim abgeschlossen – Keepalive läuft"));
        // The final claim names the configured number plus one; players expect it so.
        send(m_ports.announce, buildClaimNumber(quint8(m_deviceNumber + 1), 6), broadcast, 50000);
        every(1500, [this] { sendKeepalive(); });
        // The burst and status timers both run from here on, and m_claimDone decides which of them
        // sends: the burst until the first 0x46 arrives, the status afterwards.
        every(50, [this] { sendClaimBurst(); });
        every(100, [this] { sendStatus(); });
        every(2000, [this] { expirePeers(); });
        return;
    }
    after(kClaimStepMs, [this, step] { claimStep(step + 1); });
}

void CDJProDJLink::after(int ms, std::function<void()> action)
{
    QTimer::singleShot(ms, m_context.get(), [this, action = std::move(action)] {
        // stop() can't cancel a pending single shot, since m_context lives on until destruction;
        // the flag keeps such a late call from acting.
        if (!m_stopped)
            action();
    });
}

void CDJProDJLink::every(int ms, std::function<void()> action)
{
    auto *timer = new QTimer(m_context.get());
    timer->setInterval(ms);
    // Qt's default coarse timers may be off by about 5 percent; the precise type keeps the short
    // 50 and 100 ms intervals regular.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, m_context.get(), std::move(action));
    timer->start();
    m_timers.append(timer);
}

void CDJProDJLink::sendKeepalive()
{
    // The count sent is the known peers plus this source itself.
    if (m_announceSock || m_transport)
        send(m_ports.announce, buildKeepalive(m_peers.size() + 1), m_iface.broadcast(), 50000);
}

void CDJProDJLink::sendClaimBurst()
{
    if (m_claimDone || m_burstCount >= kMaxBurstPackets)
        return;
    send(m_ports.announce, buildClaimNumber(kClaimNumbers[m_burstSlot], m_burstCounter), m_iface.broadcast(), 50000);
    ++m_burstCount;
    // Moves on after every second packet, so each number is sent twice in a row. Twelve packets
    // make one round through the six numbers, after which the counter in the packet rises by one;
    // the limit of 200 allows 16 full rounds and 8 packets more.
    if (m_burstCount % 2 == 0) {
        ++m_burstSlot;
        if (m_burstSlot > 5) {
            m_burstSlot = 0;
            ++m_burstCounter;
        }
    }
}

void CDJProDJLink::sendStatus()
{
    if (!m_claimDone)
        return;
    const QByteArray packet = buildStatus();
    send(m_ports.status, packet, m_iface.broadcast(), 50002);
    send(m_ports.status, packet, m_iface.broadcast(), 50002);
}

void CDJProDJLink::stop()
{
    // Set first, so delayed steps that are still pending find it and do nothing. No step runs
    // after that, which makes stop() final for this object; CDJLinkServer builds a new one for
    // each start. A second call finds no timers and no sockets, so the destructor can repeat it.
    m_stopped = true;
    for (QTimer *timer : std::as_const(m_timers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.clear();
    for (auto *socket : {&m_announceSock, &m_statusSock, &m_beatSock}) {
        if (*socket)
            (*socket)->close();
    }
    m_announceSock.reset();
    m_statusSock.reset();
    m_beatSock.reset();
}

void CDJProDJLink::send(quint16 fromPort, const QByteArray &bytes, const QString &host, quint16 port)
{
    // A transport, when set, takes every packet in place of the sockets.
    if (m_transport) {
        m_transport(fromPort, bytes, host, port);
        return;
    }
    // Only the status port selects the status socket; any other value goes out through the
    // announce socket. Without an open socket the packet is dropped silently.
    CDJUdpSocket *socket = fromPort == m_ports.status ? m_statusSock.get() : m_announceSock.get();
    if (socket)
        socket->send(bytes, host, port);
}

// --- Received packets ------------------------------------------------------------

bool CDJProDJLink::accepts(const QByteArray &bytes, qsizetype minimum, const QString &sender) const
{
    // Own broadcasts come back; hosts outside the interface's subnet get nothing.
    return bytes.size() >= minimum && bytes.startsWith(kProDJLinkHeader) && sender != m_iface.address
        && m_iface.containsHost(sender);
}

void CDJProDJLink::logLink(const QString &message, const QString &sender) const
{
    // With a sender the line falls under the log's per-peer limit; without one it is always
    // written.
    if (sender.isEmpty())
        CDJLog::log(logTag("LINK"), message);
    else
        CDJLog::logFrom(sender, logTag("LINK"), message);
}

void CDJProDJLink::handleAnnounce(const QByteArray &bytes, const QString &sender)
{
    // Only keepalives, type 0x06, make a device known; claim packets are ignored. The minimum of
    // 54 bytes covers the type byte read at 0x34.
    if (!accepts(bytes, 54, sender) || packetByte(bytes, 0x0a) != 0x06)
        return;
    const QString name = announcedName(bytes);
    const quint8 number = packetByte(bytes, 0x24);
    const quint8 typeByte = packetByte(bytes, 0x34);
    const QDateTime now = m_clock();
    auto it = m_peers.find(sender);
    // A known device only has its time and number refreshed. Name and kind stay as first seen
    // until the peer expires, and onPeersChanged is not called, so the frequent keepalives don't
    // cause a stream of events.
    if (it != m_peers.end()) {
        it->lastSeen = now;
        it->deviceNumber = number;
        return;
    }
    // With a full table a new device is ignored until expirePeers makes room; known ones were
    // already refreshed above.
    if (m_peers.size() >= kMaxPeers)
        return;
    const QString kind = deviceKind(typeByte, name);
    m_peers.insert(sender, {sender, name, number, kind, now});
    CDJLog::log(logTag("INFO"), QStringLiteral("Gerät: %1 (%2, Nr. %3, Typbyte 0x%4) @ %5")
                                 .arg(log::logSafe(name), kind, QString::number(number),
                                      QString::number(typeByte, 16), sender));
    if (kind == QLatin1String("rekordbox"))
        CDJLog::log(logTag("WARN"),
                    QStringLiteral("Ein anderes rekordbox ist im Netz – zwei rekordbox-Quellen blockieren das Laden am CDJ!"));
    if (onPeersChanged)
        onPeersChanged(m_peers.values());
}

void CDJProDJLink::expirePeers()
{
    // A peer is dropped after 8 seconds without a keepalive. As the check runs every 2 seconds,
    // that happens between about 8 and 10 seconds after the last one.
    const QDateTime limit = m_clock().addMSecs(-8000);
    bool removed = false;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (it->lastSeen < limit) {
            CDJLog::log(logTag("WARN"), QStringLiteral("Gerät weg: %1 @ %2").arg(log::logSafe(it->name), it->address));
            // erase returns the next entry, so the iterator is advanced only in the other branch.
            // The callback follows once after the loop, however many peers went.
            it = m_peers.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed && onPeersChanged)
        onPeersChanged(m_peers.values());
}

void CDJProDJLink::handleStatus(const QByteArray &bytes, const QString &sender)
{
    // 34 bytes cover the type at 0x0a and the sender's number at 0x21; cases that read further
    // check the size again.
    if (!accepts(bytes, 34, sender))
        return;
    const quint8 type = packetByte(bytes, 0x0a);
    // Answers go to this fixed port on the sender's address, not to the port the packet came from.
    const quint16 port = 50002;
    const quint16 from = m_ports.status;
    switch (type) {
    case 0x05: {
        if (bytes.size() < 48)
            return;
        logLink(QStringLiteral("← 0x05 Media-Query von Nr. %1 (Slot %2) @ %3")
                    .arg(QString::number(packetByte(bytes, 0x21)), QString::number(packetByte(bytes, 0x2f)), sender),
                sender);
        const QByteArray response = buildMediaResponse();
        send(from, response, sender, port);
        const qsizetype tracks = m_library ? m_library->trackCount() : 0;
        logLink(QStringLiteral("→ 0x06 Media-Response (%1 Tracks, Slot 4) an %2").arg(QString::number(tracks), sender),
                sender);
        send(from, response, sender, port);  // players miss single answers now and then
        return;
    }
    case 0x0a:
        if (bytes.size() >= 204)
            handleDeckStatus(bytes, sender);
        return;
    case 0x10:
        logLink(QStringLiteral("← 0x10 Hello von ") + sender, sender);
        send(from, buildHostname(), sender, port);
        logLink(QStringLiteral("→ 0x11 (Hostname) an ") + sender, sender);
        return;
    case 0x1a:
        logLink(QStringLiteral("← 0x1a Load-Ack von ") + sender, sender);
        return;
    case 0x1c:
        CDJLog::logFrom(sender, logTag("WARN"),
                        QStringLiteral("← 0x1c \"media unavailable\" von %1 (Load abgelehnt)").arg(sender));
        return;
    case 0x35:
        send(from, buildMySettings(), sender, port);
        logLink(QStringLiteral("→ 0x36 My Settings an ") + sender, sender);
        return;
    case 0x37:
        send(from, buildAck(0x38), sender, port);
        logLink(QStringLiteral("→ 0x38 Ack (MySetting write) an ") + sender, sender);
        return;
    case 0x46: {
        const auto known = m_linkAcks.constFind(sender);
        // When the table is full, a new sender gets no answer and can't end the claim burst
        // either; senders already listed are still served.
        if (known == m_linkAcks.cend() && m_linkAcks.size() >= kMaxLinkAcks)
            return;
        const int count = known == m_linkAcks.cend() ? 0 : *known;
        if (!m_claimDone) {
            m_claimDone = true;
            logLink(QStringLiteral("Erstes 0x46 – Claim-Burst beendet, 0x29-Status startet"));
        }
        // The first 0x46 of a sender is answered with 0x16, repeated once after 3 seconds. From
        // the second on, count is at least 1 and the answer is the display settings packet, 0x47.
        if (count == 0) {
            logLink(QStringLiteral("← 0x46 #1 von ") + sender, sender);
            send(from, buildLinkReply(), sender, port);
            logLink(QStringLiteral("→ 0x16 an ") + sender, sender);
            // Runs long after this packet has been handled, so the address and port are captured
            // by value and the socket is checked again.
            after(3000, [this, sender, from] {
                if (m_statusSock || m_transport)
                    send(from, buildLinkReply(), sender, 50002);
            });
            m_linkAcks.insert(sender, 1);
        } else {
            send(from, buildDisplaySettings(), sender, port);
            m_linkAcks.insert(sender, count + 1);
        }
        return;
    }
    case 0x48:
        send(from, buildAck(0x49), sender, port);
        logLink(QStringLiteral("→ 0x49 Ack (DevSetting write) an ") + sender, sender);
        return;
    default:
        return;  // 0x03, 0x29, 0x30, 0x80 and anything unknown
    }
}

void CDJProDJLink::handleDeckStatus(const QByteArray &bytes, const QString &sender)
{
    // A deck's reports mark and confirm guests' requests: only a player that
    // announced itself on this interface is heard.
    if (bytes.size() < 204 || !isDiscoveredPlayer(sender))
        return;
    CDJDeckState deck;
    deck.player = packetByte(bytes, 0x21);
    deck.address = sender;
    deck.sourceDevice = packetByte(bytes, 0x28);
    deck.sourceSlot = packetByte(bytes, 0x29);
    deck.trackId = readU32BE(0x2c, bytes);
    deck.playState = packetByte(bytes, 0x7b);
    const quint8 flags = packetByte(bytes, 0x89);
    const quint16 tempo = readU16BE(0x92, bytes);
    deck.isPlaying = isPlayingState(deck.playState);
    deck.onAir = flags & 0x08;
    deck.isMaster = flags & 0x20;
    // The tempo is in hundredths: 12800 gives 128.00 BPM. 0xffff marks a missing value and must
    // not be stored as 655.35.
    if (tempo != 0xffff)
        deck.bpm = tempo / 100.0;
    // Both conditions are needed, because a track ID means something only within its source. The
    // same ID from a USB stick in a player must not be looked up in this library.
    deck.fromLibrary = deck.sourceDevice == m_deviceNumber && deck.sourceSlot == 4;
    deck.updatedAt = m_clock();

    std::optional<CDJDeckState> earlier;
    {
        // The lock covers just the exchange of the stored state. It has to be free again before
        // onDeckChanged, which takes the server's m_lock: decks() takes m_lock first and this one
        // second, and the reverse order could deadlock.
        QMutexLocker locker(&m_decksLock);
        const auto it = m_decks.constFind(deck.player);
        if (it != m_decks.cend())
            earlier = *it;
        m_decks.insert(deck.player, deck);
    }
    // Tempo, master flag and slot alone don't count as a change. They are stored and visible
    // through decks(), but cause neither a log line nor a callback; otherwise every small tempo
    // movement would report.
    const bool changed = !earlier || earlier->trackId != deck.trackId || earlier->sourceDevice != deck.sourceDevice
        || earlier->playState != deck.playState || earlier->onAir != deck.onAir;
    if (!changed)
        return;

    QString label;
    // A track missing from the library leaves this empty, and the label falls back to the bare ID
    // with its source.
    const std::optional<CDJTrack> track =
        deck.fromLibrary && m_library ? m_library->track(deck.trackId) : std::optional<CDJTrack>();
    if (track)
        label = QStringLiteral("%1 – %2 (ID %3)").arg(track->artist, track->title, QString::number(deck.trackId));
    else if (deck.trackId != 0)
        label = QStringLiteral("ID %1 von Nr. %2/%3")
                    .arg(QString::number(deck.trackId), QString::number(deck.sourceDevice), slotName(deck.sourceSlot));
    else
        label = QStringLiteral("kein Track");
    QString line = QStringLiteral("Player %1: %2 %3 ")
                       .arg(QString::number(deck.player), CDJDeckState::playStateName(deck.playState), label);
    if (deck.onAir)
        line += QStringLiteral("ON-AIR ");
    if (deck.isMaster)
        line += QStringLiteral("MASTER ");
    if (deck.bpm)
        line += QString::asprintf("%.1f BPM", *deck.bpm);
    CDJLog::log(logTag("NOW"), line);
    if (onDeckChanged)
        onDeckChanged(deck);
}

bool CDJProDJLink::isDiscoveredPlayer(const QString &address) const
{
    // m_peers has no lock, so this may be called on the link thread only. Mixers and other
    // rekordbox sources are known peers too, but don't count as players.
    const auto it = m_peers.constFind(address);
    return it != m_peers.cend() && it->kind == QLatin1String("CDJ");
}

QMap<qint64, CDJDeckState> CDJProDJLink::decks() const
{
    // Returns a copy, so the caller can read it while new reports come in on the link thread.
    QMutexLocker locker(&m_decksLock);
    return m_decks;
}

} // namespace jukora::cdjlink
