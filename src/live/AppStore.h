#pragma once

#include "live/ActionGuard.h"
#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/EventServiceApi.h"
#include "live/ExportError.h"
#include "live/LocalNotifier.h"
#include "live/MessageStore.h"
#include "live/OverlayServerApi.h"
#include "live/RequestStore.h"
#include "live/Scheduler.h"
#include "live/WebSocketManager.h"

#include "webservice/ApiResult.h"
#include "webservice/TokenSource.h"

#include "model/AppSettings.h"
#include "model/DJEvent.h"
#include "model/Envelopes.h"
#include "model/EventPreferences.h"
#include "model/MusicRequest.h"
#include "model/OverlayConfig.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
#include "model/Track.h"
#include "platform/PreferencesStore.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace jukora::live {

// The collaborators of AppStore, each living at least as long as it.
struct AppStoreServices {
    EventServiceApi &api;
    webservice::TokenSource &tokens;       // the bearer token of the signed-in DJ
    LocalNotifier &notifier;
    DJSoftwareManagerApi &djManager;
    CDJLibraryManagerApi &cdjLibrary;
    CDJLogApi &cdjLog;
    ContestServiceApi &contestService;
    AdServiceApi &adService;
    OverlayServerApi &overlayServer;
    platform::PreferencesStore &preferences;
    SettingsStore &settings;               // the settings record; lives in `preferences`
    std::shared_ptr<Scheduler> scheduler;  // retry pauses and live channel timers; null: the real clock
};

// The live state of the DJ's console: the connected event, its requests,
// messages, statistics and library tracks, the live channel, the overlay
// configuration and the settings in use. One instance for the life of the
// process, on the main thread; every screen observes it.
//
// Fields notify only when an assignment changes their value, except event,
// stats and availableUpdate, which notify on every assignment. Assigning
// overlayConfig, event or cachedTracks also runs their follow-up work (overlay
// server, settings, CDJ library), whether or not the value changed.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore CONSTANT)   // the event's requests
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore CONSTANT)   // the event's guest messages
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket CONSTANT)     // the live channel
    Q_PROPERTY(bool cdjLibrarySetupDone READ cdjLibrarySetupDone NOTIFY cdjLibrarySetupDoneChanged) // first connect has set up the lists' hand-off
    Q_PROPERTY(QSet<qint64> knownRequestIds READ knownRequestIds NOTIFY knownRequestIdsChanged)   // requests seen by "new-request"
    Q_PROPERTY(QSet<qint64> knownMessageIds READ knownMessageIds NOTIFY knownMessageIdsChanged)   // messages seen by "new-message"
    Q_PROPERTY(jukora::OverlayConfig overlayConfig READ overlayConfig WRITE setOverlayConfig NOTIFY overlayConfigChanged) // the overlay's configuration
    Q_PROPERTY(jukora::AppSettings settings READ settings NOTIFY settingsChanged)     // the settings in use
    Q_PROPERTY(jukora::SettingsStore *settingsStore READ settingsStore CONSTANT)     // where they are read and changed
    Q_PROPERTY(QVariant event READ eventValue NOTIFY eventChanged)                    // the connected DJEvent; null when none
    Q_PROPERTY(jukora::EventStats stats READ stats NOTIFY statsChanged)               // the event's counters
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY guestCountChanged)            // guests as last reported
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged) // the DJ is authorised for the event
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)        // a connect is running
    Q_PROPERTY(QVariant connectionError READ connectionErrorValue NOTIFY connectionErrorChanged) // text of the last failure; null when none
    Q_PROPERTY(QList<jukora::Track> cachedTracks READ cachedTracks NOTIFY cachedTracksChanged)  // the event library's tracks
    Q_PROPERTY(QVariant availableUpdate READ availableUpdateValue NOTIFY availableUpdateChanged) // AppVersionResponse to announce; null when none
    Q_PROPERTY(NavigationItem selectedNavigation READ selectedNavigation WRITE setSelectedNavigation NOTIFY selectedNavigationChanged) // destination shown
    Q_PROPERTY(QSet<qint64> exportedRequestIds READ exportedRequestIds WRITE setExportedRequestIds NOTIFY exportedRequestIdsChanged) // confirmed requests already exported

