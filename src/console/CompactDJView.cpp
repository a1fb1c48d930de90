#include "CompactDJView.h"

#include "live/AppStore.h"
#include "platform/PreferencesStore.h"

#include <QGuiApplication>
#include <QVariantMap>

#include <xcb/xcb.h>

namespace jukora::console {

namespace {

const QStringList kTabIds {QStringLiteral("requests"), QStringLiteral("messages"), QStringLiteral("topVotes"),
                           QStringLiteral("wishlist")};

// _NET_WM_STATE_STICKY through the window manager, as the EWMH asks for a
// mapped window: a client message to the root window.
void setSticky(QWindow *window, bool sticky)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t stickyAtom = atom("_NET_WM_STATE_STICKY");
    if (state == XCB_ATOM_NONE || stickyAtom == XCB_ATOM_NONE)
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = state;
    event.data.data32[0] = sticky ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = stickyAtom;
    event.data.data32[3] = 1; // a normal application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // A window not mapped yet takes the state from its property.
    if (!window->isVisible() && sticky) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM,
                            32, 1, &stickyAtom);
    }
    xcb_flush(connection);
}

} // namespace

CompactDJView::Badges CompactDJView::badgeCounts(const live::AppStore &store)
{
    Badges badges;
    const QList<MusicRequest> &all = store.requestStore()->requests();
    for (const MusicRequest &request : all) {
        if (request.status == RequestStatus::pending)
            ++badges.requests;
    }
    badges.messages = store.messageStore()->unreadCount();
    badges.topVotes = store.requestStore()->topVotedRequests().size();
    badges.wishlist = store.unexportedConfirmedRequests().size();
    return badges;
}

CompactDJView::CompactDJView(QObject *parent)
    : QObject(parent)
    , m_compactIsDark(platform::PreferencesStore::standard().boolean(QString::fromLatin1(kCompactIsDarkKey)).value_or(true))
{
}

live::AppStore *CompactDJView::store() const
{
    return m_store;
}

bool CompactDJView::hasEvent() const
{
    return m_store && m_store->event();
}

QString CompactDJView::eventName() const
{
    return hasEvent() ? m_store->event()->eventName : QString();
}

void CompactDJView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    rewire();
    emit storeChanged();
    emit headerChanged();
    refreshBadges();
}

void CompactDJView::rewire()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_store)
        return;
    m_connections << connect(m_store->requestStore(), &live::RequestStore::requestsChanged, this, &CompactDJView::refreshBadges)
                  << connect(m_store->messageStore(), &live::MessageStore::messagesChanged, this, &CompactDJView::refreshBadges)
                  << connect(m_store, &live::AppStore::exportedRequestIdsChanged, this, &CompactDJView::refreshBadges)
                  << connect(m_store, &live::AppStore::eventChanged, this, &CompactDJView::headerChanged)
                  << connect(m_store->messageStore(), &live::MessageStore::messagesChanged, this, &CompactDJView::headerChanged)
                  << connect(m_store->webSocket(), &live::WebSocketManager::stateChanged, this, &CompactDJView::headerChanged);
}

void CompactDJView::refreshBadges()
{
    const Badges now = m_store ? badgeCounts(*m_store) : Badges();
    if (std::exchange(m_badges, now) != now)
        emit badgesChanged();
}

void CompactDJView::setSelectedTab(const QString &tab)
{
    if (m_selectedTab == tab || !kTabIds.contains(tab))
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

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
    return m_store && m_store->webSocket()->state().is(live::ConnectionState::Kind::connected);
}

QString CompactDJView::nowPlayingTitle() const
{
    return hasEvent() && m_store->event()->nowPlaying ? m_store->event()->nowPlaying->trackTitle : QString();
}

QString CompactDJView::nowPlayingArtist() const
{
    return hasEvent() && m_store->event()->nowPlaying ? m_store->event()->nowPlaying->trackArtist : QString();
}

qint64 CompactDJView::upVotes() const
{
    return m_store ? m_store->nowPlayingVotes().up : 0;
}

qint64 CompactDJView::downVotes() const
{
    return m_store ? m_store->nowPlayingVotes().down : 0;
}

void CompactDJView::decreaseFontSize()
{
    if (m_fontSizeStep <= 0)
        return;
    --m_fontSizeStep;
    emit fontSizeStepChanged();
}

void CompactDJView::increaseFontSize()
{
    if (m_fontSizeStep >= kMaxFontSizeStep)
        return;
    ++m_fontSizeStep;
    emit fontSizeStepChanged();
}

void CompactDJView::toggleDarkMode()
{
    m_compactIsDark = !m_compactIsDark;
    platform::PreferencesStore::standard().setBoolean(QString::fromLatin1(kCompactIsDarkKey), m_compactIsDark);
    emit compactIsDarkChanged();
}

void CompactDJView::toggleAlwaysOnTop()
{
    m_isAlwaysOnTop = !m_isAlwaysOnTop;
    emit isAlwaysOnTopChanged();
    applyAlwaysOnTop();
}

void CompactDJView::adoptHostWindow(QQuickWindow *window)
{
    if (!window || window == m_hostWindow)
        return;
    m_hostWindow = window;
    applyAlwaysOnTop();
}

void CompactDJView::applyAlwaysOnTop()
{
    if (m_hostWindow)
        applyWindowLevel(m_hostWindow, m_isAlwaysOnTop);
}

void CompactDJView::applyWindowLevel(QWindow *window, bool pinned)
{
    if (!window)
        return;
    window->setFlag(Qt::WindowStaysOnTopHint, pinned);
    setSticky(window, pinned);
}

} // namespace jukora::console

#include "moc_CompactDJView.cpp"
#include "moc_MarqueeText.cpp"
