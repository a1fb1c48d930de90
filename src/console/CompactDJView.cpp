/*
 * Gathers what the compact window shows from four objects it is handed: session, request desk,
 * message desk and web socket. Each setter swaps the object, connects its change signals and
 * announces the new state. Header values are computed afresh on every read and share
 * headerChanged, while badge counts are cached in m_badges and signalled only when they differ.
 * The pin state is kept here and applied to whichever window was adopted last, with an extra X11
 * step that puts it on every desktop.
 */
#include "CompactDJView.h"

#include "live/MessageStore.h"
#include "live/OverlayFeed.h"
#include "live/RequestStore.h"
#include "platform/PreferencesStore.h"

#include <QGuiApplication>
#include <QVariantMap>

#include <xcb/xcb.h>

namespace jukora::console {

namespace {

// The ids setSelectedTab accepts. tabs() lists the same four by hand, so a change to one must be
// made in the other.
const QStringList kTabIds {QStringLiteral("requests"), QStringLiteral("messages"), QStringLiteral("topVotes"),
                           QStringLiteral("wishlist")};

// _NET_WM_STATE_STICKY through the window manager, as the EWMH asks for a
// mapped window: a client message to the root window.
void setSticky(QWindow *window, bool sticky)
{
    // Only the xcb platform has an X11 connection; elsewhere, such as on Wayland, this does
    // nothing.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto atom = [connection](const char *name) {
        // Waits for the server's answer. The 0 asks it to create the atom if it does not exist
        // yet.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        // xcb allocates the reply with malloc and leaves freeing it to the caller; free accepts
        // null as well.
        free(reply);
        return value;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t stickyAtom = atom("_NET_WM_STATE_STICKY");
    if (state == XCB_ATOM_NONE || stickyAtom == XCB_ATOM_NONE)
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Zeroed, so data32[2], the optional second property, stays 0 and the message changes one
    // state.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = state;
    event.data.data32[0] = sticky ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = stickyAtom;
    event.data.data32[3] = 1; // a normal application
    // Sent to the root window with the substructure masks because the window manager listens
    // there; the window itself is only named in the event.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // A window not mapped yet takes the state from its property.
    if (!window->isVisible() && sticky) {
        // Appending keeps other states already listed in the property, which replacing would drop.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM,
                            32, 1, &stickyAtom);
    }
    // xcb queues requests, so without the flush they could sit unsent until later traffic.
    xcb_flush(connection);
}

} // namespace

// Counts from scratch on each call. Requests counts pending ones only, and wishlist counts
// confirmed requests not exported yet, which is why setRequests also listens for changes to the
// exported ids.
CompactDJView::Badges CompactDJView::badgeCounts(const live::RequestDesk *requests, const live::MessageDesk *messages)
{
    Badges badges;
    if (requests) {
        for (const MusicRequest &request : requests->requestStore()->requests()) {
            if (request.status == RequestStatus::pending)
                ++badges.requests;
        }
        badges.topVotes = requests->requestStore()->topVotedRequests().size();
        badges.wishlist = requests->unexportedConfirmedRequests().size();
    }
    if (messages)
        badges.messages = messages->messageStore()->unreadCount();
    return badges;
}

// The look is dark until a choice has been stored.
CompactDJView::CompactDJView(QObject *parent)
    : QObject(parent)
    , m_compactIsDark(platform::PreferencesStore::standard().boolean(QString::fromLatin1(kCompactIsDarkKey)).value_or(true))
{
}

bool CompactDJView::hasEvent() const
{
    return m_session && m_session->event();
}

bool CompactDJView::isEventOnline() const
{
    // hasEvent comes first because it guards both the session and its event against null.
    return hasEvent() && m_session->event()->isActive;
}

QString CompactDJView::eventName() const
{
    return hasEvent() ? m_session->event()->eventName : QString();
}

void CompactDJView::setSession(live::EventSession *session)
{
    // When reset returns false the setter stops here, so no signal is connected twice or emitted
    // needlessly.
    if (!m_session.reset(session))
        return;
    m_session.connect(&live::EventSession::eventChanged, &CompactDJView::headerChanged);
    Q_EMIT sessionChanged();
    Q_EMIT headerChanged();
}

void CompactDJView::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    // The store is a separate object from the desk, so its connection is made by hand and passed
    // to keep. The null check is needed because requestsChanged lives on the store, reached
    // through the desk.
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this,
                                &CompactDJView::refreshBadges));
    m_requests.connect(&live::RequestDesk::exportedRequestIdsChanged, &CompactDJView::refreshBadges);
    Q_EMIT requestsChanged();
    refreshBadges();
}

void CompactDJView::setMessages(live::MessageDesk *messages)
{
    if (!m_messages.reset(messages))
        return;
    // A changed message list can alter both the unread badge and the votes, which are derived from
    // the messages, hence the two updates.
    if (messages)
        m_messages.keep(connect(messages->messageStore(), &live::MessageStore::messagesChanged, this, [this] {
            refreshBadges();
            Q_EMIT headerChanged(); // the votes
        }));
    Q_EMIT messagesChanged();
    Q_EMIT headerChanged();
    refreshBadges();
}

