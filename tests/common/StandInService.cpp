/*
 * Runs a Service inside the test process, on the caller's thread or on one of its own, and offers
 * HTTP calls to it. Plain requests go through call(), which waits for the reply; the guest, code
 * and token helpers build on it. signIn() and one createEvent() go through AuthStore and APIClient
 * instead and wait for their coroutines. One of the start methods has to succeed before the other
 * calls, since they use m_service, and stop() takes down whichever form was started.
 */
#include "StandInService.h"
#include "Waits.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace jukora::test {

namespace {

// Shared by both createEvent() forms, so the client and the plain HTTP call send the same fields.
QJsonObject eventBody(const QString &id, const QString &djName, const QString &eventName, const QString &djPin)
{
    return {{"djName", djName}, {"eventName", eventName}, {"djPin", djPin}, {"id", id}};
}

} // namespace

::testing::AssertionResult StandInService::start(bool journal)
{
    ServiceConfig config;
    config.journalEnabled = journal;
    return start(config);
}

::testing::AssertionResult StandInService::start(ServiceConfig config)
{
    // Overrides the caller's port: 0 asks for a free one, and base() reads the real one from the
    // service.
    config.port = 0;
    config.devMode = true;
    // The tests' guests all come from loopback, each with an id of its own.
    config.newGuestDevicesPerAddress = qMax(config.newGuestDevicesPerAddress, 100'000);
    m_service = std::make_unique<Service>(config);
    QString error;
    if (!m_service->start(&error))
        return ::testing::AssertionFailure() << "the stand-in service did not start: " << error.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StandInService::startOnOwnThread(ServiceConfig config)
{
    config.port = 0;
    config.devMode = true;
    // The tests' guests all come from loopback, each with an id of its own.
    config.newGuestDevicesPerAddress = qMax(config.newGuestDevicesPerAddress, 100'000);
    m_thread = std::make_unique<QThread>();
    m_threadContext = std::make_unique<QObject>();
    // The context object gives invokeMethod() a receiver on the new thread, so the lambdas passed
    // with it run there.
    m_threadContext->moveToThread(m_thread.get());
    // The thread must be running before the blocking call below, which would otherwise wait
    // forever.
    m_thread->start();
    QString error;
    bool started = false;
    QMetaObject::invokeMethod(
        m_threadContext.get(),
        [&] {
            // Built on the new thread, so the QObjects it creates belong to that thread. The
            // lambda may capture locals by reference because the caller is blocked until it
            // returns.
            m_service = std::make_unique<Service>(config);
            started = m_service->start(&error);
        },
        Qt::BlockingQueuedConnection);
    // The thread keeps running after a failed start until stop() or the destructor ends it.
    if (!started)
        return ::testing::AssertionFailure() << "the stand-in service did not start: " << error.toStdString();
    return ::testing::AssertionSuccess();
}

void StandInService::stop()
{
    // Without a thread the service goes right here. A second stop() also lands here and finds
    // nothing left to reset.
    if (!m_thread) {
        m_service.reset();
        return;
    }
    // The service is destroyed on the thread it was made on, as its sockets and timers must be.
    // Only then does the thread quit, because this call needs its event loop.
    QMetaObject::invokeMethod(m_threadContext.get(), [this] { m_service.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_threadContext.reset();
    m_thread.reset();
}

StandInService::~StandInService()
{
    // Destroying a QThread that still runs aborts the program, so the thread is ended before the
    // members go.
    stop();
}

QString StandInService::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_service->port());
}

StandInService::Reply StandInService::call(const QByteArray &method, const QString &pathOrUrl, const QJsonObject &body,
                                           const QString &bearer) const
{
    // "/api/events" gets base() put in front; anything not starting with a slash is taken as a
    // whole URL.
    const QUrl url(pathOrUrl.startsWith(QLatin1Char('/')) ? base() + pathOrUrl : pathOrUrl);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply *reply
        = manager.sendCustomRequest(request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    // The wait keeps this thread's event loop turning, which lets a service started on the same
    // thread answer. On timeout the abort finishes the reply, and status is 0 if no status line
    // had come.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, jukora::test::kGiveUpMs))
        reply->abort();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.raw = reply->readAll();
    // A body that is not a JSON object leaves json empty; raw still has the bytes for failure
    // messages.
    out.json = QJsonDocument::fromJson(out.raw).object();
    // Deleted before the local manager, which is its parent, goes out of scope.
    delete reply;
    return out;
}

StandInService::Reply StandInService::guestPost(const QString &eventId, const QString &what, const QJsonObject &body) const
{
    return call("POST", QStringLiteral("/api/guest/events/%1/%2").arg(eventId, what), body);
}

void StandInService::expireAccessTokens() const
{
    m_service->authService().expireAccessTokens();
}

QString StandInService::otpCode(const QString &email) const
{
    // Encoding matters for addresses with a plus sign: it is sent as %2B, since a bare + in a
    // query can be read as a space.
    const Reply code = call("GET", QStringLiteral("/api/dev/otp?email=") + QString::fromUtf8(QUrl::toPercentEncoding(email)));
    EXPECT_EQ(code.status, 200) << code.raw.toStdString();
    return code.json.value(QStringLiteral("code")).toString();
}

QList<RequestJournal::Entry> StandInService::journalOf(const QByteArray &method, const QString &pathPart) const
{
    QList<RequestJournal::Entry> out;
    for (const RequestJournal::Entry &e : m_service->journal().entries()) {
        // The method must be equal, while the path only has to contain the part.
        if (e.method == method && e.path.contains(pathPart))
            out.append(e);
    }
    return out;
}

::testing::AssertionResult StandInService::signIn(webservice::AuthStore &auth, const QString &email) const
{
    // The code has to be sent first, since otpCode() fetches it for the verification that follows.
    if (!QCoro::waitFor(auth.sendOTP(email)))
        return ::testing::AssertionFailure() << "the code was not sent to " << email.toStdString();
    QCoro::waitFor(auth.verifyOTP(email, otpCode(email)));
    // The outcome is read from the store's state after the wait, not from the coroutine's result.
    if (auth.state() != webservice::AuthStore::State::Authenticated)
        return ::testing::AssertionFailure() << "not signed in: " << auth.errorMessage().value_or(QString()).toStdString();
    return ::testing::AssertionSuccess();
}

QString StandInService::signInForToken(const QString &email) const
{
    const Reply sent = call("POST", QStringLiteral("/api/auth/otp/send"), {{"email", email}});
    // These expectations record a failure but do not stop the function, so a refused sign-in
    // returns an empty token.
    EXPECT_EQ(sent.status, 200) << sent.raw.toStdString();
    const Reply verified = call("POST", QStringLiteral("/api/auth/otp/verify"), {{"email", email}, {"code", otpCode(email)}});
    EXPECT_EQ(verified.status, 200) << verified.raw.toStdString();
    const QString token = verified.json.value(QStringLiteral("accessToken")).toString();
    EXPECT_FALSE(token.isEmpty());
    return token;
}

::testing::AssertionResult StandInService::createEvent(webservice::APIClient &client, const QString &id,
                                                       const QString &djName, const QString &eventName,
                                                       const QString &djPin) const
{
    const QByteArray body = QJsonDocument(eventBody(id, djName, eventName, djPin)).toJson();
    const auto created = QCoro::waitFor(client.authorizedPost(QStringLiteral("/api/events"), body));
    if (!created)
        return ::testing::AssertionFailure() << "the event " << id.toStdString() << " was not created";
    return ::testing::AssertionSuccess();
}

StandInService::Reply StandInService::createEvent(const QString &bearer, const QString &id, const QString &djName,
                                                  const QString &eventName, const QString &djPin) const
{
    // The reply is returned unchecked, so a test can also look at a refusal.
    return call("POST", QStringLiteral("/api/events"), eventBody(id, djName, eventName, djPin), bearer);
}

} // namespace jukora::test
