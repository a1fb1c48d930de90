#include "WebConsoleView.h"

#include "WebConsoleSupport.h"
#include "live/AppStore.h"

#include "model/LocalizedString.h"

#include <QDebug>
#include <QProcess>

namespace jukora::profiles {

WebConsoleView::WebConsoleView(QObject *parent)
    : QObject(parent)
    // xdg-open hands the address to the default browser. Started directly, not
    // through the platform's services, which log the address they fail to open.
    , m_opener([](const QUrl &url) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    })
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

WebConsoleView::~WebConsoleView() = default;

live::AppStore *WebConsoleView::store() const
{
    return m_store;
}

void WebConsoleView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &live::AppStore::settingsChanged, this, &WebConsoleView::storeChanged);
    Q_EMIT storeChanged();
}

void WebConsoleView::setAuth(webservice::AuthStore *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    Q_EMIT storeChanged();
}

QUrl WebConsoleView::consoleURL() const
{
    const QString base = m_store ? m_store->serverBaseUrl() : QString();
    const QString eventId = m_store ? m_store->settings().activeEventId : QString();
    const std::optional<QString> fragment = m_auth ? m_auth->webConsoleURL(eventId) : std::nullopt;
    return webConsoleAddress(base, fragment);
}

QString WebConsoleView::lastRefreshText(const QString &language) const
{
    if (!m_lastRefresh)
        return QString();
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
    QPointer<WebConsoleView> self(this);
    m_isRefreshing = true;
    Q_EMIT refreshChanged();
    if (m_store) {
        QPointer<live::AppStore> store = m_store;
        co_await store->refreshAll();
    }
    if (!self)
        co_return;
    m_isRefreshing = false;
    m_lastRefresh = m_clock();
    Q_EMIT refreshChanged();
}

} // namespace jukora::profiles

#include "moc_WebConsoleView.cpp"
