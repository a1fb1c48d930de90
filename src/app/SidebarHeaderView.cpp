/*
 * Gathers the state of several source objects into one Shown value, from which the header's
 * properties read. The source setters connect change signals to refresh, which builds a new Shown
 * through shownFor, adds the roster's part and announces it only when it differs from the last.
 * The compact window's toggle runs apart from this: m_isCompactOpen is a belief, corrected by
 * appeared, by toggleCompact and by an event filter on the application that notices the window
 * closing.
 */
#include "SidebarHeaderView.h"

#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "live/OverlayFeed.h"
#include "live/WebSocketManager.h"
#include "model/SettingsStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace jukora::app {

live::EventSession *SidebarHeaderView::session() const
{
    return m_session.get();
}

live::EventRoster *SidebarHeaderView::roster() const
{
    return m_roster.get();
}

live::WebSocketManager *SidebarHeaderView::webSocket() const
{
    return m_webSocket.get();
}

live::MessageStore *SidebarHeaderView::messageStore() const
{
    return m_messageStore.get();
}

SettingsStore *SidebarHeaderView::settings() const
{
    return m_settings.get();
}

// The filter sits on the application object, so it also sees events of windows this view holds no
// pointer to. The first refresh runs before any source is set and works from the default settings.
SidebarHeaderView::SidebarHeaderView(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    refresh();
}

SidebarHeaderView::~SidebarHeaderView()
{
    // instance() is null once the application object is gone, so a view that outlives it skips
    // this.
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
    // Reached only for a value outside the four kinds. The switch has no default label, so a
    // compiler can warn when a new kind is left out.
    return QStringLiteral("disconnected");
}

// Works from its arguments alone and leaves isLiveUnsure and liveNotice at their defaults for
// refresh to fill in. A null session still yields the badge, the demo flag and the channel state;
// a null webSocket reads as disconnected.
SidebarHeaderView::Shown SidebarHeaderView::shownFor(const live::EventSession *session,
                                                     const live::WebSocketManager *webSocket,
                                                     const live::MessageStore *messages, bool demoActive,
                                                     const AppSettings &stored, const QList<SavedEvent> &saved)
{
    Shown shown;
    shown.isDemoActive = demoActive;
    shown.showsDevBadge = stored.serverBaseURL() == AppSettings::developmentBaseURL();
    if (webSocket)
        shown.connectionState = stateName(webSocket->state());
    if (!session)
        return shown;
    // An empty stored id does not count as a switch. With event "a" loaded and "b" stored this
    // branch is taken; with "a" or nothing stored, the loaded event's own figures are shown.
    if (const auto &event = session->event();
        event && !stored.activeEventId.isEmpty() && event->id != stored.activeEventId) {
        // The DJ switched: until the new event is loaded nothing of the previous one is its.
        shown.hasEvent = true;
        shown.isSwitching = true;
        // If no saved event has the id, the name stays empty while isSwitching is still set.
        for (const SavedEvent &entry : saved) {
            if (entry.id == stored.activeEventId) {
                shown.eventName = entry.eventName;
                break;
            }
        }
    } else if (event) {
        shown.hasEvent = true;
        shown.eventName = event->eventName;
        shown.isEventOnline = event->isActive;
        shown.guestTotal = session->guestCount();
        shown.guestActive = session->stats().guestActive;
        shown.guestIdle = session->stats().guestIdle;
        shown.guestHidden = session->stats().guestHidden;
        // nowPlaying may be absent, so it is tested before its title is read. An offline event or
        // an untitled track leaves the title, artist and votes at their defaults.
        if (event->isActive && event->nowPlaying && !event->nowPlaying->trackTitle.isEmpty()) {
            shown.showsNowPlaying = true;
            shown.nowPlayingTitle = event->nowPlaying->trackTitle;
            shown.nowPlayingArtist = event->nowPlaying->trackArtist;
            // Without a message store both counts stay zero, and the track is still shown.
            const live::NowPlayingVotes votes =
                messages ? live::nowPlayingVotesOf(event, messages->messages()) : live::NowPlayingVotes();
            shown.votesUp = votes.up;
            shown.votesDown = votes.down;
        }
    }
    return shown;
}

// The connections come after reset so that they belong to the session just taken. Three signals
// are needed because the event, its statistics and the guest count are announced separately. The
// closing refresh replaces the previous session's figures without waiting for the next signal.
void SidebarHeaderView::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    m_session.connect(&live::EventSession::eventChanged, &SidebarHeaderView::refresh);
    m_session.connect(&live::EventSession::statsChanged, &SidebarHeaderView::refresh);
    m_session.connect(&live::EventSession::guestCountChanged, &SidebarHeaderView::refresh);
    Q_EMIT sessionChanged();
    refresh();
}

