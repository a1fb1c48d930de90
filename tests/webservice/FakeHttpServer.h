#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace jukora::test {

// A small HTTP/1.1 server on 127.0.0.1 (port 0) for client tests. It records
// every request (request line, headers, body) and answers by a handler or by
// replies queued per "METHOD path" key; anything unplanned gets 599.
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;   // the request target exactly as sent ("/api/x?q=1")
        QMap<QByteArray, QByteArray> headers;  // names lower-case
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QString line() const { return QString::fromLatin1(method + ' ' + target); }
    };

    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };

    // A 401 that refuses the bearer token itself (RFC 6750), as the service
    // answers an expired or unknown token: the client renews it.
    static Reply tokenRefused(QByteArray body = R"({"error":"access token expired or unknown"})")
    {
        return {401, std::move(body), "application/json", {{"WWW-Authenticate", R"(Bearer realm="jukora", error="invalid_token")"}}};
    }

    using Handler = std::function<Reply(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Replies for "METHOD target" (target with query), used in order; the
    // last one repeats until another reply is planned for the same key.
    void reply(const QByteArray &method, const QByteArray &target, Reply reply);
    // Answers every request that has no queued reply.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<Request> &requests() const { return m_requests; }
    QStringList requestLines() const;
    void clear() { m_requests.clear(); }

private:
    void onNewConnection();
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QList<Request> m_requests;
    struct Planned {
        QList<Reply> replies;
        bool lastUsed = false;
    };
    QHash<QByteArray, Planned> m_replies;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace jukora::test
