/*
 * Tells players which port the database listens on, and answers their database requests there.
 * start() opens both listeners; a port query is collected, answered with two bytes and closed,
 * while a database connection gets a Peer that lasts until the connection closes. onDbData() takes
 * incoming bytes through the handshake and the peer's reader to CDJDbSession::dispatch() and sends
 * back the replies. Connections are keyed by raw pointer, while the maps hold the owning pointers.
 * Callbacks capture a weak reference to m_alive, so one that fires after the server is gone does
 * nothing.
 */
#include "DBServer.h"

#include "AnlzReader.h"
#include "CDJTrackCache.h"

#include "cdjlink/CDJBytes.h"
#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"

#include "platform/LogText.h"

#include <QTimer>

namespace jukora::cdjlink {

// iface, library, settings and log are moved from, so code added here must read the members
// instead; ports is copied and stays readable.
CDJDbServer::CDJDbServer(CDJInterface iface, std::shared_ptr<CDJLibrary> library, CDJLinkSettings settings,
                         CDJDbPorts ports, CDJDbLogSink log)
    : m_iface(std::move(iface)), m_ports(ports)
{
    m_context.library = std::move(library);
    m_context.settings = std::move(settings);
    m_context.anlz = &CDJAnlzCache::shared();
    m_context.artworkFolder = ports.artworkFolder.isEmpty()
        ? cdjlibrary::CDJTrackCache::defaultFolder() + QStringLiteral("/artwork")
        : ports.artworkFolder;
    // With a caller's sink peerLog stays unset, and logFrom() falls back to the plain log. Without
    // one both go to CDJLog, which then gets the peer as a separate value.
    if (log) {
        m_context.log = std::move(log);
    } else {
        m_context.log = [](const QString &tag, const QString &message) { CDJLog::log(tag, message); };
        m_context.peerLog = [](const QString &peer, const QString &tag, const QString &message) {
            CDJLog::logFrom(peer, tag, message);
        };
    }
    // The link server sets onTagListChanged after construction: read it when the tag list changes.
    m_context.onTagListChanged = [this](const QList<quint32> &list) {
        if (onTagListChanged)
            onTagListChanged(list);
    };
}

CDJDbServer::~CDJDbServer()
{
    // Runs while m_alive still locks, so the close callbacks still reach onDbClose() and log the
    // end of each session.
    stop();
    *m_alive = false;
}

CDJServiceFactory CDJDbServer::factory(CDJDbPorts ports)
{
    // ports is captured by value: the returned factory outlives this call and can build more than
    // one server.
    return [ports](const CDJServiceContext &context) -> std::unique_ptr<CDJLinkService> {
        auto server = std::make_unique<CDJDbServer>(context.iface, context.library, context.settings, ports);
        server->setPlayerCheck(context.isDiscoveredPlayer);
        return server;
    };
}

std::optional<CDJSocketError> CDJDbServer::start()
{
    const CDJInterface iface = m_iface;
    const auto inSubnet = [iface](const QString &host) { return iface.containsHost(host); };
    const std::weak_ptr<bool> alive = m_alive;
    CDJSocketError error;

    m_queryListener = CDJTcpListener::open(
        m_ports.portQuery, QStringLiteral("RemoteDBServer-Port-Query"),
        [this, alive](const std::shared_ptr<CDJTcpConnection> &connection) {
            if (alive.lock())
                onQueryAccept(connection);
        },
        &error);
    if (!m_queryListener)
        return error;
    m_queryListener->setPeerFilter(inSubnet);
    m_queryListener->setMaxConnections(kMaxQueryConnections);
    m_queryPort = m_queryListener->port();

    m_dbListener = CDJTcpListener::open(
        m_ports.database.value_or(m_context.settings.dbPort), QStringLiteral("dbserver"),
        [this, alive](const std::shared_ptr<CDJTcpConnection> &connection) {
            if (alive.lock())
                onDbAccept(connection);
        },
        &error);
    if (!m_dbListener)
        return error;  // the link server stops what was opened
    m_dbListener->setPeerFilter(inSubnet);
    m_dbListener->setMaxConnections(kMaxSessions);
    // Read back from the listener, because a configured port of 0 lets the system choose; port
    // queries are answered with this number.
    m_dbPort = m_dbListener->port();
    return std::nullopt;
}

void CDJDbServer::stop()
{
    // The listeners go first, so no new connection comes in while the open ones are being closed.
    // A second stop() finds null listeners and empty maps and does nothing.
    for (auto *listener : {&m_queryListener, &m_dbListener}) {
        if (*listener)
            (*listener)->close();
        listener->reset();
    }
    // Closing calls each connection's close callback, which logs the session's end.
    const auto sessions = m_sessions;
    // Loops over the copy: close() can lead to onDbClose(), which takes the entry out of
    // m_sessions during the loop.
    for (const auto &peer : sessions)
        peer->connection->close();
    m_sessions.clear();
    const auto queries = std::exchange(m_queryConns, {});
    for (const auto &connection : queries)
        connection->close();
    m_queryBuffers.clear();
}

void CDJDbServer::onQueryAccept(const std::shared_ptr<CDJTcpConnection> &connection)
{
    // The callbacks capture this raw key and not the shared pointer; a connection whose own
    // callbacks owned it would never be freed.
    CDJTcpConnection *key = connection.get();
    const std::weak_ptr<bool> alive = m_alive;
    m_queryBuffers.insert(key, {});
    m_queryConns.insert(key, connection);
    connection->onData = [this, alive, key](const QByteArray &bytes) {
        if (alive.lock())
            onQueryData(key, bytes);
    };
    connection->onClose = [this, alive, key] {
        if (!alive.lock())
            return;
        m_queryBuffers.remove(key);
        m_queryConns.remove(key);
    };
    const std::weak_ptr<CDJTcpConnection> weak = connection;
    // Holds the connection weakly, so the pending time-out does not keep an already closed one
    // alive for the full ten seconds.
    auto closeSilent = [alive, weak] {
        if (alive.lock())
            if (const auto open = weak.lock())
                open->close();
    };
    if (m_scheduler)
        m_scheduler->schedule(std::chrono::milliseconds(kQueryTimeoutMs), std::move(closeSilent));
    else
        QTimer::singleShot(kQueryTimeoutMs, std::move(closeSilent));
}

void CDJDbServer::onQueryData(CDJTcpConnection *key, const QByteArray &bytes)
{
    const auto it = m_queryBuffers.find(key);
    const std::shared_ptr<CDJTcpConnection> connection = m_queryConns.value(key);
    if (it == m_queryBuffers.end() || !connection)
        return;
    it->append(bytes);
    const QByteArray &buffer = *it;
    if (buffer.size() < 4)
        return;
    const qint64 length = readU32BE(0, buffer);
    // Checked as soon as the four length bytes are in, before waiting for the name, so a huge
    // announced length cannot make the buffer grow. 256 is still accepted, 257 closes the
    // connection.
    if (length > kMaxQueryNameBytes) {
        logFrom(connection->peer(), QStringLiteral("WARN"),
                QStringLiteral("CDJ %1: Port-Anfrage mit %2 B Namen → Verbindung getrennt")
                                        .arg(connection->peer())
                                        .arg(length));
        connection->close();
        return;
    }
    // The name can arrive in pieces: with a length of 15, nothing happens until 19 bytes are
    // buffered.
    if (buffer.size() < length + 4)
        return;
    QByteArray name = buffer.mid(4, length);
    // The name only goes to the log. Whatever service is asked for, the reply is the database
    // port.
    name.replace('\0', QByteArray());
    QByteArray reply(2, '\0');
    // Big-endian: port 1051 (0x041b) goes out as the bytes 04 1b.
    writeU16BE(m_dbPort, 0, reply);
    logFrom(connection->peer(), QStringLiteral("DB"),
            QStringLiteral("CDJ %1 fragt DB-Port (\"%2\") → %3")
                .arg(connection->peer(), log::logSafe(QString::fromUtf8(name)))
                .arg(m_dbPort));
    connection->send(reply);
    connection->close();
    m_queryBuffers.remove(key);
}

void CDJDbServer::onDbAccept(const std::shared_ptr<CDJTcpConnection> &connection)
{
    CDJTcpConnection *key = connection.get();
    connection->setMaxQueuedBytes(kMaxQueuedReplyBytes);
    auto peer = std::make_shared<Peer>();
    peer->connection = connection;
    // Session numbers count up from 1 and are not reused when a session ends, so log lines of
    // different sessions stay apart.
    peer->session = std::make_unique<CDJDbSession>(++m_sessionCount, m_context, connection->peer());
    m_sessions.insert(key, peer);
    log(QStringLiteral("DB"), QStringLiteral("Session #%1 von %2").arg(peer->session->id()).arg(connection->peer()));
    const std::weak_ptr<bool> alive = m_alive;
    connection->onData = [this, alive, key](const QByteArray &bytes) {
        if (alive.lock())
            onDbData(key, bytes);
    };
    connection->onClose = [this, alive, key] {
        if (alive.lock())
            onDbClose(key);
    };
}

void CDJDbServer::onDbClose(CDJTcpConnection *key)
{
    // take() both removes the entry and keeps the peer alive for the log line; an unknown key
    // gives null and logs nothing.
    const std::shared_ptr<Peer> peer = m_sessions.take(key);
    if (peer)
        log(QStringLiteral("DB"), QStringLiteral("Session #%1 von %2 beendet")
                                      .arg(peer->session->id())
                                      .arg(peer->connection->peer()));
}

void CDJDbServer::onDbData(CDJTcpConnection *key, const QByteArray &bytes)
{
    // Held for the whole event: a send error closes the connection, which removes the entry.
    const std::shared_ptr<Peer> peer = m_sessions.value(key);
    if (!peer)
        return;
    QByteArray data = bytes;
    // The first five bytes are echoed unchecked as the handshake and never reach the reader. They
    // may come in pieces or together with the first request: of 17 bytes in one event, the last 12
    // go on as message data.
    if (!peer->handshakeDone) {
        peer->hsBuf.append(data);
        if (peer->hsBuf.size() < 5)
            return;
        const QByteArray greeting = peer->hsBuf.left(5);
        peer->connection->send(greeting);
        peer->handshakeDone = true;
        log(QStringLiteral("DB"), QStringLiteral("#%1 Handshake %2").arg(peer->session->id()).arg(hexDump(greeting, 5)));
        data = peer->hsBuf.mid(5);
        peer->hsBuf.clear();
        if (data.isEmpty())
            return;
    }
    peer->reader.append(data);
    // One event can hold several requests, or just part of one; the rest stays in the reader for
    // the next event. The connection is tested each round because a send may have closed it.
    while (peer->connection->isOpen()) {
        CDJDbReader::Result result = peer->reader.next();
        if (result.status == CDJDbReader::Result::Status::incomplete)
            return;
        if (result.status == CDJDbReader::Result::Status::desync) {
            logFrom(peer->connection->peer(), QStringLiteral("ERR"),
                    QStringLiteral("#%1 Parser: Desync(reason: \"%2\") – Session beendet")
                        .arg(peer->session->id())
                        .arg(log::logSafe(result.reason)));
            // The reader leaves its buffer unchanged after a desync, so going on would fail on the
            // same bytes again.
            peer->connection->close();
            return;
        }
        const QList<QByteArray> replies = peer->session->dispatch(result.request);
        if (!replies.isEmpty()) {
            // All replies to one request leave in a single send, in the order dispatch() returned
            // them.
            QByteArray joined;
            for (const QByteArray &reply : replies)
                joined += reply;
            peer->connection->send(joined);
        }
    }
}

} // namespace jukora::cdjlink
