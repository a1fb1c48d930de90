/*
 * Drives a service running inside the test program, through real HTTP and WebSocket connections.
 * Waiting is done by spinning the Qt event loop until a condition holds or a deadline passes, so
 * calls look synchronous to a test while sockets and timers keep working. HTTP helpers build on
 * httpRequest, and signing in chains three such requests. The live client records incoming frames
 * in a list and reads them through a cursor; its join helpers must run the opening exchange before
 * sending the join itself.
 */
#include "ServiceHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds or the time is up, sleeping while idle.
void spinUntil(const std::function<bool()> &done, int ms)
{
    // WaitForMoreEvents may block for as long as nothing happens. The 10 ms timer wakes it, so the
    // deadline is noticed and conditions on things Qt does not watch, such as a plain descriptor,
    // are checked again.
    QTimer wake;
    wake.start(10);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

void spinEventLoop(const std::function<bool()> &done, int ms)
{
    spinUntil(done, ms);
}

// Names compare without regard to case, and the first match wins; an absent header gives an empty
// array.
QByteArray ServiceHarness::Reply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.toLower() == name.toLower())
            return h.second;
    }
    return {};
}

ServiceConfig ServiceHarness::testConfig()
{
    ServiceConfig config;
    // Port zero lets the system choose a free port, which is why base() asks the running service
    // for the number.
    config.port = 0;
    config.databasePath = QStringLiteral(":memory:");
    config.devMode = true;
    config.journalEnabled = true;
    // Every test guest comes from loopback with an id of its own.
    config.newGuestDevicesPerAddress = 100'000;
    return config;
}

ServiceHarness::ServiceHarness(ServiceConfig config)
    : m_service(std::make_unique<Service>(config))
{
    // A constructor cannot use a fatal assertion, so a failed start is recorded and the test
    // carries on to its next step.
    QString error;
    if (!m_service->start(&error))
        ADD_FAILURE() << "service did not start: " << error.toStdString();
}

QString ServiceHarness::base() const
{
    return QStringLiteral("http://%1:%2").arg(m_host).arg(m_service->port());
}

ServiceHarness::Reply ServiceHarness::request(const QByteArray &method, const QString &path, const QByteArray &body,
                                              const QString &token, const QByteArray &contentType)
{
    return httpRequest(base(), method, path, body, token, contentType, m_cookie);
}

ServiceHarness::Reply httpRequest(const QString &base, const QByteArray &method, const QString &path, const QByteArray &body,
                                  const QString &token, const QByteArray &contentType, const QByteArray &cookie)
{
    // A manager for each call means no connection or cookie carries over from one request to the
    // next.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + path));
    if (!body.isEmpty() || method == "POST" || method == "PATCH" || method == "PUT")
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Null and empty differ here: a null token sends no Authorization header, while an empty one
    // that is not null sends "Bearer " with nothing after it.
    if (!token.isNull())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    spinUntil([reply] { return reply->isFinished(); }, jukora::test::kGiveUpMs);
    ServiceHarness::Reply out;
    // Without an HTTP answer, as after a timeout, the attribute is missing and the status becomes
    // 0. A body that is not a JSON object leaves json empty.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.raw = reply->readAll();
    out.json = QJsonDocument::fromJson(out.raw).object();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    delete reply;
    return out;
}

