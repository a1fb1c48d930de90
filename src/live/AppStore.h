#pragma once

#include "live/ActionGuard.h"
#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/MessageDesk.h"
#include "live/NavigationState.h"
#include "live/OverlayFeed.h"
#include "live/RequestDesk.h"
#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/EventServiceApi.h"
#include "live/ExportError.h"
#include "live/LiveChannelRouter.h"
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

// The live state of the DJ's console. AppStore owns and wires the small live
// objects, each a QObject for one concern, and the locator fields of the
// services they share:
//   session      EventSession     the connected event, connect, switch, reload
//   requests     RequestDesk      the DJ's request actions and their export
//   messages     MessageDesk      guest messages and replies
//   deck         DeckHandOff      now playing, DJ program polling, CDJ players
//   overlayFeed  OverlayFeed      the overlay's configuration and server
//   navigation   NavigationState  the destination shown
// It also makes the live channel's router, which hands what the channel
// pushes to the objects. One instance for the life of the process, on the main thread.
// A view takes the small objects it shows, never the store; the members below
// the objects' accessors forward to the object that holds the name, for QML
// and store-level callers.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(jukora::live::EventSession *session READ session CONSTANT)          // the connected event
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests CONSTANT)         // the DJ's request actions
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages CONSTANT)         // guest messages and replies
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck CONSTANT)                 // now playing, DJ programs, players
    Q_PROPERTY(jukora::live::OverlayFeed *overlayFeed READ overlayFeed CONSTANT)   // the overlay's configuration
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation CONSTANT) // the destination shown
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore CONSTANT)   // the event's requests
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore CONSTANT)   // the event's guest messages
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket CONSTANT)     // the live channel
    Q_PROPERTY(jukora::SettingsStore *settingsStore READ settingsStore CONSTANT)     // where the settings are read and changed
    Q_PROPERTY(jukora::live::AdServiceApi *adService READ adServicePointer CONSTANT) // the event's ads
    Q_PROPERTY(jukora::live::DJSoftwareManagerApi *djManager READ djManagerPointer CONSTANT)       // the DJ programs
    Q_PROPERTY(jukora::live::CDJLibraryManagerApi *cdjLibrary READ cdjLibraryPointer CONSTANT)     // the CDJ players' lists
    Q_PROPERTY(jukora::live::ContestServiceApi *contestService READ contestServicePointer CONSTANT) // the event's contests
    Q_PROPERTY(jukora::live::OverlayServerApi *overlayServer READ overlayServerPointer CONSTANT)   // the overlay's server
    Q_PROPERTY(bool cdjLibrarySetupDone READ cdjLibrarySetupDone NOTIFY cdjLibrarySetupDoneChanged) // first connect has set up the lists' hand-off
    Q_PROPERTY(QSet<qint64> knownRequestIds READ knownRequestIds NOTIFY knownRequestIdsChanged)   // requests seen by "new-request"
    Q_PROPERTY(QSet<qint64> knownMessageIds READ knownMessageIds NOTIFY knownMessageIdsChanged)   // messages seen by "new-message"
    Q_PROPERTY(jukora::OverlayConfig overlayConfig READ overlayConfig WRITE setOverlayConfig NOTIFY overlayConfigChanged) // the overlay's configuration
    Q_PROPERTY(jukora::AppSettings settings READ settings NOTIFY settingsChanged)     // the settings in use
    Q_PROPERTY(QVariant event READ eventValue NOTIFY eventChanged)                    // the connected DJEvent; null when none
    Q_PROPERTY(jukora::EventStats stats READ stats NOTIFY statsChanged)               // the event's counters
    Q_PROPERTY(qint64 guestCount READ guestCount NOTIFY guestCountChanged)            // guests as last reported
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged) // the DJ is authorised for the event
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)        // a connect is running
    Q_PROPERTY(QVariant connectionError READ connectionErrorValue NOTIFY connectionErrorChanged) // text of the last failure; null when none
    Q_PROPERTY(QList<jukora::Track> cachedTracks READ cachedTracks NOTIFY cachedTracksChanged)  // the event library's tracks
    Q_PROPERTY(QVariant availableUpdate READ availableUpdateValue NOTIFY availableUpdateChanged) // AppVersionResponse to announce; null when none
    Q_PROPERTY(jukora::live::NavigationItem selectedNavigation READ selectedNavigation WRITE setSelectedNavigation NOTIFY selectedNavigationChanged) // destination shown
    Q_PROPERTY(QSet<qint64> exportedRequestIds READ exportedRequestIds WRITE setExportedRequestIds NOTIFY exportedRequestIdsChanged) // confirmed requests already exported

