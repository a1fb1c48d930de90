#pragma once

#include "Waits.h"

#include "service/Service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWebSocket>

#include <functional>
#include <memory>

// Runs the event loop until done() holds, giving up at the shared deadline
// (a shorter `ms` only where a test shows that something does not happen).
void spinEventLoop(const std::function<bool()> &done, int ms = jukora::test::kGiveUpMs);

// Runs the service in-process on a free loopback port and talks to it
// over real sockets.
class ServiceHarness
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray raw;
        QJsonObject json;
        QList<QPair<QByteArray, QByteArray>> headers;

        QByteArray header(const QByteArray &name) const;
        QString error() const { return json.value("error").toString(); }
    };

    struct Session
    {
        QString email;
        QString djUuid;
        QString accessToken;
        QString refreshToken;
    };

    static ServiceConfig testConfig();
    explicit ServiceHarness(ServiceConfig config = testConfig());

    Service &service() { return *m_service; }
    QString base() const;
    // The address request() goes to (127.0.0.1 unless set).
    void setHost(const QString &host) { m_host = host; }
    // The Cookie header request() sends from now on (empty: none).
    void setCookie(const QByteArray &cookie) { m_cookie = cookie; }

    Reply request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  const QString &token = {}, const QByteArray &contentType = "application/json");
    Reply get(const QString &path, const QString &token = {}) { return request("GET", path, {}, token); }
    Reply send(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token = {});
    // Writes raw bytes on a new connection and returns everything read until
    // `done` holds for it or, without `done`, until the service closes the connection.
    QByteArray raw(const QByteArray &bytes, const std::function<bool(const QByteArray &)> &done = {});

    Session signIn(const QString &email);
    QString createEvent(const QString &token, const QString &id, const QString &pin = QStringLiteral("1234"));
    Reply guestRequest(const QString &eventId, const QString &device, const QString &title,
                       const QString &name = QStringLiteral("Guest"));

private:
    std::unique_ptr<Service> m_service;
    QString m_host = QStringLiteral("127.0.0.1");
    QByteArray m_cookie;
};

// One request to the service at `base` ("http://host:port"), from loopback.
ServiceHarness::Reply httpRequest(const QString &base, const QByteArray &method, const QString &path,
                                  const QByteArray &body = {}, const QString &token = {},
                                  const QByteArray &contentType = "application/json", const QByteArray &cookie = {});
// How many whole replies (head and Content-Length body) the bytes start with.
int wholeReplies(const QByteArray &bytes);
// Signs in with the code the service shows in dev mode.
ServiceHarness::Session signInAt(const QString &base, const QString &email);

// A live channel client that speaks the frames by hand.
class LiveClient
{
public:
    explicit LiveClient(const QString &base, const QString &query = QStringLiteral("EIO=4&transport=websocket"));
    // The waits give up at the shared deadline; a shorter `ms` only where a
    // test shows that something does not come.
    bool waitConnected(int ms = jukora::test::kGiveUpMs);
    void send(const QString &frame) { m_socket.sendTextMessage(frame); }
    // Waits for the next frame that starts with the prefix; empty on timeout.
    QString waitFor(const QString &prefix, int ms = jukora::test::kGiveUpMs);
    // Waits for an event frame of this name and returns its payload.
    std::optional<QJsonValue> waitEvent(const QString &name, int ms = jukora::test::kGiveUpMs);
    bool waitClosed(int ms = jukora::test::kGiveUpMs);
    // With a token, the join proves the event's owner.
    void joinDj(const QString &eventId, const QString &token = {});
    void joinGuest(const QString &eventId, const QString &device, const QString &session);
    void settle();
    QStringList frames() const { return m_frames; }
    QWebSocket &socket() { return m_socket; }
    bool answerPings = true;

private:
    QWebSocket m_socket;
    QStringList m_frames;
    int m_read = 0;
    bool m_closed = false;
};