void SidebarHeaderView::setRoster(live::EventRoster *roster)
{
    if (!m_roster.reset(roster))
        return;
    m_roster.connect(&live::EventRoster::liveChanged, &SidebarHeaderView::refresh);
    m_roster.connect(&live::EventRoster::savedEventsChanged, &SidebarHeaderView::refresh);
    Q_EMIT rosterChanged();
    refresh();
}

void SidebarHeaderView::setWebSocket(live::WebSocketManager *webSocket)
{
    if (!m_webSocket.reset(webSocket))
        return;
    m_webSocket.connect(&live::WebSocketManager::stateChanged, &SidebarHeaderView::refresh);
    Q_EMIT webSocketChanged();
    refresh();
}

void SidebarHeaderView::setMessageStore(live::MessageStore *messageStore)
{
    if (!m_messageStore.reset(messageStore))
        return;
    m_messageStore.connect(&live::MessageStore::messagesChanged, &SidebarHeaderView::refresh);
    Q_EMIT messageStoreChanged();
    refresh();
}

void SidebarHeaderView::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &SidebarHeaderView::refresh);
    Q_EMIT settingsChanged();
    refresh();
}

void SidebarHeaderView::setDemo(DemoDataManager *demo)
{
    if (!m_demo.reset(demo))
        return;
    m_demo.connect(&DemoDataManager::isDemoActiveChanged, &SidebarHeaderView::refresh);
    Q_EMIT demoChanged();
    refresh();
}

// The property takes a plain QObject, so the cast decides: an object that is not a WindowActions
// becomes null and clears the stored pointer. No refresh is needed, as nothing in Shown depends on
// it.
void SidebarHeaderView::setWindowsObject(QObject *windows)
{
    auto *actions = qobject_cast<WindowActions *>(windows);
    if (m_windows == actions)
        return;
    m_windows = actions;
    Q_EMIT windowsChanged();
}

void SidebarHeaderView::refresh()
{
    // Without a settings store the defaults decide the badge and the active event's id.
    const AppSettings &stored = m_settings ? m_settings->current() : AppSettings::defaults();
    // The saved events name the active event only while a switch connects.
    const bool switching = m_session && m_session->event() && !stored.activeEventId.isEmpty()
                           && m_session->event()->id != stored.activeEventId;
    Shown now = shownFor(m_session.get(), m_webSocket.get(), m_messageStore.get(), m_demo && m_demo->isDemoActive(),
                         stored, m_roster && switching ? m_roster->savedEvents() : QList<SavedEvent>());
    // During a switch the unsure flag stays false, but the roster's notice is still taken over.
    // Without an event both keep their defaults.
    if (m_roster && now.hasEvent) {
        now.isLiveUnsure = !now.isSwitching && m_roster->isUnsure(stored.activeEventId);
        now.liveNotice = m_roster->notice();
    }
    // The comparison covers all fields of Shown, so a field added there takes part by itself. One
    // shownChanged serves all the properties read from it, and a signal from a source that alters
    // nothing visible ends here.
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    Q_EMIT shownChanged();
}

// Asks the windows themselves instead of trusting the flag. The compact window is recognised by
// the mark in its title, and one that exists but is hidden counts as closed, so the next toggle
// opens it.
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

// Goes by the flag, not by a search for the window, and sets it at once without waiting for the
// window to appear or go. If dismissing already cleared it through the event filter, the second
// setCompactOpen(false) changes nothing.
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
    // This runs for the application's events of every type, so the cheap tests come before the
    // cast and the title search. The event is only observed: the base class returns false and the
    // close goes on.
    if (event->type() == QEvent::Close && m_isCompactOpen) {
        if (auto *window = qobject_cast<QWindow *>(watched);
            window && window->title().contains(QString::fromLatin1(WindowActions::kCompactTitleMark)))
            setCompactOpen(false);
    }
    return QObject::eventFilter(watched, event);
}

void SidebarHeaderView::setCompactOpen(bool value)
{
    // Emitting only on a real change lets the filter, the toggle and appeared report the same
    // state without repeated signals.
    if (m_isCompactOpen == value)
        return;
    m_isCompactOpen = value;
    Q_EMIT isCompactOpenChanged();
}

} // namespace jukora::app

#include "moc_SidebarHeaderView.cpp"
