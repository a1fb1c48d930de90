#pragma once

#include "live/EventSession.h"
#include "live/MessageDesk.h"
#include "live/NavigationState.h"
#include "live/NotificationStore.h"
#include "live/OverlayFeed.h"
#include "live/Scheduler.h"
#include "live/WebSocketManager.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace jukora::console {

// The dashboard: connecting, no-event or event state, chosen afresh on every
// change. It fetches the notifications once each time it comes on screen and
// shows the central state's connection error in the no-event and the event
// state alike. A connect that runs longer than kSlowConnect (its calls wait
// for a service that does not answer, or it retries) says that the server is
// not answering and that it keeps trying (`connectingSlowly`), until it ends;
// so does a connected event's live channel down longer than that
// (`connectionDown`), until it is back.
class DashboardView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardViewModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event, its counters, the connection
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // the now-playing votes
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // where "events" goes
    Q_PROPERTY(jukora::live::NotificationStore *notificationStore READ notificationStore WRITE setNotificationStore NOTIFY notificationStoreChanged)
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket WRITE setWebSocket NOTIFY
                   webSocketChanged) // the live channel
    /// "connecting", "event" or "noEvent".
    Q_PROPERTY(QString state READ state NOTIFY shownChanged)
    /// Text of the last failure; empty when none.
    Q_PROPERTY(QString connectionError READ connectionError NOTIFY shownChanged)
    Q_PROPERTY(bool hasNowPlaying READ hasNowPlaying NOTIFY shownChanged)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle NOTIFY shownChanged)
    Q_PROPERTY(QString nowPlayingArtist READ nowPlayingArtist NOTIFY shownChanged)
    Q_PROPERTY(qint64 upVotes READ upVotes NOTIFY shownChanged)
    Q_PROPERTY(qint64 downVotes READ downVotes NOTIFY shownChanged)
    Q_PROPERTY(qint64 pendingCount READ pendingCount NOTIFY shownChanged)
    Q_PROPERTY(qint64 confirmedCount READ confirmedCount NOTIFY shownChanged)
    Q_PROPERTY(qint64 playedCount READ playedCount NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY shownChanged)
    /// The connect has run longer than kSlowConnect and goes on.
    Q_PROPERTY(bool connectingSlowly READ connectingSlowly NOTIFY connectingSlowlyChanged)
    /// The connected event's live channel has been down longer than kSlowConnect.
    Q_PROPERTY(bool connectionDown READ connectionDown NOTIFY connectionDownChanged)

public:
    struct Shown {
        QString state = QStringLiteral("noEvent");
        QString connectionError;
        bool hasNowPlaying = false;
        QString nowPlayingTitle;
        QString nowPlayingArtist;
        live::NowPlayingVotes votes;
        EventStats stats;
        qint64 guestCount = 0;
        bool operator==(const Shown &) const = default;
    };
    // What the dashboard shows of the session and its messages (none: nothing).
    static Shown shownFor(const live::EventSession *session, const live::MessageDesk *messages);

    // How long a connect runs before the view says the server is not answering.
    static constexpr std::chrono::milliseconds kSlowConnect = live::kServerSlow;

    explicit DashboardView(QObject *parent = nullptr);
    ~DashboardView() override;

    // The clock of the slow connect's line (a QtScheduler unless set).
    void setScheduler(live::Scheduler *scheduler) { m_scheduler.set(scheduler); }
    bool connectingSlowly() const { return m_connectingSlowly.isOn(); }
    bool connectionDown() const { return m_connectionDown.isOn(); }

    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    live::MessageDesk *messages() const { return m_messages.get(); }
    void setMessages(live::MessageDesk *messages);
    live::NavigationState *navigation() const { return m_navigation.get(); }
    void setNavigation(live::NavigationState *navigation);
    live::NotificationStore *notificationStore() const { return m_notifications; }
    void setNotificationStore(live::NotificationStore *store);
    live::WebSocketManager *webSocket() const { return m_webSocket.get(); }
    void setWebSocket(live::WebSocketManager *webSocket);

    const Shown &shown() const { return m_shown; }
    QString state() const { return m_shown.state; }
    QString connectionError() const { return m_shown.connectionError; }
    bool hasNowPlaying() const { return m_shown.hasNowPlaying; }
    QString nowPlayingTitle() const { return m_shown.nowPlayingTitle; }
    QString nowPlayingArtist() const { return m_shown.nowPlayingArtist; }
    qint64 upVotes() const { return m_shown.votes.up; }
    qint64 downVotes() const { return m_shown.votes.down; }
    qint64 pendingCount() const { return m_shown.stats.pendingCount; }
    qint64 confirmedCount() const { return m_shown.stats.confirmedCount; }
    qint64 playedCount() const { return m_shown.stats.playedCount; }
    qint64 guestCount() const { return m_shown.guestCount; }

    // The dashboard came on screen: one notification fetch.
    Q_INVOKABLE void appeared();
    // The no-event state's button.
    Q_INVOKABLE void openEvents();

Q_SIGNALS:
    void sessionChanged();
    void messagesChanged();
    void navigationChanged();
    void notificationStoreChanged();
    void shownChanged();
    void connectingSlowlyChanged();
    void webSocketChanged();
    void connectionDownChanged();

private:
    void refresh();
    // Starts the slow connect's and the channel's clocks when a connect
    // begins or the channel goes down, and takes their lines back as they end.
    void followConnecting();

    // clang-format 14 indents the bodies of these lambdas to the initialiser's brace: laid out by hand.
    // clang-format off
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        Q_EMIT sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::MessageDesk> m_messages {this, [this] {
        Q_EMIT messagesChanged();
        refresh();
    }};
    ui::ReceivedObject<live::WebSocketManager> m_webSocket {this, [this] {
        Q_EMIT webSocketChanged();
        followConnecting();
    }};
    // clang-format on
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] { Q_EMIT navigationChanged(); }};
    QPointer<live::NotificationStore> m_notifications;
    Shown m_shown;
    live::SchedulerChoice m_scheduler;
    live::DelayedFlag m_connectingSlowly {kSlowConnect, [this] { Q_EMIT connectingSlowlyChanged(); }};
    live::DelayedFlag m_connectionDown {kSlowConnect, [this] { Q_EMIT connectionDownChanged(); }};
};

} // namespace jukora::console
