#pragma once

#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/DeckHandOff.h"
#include "live/EventRoster.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/ExportError.h"
#include "live/LocalNotifier.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/OverlayFeed.h"
#include "live/OverlayServerApi.h"
#include "live/RequestDesk.h"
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

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace jukora::live {

class LiveChannelRouter;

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
// objects, each a QObject for one concern, and holds the fields of the console's
// live state under their own names:
//   session      EventSession     the connected event, connect, switch, reload
//   roster       EventRoster      the DJ's saved events, what is live, the switch and its retry
//   requests     RequestDesk      the DJ's request actions and their export
//   messages     MessageDesk      guest messages and replies
//   deck         DeckHandOff      now playing, DJ program polling, CDJ players
//   overlayFeed  OverlayFeed      the overlay's configuration and server
//   navigation   NavigationState  the destination shown
// It also makes the live channel's router, which hands what the channel
// pushes to the objects. One instance for the life of the process, on the main thread.
// The fields below read and write the object that holds them and notify with
// it; the operations on the state are the objects' own (store.requests()->
// confirmRequest(…)). A view takes the small objects it shows, never the store.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(jukora::live::EventSession *session READ session CONSTANT)          // the connected event
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster CONSTANT) // the DJ's events, what is live, the switch
    Q_PROPERTY(jukora::live::RequestDesk *requests READ requests CONSTANT)         // the DJ's request actions
    Q_PROPERTY(jukora::live::MessageDesk *messages READ messages CONSTANT)         // guest messages and replies
    Q_PROPERTY(jukora::live::DeckHandOff *deck READ deck CONSTANT)                 // now playing, DJ programs, players
    Q_PROPERTY(jukora::live::OverlayFeed *overlayFeed READ overlayFeed CONSTANT)   // the overlay's configuration
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation CONSTANT) // the destination shown
    Q_PROPERTY(jukora::SettingsStore *settingsStore READ settingsStore CONSTANT)     // where the settings are read and changed
    Q_PROPERTY(jukora::live::RequestStore *requestStore READ requestStore CONSTANT)   // the event's requests
    Q_PROPERTY(jukora::live::MessageStore *messageStore READ messageStore CONSTANT)   // the event's guest messages
    Q_PROPERTY(jukora::live::WebSocketManager *webSocket READ webSocket CONSTANT)     // the live channel
    Q_PROPERTY(jukora::live::DJSoftwareManagerApi *djManager READ djManagerPointer CONSTANT)       // the DJ programs
    Q_PROPERTY(jukora::live::CDJLibraryManagerApi *cdjLibrary READ cdjLibraryPointer CONSTANT)     // the CDJ players' lists
    Q_PROPERTY(bool cdjLibrarySetupDone READ cdjLibrarySetupDone NOTIFY cdjLibrarySetupDoneChanged) // first connect has set up the lists' hand-off
    Q_PROPERTY(jukora::live::ContestServiceApi *contestService READ contestServicePointer CONSTANT) // the event's contests
    Q_PROPERTY(jukora::live::AdServiceApi *adService READ adServicePointer CONSTANT) // the event's ads
    Q_PROPERTY(QSet<qint64> knownRequestIds READ knownRequestIds NOTIFY knownRequestIdsChanged)   // requests seen by "new-request"
    Q_PROPERTY(QSet<qint64> knownMessageIds READ knownMessageIds NOTIFY knownMessageIdsChanged)   // messages seen by "new-message"
    Q_PROPERTY(jukora::live::OverlayServerApi *overlayServer READ overlayServerPointer CONSTANT)   // the overlay's server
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

    // Takes the overlay configuration from the settings; opens nothing,
    // starts nothing and saves nothing.
    explicit AppStore(AppStoreServices services, QObject *parent = nullptr);
    ~AppStore() override;

    // ---- The small objects -----------------------------------------------------

    EventSession *session() const { return m_session; }
    EventRoster *roster() const { return m_roster; }
    RequestDesk *requests() const { return m_requests; }
    MessageDesk *messages() const { return m_messages; }
    DeckHandOff *deck() const { return m_deck; }
    OverlayFeed *overlayFeed() const { return m_overlayFeed; }
    NavigationState *navigation() const { return m_navigation; }

    // The record of the settings store (settingsChanged follows its changes).
    // Settings are changed through the store, field by field:
    //   store.settingsStore()->update([](AppSettings &s) { s.soundEnabled = false; });
    SettingsStore *settingsStore() const { return &m_services.settings; }

    // ---- The live state's fields -----------------------------------------------
    // Those never replaced:
    RequestStore *requestStore() const { return m_requestStore; }
    MessageStore *messageStore() const { return m_messageStore; }
    WebSocketManager *webSocket() const { return m_webSocket; }
    DJSoftwareManagerApi &djManager() const { return m_services.djManager; }
    CDJLibraryManagerApi &cdjLibrary() const { return m_services.cdjLibrary; }
    ContestServiceApi &contestService() const { return m_services.contestService; }
    AdServiceApi &adService() const { return m_services.adService; }
    OverlayServerApi &overlayServer() const { return m_services.overlayServer; }
    // The observed ones, each held by the object named:
    bool cdjLibrarySetupDone() const { return m_deck->cdjLibrarySetupDone(); }                    // deck
    const QSet<qint64> &knownRequestIds() const { return m_requests->knownRequestIds(); }          // requests
    const QSet<qint64> &knownMessageIds() const { return m_messages->knownMessageIds(); }          // messages
    const OverlayConfig &overlayConfig() const { return m_overlayFeed->overlayConfig(); }          // overlayFeed
    void setOverlayConfig(const OverlayConfig &config) { m_overlayFeed->setOverlayConfig(config); }
    const AppSettings &settings() const { return m_settings; }                                     // settingsStore
    const std::optional<DJEvent> &event() const { return m_session->event(); }                     // session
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
    NavigationItem selectedNavigation() const { return m_navigation->selectedNavigation(); }       // navigation
    void setSelectedNavigation(NavigationItem item) { m_navigation->setSelectedNavigation(item); }
    const QSet<qint64> &exportedRequestIds() const { return m_requests->exportedRequestIds(); }    // requests
    void setExportedRequestIds(const QSet<qint64> &ids) { m_requests->setExportedRequestIds(ids); }

Q_SIGNALS:
    // The fields' changes, as the objects holding them notify them.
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
    EventRoster *m_roster = nullptr;
    OverlayFeed *m_overlayFeed = nullptr;
    RequestDesk *m_requests = nullptr;
    MessageDesk *m_messages = nullptr;
    DeckHandOff *m_deck = nullptr;
    NavigationState *m_navigation = nullptr;

    LiveChannelRouter *m_liveChannel = nullptr;
};

} // namespace jukora::live
