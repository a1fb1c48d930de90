#pragma once

#include "app/DemoDataManager.h"
#include "app/WindowActions.h"

#include "live/ConnectionState.h"
#include "model/AppSettings.h"
#include "model/SavedEvent.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventRoster;
class EventSession;
class MessageStore;
class WebSocketManager;
} // namespace jukora::live
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventRoster.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("live/MessageStore.h")
Q_MOC_INCLUDE("live/WebSocketManager.h")

namespace jukora::app {

// The block above the sidebar's list: logo, development badge, the toggle of
// the compact window, the live channel's state, and for a loaded event the
// guests with the event's name and the track now playing with its votes; the
// demo badge below it while demo mode is on.
class SidebarHeaderView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarHeaderViewModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // the event, its guests
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster NOTIFY
                   rosterChanged) // an unsure outcome, another event live
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket WRITE setWebSocket NOTIFY webSocketChanged) // the live channel's state
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore WRITE setMessageStore NOTIFY messageStoreChanged) // the votes on the track playing
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the server in use
    Q_PROPERTY(jukora::app::DemoDataManager *demo READ demo WRITE setDemo NOTIFY demoChanged)
    Q_PROPERTY(QObject *windows READ windowsObject WRITE setWindowsObject NOTIFY windowsChanged)
    /// The web service in use is the development server.
    Q_PROPERTY(bool showsDevBadge READ showsDevBadge NOTIFY shownChanged)
    /// "disconnected", "connecting", "connected" or "error".
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY shownChanged)
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY shownChanged)
    Q_PROPERTY(QString eventName READ eventName NOTIFY shownChanged)
    Q_PROPERTY(bool isEventOnline READ isEventOnline NOTIFY shownChanged)
    /// Another event became active and is being connected: its name shows, nothing of the one loaded.
    Q_PROPERTY(bool isSwitching READ isSwitching NOTIFY shownChanged)
    // The event's own online or offline call got no answer: neither live nor
    // offline is said until the service's list tells.
    Q_PROPERTY(bool isLiveUnsure READ isLiveUnsure NOTIFY shownChanged)
    // The roster's line: that outcome unsure, or another event still live.
    Q_PROPERTY(QString liveNotice READ liveNotice NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestTotal READ guestTotal NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestActive READ guestActive NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestIdle READ guestIdle NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestHidden READ guestHidden NOTIFY shownChanged)
    /// An online event with a titled track playing.
    Q_PROPERTY(bool showsNowPlaying READ showsNowPlaying NOTIFY shownChanged)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle NOTIFY shownChanged)
    Q_PROPERTY(QString nowPlayingArtist READ nowPlayingArtist NOTIFY shownChanged)
    Q_PROPERTY(qint64 votesUp READ votesUp NOTIFY shownChanged)
    Q_PROPERTY(qint64 votesDown READ votesDown NOTIFY shownChanged)
    Q_PROPERTY(bool isDemoActive READ isDemoActive NOTIFY shownChanged)
    /// The header believes the compact window is open.
    Q_PROPERTY(bool isCompactOpen READ isCompactOpen NOTIFY isCompactOpenChanged)

