// The developer, web console, account and about parts of the settings screen
// and the account task that runs when it appears.

#include "SettingsView.h"

#include "ui/HandedIn.h"
#include "ServerSwitchQueue.h"

#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/ServerTarget.h"

#include "model/LocalizedString.h"
#include "model/SavedEvent.h"

#include <QDebug>
#include <QTimer>

#include <QCoroTimer>

#include <array>
#include <chrono>

namespace jukora::settings {

QString SettingsView::baseUrl() const
{
    // The address requests go to now (a start-time override included).
    return webservice::ServerTarget::current().baseUrl;
}

// ---- Account task ----------------------------------------------------------------------

QCoro::Task<> SettingsView::loadAccountInfo()
{
    QPointer<SettingsView> self(this);
    if (QPointer<webservice::AuthStore> auth = m_auth) {
        co_await auth->fetchRole();
        if (!self)
            co_return;
    }
    co_await fetchAccountEmail();
    if (!self)
        co_return;
    refreshNotificationStatus();
}

QCoro::Task<> SettingsView::fetchAccountEmail()
{
    QPointer<SettingsView> self(this);
    webservice::APIClient *given = client();
    if (!given)
        co_return;
    const webservice::ApiResult<DJProfile> profile = co_await given->fetchProfile();
    if (!self || !profile)
        co_return;
    m_djEmail = profile->email;
    Q_EMIT changed();
    const QString email = profile->email.value_or(QString());
    if (!email.isEmpty() && m_settings && m_settings->current().djEmail.isEmpty())
        m_settings->update([email](AppSettings &s) { s.djEmail = email; });
}

bool SettingsView::showsSignedInRow() const
{
    return m_djEmail.has_value() || (m_settings && !m_settings->current().djEmail.isEmpty());
}

QString SettingsView::signedInEmail() const
{
    if (m_djEmail)
        return *m_djEmail;
    return m_settings ? m_settings->current().djEmail : QString();
}

QString SettingsView::userRole() const
{
    return m_auth ? m_auth->userRole() : QStringLiteral("user");
}

QString SettingsView::capitalisedWords(const QString &text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            out[i] = out.at(i).toUpper();
            wordStart = false;
        }
    }
    return out;
}

QString SettingsView::roleDisplay() const
{
    // The roles the web service knows by name; another one as its words.
    const QString role = userRole();
    if (role == QLatin1String("dj"))
        return localizedString(QStringLiteral("settings_role_dj"));
    if (role == QLatin1String("developer"))
        return localizedString(QStringLiteral("settings_role_developer"));
    if (role == QLatin1String("admin"))
        return localizedString(QStringLiteral("settings_role_admin"));
    return capitalisedWords(role);
}

// ---- Developer mode and server --------------------------------------------------------

bool SettingsView::showsDeveloperSection() const
{
    const QString role = userRole();
    return role == QLatin1String("developer") || role == QLatin1String("admin");
}

bool SettingsView::showsAdminLink() const
{
    return userRole() == QLatin1String("admin");
}

QString SettingsView::activeServerUrl() const
{
    return baseUrl();
}

QString SettingsView::activeServerColor() const
{
    const webservice::ServerTarget target = webservice::ServerTarget::current();
    if (!target.developerMode)
        return QStringLiteral("secondary");
    switch (target.mode) {
    case ServerMode::production:
        return QStringLiteral("secondary");
    case ServerMode::development:
        return QStringLiteral("orange");
    case ServerMode::dedicated:
        return QStringLiteral("purple");
    }
    return QStringLiteral("secondary");
}

QString SettingsView::serverOverride() const
{
    return webservice::ServerTarget::override().value_or(QString());
}

QString SettingsView::serverBadgeLabel() const
{
    // The development service's own address is named at build time and need
    // not begin with "dev.", so it counts by itself.
    const QString base = baseUrl();
    if (base.contains(QLatin1String("dev.")) || base == AppSettings::developmentBaseURL())
        return QStringLiteral("Development");
    const webservice::ServerTarget target = webservice::ServerTarget::current();
    if (target.developerMode && target.mode == ServerMode::dedicated)
        return QStringLiteral("Dedicated");
    return QStringLiteral("Production");
}

QString SettingsView::serverBadgeColor() const
{
    const QString label = serverBadgeLabel();
    if (label == QLatin1String("Development"))
        return QStringLiteral("orange");
    if (label == QLatin1String("Dedicated"))
        return QStringLiteral("blue");
    return QStringLiteral("green");
}

void SettingsView::developerModeChanged(bool enabled)
{
    if (!m_session)
        return;
    assign(m_developerMode, enabled);
    if (!enabled)
        assign(m_serverMode, ServerMode::production);
    m_session->saveSettings([enabled](AppSettings &s) {
        s.developerModeEnabled = enabled;
        if (!enabled) {
            s.serverMode = ServerMode::production;
            s.dedicatedServerURL.clear();
        }
    });
    startNextReAuthentication();
}

