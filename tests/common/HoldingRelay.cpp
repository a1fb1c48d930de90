/*
 * Passes TCP traffic between loopback clients and the server on the upstream port, so that answers
 * can be delayed or dropped. Each accepted client gets a Link that pairs it with a second socket
 * to the server. Client bytes go on at once, or wait in toUpstream until that socket is connected.
 * Answers are collected in toClient, and flush() alone writes them to the client, after asking
 * holds().
 */
#include "HoldingRelay.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

namespace jukora::test {

HoldingRelay::HoldingRelay(quint16 upstreamPort, QObject *parent)
    : QObject(parent)
    , m_upstreamPort(upstreamPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HoldingRelay::onNewConnection);
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HoldingRelay::~HoldingRelay()
{
    for (Link *link : std::as_const(m_links)) {
        // The sockets go before their link, because deleting a connected socket can still emit
        // disconnected, whose slot reads the link.
        delete link->client.data();
        delete link->upstream.data();
        delete link;
    }
}

QString HoldingRelay::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HoldingRelay::release()
{
    // Both kinds of hold end before the flush, since flush() asks holds() again for each link.
    m_held = false;
    m_heldPart.clear();
    for (Link *link : std::as_const(m_links))
        flush(*link);
}

qsizetype HoldingRelay::heldBytes() const
{
    qsizetype n = 0;
    for (const Link *link : m_links)
        n += link->toClient.size();
    return n;
}

void HoldingRelay::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *link = new Link;
        m_links.append(link);
        link->client = client;
        link->upstream = new QTcpSocket(this);
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, link] {
            const QByteArray bytes = link->client->readAll();
            // One request at a time per connection: a new request line
            // starts with a method, body bytes rarely do.
            static const QRegularExpression start(QStringLiteral("^[A-Z]+ /\\S* HTTP/1\\.[01]\r\n"));
            // For "POST /api/x HTTP/1.1" end is 20; the match sees 22 bytes, as the pattern needs
            // the line break. Other bytes leave requestLine alone, so a later body still belongs
            // to its request.
            if (const qsizetype end = bytes.indexOf("\r\n");
                end > 0 && start.match(QString::fromLatin1(bytes.left(end + 2))).hasMatch()) {
                link->requestLine = bytes.left(end);
                if (!m_closePart.isEmpty() && link->requestLine.contains(m_closePart)) {
                    link->closesUnanswered = true;
                    // Cleared at the first match, so one call picks one request.
                    m_closePart.clear();
                }
            }
            if (link->upstream && link->upstream->state() == QAbstractSocket::ConnectedState)
                link->upstream->write(bytes);
            else
                link->toUpstream += bytes;
        });
        connect(link->upstream, &QTcpSocket::connected, this, [link] {
            link->upstream->write(link->toUpstream);
            link->toUpstream.clear();
        });
        connect(link->upstream, &QTcpSocket::readyRead, this, [this, link] {
            if (link->closesUnanswered) {
                // The server acted; the client hears nothing of it.
                link->upstream->readAll();
                link->upstream->abort();
                if (link->client)
                    link->client->disconnectFromHost();
                return;
            }
            link->toClient += link->upstream->readAll();
            flush(*link);
        });
        connect(client, &QTcpSocket::disconnected, this, [link] {
            if (link->upstream)
                link->upstream->disconnectFromHost();
        });
        link->upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

bool HoldingRelay::holds(const Link &link) const
{
    // An empty part means no filter; contains() would find it in every request line.
    return m_held || (!m_heldPart.isEmpty() && link.requestLine.contains(m_heldPart));
}

void HoldingRelay::flush(Link &link)
{
    if (holds(link) || link.toClient.isEmpty() || !link.client)
        return;
    link.client->write(link.toClient);
    link.toClient.clear();
}

} // namespace jukora::test

#include "moc_HoldingRelay.cpp"
