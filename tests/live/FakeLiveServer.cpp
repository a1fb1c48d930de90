/*
 * Accepts real WebSocket connections on the local host and keeps each client and text frame in
 * arrival order. The signal handlers fill the lists while a wait method runs the event loop, so a
 * test connects its client, waits, and then sends or reads. Clients are addressed by their
 * position in the list, which stays valid because entries are not removed.
 */
#include "FakeLiveServer.h"
#include "Waits.h"

#include <QTest>

namespace jukora::live::test {

namespace {
constexpr int kWaitMs = jukora::test::kGiveUpMs;
}

FakeLiveServer::FakeLiveServer()
    : m_server(QStringLiteral("fake-live"), QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            const int index = int(m_clients.size());
            // As a child of this object, the socket is deleted only in the QObject base's
            // destructor, after the member lists are gone. That is why the destructor cuts its
            // signals first.
            socket->setParent(this);
            m_clients.append({socket, socket->requestUrl()});
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &frame) { m_frames.append(frame); });
            // Captures the index and not a reference to the entry, since a later append may move
            // the list's storage.
            connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
                m_clients[index].closed = true;
                m_clients[index].closeCode = int(socket->closeCode());
            });
        }
    });
}

FakeLiveServer::~FakeLiveServer()
{
    // The sockets close as they are deleted; nothing may reach the list then.
    for (const Client &client : std::as_const(m_clients))
        client.socket->disconnect(this);
}

QString FakeLiveServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

bool FakeLiveServer::waitForClients(int count)
{
    return QTest::qWaitFor([&] { return m_clients.size() >= count; }, kWaitMs);
}

FakeLiveServer::Client &FakeLiveServer::client(int index)
{
    // At least one client must have connected. The reference may dangle once another client
    // connects, so don't keep it across a wait.
    return m_clients[index < 0 ? m_clients.size() - 1 : index];
}

void FakeLiveServer::send(const QString &frame, int index)
{
    client(index).socket->sendTextMessage(frame);
}

void FakeLiveServer::sendBinary(const QByteArray &frame, int index)
{
    client(index).socket->sendBinaryMessage(frame);
}

QString FakeLiveServer::nextFrame()
{
    if (!QTest::qWaitFor([&] { return m_frames.size() > m_read; }, kWaitMs))
        return {};
    // Only the read position moves, so receivedFrames() still returns frames already read here.
    return m_frames[m_read++];
}

bool FakeLiveServer::waitForClosed(int index)
{
    // The index is looked up on every poll: with -1, a client that connects meanwhile becomes the
    // one waited for.
    return QTest::qWaitFor([&] { return client(index).closed; }, kWaitMs);
}

} // namespace jukora::live::test

#include "moc_FakeLiveServer.cpp"
