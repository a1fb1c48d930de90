#include "DashboardView.h"

#include "ConsoleSupport.h"

#include <utility>

namespace jukora::console {

DashboardView::Shown DashboardView::shownFor(const live::AppStore &store)
{
    Shown shown;
    const std::optional<DJEvent> &event = store.event();
    if (store.isConnecting())
        shown.state = QStringLiteral("connecting");
    else if (event && event->isActive)
        shown.state = QStringLiteral("event");
    shown.connectionError = store.connectionError().value_or(QString());
    if (event && event->nowPlaying) {
        shown.hasNowPlaying = true;
        shown.nowPlayingTitle = event->nowPlaying->trackTitle;
        shown.nowPlayingArtist = event->nowPlaying->trackArtist;
    }
    shown.votes = live::AppStore::nowPlayingVotesOf(event, store.messageStore()->messages());
    shown.stats = store.stats();
    shown.guestCount = store.guestCount();
    return shown;
}

DashboardView::DashboardView(QObject *parent)
    : QObject(parent)
{
}

void DashboardView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    rewire();
    emit storeChanged();
    refresh();
}

void DashboardView::setNotificationStore(live::NotificationStore *store)
{
    if (m_notifications == store)
        return;
    m_notifications = store;
    emit notificationStoreChanged();
}

void DashboardView::rewire()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_store)
        return;
    for (auto signal : {&live::AppStore::isConnectingChanged, &live::AppStore::eventChanged,
                        &live::AppStore::connectionErrorChanged, &live::AppStore::statsChanged,
                        &live::AppStore::guestCountChanged})
        m_connections << connect(m_store, signal, this, &DashboardView::refresh);
    m_connections << connect(m_store->messageStore(), &live::MessageStore::messagesChanged, this, &DashboardView::refresh);
}

void DashboardView::refresh()
{
    const Shown now = m_store ? shownFor(*m_store) : Shown();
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
    if (m_store)
        m_store->setSelectedNavigation(live::AppStore::NavigationItem::events);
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

void VoteOnlyBanner::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_store = store;
    if (m_store) {
        m_connections << connect(m_store, &live::AppStore::settingsChanged, this, &VoteOnlyBanner::refresh)
                      << connect(m_store, &live::AppStore::guestCountChanged, this, &VoteOnlyBanner::refresh)
                      << connect(m_store, &live::AppStore::eventChanged, this, &VoteOnlyBanner::refresh)
                      // The central state stores the live channel's new preferences first.
                      << connect(m_store->webSocket(), &live::WebSocketManager::preferencesUpdated, this,
                                 &VoteOnlyBanner::refresh, Qt::QueuedConnection);
    }
    emit storeChanged();
    refresh();
}

void VoteOnlyBanner::refresh()
{
    Shown now;
    if (m_store) {
        const EventPreferences preferences = activeEventPreferences(m_store->settings());
        now = shownFor(preferences.voteOnlyMode, preferences.voteOnlyThreshold, m_store->guestCount());
    }
    if (std::exchange(m_shown, now) != now)
        emit shownChanged();
}

} // namespace jukora::console

#include "moc_DashboardView.cpp"
