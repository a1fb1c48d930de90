#include "SidebarHeaderView.h"

#include "live/AppStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace jukora::app {

SidebarHeaderView::SidebarHeaderView(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    refresh();
}

SidebarHeaderView::~SidebarHeaderView()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

QString SidebarHeaderView::stateName(const live::ConnectionState &state)
{
    switch (state.kind()) {
    case live::ConnectionState::Kind::error:
        return QStringLiteral("error");
    case live::ConnectionState::Kind::disconnected:
        return QStringLiteral("disconnected");
    case live::ConnectionState::Kind::connecting:
        return QStringLiteral("connecting");
    case live::ConnectionState::Kind::connected:
        return QStringLiteral("connected");
    }
    return QStringLiteral("disconnected");
}

SidebarHeaderView::Shown SidebarHeaderView::shownFor(const live::AppStore *store, bool demoActive,
                                                     const AppSettings &stored)
{
    Shown shown;
    shown.isDemoActive = demoActive;
    shown.showsDevBadge = stored.serverBaseURL() == AppSettings::developmentBaseURL();
    if (!store)
        return shown;
    shown.connectionState = stateName(store->webSocket()->state());
    if (const auto &event = store->event()) {
        shown.hasEvent = true;
        shown.eventName = event->eventName;
        shown.guestTotal = store->guestCount();
        shown.guestActive = store->stats().guestActive;
        shown.guestIdle = store->stats().guestIdle;
        shown.guestHidden = store->stats().guestHidden;
        if (event->isActive && event->nowPlaying && !event->nowPlaying->trackTitle.isEmpty()) {
            shown.showsNowPlaying = true;
            shown.nowPlayingTitle = event->nowPlaying->trackTitle;
            shown.nowPlayingArtist = event->nowPlaying->trackArtist;
            const live::AppStore::NowPlayingVotes votes = store->nowPlayingVotes();
            shown.votesUp = votes.up;
            shown.votesDown = votes.down;
        }
    }
    return shown;
}

live::AppStore *SidebarHeaderView::store() const
{
    return m_store;
}

void SidebarHeaderView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    rewire();
    emit storeChanged();
}

void SidebarHeaderView::setDemo(DemoDataManager *demo)
{
    if (m_demo == demo)
        return;
    m_demo = demo;
    rewire();
    emit demoChanged();
}

void SidebarHeaderView::setWindowsObject(QObject *windows)
{
    auto *actions = qobject_cast<WindowActions *>(windows);
    if (m_windows == actions)
        return;
    m_windows = actions;
    emit windowsChanged();
}

void SidebarHeaderView::rewire()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_store) {
        m_connections << connect(m_store, &live::AppStore::eventChanged, this, &SidebarHeaderView::refresh)
                      << connect(m_store, &live::AppStore::statsChanged, this, &SidebarHeaderView::refresh)
                      << connect(m_store, &live::AppStore::guestCountChanged, this, &SidebarHeaderView::refresh)
                      << connect(m_store, &live::AppStore::settingsChanged, this, &SidebarHeaderView::refresh)
                      << connect(m_store->webSocket(), &live::WebSocketManager::stateChanged, this,
                                 &SidebarHeaderView::refresh)
                      << connect(m_store->messageStore(), &live::MessageStore::messagesChanged, this,
                                 &SidebarHeaderView::refresh);
    }
    if (m_demo)
        m_connections << connect(m_demo, &DemoDataManager::isDemoActiveChanged, this, &SidebarHeaderView::refresh);
    refresh();
}

void SidebarHeaderView::refresh()
{
    Shown now = shownFor(m_store, m_demo && m_demo->isDemoActive(), m_store ? m_store->settings() : AppSettings::defaults());
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    emit shownChanged();
}

void SidebarHeaderView::appeared()
{
    const QString mark = QString::fromLatin1(WindowActions::kCompactTitleMark);
    bool open = false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->title().contains(mark) && window->isVisible()) {
            open = true;
            break;
        }
    }
    setCompactOpen(open);
}

void SidebarHeaderView::toggleCompact()
{
    const QString id = QString::fromLatin1(WindowActions::kCompactWindowId);
    if (m_isCompactOpen) {
        if (m_windows)
            m_windows->dismissWindow(id);
        setCompactOpen(false);
    } else {
        if (m_windows)
            m_windows->openWindow(id);
        setCompactOpen(true);
    }
}

bool SidebarHeaderView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && m_isCompactOpen) {
        if (auto *window = qobject_cast<QWindow *>(watched);
            window && window->title().contains(QString::fromLatin1(WindowActions::kCompactTitleMark)))
            setCompactOpen(false);
    }
    return QObject::eventFilter(watched, event);
}

void SidebarHeaderView::setCompactOpen(bool value)
{
    if (m_isCompactOpen == value)
        return;
    m_isCompactOpen = value;
    emit isCompactOpenChanged();
}

} // namespace jukora::app

#include "moc_SidebarHeaderView.cpp"
