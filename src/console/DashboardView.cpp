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

DashboardView::~DashboardView()
{
    if (m_slowConnect)
        m_scheduler.get().cancel(*m_slowConnect);
}

void DashboardView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    for (auto signal : {&live::EventSession::isConnectingChanged, &live::EventSession::eventChanged,
                        &live::EventSession::connectionErrorChanged, &live::EventSession::statsChanged,
                        &live::EventSession::guestCountChanged})
        m_session.connect(signal, &DashboardView::refresh);
    Q_EMIT sessionChanged();
    refresh();
}

void DashboardView::setMessages(live::MessageDesk *messages)
{
    if (!m_messages.reset(messages))
        return;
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
    m_notifications = store;
    Q_EMIT notificationStoreChanged();
}

void DashboardView::refresh()
{
    const Shown now = shownFor(m_session.get(), m_messages.get());
    if (std::exchange(m_shown, now) != now)
        Q_EMIT shownChanged();
    followConnecting();
}

void DashboardView::followConnecting()
{
    const bool connecting = m_shown.state == QLatin1String("connecting");
    if (connecting && !m_slowConnect && !m_connectingSlowly) {
        m_slowConnect = m_scheduler.get().schedule(kSlowConnect, [this] {
            m_slowConnect.reset();
            setConnectingSlowly(true);
        });
    } else if (!connecting) {
        if (m_slowConnect)
            m_scheduler.get().cancel(*std::exchange(m_slowConnect, std::nullopt));
        setConnectingSlowly(false);
    }
}

void DashboardView::setConnectingSlowly(bool slowly)
{
    if (m_connectingSlowly == slowly)
        return;
    m_connectingSlowly = slowly;
    Q_EMIT connectingSlowlyChanged();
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

} // namespace jukora::console

#include "moc_DashboardView.cpp"
