/*
 * Keeps a table of devices heard on the network, keyed by sender address, and reports the whole
 * list when one appears or falls silent. Datagrams refresh entries through handlePacket, and a
 * timer lets expire remove old ones. The table, socket and timer belong to the discovery thread,
 * which start and stop enter through the queue; the mutex covers only what other threads touch,
 * the callback and the listening flag.
 */
#include "CDJDiscovery.h"

#include "CDJLog.h"
#include "CDJProDJLink.h"

#include "platform/LogText.h"

#include <QTimer>

namespace jukora::cdjlink {

CDJDiscovery::CDJDiscovery(quint16 port) : m_queue(QStringLiteral("jukora.cdjlink.discovery")), m_port(port) {}

CDJDiscovery::~CDJDiscovery()
{
    stop();
}

std::optional<CDJSocketError> CDJDiscovery::start()
{
    return m_queue.sync([this]() -> std::optional<CDJSocketError> {
        // Starting again while the socket is open counts as success and changes nothing.
        if (m_sock)
            return std::nullopt;
        CDJSocketError error;
        m_sock = CDJUdpSocket::open(
            m_port, QStringLiteral("Bereitschaft (nur mithören)"),
            [this](const QByteArray &bytes, const QString &host, quint16) { handlePacket(bytes, host); }, &error);
        if (!m_sock)
            return error;
        // Created inside the queued call because a QTimer fires on the thread it was created on,
        // and expire must run there.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(2000);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { expire(); });
        m_timer->start();
        QMutexLocker locker(&m_lock);
        m_listening = true;
        return std::nullopt;
    });
}

void CDJDiscovery::stop()
{
    // Emptied on the discovery thread, so no datagram or expiry sees a half-stopped state.
    m_queue.sync([this] {
        m_timer.reset();
        m_sock.reset();
        m_seen.clear();
        QMutexLocker locker(&m_lock);
        m_listening = false;
    });
}

bool CDJDiscovery::isListening() const
{
    QMutexLocker locker(&m_lock);
    return m_listening;
}

void CDJDiscovery::setOnDevicesChanged(std::function<void(const QList<CDJPeer> &)> callback)
{
    QMutexLocker locker(&m_lock);
    m_onDevicesChanged = std::move(callback);
}

void CDJDiscovery::handlePacket(const QByteArray &bytes, const QString &sender)
{
    // The minimum of 0x36 bytes also guarantees that the type byte at 0x34 can be read.
    if (bytes.size() < 0x36 || !bytes.startsWith(kProDJLinkHeader) || quint8(bytes.at(0x0a)) != 0x06)
        return;
    const QString name = announcedName(bytes);
    const quint8 typeByte = quint8(bytes.at(0x34));
    const QString kind = deviceKind(typeByte, name);
    const bool isNew = !m_seen.contains(sender);
    // With 64 devices in the table new senders are ignored, while known ones are still refreshed.
    if (isNew && m_seen.size() >= kMaxDevices)
        return;
    if (isNew)
        CDJLog::log(QStringLiteral("INFO"), QStringLiteral("Gerät im Netz: %1 (%2, Typbyte 0x%3) @ %4")
                                                .arg(log::logSafe(name), kind, QString::number(typeByte, 16), sender));
    m_seen.insert(sender, {name, kind, m_clock()});
    if (isNew)
        report();
}

void CDJDiscovery::expire()
{
    // A device last heard exactly 8 seconds ago is already dropped. With a check every 2 seconds,
    // a silent device disappears after roughly 8 to 10 seconds.
    const QDateTime limit = m_clock().addMSecs(-8000);
    const qsizetype before = m_seen.size();
    m_seen.removeIf([&limit](const auto &entry) { return entry.value().lastHeard <= limit; });
    if (m_seen.size() != before)
        report();
}

void CDJDiscovery::report()
{
    std::function<void(const QList<CDJPeer> &)> callback;
    {
        // The callback is copied under the lock and called after its release, so it may itself
        // call isListening or setOnDevicesChanged without a deadlock.
        QMutexLocker locker(&m_lock);
        callback = m_onDevicesChanged;
    }
    if (!callback)
        return;
    QList<CDJPeer> devices;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it)
        devices.append({it.key(), it->name, 0, it->kind, it->lastHeard});
    callback(devices);
}

} // namespace jukora::cdjlink
