#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace jukora::test {

// A TCP relay on 127.0.0.1 in front of a server (a stand-in service): what
// clients send goes through at once, what the server answers is passed back
// only while the relay is not holding. Tests use it to let replies wait while
// the state they would change moves on.
class HoldingRelay : public QObject {
    Q_OBJECT

public:
    explicit HoldingRelay(quint16 upstreamPort, QObject *parent = nullptr);
    ~HoldingRelay() override;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // While held, answers are kept back; release() passes on what was kept.
    void hold() { m_held = true; }
    // Keeps back only the answers to requests whose request line ("POST
    // /api/…/draw HTTP/1.1") contains `part`; the rest pass. release() ends it.
    void holdMatching(const QByteArray &part) { m_heldPart = part; }
    void release();
    // The next request whose request line contains `part` goes through; once
    // the server has answered it (it acted), the relay drops the answer and
    // closes the client's connection, as a forwarding relay whose upstream
    // hop broke does. Requests after it pass as usual.
    void closeAfterForwarding(const QByteArray &part) { m_closePart = part; }
    // Bytes of answers kept back now.
    qsizetype heldBytes() const;

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray toClient;      // answers kept back
        QByteArray toUpstream;    // sent before the upstream connection was up
        QByteArray requestLine;   // of the request the link's answer belongs to
        bool closesUnanswered = false; // closeAfterForwarding chose this link
    };

    bool holds(const Link &link) const;

    void onNewConnection();
    void flush(Link &link);

    QTcpServer m_server;
    quint16 m_upstreamPort;
    bool m_held = false;
    QByteArray m_heldPart;
    QByteArray m_closePart;
    QList<Link *> m_links;
};

} // namespace jukora::test
