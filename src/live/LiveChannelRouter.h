#pragma once

#include "live/ActionGuard.h"
#include "live/Scheduler.h"
#include "live/SeenIds.h"

#include "model/MusicRequest.h"
#include "platform/OwnFileWriter.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace jukora {
struct AppSettings;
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
    Scheduler &scheduler; // the window that groups a run of requests or messages into one notification
};

// What the live channel brings, handed to the small live objects: pushed
// request and message lists, guest counts, the track playing, the event's
// preferences, contests and ads, and after every join a reload of what the
// channel did not bring. Wires itself to each connect of the session
// (before the channel opens); whoever builds the objects makes one.
//
// New requests and guests' messages notify the DJ. What is new is kept per
// event across restarts (SeenIds): only what arrived since the console last
// had the event's list is news. A push with several new ones gives one
// notification for all of them, and so does a run of pushes: after a
// notification, the window that follows gathers the next ones of its kind
// into one.
class LiveChannelRouter : public QObject {
    Q_OBJECT

public:
    // How long after a notification further requests (or messages) are gathered into one.
    static constexpr std::chrono::seconds kMessageWindow {5};
    // The names of the event's seen records (SeenIds): this prefix and the event id.
    static constexpr auto kSeenRequestIdsKeyPrefix = "seenRequestIds_";
    static constexpr auto kSeenMessageIdsKeyPrefix = "seenMessageIds_";

    explicit LiveChannelRouter(LiveChannelRouterParts parts, QObject *parent = nullptr);
    ~LiveChannelRouter() override;

    // Connects the live channel's events to the objects (replacing earlier handlers).
    void setupWebSocketCallbacks();
    void sendLocalNotification(const QString &title, const QString &body);
    // The lists of an event live beside the active one (EventRoster's
    // rounds): what is new of it notifies as the active event's does, each
    // notification naming the event.
    void announceOtherEvent(const QString &eventId, const QString &eventName, const QList<MusicRequest> &requests,
                            const QList<GuestMessage> &messages);

private:
    // The token of the live channel's join, renewed first when it has run out.
    QCoro::Task<std::optional<QString>> liveJoinToken();
    // After every join of the live channel (the first and each reconnect):
    // loads again what a connect loads, since the channel pushes only what
    // changes while it is joined. After a reconnect (`announceNews`) what
    // came while the channel was away is news, as if pushed.
    QCoro::Task<> reloadAfterJoin(bool announceNews);
    // Shows a whole request list of the event from the service, pushed or
    // loaded; false when it was dropped (another event is active).
    bool applyRequestList(const QString &eventId, const QList<MusicRequest> &requests);
    // A list pushed by the channel joined to `eventId` is taken only while
    // that event is active; a dropped one is logged.
    bool takesPushOf(const QString &eventId, const char *what) const;
    void onRequestsUpdated(const QString &eventId, const QList<MusicRequest> &requests);
    void onNewRequest(const QString &eventId, const QList<MusicRequest> &requests);
    void onNewMessage(const QString &eventId, const QList<GuestMessage> &messages);
    // The event's whole list, stored: what was not seen before is announced.
    void noteNewRequests(const QString &eventId, const QList<MusicRequest> &requests);
    void noteNewMessages(const QString &eventId, const QList<GuestMessage> &messages);
    void onGuestCount(const QString &eventId, qint64 count);
    void onNowPlaying(const QString &eventId, const NowPlayingInfo &info);
    void onPreferencesUpdated(const QString &eventId, const QJsonObject &payload);
    void onContestWinner();
    void onAdActivated(const EventAd &ad);
    // The connect loaded the event's lists: an event never seen here takes
    // them as seen.
    void onEventDataLoaded(const QString &eventId);

    // A run of notifications of one kind: what is new in a quiet moment
    // notifies at once, as one; what comes within the window after it is
    // held and notified together when the window ends.
    template <typename Record>
    struct NoticeRun {
        std::optional<Scheduler::TaskId> window;
        QList<Record> held;
        QString event; // the event the held records are of
    };
    template <typename Record>
    void announce(NoticeRun<Record> &run, const QString &eventId, const QList<Record> &fresh,
                  bool AppSettings::*enabled);
    template <typename Record>
    void endWindow(NoticeRun<Record> &run, bool AppSettings::*enabled);
    // One notification for the requests (or the guest messages), in the
    // order they came: its body is the first of them that shows something
    // (else the first); the title names the event when it is not the active one.
    void notify(const QList<MusicRequest> &requests, const QString &otherEvent = QString());
    void notify(const QList<GuestMessage> &messages, const QString &otherEvent = QString());
    QString titleOf(const QString &title, const QString &otherEvent) const;

    LiveChannelRouterParts m_parts;
    std::vector<QMetaObject::Connection> m_liveConnections;
    ReplyGeneration m_joinReloads; // the newest reload after a join writes the rest
    int m_joinsThisConnect = 0;    // joins of the live channel since the connect wired it
    // Writes the seen records off this thread; made before them and gone
    // after them, so their last records are on disk when the router goes.
    platform::OwnFileWriter m_seenWriter;
    SeenIds m_seenRequests;
    SeenIds m_seenMessages;
    NoticeRun<MusicRequest> m_requestRun;
    NoticeRun<GuestMessage> m_messageRun;
};

} // namespace jukora::live