void SettingsView::serverModeChanged(int mode)
{
    if (!m_session || mode < 0 || mode > int(ServerMode::dedicated))
        return;
    const auto value = ServerMode(mode);
    assign(m_serverMode, value);
    m_session->saveSettings([value](AppSettings &s) {
        s.serverMode = value;
        if (value != ServerMode::dedicated)
            s.dedicatedServerURL.clear();
    });
    startNextReAuthentication();
}

void SettingsView::startNextReAuthentication()
{
    if (ServerSwitchQueue *switches = ui::handedIn(m_switches.get(), this, "serverSwitches"))
        switches->request(m_auth);
}

// ---- Connection test ------------------------------------------------------------------

void SettingsView::testConnection()
{
    m_isTesting = true;
    m_connectionTestResult.reset();
    Q_EMIT changed();
    [](QPointer<SettingsView> self) -> QCoro::Task<> {
        if (self)
            co_await self->runConnectionTest();
    }(QPointer<SettingsView>(this));
}

QCoro::Task<> SettingsView::runConnectionTest()
{
    QPointer<SettingsView> self(this);
    webservice::APIClient *given = client();
    SettingsStore *settings = ui::handedIn(m_settings.get(), this, "settings");
    if (!given || !settings) {
        m_connectionTestResult = ui::notAvailableText();
        m_connectionTestSuccess = false;
        m_isTesting = false;
        Q_EMIT changed();
        co_return;
    }
    const webservice::ApiResult<bool> healthy = co_await given->checkHealth();
    if (!self || !m_settings)
        co_return;
    platform::PreferencesStore &preferences = m_settings->preferences();
    if (!healthy) {
        m_connectionTestResult = localizedString(QStringLiteral("error_prefix"), preferences) + QStringLiteral(": ")
            + healthy.failure().localizedDescription(preferences);
        m_connectionTestSuccess = false;
    } else if (*healthy) {
        const QString base = baseUrl();
        const QString host = QUrl(base).host();
        m_connectionTestResult = localizedString(QStringLiteral("settings_connection_ok"), preferences).arg(host.isEmpty() ? base : host);
        m_connectionTestSuccess = true;
    } else {
        m_connectionTestResult = localizedString(QStringLiteral("settings_server_unreachable"), preferences);
        m_connectionTestSuccess = false;
    }
    m_isTesting = false;
    Q_EMIT changed();
}

// ---- Web console, account, about ------------------------------------------------------

QString SettingsView::webConsoleText() const
{
    return baseUrl() + QStringLiteral("/console");
}

void SettingsView::openWebConsole()
{
    const QUrl url(baseUrl() + QStringLiteral("/console/"), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && m_openUrl)
        m_openUrl(url);
}

void SettingsView::openAdmin()
{
    const QUrl url(baseUrl() + QStringLiteral("/admin/"), QUrl::StrictMode);
    if (showsAdminLink() && url.isValid() && !url.scheme().isEmpty() && m_openUrl)
        m_openUrl(url);
}

void SettingsView::logout()
{
    [](QPointer<webservice::AuthStore> auth) -> QCoro::Task<> {
        if (auth)
            co_await auth->logout();
    }(m_auth);
}

QUrl SettingsView::siteUrl(const QString &path, bool english)
{
    return QUrl(QStringLiteral(JUKORA_WEBSITE_URL) + path + QStringLiteral("?lang=")
                + (english ? QStringLiteral("en") : QStringLiteral("de")));
}

QString SettingsView::aboutHeader() const
{
    return english() ? QStringLiteral("About") : QStringLiteral("Über");
}

QVariantList SettingsView::aboutLinks() const
{
    const bool en = english();
    const std::array<std::array<const char *, 4>, 3> links {{
        {"/feedback", "Feedback geben", "Give feedback", "bubble.left.and.exclamationmark.bubble.right"},
        {"/terms", "Nutzungsbedingungen (AGB)", "Terms of Use", "doc.text"},
        {"/privacy", "Datenschutzerklärung", "Privacy Policy", "hand.raised"},
    }};
    QVariantList out;
    for (const auto &link : links) {
        out.append(QVariantMap {
            {QStringLiteral("label"), QString::fromUtf8(en ? link[2] : link[1])},
            {QStringLiteral("url"), siteUrl(QString::fromLatin1(link[0]), en)},
            {QStringLiteral("symbol"), QString::fromLatin1(link[3])},
        });
    }
    return out;
}

void SettingsView::openAboutLink(int index)
{
    const QVariantList links = aboutLinks();
    if (index < 0 || index >= links.size() || !m_openUrl)
        return;
    m_openUrl(links.at(index).toMap().value(QStringLiteral("url")).toUrl());
}

QString SettingsView::versionLabel() const
{
    return english() ? QStringLiteral("App version") : QStringLiteral("App-Version");
}

QString SettingsView::versionTextOf(const QString &shortVersion, const QString &build)
{
    QString text = shortVersion.isEmpty() ? QStringLiteral("—") : shortVersion;
    if (!build.isEmpty())
        text += QStringLiteral(" (") + build + QStringLiteral(")");
    return text;
}

} // namespace jukora::settings
