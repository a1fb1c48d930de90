#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// One client connection speaking HTTP/1.1 with keep-alive. Bodies need a
// Content-Length and are capped per route; a WebSocket upgrade is handed
// over untouched (the handshake bytes stay in the socket).
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;
    using BodyLimit = std::function<qint64(const QByteArray &method, const QString &path)>;
    // Returns true when it took the socket; false lets the connection answer 400.
    using UpgradeHandler = std::function<bool(QTcpSocket *, const HttpRequest &)>;

    static constexpr qint64 kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaders = 100;
    static constexpr int kIdleTimeoutMs = 60'000;
    static constexpr int kRequestTimeoutMs = 60'000;

    HttpConnection(QTcpSocket *socket, Handler handler, BodyLimit bodyLimit,
                   UpgradeHandler upgrade, QObject *parent = nullptr);
    ~HttpConnection() override;

signals:
    void closed();

private:
    enum class State { Head, Body, Closing };

    void attach();
    void onReadyRead();
    void processBuffered();
    bool readHead();
    void dispatch();
    void writeResponse(const HttpResponse &response, bool keepAlive);
    void failAndClose(int status, const QString &message);
    void finish();

    QPointer<QTcpSocket> m_socket;
    Handler m_handler;
    BodyLimit m_bodyLimit;
    UpgradeHandler m_upgrade;
    QTimer m_timer;
    State m_state = State::Head;
    HttpRequest m_request;
    qint64 m_contentLength = 0;
    bool m_keepAlive = true;
    bool m_finished = false;
    bool m_inRequest = false;
};
