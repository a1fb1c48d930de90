#pragma once

#include "live/EventSession.h"
#include "live/OverlayFeed.h"
#include "live/MessageDesk.h"
#include "live/RequestDesk.h"
#include "live/WebSocketManager.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::console {

// The compact window beside the DJ software: connection dot, event name,
// font-size step, light or dark look, pin, the track now playing and four
// tabs with count badges. While the loaded event is offline, as the sidebar
// says, the window says so too: no green dot and no track playing.
class CompactDJView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CompactDJViewModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event and what it plays
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests WRITE setRequests NOTIFY requestsChanged) // the request badges
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // unread messages and votes
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket WRITE setWebSocket NOTIFY webSocketChanged) // the connection dot
    /// "requests", "messages", "topVotes" or "wishlist".
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    /// Per tab in bar order: id, icon, labelKey, badge (count), badgeColor.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY badgesChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY headerChanged)
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY headerChanged)
    /// The loaded event takes guests now; an offline one shows no track playing and no confirm.
    Q_PROPERTY(bool isEventOnline READ isEventOnline NOTIFY headerChanged)
    /// An event is loaded and offline: the sidebar says "Offline", and so does the window.
    Q_PROPERTY(bool isEventOffline READ isEventOffline NOTIFY headerChanged)
    /// The dot is green: the live channel is connected and no offline event is loaded.
    Q_PROPERTY(bool showsLive READ showsLive NOTIFY headerChanged)
    Q_PROPERTY(QString eventName READ eventName NOTIFY headerChanged)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle NOTIFY headerChanged)
    Q_PROPERTY(QString nowPlayingArtist READ nowPlayingArtist NOTIFY headerChanged)
    Q_PROPERTY(qint64 upVotes READ upVotes NOTIFY headerChanged)
    Q_PROPERTY(qint64 downVotes READ downVotes NOTIFY headerChanged)
    Q_PROPERTY(int fontSizeStep READ fontSizeStep NOTIFY fontSizeStepChanged)
    /// Points the tabs add to their font sizes: the step.
    Q_PROPERTY(qreal sizeOffset READ sizeOffset NOTIFY fontSizeStepChanged)
    Q_PROPERTY(bool compactIsDark READ compactIsDark NOTIFY compactIsDarkChanged)
    Q_PROPERTY(bool isAlwaysOnTop READ isAlwaysOnTop NOTIFY isAlwaysOnTopChanged)
    /// 3 (floating) while pinned, 0 (normal) otherwise.
    Q_PROPERTY(int windowLevel READ windowLevel NOTIFY isAlwaysOnTopChanged)
    /// 257 (on every desktop, beside full-screen windows) while pinned, 256 otherwise.
    Q_PROPERTY(int collectionBehavior READ collectionBehavior NOTIFY isAlwaysOnTopChanged)

public:
    static constexpr auto kCompactIsDarkKey = "compact_is_dark";
    static constexpr int kMaxFontSizeStep = 5;
    static constexpr int kFloatingLevel = 3;
    static constexpr int kNormalLevel = 0;
    static constexpr int kAllSpacesAndFullScreen = 257;
    static constexpr int kFullScreenAuxiliary = 256;

    struct Badges {
        qint64 requests = 0;
        qint64 messages = 0;
        qint64 topVotes = 0;
        qint64 wishlist = 0;
        bool operator==(const Badges &) const = default;
    };
    // The counts of the requests and messages of the given objects (none: 0).
    static Badges badgeCounts(const live::RequestDesk *requests, const live::MessageDesk *messages);

    explicit CompactDJView(QObject *parent = nullptr);

    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    live::RequestDesk *requests() const { return m_requests.get(); }
    void setRequests(live::RequestDesk *requests);
    live::MessageDesk *messages() const { return m_messages.get(); }
    void setMessages(live::MessageDesk *messages);
    live::WebSocketManager *webSocket() const { return m_webSocket.get(); }
    void setWebSocket(live::WebSocketManager *webSocket);
    QString selectedTab() const { return m_selectedTab; }
    void setSelectedTab(const QString &tab);
    QVariantList tabs() const;
    const Badges &badges() const { return m_badges; }
    bool isConnected() const;
    bool hasEvent() const;
    bool isEventOnline() const;
    bool isEventOffline() const { return hasEvent() && !isEventOnline(); }
    bool showsLive() const { return dotShowsLive(isConnected(), hasEvent(), isEventOnline()); }
    // Green for a connected live channel, unless the event loaded is offline.
    static bool dotShowsLive(bool connected, bool hasEvent, bool eventOnline)
    {
        return connected && (!hasEvent || eventOnline);
    }
    QString eventName() const;
    QString nowPlayingTitle() const;
    QString nowPlayingArtist() const;
    qint64 upVotes() const;
    qint64 downVotes() const;
    int fontSizeStep() const { return m_fontSizeStep; }
    qreal sizeOffset() const { return m_fontSizeStep; }
    bool compactIsDark() const { return m_compactIsDark; }
    bool isAlwaysOnTop() const { return m_isAlwaysOnTop; }
    int windowLevel() const { return m_isAlwaysOnTop ? kFloatingLevel : kNormalLevel; }
    int collectionBehavior() const { return m_isAlwaysOnTop ? kAllSpacesAndFullScreen : kFullScreenAuxiliary; }
    QQuickWindow *hostWindow() const { return m_hostWindow; }

    Q_INVOKABLE void decreaseFontSize();
    Q_INVOKABLE void increaseFontSize();
    // Stored at once under "compact_is_dark".
    Q_INVOKABLE void toggleDarkMode();
    Q_INVOKABLE void toggleAlwaysOnTop();
    // The window the view is shown in; a new window is set up, the same one again changes nothing.
    Q_INVOKABLE void adoptHostWindow(QQuickWindow *window);

    // Stays on top and, on X11, on every desktop while pinned.
    static void applyWindowLevel(QWindow *window, bool pinned);

Q_SIGNALS:
    void sessionChanged();
    void requestsChanged();
    void messagesChanged();
    void webSocketChanged();
    void selectedTabChanged();
    void badgesChanged();
    void headerChanged();
    void fontSizeStepChanged();
    void compactIsDarkChanged();
    void isAlwaysOnTopChanged();

private:
    void refreshBadges();
    void applyAlwaysOnTop();
    live::NowPlayingVotes votes() const;

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        Q_EMIT sessionChanged();
        Q_EMIT headerChanged();
    }};
    ui::ReceivedObject<live::RequestDesk> m_requests {this, [this] {
        Q_EMIT requestsChanged();
        refreshBadges();
    }};
    ui::ReceivedObject<live::MessageDesk> m_messages {this, [this] {
        Q_EMIT messagesChanged();
        Q_EMIT headerChanged();
        refreshBadges();
    }};
    ui::ReceivedObject<live::WebSocketManager> m_webSocket {this, [this] {
        Q_EMIT webSocketChanged();
        Q_EMIT headerChanged();
    }};
    // clang-format on
    QString m_selectedTab = QStringLiteral("requests");
    Badges m_badges;
    int m_fontSizeStep = 0;
    bool m_compactIsDark = true;
    bool m_isAlwaysOnTop = true;
    QPointer<QQuickWindow> m_hostWindow;
};

} // namespace jukora::console