public:
    // Everything the header shows, from the session, the live channel, the
    // guests' messages (the votes), the demo flag and the stored server settings.
    struct Shown {
        bool showsDevBadge = false;
        QString connectionState = QStringLiteral("disconnected");
        bool hasEvent = false;
        // The event takes guests now: its guest count is shown, else that it is offline.
        bool isEventOnline = false;
        // The event loaded is not the active one any more (a switch connects):
        // the active event's saved name shows, without the loaded one's figures.
        bool isSwitching = false;
        QString eventName;
        qint64 guestTotal = 0;
        qint64 guestActive = 0;
        qint64 guestIdle = 0;
        qint64 guestHidden = 0;
        bool showsNowPlaying = false;
        QString nowPlayingTitle;
        QString nowPlayingArtist;
        qint64 votesUp = 0;
        qint64 votesDown = 0;
        bool isDemoActive = false;
        bool isLiveUnsure = false;
        QString liveNotice;
        bool operator==(const Shown &) const = default;
    };
    // `saved` names the active event while a switch connects.
    static Shown shownFor(const live::EventSession *session, const live::WebSocketManager *webSocket,
                          const live::MessageStore *messages, bool demoActive, const AppSettings &stored,
                          const QList<SavedEvent> &saved = {});
    static QString stateName(const live::ConnectionState &state);

    explicit SidebarHeaderView(QObject *parent = nullptr);
    ~SidebarHeaderView() override;

    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    live::EventRoster *roster() const;
    void setRoster(live::EventRoster *roster);
    live::WebSocketManager *webSocket() const;
    void setWebSocket(live::WebSocketManager *webSocket);
    live::MessageStore *messageStore() const;
    void setMessageStore(live::MessageStore *messageStore);
    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    DemoDataManager *demo() const { return m_demo.get(); }
    void setDemo(DemoDataManager *demo);
    QObject *windowsObject() const { return m_windows; }
    void setWindowsObject(QObject *windows);

    const Shown &shown() const { return m_shown; }
    bool showsDevBadge() const { return m_shown.showsDevBadge; }
    QString connectionState() const { return m_shown.connectionState; }
    bool hasEvent() const { return m_shown.hasEvent; }
    QString eventName() const { return m_shown.eventName; }
    bool isEventOnline() const { return m_shown.isEventOnline; }
    bool isSwitching() const { return m_shown.isSwitching; }
    bool isLiveUnsure() const { return m_shown.isLiveUnsure; }
    QString liveNotice() const { return m_shown.liveNotice; }
    qint64 guestTotal() const { return m_shown.guestTotal; }
    qint64 guestActive() const { return m_shown.guestActive; }
    qint64 guestIdle() const { return m_shown.guestIdle; }
    qint64 guestHidden() const { return m_shown.guestHidden; }
    bool showsNowPlaying() const { return m_shown.showsNowPlaying; }
    QString nowPlayingTitle() const { return m_shown.nowPlayingTitle; }
    QString nowPlayingArtist() const { return m_shown.nowPlayingArtist; }
    qint64 votesUp() const { return m_shown.votesUp; }
    qint64 votesDown() const { return m_shown.votesDown; }
    bool isDemoActive() const { return m_shown.isDemoActive; }
    bool isCompactOpen() const { return m_isCompactOpen; }

    // The toggle came on screen: is a compact window open and visible?
    Q_INVOKABLE void appeared();
    // The toggle was pressed.
    Q_INVOKABLE void toggleCompact();
    // Recomputes what is shown (the stored server settings are read again).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void sessionChanged();
    void rosterChanged();
    void webSocketChanged();
    void messageStoreChanged();
    void settingsChanged();
    void demoChanged();
    void windowsChanged();
    void shownChanged();
    void isCompactOpenChanged();

protected:
    // Any window about to close: the compact window closing clears the toggle.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCompactOpen(bool value);

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::EventRoster> m_roster {this, [this] {
        Q_EMIT rosterChanged();
        refresh();
    }};
    ui::ReceivedObject<live::WebSocketManager> m_webSocket {this, [this] {
        Q_EMIT webSocketChanged();
        refresh();
    }};
    ui::ReceivedObject<live::MessageStore> m_messageStore {this, [this] {
        Q_EMIT messageStoreChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        Q_EMIT settingsChanged();
        refresh();
    }};
    ui::ReceivedObject<DemoDataManager> m_demo {this, [this] {
        Q_EMIT demoChanged();
        refresh();
    }};
    // clang-format on
    QPointer<WindowActions> m_windows;
    Shown m_shown;
    bool m_isCompactOpen = false;
};

} // namespace jukora::app
