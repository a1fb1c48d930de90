#pragma once

#include "CDJQueue.h"
#include "CDJRecords.h"
#include "CDJSockets.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace jukora::cdjlink {

// Listens for the players' keep-alives without taking part in the link (the
// standby of the source): sends nothing, claims nothing, reports the devices
// it hears. Runs on its own thread ("jukora.cdjlink.discovery"); the owner
// calls start and stop on its own thread.
class CDJDiscovery final {
public:
    static constexpr int kMaxDevices = 64;

    explicit CDJDiscovery(quint16 port = 50000);
    ~CDJDiscovery();
    CDJDiscovery(const CDJDiscovery &) = delete;
    CDJDiscovery &operator=(const CDJDiscovery &) = delete;

    std::optional<CDJSocketError> start();
    void stop();
    bool isListening() const;

    // Called on the discovery thread with every device heard (device number 0).
    void setOnDevicesChanged(std::function<void(const QList<CDJPeer> &)> callback);

    // The socket handler and the expiry (on the discovery thread; tests call them there).
    void handlePacket(const QByteArray &bytes, const QString &sender);
    void expire();
    CDJQueue &queue() { return m_queue; }
    // The clock of the last-heard times (tests move it; set before start).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Seen {
        QString name;
        QString kind;
        QDateTime lastHeard;
    };
    void report();

    CDJQueue m_queue;  // first: destroyed last
    const quint16 m_port;
    mutable QMutex m_lock;  // guards the callback and the listening flag
    std::function<void(const QList<CDJPeer> &)> m_onDevicesChanged;
    bool m_listening = false;

    // Touched only on the discovery thread.
    std::unique_ptr<CDJUdpSocket> m_sock;
    std::unique_ptr<QTimer> m_timer;
    QMap<QString, Seen> m_seen;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
};

} // namespace jukora::cdjlink
