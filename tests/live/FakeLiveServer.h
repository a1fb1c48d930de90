#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace jukora::live::test {

// A WebSocket server on a free local port that plays the web service's side
// of the live channel frame by frame, as the test dictates.
class FakeLiveServer : public QObject {
    Q_OBJECT
public:
    struct Client {
        QWebSocket *socket = nullptr;
        QUrl requestUrl;
        bool closed = false;
        int closeCode = -1; // the code the client closed with, if it sent one
    };

    FakeLiveServer();
    ~FakeLiveServer() override;

    QString baseUrl() const;
    // Waits until at least count clients have connected.
    bool waitForClients(int count);
    Client &client(int index = -1); // -1: the latest
    int clientCount() const { return int(m_clients.size()); }

    void send(const QString &frame, int index = -1);
    void sendBinary(const QByteArray &frame, int index = -1);
    // The next frame the clients sent, in arrival order; empty after 5 s without one.
    QString nextFrame();
    QStringList receivedFrames() const { return m_frames; }
    bool waitForClosed(int index = -1);

private:
    QWebSocketServer m_server;
    QList<Client> m_clients;
    QStringList m_frames;
    qsizetype m_read = 0;
};

} // namespace jukora::live::test
