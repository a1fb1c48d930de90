/*
 * Each socket's incoming bytes collect in its own buffer until a whole request is there; it is
 * then cut off, recorded and answered on the same connection. A queued reply wins over the
 * handler, and the handler over the built-in 599. Everything is driven by socket signals, so the
 * thread that owns the server must run an event loop.
 */
#include "FakeHttpServer.h"

#include <QTcpSocket>

namespace jukora::test {

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back from the listener.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // The sockets belong to the listener; drop them before the buffers go.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        // Deleting a connected socket can emit disconnected, and the lambda would then call
        // deleteLater() on an object already being destroyed.
        socket->disconnect(this);
        delete socket;
    }
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeHttpServer::reply(const QByteArray &method, const QByteArray &target, Reply reply)
{
    Planned &planned = m_replies[method + ' ' + target];
    // With A and B queued, requests get A, B, B. Planning C after that drops B, so the next
    // request gets C; planned before B was served, C would queue behind it.
    if (planned.lastUsed) {
        planned.replies.clear();
        planned.lastUsed = false;
    }
    planned.replies.append(std::move(reply));
}

QStringList FakeHttpServer::requestLines() const
{
    QStringList lines;
    for (const Request &request : m_requests)
        lines.append(request.line());
    return lines;
}

void FakeHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::serve(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold part of a request or several; an incomplete one stays buffered for the
    // next readyRead.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank-line separator: with headerEnd 40 and length 10, 54 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        Reply answer {599, "{\"error\":\"no reply planned\"}"};
        Planned &planned = m_replies[request.method + ' ' + request.target];
        if (planned.replies.size() > 1) {
            answer = planned.replies.takeFirst();
        } else if (!planned.replies.isEmpty()) {
            answer = planned.replies.first();
            planned.lastUsed = true;
        } else if (m_handler)
            answer = m_handler(request);

        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        if (!answer.contentType.isEmpty())
            response += "Content-Type: " + answer.contentType + "\r\n";
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        response += "Connection: keep-alive\r\n\r\n";
        response += answer.body;
        socket->write(response);
    }
}

} // namespace jukora::test

#include "moc_FakeHttpServer.cpp"