void CompactDJView::setWebSocket(live::WebSocketManager *webSocket)
{
    if (!m_webSocket.reset(webSocket))
        return;
    m_webSocket.connect(&live::WebSocketManager::stateChanged, &CompactDJView::headerChanged);
    Q_EMIT webSocketChanged();
    Q_EMIT headerChanged();
}

void CompactDJView::refreshBadges()
{
    const Badges now = badgeCounts(m_requests.get(), m_messages.get());
    // exchange stores the new counts and returns the old ones. Going from 3 pending to 4 emits; a
    // recount that gives the same four numbers stays silent.
    if (std::exchange(m_badges, now) != now)
        Q_EMIT badgesChanged();
}

void CompactDJView::setSelectedTab(const QString &tab)
{
    // An unknown id leaves the selection as it is. The match is case-sensitive, so "topvotes" is
    // ignored.
    if (m_selectedTab == tab || !kTabIds.contains(tab))
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

// Rebuilt from the cached m_badges on each read, so the counts are as recent as the last
// refreshBadges. The labels are keys, not display text.
QVariantList CompactDJView::tabs() const
{
    const auto tab = [](const char *id, const char *icon, const char *label, qint64 badge, const char *color) {
        return QVariantMap {{QStringLiteral("id"), QString::fromLatin1(id)},
                            {QStringLiteral("icon"), QString::fromLatin1(icon)},
                            {QStringLiteral("labelKey"), QString::fromLatin1(label)},
                            {QStringLiteral("badge"), badge},
                            {QStringLiteral("badgeColor"), QString::fromLatin1(color)}};
    };
    return {tab("requests", "music.note.list", "tab_requests", m_badges.requests, "red"),
            tab("messages", "message", "tab_messages", m_badges.messages, "orange"),
            tab("topVotes", "flame", "tab_top_votes", m_badges.topVotes, "orange"),
            tab("wishlist", "list.star", "tab_wishlist", m_badges.wishlist, "green")};
}

bool CompactDJView::isConnected() const
{
    return m_webSocket && m_webSocket->state().is(live::ConnectionState::Kind::connected);
}

QString CompactDJView::nowPlayingTitle() const
{
    // An offline event gives an empty title even if it still carries a track.
    return isEventOnline() && m_session->event()->nowPlaying ? m_session->event()->nowPlaying->trackTitle : QString();
}

QString CompactDJView::nowPlayingArtist() const
{
    return isEventOnline() && m_session->event()->nowPlaying ? m_session->event()->nowPlaying->trackArtist : QString();
}

// Needs the event for the track and the messages for the votes; with either object unset the
// result is a default value. upVotes and downVotes each run the whole count.
live::NowPlayingVotes CompactDJView::votes() const
{
    if (!m_session || !m_messages)
        return {};
    return live::nowPlayingVotesOf(m_session->event(), m_messages->messageStore()->messages());
}

qint64 CompactDJView::upVotes() const
{
    return votes().up;
}

qint64 CompactDJView::downVotes() const
{
    return votes().down;
}

void CompactDJView::decreaseFontSize()
{
    // The step stays within 0 to kMaxFontSizeStep (5); a call at either limit emits nothing.
    if (m_fontSizeStep <= 0)
        return;
    --m_fontSizeStep;
    Q_EMIT fontSizeStepChanged();
}

void CompactDJView::increaseFontSize()
{
    if (m_fontSizeStep >= kMaxFontSizeStep)
        return;
    ++m_fontSizeStep;
    Q_EMIT fontSizeStepChanged();
}

void CompactDJView::toggleDarkMode()
{
    m_compactIsDark = !m_compactIsDark;
    // Stored before the signal, so a handler that reads the preference sees the new value.
    platform::PreferencesStore::standard().setBoolean(QString::fromLatin1(kCompactIsDarkKey), m_compactIsDark);
    Q_EMIT compactIsDarkChanged();
}

void CompactDJView::toggleAlwaysOnTop()
{
    m_isAlwaysOnTop = !m_isAlwaysOnTop;
    Q_EMIT isAlwaysOnTopChanged();
    applyAlwaysOnTop();
}

void CompactDJView::adoptHostWindow(QQuickWindow *window)
{
    // A null window is ignored and the earlier one kept.
    if (!window || window == m_hostWindow)
        return;
    m_hostWindow = window;
    // Pinning starts out true, so the first window adopted is pinned without any toggle.
    applyAlwaysOnTop();
}

void CompactDJView::applyAlwaysOnTop()
{
    // m_hostWindow is a QPointer and turns null when the window is destroyed. A toggle made
    // meanwhile is kept in m_isAlwaysOnTop and takes effect at the next adoption.
    if (m_hostWindow)
        applyWindowLevel(m_hostWindow, m_isAlwaysOnTop);
}

void CompactDJView::applyWindowLevel(QWindow *window, bool pinned)
{
    if (!window)
        return;
    window->setFlag(Qt::WindowStaysOnTopHint, pinned);
    // The Qt flag covers only stacking; presence on every desktop has to be requested separately.
    setSticky(window, pinned);
}

} // namespace jukora::console

#include "moc_CompactDJView.cpp"
#include "moc_MarqueeText.cpp"