public:
    // The main window's destinations.
    enum class NavigationItem {
        dashboard,
        requests,
        messages,
        library,
        playlists,
        musikImport,
        profiles,
        events,
        qrCode,
        statistics,
        settings,
        webConsole,
        overlay,
        contests,
        adManager,
        media,
        moderation,
    };
    Q_ENUM(NavigationItem)

    // Pauses before the second and the third attempt of a connect.
    static constexpr std::array<std::chrono::milliseconds, 2> kRetryPauses {std::chrono::milliseconds(1000),
                                                                            std::chrono::milliseconds(3000)};
    static constexpr int kMaxAttempts = 3;
    // The preferences key of the PIN used to re-create a lost event when no DJ
    // PIN is set, and its value when the key holds no text.
    static constexpr auto kRecreationPinKey = "eventRecreationPin";
    static constexpr auto kDefaultRecreationPin = "0859";
    // The stored export memory of an event: this prefix and the event id.
    static constexpr auto kExportedRequestIdsKeyPrefix = "exportedRequestIds_";

    // Up and down votes of guests for the track now playing.
    struct NowPlayingVotes {
        qint64 up = 0;
        qint64 down = 0;
        bool operator==(const NowPlayingVotes &) const = default;
    };

    // What the DJ background set-up after a connect works with: the event it
    // was connected for and what that connect found. Polling is decided once
    // the DJ program answered, from the state then: nothing for an event that
    // is no longer the active one, nothing for one gone offline meanwhile, and
    // the event's now-playing choice as saved by then.
    struct DJBackgroundSetup {
        QString eventId;
        AppSettings settings;
        QString eventName;
        std::optional<QString> software; // the event's DJ program
        bool active = false;             // the event is online
        bool showNowPlaying = false;
        bool supported = true;           // the program can be polled (anything but Serato)
    };

    // Takes the overlay configuration from the settings; opens nothing,
    // starts nothing and saves nothing.
    explicit AppStore(AppStoreServices services, QObject *parent = nullptr);
    ~AppStore() override;

    // ---- Fields -------------------------------------------------------------

    RequestStore *requestStore() const { return m_requestStore; }
    MessageStore *messageStore() const { return m_messageStore; }
    WebSocketManager *webSocket() const { return m_webSocket; }
    // The web service's base address that requests go to now (the guest page
    // lives under it).
    QString serverBaseUrl() const { return m_services.api.serverBaseUrl(); }
    DJSoftwareManagerApi &djManager() const { return m_services.djManager; }
    CDJLibraryManagerApi &cdjLibrary() const { return m_services.cdjLibrary; }
    ContestServiceApi &contestService() const { return m_services.contestService; }
    AdServiceApi &adService() const { return m_services.adService; }
    OverlayServerApi &overlayServer() const { return m_services.overlayServer; }

    bool cdjLibrarySetupDone() const { return m_cdjLibrarySetupDone; }
    const QSet<qint64> &knownRequestIds() const { return m_knownRequestIds; }
    const QSet<qint64> &knownMessageIds() const { return m_knownMessageIds; }

    const OverlayConfig &overlayConfig() const { return m_overlayConfig; }
    void setOverlayConfig(const OverlayConfig &config);

    // The record of the settings store (settingsChanged follows its changes).
    // Settings are changed through the store, field by field:
    //   store.settingsStore()->update([](AppSettings &s) { s.soundEnabled = false; });
    const AppSettings &settings() const { return m_settings; }
    SettingsStore *settingsStore() const { return &m_services.settings; }

    const std::optional<DJEvent> &event() const { return m_event; }
    void setEvent(std::optional<DJEvent> event);

    const EventStats &stats() const { return m_stats; }
    void setStats(const EventStats &stats);

    qint64 guestCount() const { return m_guestCount; }
    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }

    const QList<Track> &cachedTracks() const { return m_cachedTracks; }
    void setCachedTracks(const QList<Track> &tracks);

    const std::optional<AppVersionResponse> &availableUpdate() const { return m_availableUpdate; }
    void setAvailableUpdate(std::optional<AppVersionResponse> update);

    NavigationItem selectedNavigation() const { return m_selectedNavigation; }
    void setSelectedNavigation(NavigationItem item);

    const QSet<qint64> &exportedRequestIds() const { return m_exportedRequestIds; }
    void setExportedRequestIds(const QSet<qint64> &ids);

    // Hands the requests (demo ones left out) and the library tracks to the
    // CDJ library when its source is switched on.
    void syncCDJLibrary();

    // ---- Connecting to the active event ---------------------------------------

    // Health check, authorisation, live channel, event (re-created when the
    // service lost it), requests, messages, statistics, export memory, tracks,
    // preferences, DJ program check; three attempts, 1 s and 3 s apart. Never
    // fails to the caller: a failure ends in connectionError.
    QCoro::Task<> connectToEvent();
    // The PIN a lost event is re-created with when no DJ PIN is set.
    QString recreationPin() const;
    // The service's preferences over the ones kept here: the choices of this
    // computer (playlists, libraries) stay, the DJ program only when set.
    static EventPreferences mergeServerPreferences(const EventPreferences &local, const EventPreferences &server);

    // ---- Live events ---------------------------------------------------------------

    // Connects the live channel's events to this store (replacing earlier handlers).
    void setupWebSocketCallbacks();
    // Reloads the statistics; a failure keeps the old ones.
    QCoro::Task<> refreshStats();
    void sendLocalNotification(const QString &title, const QString &body);

    // ---- DJ software --------------------------------------------------------------

    QCoro::Task<> runDJBackgroundSetup(DJBackgroundSetup setup);
    // A now-playing sample of the DJ program (nothing when nothing plays); may
    // be called on any thread, applied on the main thread.
    void handleDJNowPlaying(std::optional<NowPlayingInfo> info);
    NowPlayingVotes nowPlayingVotes() const;
    // The rule behind nowPlayingVotes: "track_vote" messages that contain the
    // playing title (case-sensitive) and whose first character (a whole
    // grapheme, so a skin-tone variant is another character) is 👍 or 👎.
    static NowPlayingVotes nowPlayingVotesOf(const std::optional<DJEvent> &event, const QList<GuestMessage> &messages);
    void pushNowPlayingVotes();
    // Closes the live channel, stops polling and forgets the event.
    void disconnectFromEvent();
    // Switch the active event off or on at the service; the service's answer
    // (noActiveEvent without an active event). A refusal also ends in
    // connectionError.
    QCoro::Task<webservice::ApiStatus> setEventOffline();
    QCoro::Task<webservice::ApiStatus> setEventOnline();
    // Clears what is playing here and on the service.
    void setManualNowPlaying();
    QCoro::Task<> refreshDJSoftware(QString playlistName);
    static bool isConfiguredLocally(const std::optional<QString> &software, bool rekordbox, bool serato, bool virtualDJ);

    // ---- Requests and export -------------------------------------------------------

    // Sends the status; only when the service took it, the overlay and the event
    // playlist follow. Never fails to the caller: a failure shows at the
    // request (requestActionError) and in connectionError, in the interface
    // language; the next action the service takes clears connectionError again.
    QCoro::Task<> confirmRequest(MusicRequest request);
    QCoro::Task<> declineRequest(MusicRequest request);
    // Writes every confirmed request into the event playlist of the DJ program
    // and remembers them as exported. Nothing on success.
    QCoro::Task<std::optional<ExportFailure>> exportConfirmedRequests();
    QList<MusicRequest> unexportedConfirmedRequests() const;
    // Sends the status played; a failure shows as for confirmRequest. Demo
    // requests stay on this computer.
    QCoro::Task<> markRequestPlayed(qint64 requestId);
    // Sends the DJ's reply to a guest message; the outcome goes to the caller.
    QCoro::Task<webservice::ApiStatus> replyToMessage(qint64 messageId, QString content, QString sessionId);
    void loadExportedRequestIds();
    void saveExportedRequestIds();
    void resetExportedRequestIds();
    std::optional<QString> localFilePath(const MusicRequest &request) const;
    // Why the DJ's last confirm, decline or played of this request failed;
    // nothing once one of them went through (requestActionErrorsChanged).
    std::optional<QString> requestActionError(qint64 requestId) const;

    // ---- Event maintenance -----------------------------------------------------------

    // Reloads requests, messages, tracks, statistics and preferences at once.
    QCoro::Task<> refreshAll();
    // Takes the previous event offline, makes this one active and online, and connects.
    QCoro::Task<> setEventActive(SavedEvent event);
    // Creates a new event on the service as a copy of a saved one and keeps the
    // copy locally; the copy, or the failure.
    QCoro::Task<webservice::ApiResult<SavedEvent>> createEvent(SavedEvent source, QString eventName);
    void applyEventSoftwareSettings(const EventPreferences &preferences);
    // Applies `change` to the settings and stores them; a new DJ PIN goes to
    // every saved event on the service afterwards.
    void saveSettings(const SettingsStore::Change &change);
    // Starts, updates or stops the overlay server after overlayConfig changed.
    void updateOverlayConfig();
    OverlayEvent makeOverlayInitialState() const;

    // ---- Players ----------------------------------------------------------------------

    void pushMessagesToCDJLibrary();
    void handleCDJNowPlaying(const QString &title, const QString &artist);
    void handleCDJTrackPlayed(const QString &rekordboxId);
    void handleCDJTagAdded(const QString &rekordboxId);
    QCoro::Task<std::optional<CDJEventPlaylist>> loadCDJEventPlaylist();

