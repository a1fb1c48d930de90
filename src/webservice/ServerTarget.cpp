/*
 * Works out which server a request goes to and which slot its tokens belong to. current() prefers
 * the in-memory override and otherwise loads the stored settings, so a change takes effect at the
 * next call. The override and the test routes are statics shared by the whole process.
 */
#include "ServerTarget.h"

#include <QHash>

namespace jukora::webservice {

namespace {

std::optional<QString> &overrideUrl()
{
    static std::optional<QString> url;
    return url;
}

QHash<QString, QString> &testRoutes()
{
    static QHash<QString, QString> routes;
    return routes;
}

} // namespace

ServerTarget ServerTarget::current()
{
    if (const auto url = overrideUrl()) {
        ServerTarget target;
        target.baseUrl = *url;
        target.developerMode = true;
        target.mode = ServerMode::dedicated;
        // setOverride keeps no empty address, so the dedicated slot here has an address behind it.
        target.tokenSlot = ServerMode::dedicated;
        return target;
    }
    return fromSettings(AppSettings::load());
}

ServerTarget ServerTarget::fromSettings(const AppSettings &settings)
{
    ServerTarget target;
    target.baseUrl = settings.serverBaseURL();
    target.developerMode = settings.developerModeEnabled;
    target.mode = settings.serverMode;
    // With developer mode off and a stored mode of dedicated, mode still says dedicated while
    // tokenSlot is production.
    if (!settings.developerModeEnabled)
        target.tokenSlot = ServerMode::production;
    else if (settings.serverMode == ServerMode::dedicated && settings.dedicatedServerURL.isEmpty())
        target.tokenSlot = ServerMode::production;
    else
        target.tokenSlot = settings.serverMode;
    return target;
}

void ServerTarget::setOverride(const QString &baseUrl)
{
    if (baseUrl.isEmpty())
        overrideUrl().reset();
    else
        overrideUrl() = baseUrl;
}

std::optional<QString> ServerTarget::override()
{
    return overrideUrl();
}

QString ServerTarget::reachableUrl(const QString &baseUrl)
{
    // The second argument is the fallback; the lookup matches the exact text, so a trailing slash
    // makes another key.
    return testRoutes().value(baseUrl, baseUrl);
}

void ServerTarget::routeForTesting(const QString &baseUrl, const QString &localUrl)
{
    if (localUrl.isEmpty())
        testRoutes().remove(baseUrl);
    else
        testRoutes().insert(baseUrl, localUrl);
}

QString ServerTarget::modeDescription() const
{
    return QStringLiteral(" (devMode=%1, mode=%2)")
        .arg(developerMode ? QStringLiteral("true") : QStringLiteral("false"), toWire(mode));
}

} // namespace jukora::webservice
