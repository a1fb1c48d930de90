#pragma once

#include "live/ActionGuard.h"
#include "live/Scheduler.h"

#include "model/MusicRequest.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace jukora {
class SettingsStore;
struct EventAd;
struct NowPlayingInfo;
} // namespace jukora

namespace jukora::platform {
class PreferencesStore;
}

namespace jukora::webservice {
class TokenSource;
}

namespace jukora::live {

class AdServiceApi;
class ContestServiceApi;
class DJSoftwareManagerApi;
class EventServiceApi;
class EventSession;
class LocalNotifier;
class MessageDesk;
class MessageStore;
class OverlayFeed;
class RequestDesk;
class RequestStore;
class Scheduler;
class WebSocketManager;

// What a LiveChannelRouter works with; each lives at least as long as it.
struct LiveChannelRouterParts {
    EventServiceApi &api;
    webservice::TokenSource &tokens; // the live channel's join renews the DJ's token
    LocalNotifier &notifier;
    DJSoftwareManagerApi &djManager; // the event playlist follows the confirmed requests' votes
    ContestServiceApi &contestService;
    AdServiceApi &adService;
    platform::PreferencesStore &preferences;
    SettingsStore &settings;
    RequestStore &requestStore;
    MessageStore &messageStore;
    WebSocketManager &webSocket;
    EventSession &session;
    OverlayFeed &overlayFeed;
    RequestDesk &requests;
    MessageDesk &messages;
    Scheduler &scheduler; // the window that groups a run of messages into one notification
};

// What the live channel brings, handed to the small live objects: pushed
// request and message lists, guest counts, the track playing, the event's
// preferences, contests and ads, and after every join a reload of what the
// channel did not bring. Wires itself to each connect of the session
// (before the channel opens); whoever builds the objects makes one.
class LiveChannelRouter : public QObject {
    Q_OBJECT

public:
    // How long after a message notification further messages are gathered into one.
    static constexpr std::chrono::seconds kMessageWindow {5};

    explicit LiveChannelRouter(LiveChannelRouterParts parts, QObject *parent = nullptr);
    ~LiveChannelRouter() override;

    // Connects the live channel's events to the objects (replacing earlier handlers).
    void setupWebSocketCallbacks();
    void sendLocalNotification(const QString &title, const QString &body);

private:
    // The token of the live channel's join, renewed first when it has run out.
    QCoro::Task<std::optional<QString>> liveJoinToken();
    // After every join of the live channel (the first and each reconnect):
    // loads again what a connect loads, since the channel pushes only what
    // changes while it is joined.
    QCoro::Task<> reloadAfterJoin();
    // Shows a whole request list from the service, pushed or loaded.
    void applyRequestList(const QList<MusicRequest> &requests);
    void onRequestsUpdated(const QList<MusicRequest> &requests);
    void onNewRequest(const QList<MusicRequest> &requests);
    void onNewMessage(const QList<GuestMessage> &messages);
    void onGuestCount(qint64 count);
    void onNowPlaying(const NowPlayingInfo &info);
    void onPreferencesUpdated(const QJsonObject &payload);
    void onContestWinner();
    void onAdActivated(const EventAd &ad);
    // Posts one guest message's notification, or one for the messages held
    // back while the last one was recent.
    void notifyMessages(const QList<GuestMessage> &messages);
    void endMessageWindow();

    LiveChannelRouterParts m_parts;
    std::vector<QMetaObject::Connection> m_liveConnections;
    ReplyGeneration m_joinReloads; // the newest reload after a join writes the rest
    // A flood of messages gives one notification per window, not one each:
    // the first message notifies at once, the ones within the window after
    // it are held and notified together when it ends.
    std::optional<Scheduler::TaskId> m_messageWindow;
    QList<GuestMessage> m_heldMessages;
    QString m_heldMessagesEvent;
};

} // namespace jukora::live
