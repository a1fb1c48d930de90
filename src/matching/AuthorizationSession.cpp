/*
 * Opens a sign-in address in the browser and suspends authorize() until deliver(), cancel() or a
 * newer authorize() ends the wait. All three go through finish(), which files the outcome under
 * the current generation number before it signals, so a suspended call wakes, looks for its own
 * number and takes just that entry. One sign-in waits at a time, and its state string decides
 * which callback is accepted.
 */
#include "matching/AuthorizationSession.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QUrlQuery>

namespace jukora::matching {

BrowserAuthorizationSession::BrowserAuthorizationSession(UrlOpener opener, QObject *parent)
    : QObject(parent)
    , m_opener(opener ? std::move(opener) : UrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

BrowserAuthorizationSession &BrowserAuthorizationSession::shared()
{
    static BrowserAuthorizationSession *session = new BrowserAuthorizationSession();
    return *session;
}

QCoro::Task<AuthorizationOutcome> BrowserAuthorizationSession::authorize(QUrl address, QString state)
{
    // Has to run before the number goes up: with sign-in 1 waiting, finish() files its outcome
    // under 1, and this call then becomes 2.
    if (m_waiting)
        finish({std::nullopt, QStringLiteral("Eine neuere Anmeldung wurde gestartet.")});
    const quint64 generation = ++m_generation;
    // Set before the opener runs, so that a callback arriving during that call already finds a
    // waiting sign-in.
    m_waiting = true;
    m_state = state;
    if (!m_opener(address)) {
        m_waiting = false;
        co_return AuthorizationOutcome {std::nullopt, QStringLiteral("Der Browser konnte nicht geöffnet werden.")};
    }
    // Every sign-in waiting on the signal takes only its own end.
    while (!m_outcomes.contains(generation))
        co_await qCoro(this, &BrowserAuthorizationSession::finished);
    co_return m_outcomes.take(generation);
}

bool BrowserAuthorizationSession::deliver(const QUrl &callback)
{
    if (!m_waiting) {
        qInfo().noquote() << "[Spotify] Callback ohne laufende Anmeldung verworfen";
        return false;
    }
    if (callback.scheme() != QLatin1String(kCallbackScheme) || callback.host() != QLatin1String(kCallbackHost)
        || (!callback.path().isEmpty() && callback.path() != QLatin1String("/"))) {
        qInfo().noquote() << "[Spotify] Fremde Callback-Adresse verworfen";
        return false;
    }
    const QUrlQuery query(callback);
    if (!query.hasQueryItem(QStringLiteral("state")) || query.queryItemValue(QStringLiteral("state")) != m_state) {
        qInfo().noquote() << "[Spotify] Callback mit falschem state verworfen";
        return false;
    }
    finish({callback, QString()});
    return true;
}

void BrowserAuthorizationSession::cancel()
{
    if (m_waiting)
        finish({std::nullopt, QStringLiteral("Die Anmeldung wurde abgebrochen.")});
}

void BrowserAuthorizationSession::finish(AuthorizationOutcome outcome)
{
    m_waiting = false;
    m_state.clear();
    // Stored before the signal: a woken authorize() that does not find its number goes back to
    // waiting.
    m_outcomes.insert(m_generation, std::move(outcome));
    Q_EMIT finished();
}

} // namespace jukora::matching

#include "moc_AuthorizationSession.cpp"