ServiceHarness::Reply ServiceHarness::send(const QByteArray &method, const QString &path, const QJsonObject &body,
                                           const QString &token)
{
    return request(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

// Connects to loopback whatever setHost says. Without a predicate, a connection the service keeps
// open makes this wait until the deadline.
QByteArray ServiceHarness::raw(const QByteArray &bytes, const std::function<bool(const QByteArray &)> &done)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    spinUntil([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }, jukora::test::kGiveUpMs);
    socket.write(bytes);
    QByteArray received;
    spinUntil([&] {
        received += socket.readAll();
        return (done && done(received)) || socket.state() != QAbstractSocket::ConnectedState;
    }, jukora::test::kGiveUpMs);
    // Takes what is still buffered once the loop has ended.
    received += socket.readAll();
    return received;
}

int wholeReplies(const QByteArray &bytes)
{
    int replies = 0;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            return replies;
        // A head without Content-Length counts as a reply with no body.
        qsizetype length = 0;
        for (const QByteArray &line : bytes.mid(at, end - at).split('\n')) {
            // The name with its colon is 15 characters long, and trimming drops the carriage
            // return that splitting at line feeds leaves behind.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // For a 34-byte head followed by the blank line and a 2-byte body, end is 34 and the reply
        // needs 40 bytes; with 39 it is not counted.
        if (bytes.size() < end + 4 + length)
            return replies;
        ++replies;
        at = end + 4 + length;
    }
}

ServiceHarness::Session ServiceHarness::signIn(const QString &email)
{
    return signInAt(base(), email);
}

ServiceHarness::Session signInAt(const QString &base, const QString &email)
{
    const auto send = [&base](const QString &path, const QJsonObject &body) {
        return httpRequest(base, "POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    };
    ServiceHarness::Session session;
    session.email = email;
    const auto sent = send("/api/auth/otp/send", {{"email", email}});
    EXPECT_EQ(sent.status, 200) << sent.raw.toStdString();
    // Encoding keeps characters such as "+" or "&" in an address from changing the query's
    // meaning.
    const auto code = httpRequest(base, "GET", "/api/dev/otp?email=" + QString::fromUtf8(QUrl::toPercentEncoding(email)));
    const auto verified = send("/api/auth/otp/verify", {{"email", email}, {"code", code.json.value("code")}});
    EXPECT_EQ(verified.status, 200) << verified.raw.toStdString();
    // The expectations above do not stop the function, so after a failed sign-in these fields are
    // simply empty strings.
    session.djUuid = verified.json.value("djUuid").toString();
    session.accessToken = verified.json.value("accessToken").toString();
    session.refreshToken = verified.json.value("refreshToken").toString();
    return session;
}

QString ServiceHarness::createEvent(const QString &token, const QString &id, const QString &pin)
{
    const Reply r = send("POST", "/api/events", {{"djName", "DJ Test"}, {"eventName", "Party " + id}, {"djPin", pin}, {"id", id}},
                         token);
    EXPECT_EQ(r.status, 201) << r.raw.toStdString();
    return r.json.value("id").toString();
}

ServiceHarness::Reply ServiceHarness::guestRequest(const QString &eventId, const QString &device, const QString &title,
                                                   const QString &name)
{
    return send("POST", "/api/guest/events/" + eventId + "/requests",
                {{"title", title}, {"artist", "Artist"}, {"guestName", name}, {"deviceId", device},
                 {"sessionId", "session-" + device}});
}

LiveClient::LiveClient(const QString &base, const QString &query)
{
    // The base is the same http address the HTTP helpers use; only the scheme changes.
    QString url = base;
    url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &frame) {
        // Only the exact frame "2" is a ping to answer. It is recorded like the others, so
        // frames() shows pings too. Turning answerPings off imitates a client that has gone
        // silent.
        if (frame == QLatin1String("2") && answerPings)
            m_socket.sendTextMessage(QStringLiteral("3"));
        m_frames.append(frame);
    });
    QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { m_closed = true; });
    m_socket.open(QUrl(url + QStringLiteral("/ws/?") + query));
}

bool LiveClient::waitConnected(int ms)
{
    spinUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed; }, ms);
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QString LiveClient::waitFor(const QString &prefix, int ms)
{
    QString found;
    spinUntil([&] {
        // Frames passed over are consumed along with the match. Waiting for B when A, B arrived
        // skips A for good, so waits must follow the order of arrival.
        while (m_read < m_frames.size()) {
            const QString f = m_frames.at(m_read++);
            if (f.startsWith(prefix)) {
                found = f;
                return true;
            }
        }
        return false;
    }, ms);
    return found;
}

std::optional<QJsonValue> LiveClient::waitEvent(const QString &name, int ms)
{
    // The closing quote belongs to the prefix, so a longer event name beginning the same way does
    // not match.
    const QString prefix = QStringLiteral("42[\"") + name + QLatin1Char('"');
    const QString frame = waitFor(prefix, ms);
    if (frame.isEmpty())
        return std::nullopt;
    const QJsonArray array = QJsonDocument::fromJson(frame.mid(2).toUtf8()).array();
    // No value at all means the frame never came; a null JSON value means it came without a
    // payload.
    return array.size() > 1 ? array.at(1) : QJsonValue();
}

bool LiveClient::waitClosed(int ms)
{
    spinUntil([this] { return m_closed; }, ms);
    return m_closed;
}

void LiveClient::joinDj(const QString &eventId, const QString &token)
{
    // The order matters: the service's opening frame, then "40" and its answer, and only then the
    // event that joins.
    waitFor(QStringLiteral("0{"));
    send(QStringLiteral("40"));
    waitFor(QStringLiteral("40"));
    QJsonObject join{{"eventId", eventId}};
    if (!token.isEmpty())
        join.insert("token", token);
    send(QStringLiteral("42") + QString::fromUtf8(QJsonDocument(QJsonArray{"join-dj", join}).toJson(QJsonDocument::Compact)));
    settle();
}

void LiveClient::settle()
{
    // The service reads a socket's frames in order: once it has answered a
    // probe sent after the join, it has read the join too. The answer is
    // taken out of the frames, so tests see only what they expect.
    const qsizetype from = m_frames.size();
    send(QStringLiteral("2probe"));
    qsizetype at = -1;
    spinUntil([&] {
        at = m_frames.indexOf(QStringLiteral("3probe"), from);
        return at >= 0 || m_closed;
    }, jukora::test::kGiveUpMs);
    if (at >= 0) {
        m_frames.removeAt(at);
        if (at < m_read)
            --m_read;
    } else if (!m_closed) {
        ADD_FAILURE() << "the service did not answer a probe on the live channel";
    }
}

void LiveClient::joinGuest(const QString &eventId, const QString &device, const QString &session)
{
    waitFor(QStringLiteral("0{"));
    send(QStringLiteral("40"));
    waitFor(QStringLiteral("40"));
    // The values go into the JSON text unescaped, so they must contain no quotes or backslashes.
    // Passing all three to one arg call keeps a "%2" inside an id from being replaced.
    send(QStringLiteral("42[\"join-guest\",{\"eventId\":\"%1\",\"deviceId\":\"%2\",\"sessionId\":\"%3\"}]")
             .arg(eventId, device, session));
    settle();
}