public:
    using NavigationItem = live::NavigationItem;
    using NowPlayingVotes = live::NowPlayingVotes;
    using DJBackgroundSetup = DeckHandOff::DJBackgroundSetup;

    static constexpr auto kRetryPauses = EventSession::kRetryPauses;
    static constexpr int kMaxAttempts = EventSession::kMaxAttempts;
    static constexpr auto kRecreationPinKey = EventSession::kRecreationPinKey;
    static constexpr auto kDefaultRecreationPin = EventSession::kDefaultRecreationPin;
    static constexpr auto kExportedRequestIdsKeyPrefix = RequestDesk::kExportedRequestIdsKeyPrefix;

    // Takes the overlay configuration from the settings; opens nothing,
    // starts nothing and saves nothing.
    explicit AppStore(AppStoreServices services, QObject *parent = nullptr);
    ~AppStore() override;

    // ---- The small objects -----------------------------------------------------

    EventSession *session() const { return m_session; }
    RequestDesk *requests() const { return m_requests; }
    MessageDesk *messages() const { return m_messages; }
    DeckHandOff *deck() const { return m_deck; }
    OverlayFeed *overlayFeed() const { return m_overlayFeed; }
    NavigationState *navigation() const { return m_navigation; }

    // ---- Locator fields --------------------------------------------------------

    RequestStore *requestStore() const { return m_requestStore; }
    MessageStore *messageStore() const { return m_messageStore; }
    WebSocketManager *webSocket() const { return m_webSocket; }
    DJSoftwareManagerApi &djManager() const { return m_services.djManager; }
    CDJLibraryManagerApi &cdjLibrary() const { return m_services.cdjLibrary; }
    ContestServiceApi &contestService() const { return m_services.contestService; }
    AdServiceApi &adService() const { return m_services.adService; }
    OverlayServerApi &overlayServer() const { return m_services.overlayServer; }
    // The record of the settings store (settingsChanged follows its changes).
    // Settings are changed through the store, field by field:
    //   store.settingsStore()->update([](AppSettings &s) { s.soundEnabled = false; });
    const AppSettings &settings() const { return m_settings; }
    SettingsStore *settingsStore() const { return &m_services.settings; }

    // ---- Forwarded to the object that holds the name ----------------------------

    QString serverBaseUrl() const { return m_session->serverBaseUrl(); }
    const std::optional<DJEvent> &event() const { return m_session->event(); }
    void setEvent(std::optional<DJEvent> event) { m_session->setEvent(std::move(event)); }
    const EventStats &stats() const { return m_session->stats(); }
    void setStats(const EventStats &stats) { m_session->setStats(stats); }
    qint64 guestCount() const { return m_session->guestCount(); }
    bool isAuthenticated() const { return m_session->isAuthenticated(); }
    bool isConnecting() const { return m_session->isConnecting(); }
    const std::optional<QString> &connectionError() const { return m_session->connectionError(); }
    const QList<Track> &cachedTracks() const { return m_session->cachedTracks(); }
    void setCachedTracks(const QList<Track> &tracks) { m_session->setCachedTracks(tracks); }
    const std::optional<AppVersionResponse> &availableUpdate() const { return m_session->availableUpdate(); }
    void setAvailableUpdate(std::optional<AppVersionResponse> update) { m_session->setAvailableUpdate(std::move(update)); }
    QCoro::Task<> connectToEvent() { return m_session->connectToEvent(); }
    void disconnectFromEvent() { m_session->disconnectFromEvent(); }
    QString recreationPin() const { return m_session->recreationPin(); }
    static EventPreferences mergeServerPreferences(const EventPreferences &local, const EventPreferences &server)
    {
        return EventSession::mergeServerPreferences(local, server);
    }
    static bool isConfiguredLocally(const std::optional<QString> &software, bool rekordbox, bool serato, bool virtualDJ)
    {
        return EventSession::isConfiguredLocally(software, rekordbox, serato, virtualDJ);
    }
    QCoro::Task<> refreshStats() { return m_session->refreshStats(); }
    QCoro::Task<> refreshAll() { return m_session->refreshAll(); }
    QCoro::Task<webservice::ApiStatus> setEventOffline() { return m_session->setEventOffline(); }
    QCoro::Task<webservice::ApiStatus> setEventOnline() { return m_session->setEventOnline(); }
    QCoro::Task<> setEventActive(SavedEvent event) { return m_session->setEventActive(std::move(event)); }
    QCoro::Task<webservice::ApiResult<SavedEvent>> createEvent(SavedEvent source, QString eventName)
    {
        return m_session->createEvent(std::move(source), std::move(eventName));
    }
    void applyEventSoftwareSettings(const EventPreferences &preferences) { m_session->applyEventSoftwareSettings(preferences); }
    void saveSettings(const SettingsStore::Change &change) { m_session->saveSettings(change); }

    const QSet<qint64> &knownRequestIds() const { return m_requests->knownRequestIds(); }
    const QSet<qint64> &exportedRequestIds() const { return m_requests->exportedRequestIds(); }
    void setExportedRequestIds(const QSet<qint64> &ids) { m_requests->setExportedRequestIds(ids); }
    QCoro::Task<> confirmRequest(MusicRequest request) { return m_requests->confirmRequest(std::move(request)); }
    QCoro::Task<> declineRequest(MusicRequest request) { return m_requests->declineRequest(std::move(request)); }
    QCoro::Task<> markRequestPlayed(qint64 requestId) { return m_requests->markRequestPlayed(requestId); }
    QCoro::Task<std::optional<ExportFailure>> exportConfirmedRequests() { return m_requests->exportConfirmedRequests(); }
    QList<MusicRequest> unexportedConfirmedRequests() const { return m_requests->unexportedConfirmedRequests(); }
    void loadExportedRequestIds() { m_requests->loadExportedRequestIds(); }
    void saveExportedRequestIds() { m_requests->saveExportedRequestIds(); }
    void resetExportedRequestIds() { m_requests->resetExportedRequestIds(); }
    std::optional<QString> localFilePath(const MusicRequest &request) const { return m_requests->localFilePath(request); }
    std::optional<QString> requestActionError(qint64 requestId) const { return m_requests->requestActionError(requestId); }

    const QSet<qint64> &knownMessageIds() const { return m_messages->knownMessageIds(); }

    bool cdjLibrarySetupDone() const { return m_deck->cdjLibrarySetupDone(); }
    void syncCDJLibrary() { m_deck->syncCDJLibrary(); }
    QCoro::Task<> runDJBackgroundSetup(DJBackgroundSetup setup) { return m_deck->runDJBackgroundSetup(std::move(setup)); }
    void handleDJNowPlaying(std::optional<NowPlayingInfo> info) { m_deck->handleDJNowPlaying(std::move(info)); }
    NowPlayingVotes nowPlayingVotes() const { return m_deck->nowPlayingVotes(); }
    static NowPlayingVotes nowPlayingVotesOf(const std::optional<DJEvent> &event, const QList<GuestMessage> &messages)
    {
        return live::nowPlayingVotesOf(event, messages);
    }
    void pushNowPlayingVotes() { m_deck->pushNowPlayingVotes(); }
    void setManualNowPlaying() { m_deck->setManualNowPlaying(); }
    QCoro::Task<> refreshDJSoftware(QString playlistName) { return m_deck->refreshDJSoftware(std::move(playlistName)); }
    void pushMessagesToCDJLibrary() { m_deck->pushMessagesToCDJLibrary(); }
    void handleCDJNowPlaying(const QString &title, const QString &artist) { m_deck->handleCDJNowPlaying(title, artist); }
    void handleCDJTrackPlayed(const QString &rekordboxId) { m_deck->handleCDJTrackPlayed(rekordboxId); }
    void handleCDJTagAdded(const QString &rekordboxId) { m_deck->handleCDJTagAdded(rekordboxId); }
    QCoro::Task<std::optional<CDJEventPlaylist>> loadCDJEventPlaylist() { return m_deck->loadCDJEventPlaylist(); }

    const OverlayConfig &overlayConfig() const { return m_overlayFeed->overlayConfig(); }
    void setOverlayConfig(const OverlayConfig &config) { m_overlayFeed->setOverlayConfig(config); }
    void updateOverlayConfig() { m_overlayFeed->updateOverlayConfig(); }
    OverlayEvent makeOverlayInitialState() const { return m_overlayFeed->makeOverlayInitialState(); }

    NavigationItem selectedNavigation() const { return m_navigation->selectedNavigation(); }
    void setSelectedNavigation(NavigationItem item) { m_navigation->setSelectedNavigation(item); }

    // ---- Live events ---------------------------------------------------------------

    // Connects the live channel's events to the objects (replacing earlier handlers).
    void setupWebSocketCallbacks();
    void sendLocalNotification(const QString &title, const QString &body);

