/*
 * Condenses the session and its messages into one Shown value and tells the screen when it
 * differs. Signals from the session and the message store lead to refresh(), which rebuilds the
 * value and then runs followConnecting(); the live channel's state changes go to
 * followConnecting() directly. That method drives the two delayed flags and reads m_shown.state,
 * so the value must be up to date before it runs.
 */
#include "DashboardView.h"

#include "ConsoleRules.h"
#include "live/MessageStore.h"

#include <utility>

namespace jukora::console {

DashboardView::Shown DashboardView::shownFor(const live::EventSession *session, const live::MessageDesk *messages)
{
    Shown shown;
    if (!session)
        return shown;
    const std::optional<DJEvent> &event = session->event();
    // Connecting wins over an active event. An event that is not active leaves the state at
    // "noEvent", though its current track is still filled in below.
    if (session->isConnecting())
        shown.state = QStringLiteral("connecting");
    else if (event && event->isActive)
        shown.state = QStringLiteral("event");
    shown.connectionError = session->connectionError().value_or(QString());
    if (event && event->nowPlaying) {
        shown.hasNowPlaying = true;
        shown.nowPlayingTitle = event->nowPlaying->trackTitle;
        shown.nowPlayingArtist = event->nowPlaying->trackArtist;
    }
    if (messages)
        shown.votes = live::nowPlayingVotesOf(event, messages->messageStore()->messages());
    shown.stats = session->stats();
    shown.guestCount = session->guestCount();
    return shown;
}

DashboardView::DashboardView(QObject *parent)
    : QObject(parent)
{
}

DashboardView::~DashboardView() = default;

void DashboardView::setSession(live::EventSession *session)
{
    // Setting the same session again stops here, so the signals below are not connected twice.
    if (!m_session.reset(session))
        return;
    for (auto signal : {&live::EventSession::isConnectingChanged, &live::EventSession::eventChanged,
                        &live::EventSession::connectionErrorChanged, &live::EventSession::statsChanged,
                        &live::EventSession::guestCountChanged, &live::EventSession::isAuthenticatedChanged})
        m_session.connect(signal, &DashboardView::refresh);
    Q_EMIT sessionChanged();
    refresh();
}

void DashboardView::setMessages(live::MessageDesk *messages)
{
    if (!m_messages.reset(messages))
        return;
    // The store is reached through the desk, so a null desk must skip this; refresh() then shows
    // default votes.
    if (messages)
        m_messages.keep(connect(messages->messageStore(), &live::MessageStore::messagesChanged, this, &DashboardView::refresh));
    Q_EMIT messagesChanged();
    refresh();
}

void DashboardView::setNavigation(live::NavigationState *navigation)
{
    if (m_navigation.reset(navigation))
        Q_EMIT navigationChanged();
}

void DashboardView::setNotificationStore(live::NotificationStore *store)
{
    if (m_notifications == store)
        return;
    // Held as a QPointer, the store reads as null once deleted, and appeared() then fetches
    // nothing.
    m_notifications = store;
    Q_EMIT notificationStoreChanged();
}

void DashboardView::setWebSocket(live::WebSocketManager *webSocket)
{
    if (!m_webSocket.reset(webSocket))
        return;
    m_webSocket.connect(&live::WebSocketManager::stateChanged, &DashboardView::followConnecting);
    Q_EMIT webSocketChanged();
    followConnecting();
}

void DashboardView::refresh()
{
    const Shown now = shownFor(m_session.get(), m_messages.get());
    // The new value is stored before the signal goes out, so handlers read the new state. An equal
    // value emits nothing.
    if (std::exchange(m_shown, now) != now)
        Q_EMIT shownChanged();
    // Runs even when the shown value is unchanged: a change of authentication is not part of Shown
    // but decides whether the channel counts as down.
    followConnecting();
}

void DashboardView::followConnecting()
{
    const bool connecting = m_shown.state == QLatin1String("connecting");
    m_connectingSlowly.follow(connecting, m_scheduler.get());
    // The event is connected but its live channel is not (the service went
    // away; the channel keeps reconnecting meanwhile).
    const live::EventSession *session = m_session.get();
    // While connecting, the channel does not count as down, so one outage is not reported by both
    // flags at once. Without a channel object it does not count as down either.
    const bool down = session && session->isAuthenticated() && !connecting && m_webSocket
                      && !m_webSocket->state().is(live::ConnectionState::Kind::connected);
    m_connectionDown.follow(down, m_scheduler.get());
}

void DashboardView::appeared()
{
    if (m_notifications)
        m_notifications->fetch();
}

void DashboardView::openEvents()
{
    // Only the selection changes here; without a navigation object the button does nothing.
    if (m_navigation)
        m_navigation->setSelectedNavigation(live::NavigationItem::events);
}

} // namespace jukora::console

#include "moc_DashboardView.cpp"
