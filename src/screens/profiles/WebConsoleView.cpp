/*
 * Builds the web console's address from the session, the settings and the sign-in store, opens it
 * through a replaceable opener, and runs the active event's reload. The address is put together
 * anew on each request, so consoleChanged only tells bindings to read again. A reload raises the
 * busy flag, awaits the session, then records the finishing time that lastRefreshText puts into
 * words.
 */
#include "WebConsoleView.h"

#include "RelativeTime.h"
#include "WebConsoleAddress.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include "model/LocalizedString.h"

#include <QDebug>
#include <QProcess>

namespace jukora::profiles {

WebConsoleView::WebConsoleView(QObject *parent)
    : QObject(parent)
    // xdg-open hands the address to the default browser. Started directly, not
    // through the platform's services, which log the address they fail to open.
    , m_opener([](const QUrl &url) {
        // The address is one argument to the program with no shell in between, and full encoding
        // keeps it plain ASCII. A true result means the process started, not that a page was
        // shown.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    })
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

WebConsoleView::~WebConsoleView() = default;

SettingsStore *WebConsoleView::settings() const
{
    return m_settings.get();
}

live::EventSession *WebConsoleView::session() const
{
    return m_session.get();
}

void WebConsoleView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &WebConsoleView::consoleChanged);
    Q_EMIT settingsChanged();
    Q_EMIT consoleChanged();
}

void WebConsoleView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    Q_EMIT sessionChanged();
    Q_EMIT consoleChanged();
}

void WebConsoleView::setAuth(webservice::AuthStore *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    Q_EMIT authChanged();
    Q_EMIT consoleChanged();
}

QUrl WebConsoleView::consoleURL() const
{
    const QString base = m_session ? m_session->serverBaseUrl() : QString();
    const QString eventId = m_settings ? m_settings->current().activeEventId : QString();
    // Without a store, or when it yields no fragment, the console's plain address is used.
    const std::optional<QString> fragment = m_auth ? m_auth->webConsoleURL(eventId) : std::nullopt;
    return webConsoleAddress(base, fragment);
}

QString WebConsoleView::lastRefreshText(const QString &language) const
{
    if (!m_lastRefresh)
        return QString();
    // Relative to the clock at the moment of the call, so the text ages only when it is asked for
    // again.
    return localizedString(QStringLiteral("web_console_last_refresh"))
        .arg(relativeTimeText(*m_lastRefresh, m_clock(), language));
}

void WebConsoleView::openConsole()
{
    // The address carries the session: it is never logged.
    if (!m_opener(consoleURL()))
        qWarning().noquote() << "[WebConsole] the browser could not be opened";
}

void WebConsoleView::refreshNow()
{
    runRefresh();
}

QCoro::Task<> WebConsoleView::runRefresh()
{
    // Guards the members after the await, since the view may be gone by the time the reload ends.
    QPointer<WebConsoleView> self(this);
    m_isRefreshing = true;
    Q_EMIT refreshChanged();
    if (m_session) {
        QPointer<live::EventSession> session = m_session.get();
        co_await session->refreshAll();
    }
    if (!self)
        co_return;
    m_isRefreshing = false;
    // Read after the await, so it marks the end of the reload rather than its start.
    m_lastRefresh = m_clock();
    Q_EMIT refreshChanged();
}

} // namespace jukora::profiles

#include "moc_WebConsoleView.cpp"
