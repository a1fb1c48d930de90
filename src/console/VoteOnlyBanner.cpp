/*
 * Derives the banner's state from the active event's preferences and the session's guest count.
 * Changes of the session, the settings or the live channel all lead to refresh(), which computes
 * the state afresh and signals only a difference.
 */
#include "VoteOnlyBanner.h"

#include "ConsoleRules.h"

namespace jukora::console {

VoteOnlyBanner::Shown VoteOnlyBanner::shownFor(bool voteOnlyMode, qint64 threshold, qint64 guestCount)
{
    Shown shown;
    shown.threshold = threshold;
    shown.guestCount = guestCount;
    // The mode that is on wins over a threshold: (true, 50, 60) gives "active", (false, 50, 60)
    // "threshold", (false, 0, 60) stays "none".
    if (voteOnlyMode)
        shown.mode = QStringLiteral("active");
    else if (threshold >= 1)
        shown.mode = QStringLiteral("threshold");
    return shown;
}

VoteOnlyBanner::VoteOnlyBanner(QObject *parent)
    : QObject(parent)
{
}

void VoteOnlyBanner::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    m_session.connect(&live::EventSession::guestCountChanged, &VoteOnlyBanner::refresh);
    m_session.connect(&live::EventSession::eventChanged, &VoteOnlyBanner::refresh);
    Q_EMIT sessionChanged();
    refresh();
}

void VoteOnlyBanner::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &VoteOnlyBanner::refresh);
    Q_EMIT settingsChanged();
    refresh();
}

void VoteOnlyBanner::setWebSocket(live::WebSocketManager *webSocket)
{
    if (!m_webSocket.reset(webSocket))
        return;
    // The session stores the live channel's new preferences first.
    if (webSocket)
        m_webSocket.keep(connect(webSocket, &live::WebSocketManager::preferencesUpdated, this, &VoteOnlyBanner::refresh,
                                 Qt::QueuedConnection));
    // No refresh here: the state is read from session and settings, not from the socket.
    Q_EMIT webSocketChanged();
}

void VoteOnlyBanner::refresh()
{
    // Without both session and settings this default stays, so the banner falls back to "none".
    Shown now;
    if (m_session && m_settings) {
        const EventPreferences preferences = activeEventPreferences(m_settings->current());
        now = shownFor(preferences.voteOnlyMode, preferences.voteOnlyThreshold, m_session->guestCount());
    }
    // The new state is stored before the signal, so handlers already read the new values.
    if (std::exchange(m_shown, now) != now)
        Q_EMIT shownChanged();
}

} // namespace jukora::console

#include "moc_VoteOnlyBanner.cpp"