signals:
    void cdjLibrarySetupDoneChanged();
    void knownRequestIdsChanged();
    void knownMessageIdsChanged();
    void overlayConfigChanged();
    void settingsChanged();
    void eventChanged();
    void statsChanged();
    void guestCountChanged();
    void isAuthenticatedChanged();
    void isConnectingChanged();
    void connectionErrorChanged();
    void cachedTracksChanged();
    void availableUpdateChanged();
    void selectedNavigationChanged();
    void exportedRequestIdsChanged();
    void requestActionErrorsChanged();

private:
    // One attempt of the connect chain: the loaded event, or the failure.
    QCoro::Task<webservice::ApiResult<DJEvent>> runConnectAttempt(int attempt, QString eventId);
    QCoro::Task<webservice::ApiResult<DJEvent>> recreateEvent(int attempt, QString eventId);
    // Merges the service's preferences into the saved event's; false when the
    // event is not saved here.
    bool storeServerPreferences(const QString &eventId, const EventPreferences &server);
    void mergePreferencesFromServer(int attempt, const QString &eventId, const EventPreferences &server);
    void runDJSoftwareSafetyCheck(int attempt, const QString &eventId);
    void completeConnect(const DJEvent &event, const QString &eventId);
    void giveUpConnect(const webservice::ApiFailure &failure);
    void setupCDJLibraryCallbacks();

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
    void applyDJNowPlaying(const std::optional<NowPlayingInfo> &info);

    // Follow-up work of overlayConfig and event.
    void applyOverlayConfig();
    void applyEventFollowUp();
    void modifyEvent(const std::function<void(DJEvent &)> &change);

    void setCdjLibrarySetupDone(bool done);
    void setKnownRequestIds(const QSet<qint64> &ids);
    void setKnownMessageIds(const QSet<qint64> &ids);
    void setGuestCount(qint64 count);
    void setIsAuthenticated(bool authenticated);
    void setIsConnecting(bool connecting);
    void setConnectionError(std::optional<QString> error);
    // The outcome of a confirm, decline or played the DJ asked for: a failure
    // (what failed and why, in the interface language) goes to the request and
    // to connectionError; a success clears the request's error and a
    // connectionError that an action left.
    enum class RequestAction { confirm, decline, played };
    void reportRequestAction(qint64 requestId, const webservice::ApiStatus &status, RequestAction action);
    // After a reconnect's reload has replaced the lists: the failures shown
    // before it asked for them (numbered up to `before`) are old news.
    void clearFailuresUpTo(quint64 before);

    // The active event of the settings in use. Every read of it in the store
    // goes through here; operations that wait take it once at their start,
    // address the service with that id and stop once it is no longer active.
    QString activeEventId() const { return m_settings.activeEventId; }
    // The stored export memory of an event, and storing it; an empty id reads
    // nothing and stores nothing.
    QSet<qint64> storedExportedRequestIds(const QString &eventId) const;
    void storeExportedRequestIds(const QString &eventId, const QSet<qint64> &ids);

    // The confirmed requests that may go to the DJ software (no demo records).
    QList<MusicRequest> confirmedRealRequests() const;
    // The first saved event with the active event's id.
    std::optional<SavedEvent> activeSavedEvent() const;

    QVariant eventValue() const;
    QVariant connectionErrorValue() const;
    QVariant availableUpdateValue() const;

    AppStoreServices m_services;
    Scheduler &m_scheduler;

    RequestStore *m_requestStore = nullptr;
    MessageStore *m_messageStore = nullptr;
    WebSocketManager *m_webSocket = nullptr;
    std::vector<QMetaObject::Connection> m_liveConnections;
    // Whole request and message lists reach the stores by push and by load;
    // a load writes only while the value it took before asking is current.
    // Every push bumps them, so an answer older than a pushed list never lands.
    ReplyGeneration m_requestLists;
    ReplyGeneration m_messageLists;
    ReplyGeneration m_joinReloads; // the newest reload after a join writes the rest

    bool m_cdjLibrarySetupDone = false;
    QSet<qint64> m_knownRequestIds;
    QSet<qint64> m_knownMessageIds;
    OverlayConfig m_overlayConfig;
    // The settings store's record: always the current one, never a copy.
    const AppSettings &m_settings;
    std::optional<DJEvent> m_event;
    EventStats m_stats;
    qint64 m_guestCount = 0;
    bool m_isAuthenticated = false;
    bool m_isConnecting = false;
    std::optional<QString> m_connectionError;
    bool m_connectionErrorFromAction = false; // connectionError is a request action's
    QHash<qint64, QString> m_requestActionErrors;
    // Every failure shown (connectionError, a request's error) takes the next
    // number; a reload after a reconnect clears the ones older than its lists.
    quint64 m_failureCount = 0;
    quint64 m_connectionErrorAt = 0;
    QHash<qint64, quint64> m_requestActionErrorsAt;
    QList<Track> m_cachedTracks;
    std::optional<AppVersionResponse> m_availableUpdate;
    NavigationItem m_selectedNavigation = NavigationItem::dashboard;
    QSet<qint64> m_exportedRequestIds;
};

// The plain form of a failure for the log: the error case with its value,
// such as "serverError(503)" or "notFound".
QString plainDescription(const webservice::ApiFailure &failure);

} // namespace jukora::live
