#pragma once

#include "FakeHttpServer.h"
#include "TestPreferences.h"

#include "webservice/ApiResult.h"
#include "webservice/TokenSource.h"

#include "model/AppSettings.h"
#include "model/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>

#include <ostream>

// Readable QString values in test failures.
// One printer of QString for every test helper header a test includes.
#ifndef JUKORA_TEST_QSTRING_PRINTER
#define JUKORA_TEST_QSTRING_PRINTER
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

namespace jukora::test {

// Stored settings in dedicated mode pointing at the fake server.
inline void pointSettingsAt(const QString &baseUrl, const QString &activeEventId = QStringLiteral("evt1"))
{
    AppSettings settings = AppSettings::load();
    settings.developerModeEnabled = true;
    settings.serverMode = ServerMode::dedicated;
    settings.dedicatedServerURL = baseUrl;
    settings.activeEventId = activeEventId;
    settings.save();
}

// The same through the settings store of a test that has one.
inline void pointSettingsAt(SettingsStore &store, const QString &baseUrl,
                            const QString &activeEventId = QStringLiteral("evt1"))
{
    store.update([&](AppSettings &settings) {
        settings.developerModeEnabled = true;
        settings.serverMode = ServerMode::dedicated;
        settings.dedicatedServerURL = baseUrl;
        settings.activeEventId = activeEventId;
    });
}

inline QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Runs a client task to completion on the test's event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A token source with fixed tokens.
class FixedTokens : public webservice::TokenSource {
public:
    std::optional<QString> bearer;
    std::optional<QString> refresh;
    QStringList renewed;

    std::optional<QString> bearerTokenForCurrentServer() const override { return bearer; }
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override { co_return refresh; }
    void setAccessToken(const QString &token) override
    {
        renewed.append(token);
        bearer = token;
    }
};

} // namespace jukora::test