signals:
    // The objects' signals, repeated for callers of the old path.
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
    void forwardSignals();

    AdServiceApi *adServicePointer() const { return &m_services.adService; }
    DJSoftwareManagerApi *djManagerPointer() const { return &m_services.djManager; }
    CDJLibraryManagerApi *cdjLibraryPointer() const { return &m_services.cdjLibrary; }
    ContestServiceApi *contestServicePointer() const { return &m_services.contestService; }
    OverlayServerApi *overlayServerPointer() const { return &m_services.overlayServer; }
    QVariant eventValue() const;
    QVariant connectionErrorValue() const;
    QVariant availableUpdateValue() const;

    AppStoreServices m_services;
    // The settings store's record: always the current one, never a copy.
    const AppSettings &m_settings;

    RequestStore *m_requestStore = nullptr;
    MessageStore *m_messageStore = nullptr;
    WebSocketManager *m_webSocket = nullptr;
    EventSession *m_session = nullptr;
    OverlayFeed *m_overlayFeed = nullptr;
    RequestDesk *m_requests = nullptr;
    MessageDesk *m_messages = nullptr;
    DeckHandOff *m_deck = nullptr;
    NavigationState *m_navigation = nullptr;

    LiveChannelRouter *m_liveChannel = nullptr;
};

} // namespace jukora::live
