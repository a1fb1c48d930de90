#pragma once

#include "FakeHttpServer.h"
#include "TestPreferences.h"
#include "Waits.h"

#include "matching/SpotifyService.h"
#include "platform/SecretBackend.h"

#include "HeldSecretBackend.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QUrlQuery>

#include <ostream>

// One printer of QString for every test helper header a test includes.
#ifndef JUKORA_TEST_QSTRING_PRINTER
#define JUKORA_TEST_QSTRING_PRINTER
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

namespace jukora::matching::test {

// Awaits a task and keeps its result; a plain coroutine (not a lambda), so
// nothing it uses lives in a temporary closure.
template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

// Runs the event loop until the condition holds, giving up at the shared deadline.
template <typename F>
bool waitUntil(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < jukora::test::kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Answers a sign-in at once with a callback built from the state it was given;
// with `waits` set, the sign-in waits for the browser until cancel().
class FakeAuthorization : public AuthorizationSession {
public:
    QUrl lastAddress;
    QString lastState;
    // "%STATE%" in the callback text is replaced by the sign-in's state.
    QString callback = QStringLiteral("jukora://spotify-callback?code=the-code&state=%STATE%");
    QString error;
    bool waits = false;

    bool isWaiting() const { return m_waiting && !m_waiting->future().isFinished(); }
    void cancel() override
    {
        if (isWaiting())
            m_waiting->finish();
    }

    QCoro::Task<AuthorizationOutcome> authorize(QUrl address, QString state) override
    {
        lastAddress = address;
        lastState = state;
        if (waits) {
            const auto waiting = std::make_shared<QPromise<void>>();
            m_waiting = waiting;
            waiting->start();
            co_await waiting->future();
            co_return AuthorizationOutcome {std::nullopt, QStringLiteral("Die Anmeldung wurde abgebrochen.")};
        }
        if (!error.isEmpty())
            co_return AuthorizationOutcome {std::nullopt, error};
        QString text = callback;
        text.replace(QStringLiteral("%STATE%"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        co_return AuthorizationOutcome {QUrl(text), QString()};
    }

private:
    std::shared_ptr<QPromise<void>> m_waiting;
};

// A Spotify client against one local fake server for accounts and Web API.
struct SpotifyFixture {
    jukora::test::TestPreferences preferences;
    jukora::test::HeldSecretBackend backend; // answers at once until a test holds it
    jukora::test::FakeHttpServer server;
    FakeAuthorization authorization;
    QDateTime clock = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<StreamingSecrets> secrets;
    std::unique_ptr<SpotifyService> service;

    explicit SpotifyFixture(const QString &clientId = QStringLiteral("client123"))
    {
        AppSettings settings = AppSettings::load(preferences.store());
        settings.spotifyClientId = clientId;
        settings.save(preferences.store());
        backend.release();
        backend.setItem(QString::fromLatin1(StreamingSecrets::kService),
                        QString::fromLatin1(StreamingSecrets::kSpotifyClientSecret), "s3cret");
    }

    SpotifyService &make()
    {
        settings = std::make_unique<SettingsStore>(preferences.store());
        secrets = std::make_unique<StreamingSecrets>(backend, preferences.store(), SettingsAccess::of(*settings));
        SpotifyEndpoints endpoints;
        endpoints.accounts = QUrl(server.baseUrl());
        endpoints.api = QUrl(server.baseUrl());
        service = std::make_unique<SpotifyService>(
            SpotifyService::Dependencies {*secrets, preferences.store(), authorization, endpoints});
        service->setClock([this] { return clock; });
        return *service;
    }

    std::optional<QByteArray> storedRefreshToken() const
    {
        return backend.items().contains({QString::fromLatin1(StreamingSecrets::kService),
                                         QString::fromLatin1(StreamingSecrets::kSpotifyRefreshToken)})
            ? std::optional(backend.items().value({QString::fromLatin1(StreamingSecrets::kService),
                                                   QString::fromLatin1(StreamingSecrets::kSpotifyRefreshToken)}))
            : std::nullopt;
    }

    void storeRefreshToken(const QByteArray &token)
    {
        backend.setItem(QString::fromLatin1(StreamingSecrets::kService),
                        QString::fromLatin1(StreamingSecrets::kSpotifyRefreshToken), token);
    }
};

inline QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray tokenBody(const QString &access, qint64 expiresIn, const std::optional<QString> &refresh = std::nullopt)
{
    QJsonObject o {{QStringLiteral("access_token"), access}, {QStringLiteral("expires_in"), expiresIn}};
    if (refresh)
        o.insert(QStringLiteral("refresh_token"), *refresh);
    return jsonBytes(o);
}

inline QUrlQuery formOf(const QByteArray &body)
{
    return QUrlQuery(QString::fromLatin1(body));
}

} // namespace jukora::matching::test
