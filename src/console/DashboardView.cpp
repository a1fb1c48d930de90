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

void DashboardView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    for (auto signal : {&live::EventSession::isConnectingChanged, &live::EventSession::eventChanged,
                        &live::EventSession::connectionErrorChanged, &live::EventSession::statsChanged,
                        &live::EventSession::guestCountChanged})
        m_session.connect(signal, &DashboardView::refresh);
    emit sessionChanged();
    refresh();
}

void DashboardView::setMessages(live::MessageDesk *messages)
{
    if (!m_messages.reset(messages))
        return;
    if (messages)
        m_messages.keep(connect(messages->messageStore(), &live::MessageStore::messagesChanged, this, &DashboardView::refresh));
    emit messagesChanged();
    refresh();
}

void DashboardView::setNavigation(live::NavigationState *navigation)
{
    if (m_navigation.reset(navigation))
        emit navigationChanged();
}

void DashboardView::setNotificationStore(live::NotificationStore *store)
{
    if (m_notifications == store)
        return;
    m_notifications = store;
    emit notificationStoreChanged();
}

void DashboardView::refresh()
{
    const Shown now = shownFor(m_session.get(), m_messages.get());
    if (std::exchange(m_shown, now) != now)
        emit shownChanged();
}

void DashboardView::appeared()
{
    if (m_notifications)
        m_notifications->fetch();
}

void DashboardView::openEvents()
{
    if (m_navigation)
        m_navigation->setSelectedNavigation(live::NavigationItem::events);
}

QVariantList StatsCardsView::cards() const
{
    const auto card = [](const char *title, qint64 value, const char *icon, const char *color) {
        return QVariantMap {{QStringLiteral("titleKey"), QString::fromLatin1(title)},
                            {QStringLiteral("value"), QString::number(value)},
                            {QStringLiteral("icon"), QString::fromLatin1(icon)},
                            {QStringLiteral("color"), QString::fromLatin1(color)}};
    };
    return {card("status_pending", m_pending, "clock", "orange"),
            card("status_confirmed", m_confirmed, "checkmark.circle", "green"),
            card("status_played", m_played, "play.circle", "blue"),
            card("stats_guests", m_guests, "person.2", "purple")};
}

VoteOnlyBanner::Shown VoteOnlyBanner::shownFor(bool voteOnlyMode, qint64 threshold, qint64 guestCount)
{
    Shown shown;
    shown.threshold = threshold;
    shown.guestCount = guestCount;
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
    emit sessionChanged();
    refresh();
}

void VoteOnlyBanner::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &VoteOnlyBanner::refresh);
    emit settingsChanged();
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
    emit webSocketChanged();
}

void VoteOnlyBanner::refresh()
{
    Shown now;
    if (m_session && m_settings) {
        const EventPreferences preferences = activeEventPreferences(m_settings->current());
        now = shownFor(preferences.voteOnlyMode, preferences.voteOnlyThreshold, m_session->guestCount());
    }
    if (std::exchange(m_shown, now) != now)
        emit shownChanged();
}

} // namespace jukora::console

#include "moc_DashboardView.cpp"
