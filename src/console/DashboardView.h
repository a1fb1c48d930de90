#pragma once

#include "live/EventSession.h"
#include "live/MessageDesk.h"
#include "live/NavigationState.h"
#include "live/NotificationStore.h"
#include "live/OverlayFeed.h"
#include "live/WebSocketManager.h"
#include "model/SettingsStore.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace jukora::console {

// The dashboard: connecting, no-event or event state, chosen afresh on every
// change. It fetches the notifications once each time it comes on screen and
// shows the central state's connection error in the no-event and the event
// state alike.
class DashboardView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardViewModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)     // the event, its counters, the connection
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages WRITE setMessages NOTIFY messagesChanged) // the now-playing votes
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // where "events" goes
    Q_PROPERTY(jukora::live::NotificationStore *notificationStore READ notificationStore WRITE setNotificationStore NOTIFY notificationStoreChanged)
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

    explicit DashboardView(QObject *parent = nullptr);

    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    live::MessageDesk *messages() const { return m_messages.get(); }
    void setMessages(live::MessageDesk *messages);
    live::NavigationState *navigation() const { return m_navigation.get(); }
    void setNavigation(live::NavigationState *navigation);
    live::NotificationStore *notificationStore() const { return m_notifications; }
    void setNotificationStore(live::NotificationStore *store);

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

private:
    void refresh();

    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        emit sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<live::MessageDesk> m_messages {this, [this] {
        emit messagesChanged();
        refresh();
    }};
    ui::ReceivedObject<live::NavigationState> m_navigation {this, [this] { emit navigationChanged(); }};
    QPointer<live::NotificationStore> m_notifications;
    Shown m_shown;
};

// The now-playing bar's vote row shows when either count is positive.
class NowPlayingBar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NowPlayingBarModel)
    Q_PROPERTY(qint64 upVotes MEMBER m_up NOTIFY votesChanged)
    Q_PROPERTY(qint64 downVotes MEMBER m_down NOTIFY votesChanged)
    Q_PROPERTY(bool showsVoteCounts READ showsVoteCounts NOTIFY votesChanged)
public:
    using QObject::QObject;
    static bool showsVoteCounts(qint64 up, qint64 down) { return up > 0 || down >= 1; }
    bool showsVoteCounts() const { return showsVoteCounts(m_up, m_down); }
Q_SIGNALS:
    void votesChanged();
private:
    qint64 m_up = 0;
    qint64 m_down = 0;
};

// The four statistics cards, in order.
class StatsCardsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatsCardsViewModel)
    Q_PROPERTY(qint64 pendingCount MEMBER m_pending NOTIFY valuesChanged)
    Q_PROPERTY(qint64 confirmedCount MEMBER m_confirmed NOTIFY valuesChanged)
    Q_PROPERTY(qint64 playedCount MEMBER m_played NOTIFY valuesChanged)
    Q_PROPERTY(qint64 guestCount MEMBER m_guests NOTIFY valuesChanged)
    /// Per card: titleKey, value (decimal text), icon, color ("orange", "green", "blue", "purple").
    Q_PROPERTY(QVariantList cards READ cards NOTIFY valuesChanged)
public:
    using QObject::QObject;
    QVariantList cards() const;
Q_SIGNALS:
    void valuesChanged();
private:
    qint64 m_pending = 0;
    qint64 m_confirmed = 0;
    qint64 m_played = 0;
    qint64 m_guests = 0;
};

// Vote-only mode on, or near through a guest threshold, for the active event.
class VoteOnlyBanner : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoteOnlyBannerModel)
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged)  // the guests counted
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged)   // the active event's preferences
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket WRITE setWebSocket NOTIFY webSocketChanged) // preferences pushed live
    /// "active", "threshold" or "none".
    Q_PROPERTY(QString mode READ mode NOTIFY shownChanged)
    Q_PROPERTY(qint64 threshold READ threshold NOTIFY shownChanged)
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY shownChanged)
    /// A threshold of at least 1 is set (the guest column of the active banner).
    Q_PROPERTY(bool hasThreshold READ hasThreshold NOTIFY shownChanged)
    /// The guests reached the threshold (the count turns orange).
    Q_PROPERTY(bool thresholdReached READ thresholdReached NOTIFY shownChanged)
public:
    struct Shown {
        QString mode = QStringLiteral("none");
        qint64 threshold = 0;
        qint64 guestCount = 0;
        bool operator==(const Shown &) const = default;
    };
    static Shown shownFor(bool voteOnlyMode, qint64 threshold, qint64 guestCount);

    explicit VoteOnlyBanner(QObject *parent = nullptr);
    live::EventSession *session() const { return m_session.get(); }
    void setSession(live::EventSession *session);
    SettingsStore *settings() const { return m_settings.get(); }
    void setSettings(SettingsStore *settings);
    live::WebSocketManager *webSocket() const { return m_webSocket.get(); }
    void setWebSocket(live::WebSocketManager *webSocket);
    QString mode() const { return m_shown.mode; }
    qint64 threshold() const { return m_shown.threshold; }
    qint64 guestCount() const { return m_shown.guestCount; }
    bool hasThreshold() const { return m_shown.threshold >= 1; }
    bool thresholdReached() const { return hasThreshold() && m_shown.guestCount >= m_shown.threshold; }
    // Reads the saved preferences again.
    Q_INVOKABLE void refresh();
Q_SIGNALS:
    void sessionChanged();
    void settingsChanged();
    void webSocketChanged();
    void shownChanged();
private:
    ui::ReceivedObject<live::EventSession> m_session {this, [this] {
        emit sessionChanged();
        refresh();
    }};
    ui::ReceivedObject<SettingsStore> m_settings {this, [this] {
        emit settingsChanged();
        refresh();
    }};
    ui::ReceivedObject<live::WebSocketManager> m_webSocket {this, [this] { emit webSocketChanged(); }};
    Shown m_shown;
};

} // namespace jukora::console
