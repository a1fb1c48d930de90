#pragma once

// Fakes of the live objects' collaborators, and a rig that builds the small
// live objects on them (without AppStore) with a temporary preferences store
// and a manual clock.

#include "ManualScheduler.h"
#include "TestPreferences.h"

#include "live/AdServiceApi.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/ContestServiceApi.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/DeckHandOff.h"
#include "live/EventServiceApi.h"
#include "live/EventSession.h"
#include "live/LocalNotifier.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/NavigationState.h"
#include "live/OverlayFeed.h"
#include "live/OverlayServerApi.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"

#include "webservice/TokenSource.h"

#include "model/SavedEvent.h"
#include "model/SettingsStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <ostream>

// One printer of QString for every test helper header a test includes.
#ifndef JUKORA_TEST_QSTRING_PRINTER
#define JUKORA_TEST_QSTRING_PRINTER
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

namespace jukora::live::test {

using webservice::APIError;
using webservice::ApiResult;
using webservice::ApiStatus;
using webservice::Done;

// Answers every call with what its handler returns and notes the call
// ("fetchEvent evt1") in `calls`. Replies come at once, or, with a reply
// delay, on the test clock one at a time in the order of the calls: each
// reply the delay after the call or after the reply before it, whichever is
// later. The handler runs when the reply comes.
class FakeEventService : public EventServiceApi {
public:
    QStringList calls;
    QString baseUrl; // empty: the live channel is never opened for real
    ManualScheduler *clock = nullptr; // set by the rigs
    std::chrono::milliseconds replyDelay {0};
    // The next setEventActive calls answer these long after they were made,
    // one each in call order, out of turn with the other replies.
    QList<std::chrono::milliseconds> switchHolds;

    std::function<ApiResult<bool>()> health = [] { return true; };
    std::function<ApiResult<DJAuthResponse>(QString, QString)> pinAuth = [](QString, QString) {
        DJAuthResponse answer;
        answer.success = true;
        return ApiResult<DJAuthResponse>(answer);
    };
    std::function<ApiResult<DJEvent>(QString)> event = [](QString id) {
        DJEvent e;
        e.id = id;
        e.eventName = QStringLiteral("Party");
        e.isActive = true;
        e.guestCount = 7;
        return ApiResult<DJEvent>(e);
    };
    std::function<ApiResult<CreateEventResponse>(QString, QString, QString, std::optional<QString>)> create =
        [](QString dj, QString name, QString, std::optional<QString> id) {
            return ApiResult<CreateEventResponse>(CreateEventResponse {id.value_or(QStringLiteral("new-id")), dj, name});
        };
    // The loads of an event's data, each given the event asked for.
    std::function<ApiResult<QList<MusicRequest>>(QString)> requests = [](QString) { return QList<MusicRequest>(); };
    std::function<ApiResult<QList<GuestMessage>>(QString)> messages = [](QString) { return QList<GuestMessage>(); };
    std::function<ApiResult<EventStats>(QString)> stats = [](QString) { return EventStats(); };
    std::function<ApiResult<QList<Track>>(QString)> tracks = [](QString) { return QList<Track>(); };
    std::function<ApiResult<EventPreferences>(QString)> preferences = [](QString) { return EventPreferences::defaults(); };
    std::function<ApiStatus()> status = [] { return Done {}; };      // every call that answers nothing
    std::function<ApiResult<QList<ServerPlaylist>>()> playlists = [] { return QList<ServerPlaylist>(); };

    QList<EventPreferences> sentPreferences;
    // The event each updateRequestStatus, replyToMessage and updateNowPlaying
    // named, in call order.
    QStringList sentFor;

    QString serverBaseUrl() const override { return baseUrl; }
    QCoro::Task<ApiResult<bool>> checkHealth() override;
    QCoro::Task<ApiResult<DJAuthResponse>> authenticateWithPin(QString eventId, QString pin) override;
    QCoro::Task<ApiResult<DJEvent>> fetchEvent(QString eventId) override;
    QCoro::Task<ApiResult<CreateEventResponse>> createEvent(QString djName, QString eventName, QString djPin,
                                                            std::optional<QString> existingId) override;
    QCoro::Task<ApiResult<QList<MusicRequest>>> fetchRequests(QString eventId) override;
    QCoro::Task<ApiResult<QList<GuestMessage>>> fetchMessages(QString eventId) override;
    QCoro::Task<ApiResult<EventStats>> fetchEventStats(QString eventId) override;
    QCoro::Task<ApiResult<QList<Track>>> fetchTracks(QString eventId) override;
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferences(QString eventId) override;
    QCoro::Task<ApiStatus> updatePreferencesOf(EventPreferences preferences, QString eventId) override;
    QCoro::Task<ApiStatus> updateDJPin(QString pin, QString eventId) override;
    QCoro::Task<ApiStatus> updateRequestStatus(QString eventId, qint64 requestId, RequestStatus status) override;
    QCoro::Task<ApiStatus> replyToMessage(QString eventId, qint64 messageId, QString content, QString sessionId) override;
    QCoro::Task<ApiStatus> setEventActive(QString eventId, bool active) override;
    QCoro::Task<ApiStatus> updateNowPlaying(QString eventId, QString title, QString artist) override;
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylists(bool includeTracks) override;

    // The calls whose text starts with the prefix.
    QStringList callsStartingWith(const QString &prefix) const;

private:
    // Waits for this call's turn on the test clock; returns at once without a delay.
    QCoro::Task<> reply();

    std::chrono::milliseconds m_lastReplyDue {0};
};

class FakeTokens : public webservice::TokenSource {
public:
    std::optional<QString> bearer;
    std::optional<QString> bearerTokenForCurrentServer() const override { return bearer; }
    QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() override { co_return std::nullopt; }
    void setAccessToken(const QString &token) override { bearer = token; }
};

class FakeNotifier : public LocalNotifier {
public:
    struct Posted {
        QString title;
        QString body;
        bool withSound = false;
        bool operator==(const Posted &) const = default;
    };
    QList<Posted> posted;
    void post(QString title, QString body, bool withSound) override { posted.append({title, body, withSound}); }
};

class FakeDJManager : public DJSoftwareManagerApi {
public:
    QStringList calls;
    std::optional<QString> playlistId;
    std::optional<DJNowPlaying> playing;
    std::optional<QString> error;
    NowPlayingCallback callback;
    EventPlaylistCheck checkResult;
    std::optional<DJSoftwareError> syncResult;
    bool rekordboxRunning = false;
    QList<QList<qint64>> confirmedHandedOver; // the confirmed ids of add, reorder and sync, in call order
    ManualScheduler *clock = nullptr;         // set by the rigs
    std::chrono::milliseconds syncDelay {0};  // syncEventPlaylist answers after this much test time
    // refreshBridgeStatuses and checkEventPlaylist answer after this much test time.
    std::chrono::milliseconds checkDelay {0};

    std::optional<QString> djSoftwarePlaylistId() const override { return playlistId; }
    std::optional<DJNowPlaying> currentlyPlaying() const override { return playing; }
    void setCurrentlyPlaying(std::optional<DJNowPlaying> value) override { playing = std::move(value); }
    std::optional<QString> lastError() const override { return error; }
    void setLastError(std::optional<QString> value) override { error = std::move(value); }
    NowPlayingCallback onNowPlayingUpdated() const override { return callback; }
    void setOnNowPlayingUpdated(NowPlayingCallback value) override { callback = std::move(value); }

    void configure(AppSettings) override { calls << QStringLiteral("configure"); }
    QCoro::Task<> refreshBridgeStatuses(AppSettings) override;
    QCoro::Task<EventPlaylistCheck> checkEventPlaylist(QString name, AppSettings) override;
    void startPolling(AppSettings, qint64 interval) override { calls << QStringLiteral("startPolling %1").arg(interval); }
    void stopPolling() override { calls << QStringLiteral("stopPolling"); }
    QCoro::Task<> addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track>,
                                          AppSettings) override;
    QCoro::Task<> removeTrackFromEventPlaylist(MusicRequest request, QList<Track>, AppSettings) override;
    QCoro::Task<> reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track>, AppSettings) override;
    QCoro::Task<std::optional<DJSoftwareError>> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track>,
                                                                  AppSettings) override;
    void resetEventPlaylist() override { calls << QStringLiteral("resetEventPlaylist"); }
    bool isRekordboxRunning() const override { return rekordboxRunning; }
    BridgeStatus virtualDJStatus;
    BridgeStatus virtualDJBridgeStatus() const override { return virtualDJStatus; }
    QCoro::Task<> loadTrackToDeck(MusicRequest request, int deck, QList<Track>, AppSettings) override;

    // Who listens for changes; notifyChanged() tells every receiver still alive.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> changeListeners;
    QMetaObject::Connection connectChanged(QObject *receiver, std::function<void()> onChange) override
    {
        changeListeners.append({receiver, std::move(onChange)});
        return {};
    }
    void notifyChanged()
    {
        const auto listeners = changeListeners;
        for (const auto &[receiver, onChange] : listeners) {
            if (receiver)
                onChange();
        }
    }
};

class FakeCDJLibrary : public CDJLibraryManagerApi {
public:
    QStringList calls;
    QList<QList<CDJMessageEntry>> messageUpdates;
    CDJLibraryCallbacks callbacks;
    QMap<qint64, QString> rekordboxIds; // library track id -> rekordbox id

    void scheduleSync(QList<MusicRequest> requests, QList<Track> tracks) override
    {
        calls << QStringLiteral("scheduleSync %1 %2").arg(requests.size()).arg(tracks.size());
    }
    void setEventOnline(bool online) override { calls << QStringLiteral("setEventOnline %1").arg(online); }
    void applySettings(AppSettings) override { calls << QStringLiteral("applySettings"); }
    void updateMessages(QList<CDJMessageEntry> messages) override { messageUpdates.append(messages); }
    std::optional<QString> rekordboxIdText(qint64 trackId, const QList<Track> &) const override
    {
        return rekordboxIds.contains(trackId) ? std::optional<QString>(rekordboxIds.value(trackId)) : std::nullopt;
    }
    void setCallbacks(CDJLibraryCallbacks value) override { callbacks = std::move(value); }
};

class FakeCDJLog : public CDJLogApi {
public:
    QStringList lines;
    void log(QString tag, QString message) override { lines << tag + QStringLiteral(": ") + message; }
};

class FakeOverlay : public OverlayServerApi {
public:
    bool running = false;
    OverlayConfig config;
    bool liveData = true;
    std::function<OverlayEvent()> initialState;
    QList<OverlayEvent> broadcasts;
    QList<qint64> started;
    int stops = 0;

    bool isRunning() const override { return running; }
    OverlayConfig overlayConfig() const override { return config; }
    void setOverlayConfig(OverlayConfig value) override { config = value; }
    bool liveDataEnabled() const override { return liveData; }
    void setLiveDataEnabled(bool value) override { liveData = value; }
    void setInitialStateProvider(std::function<OverlayEvent()> provider) override { initialState = std::move(provider); }
    std::optional<QString> start(qint64 port) override
    {
        started << port;
        running = true;
        return std::nullopt;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    void broadcast(OverlayEvent event, bool) override { broadcasts.append(event); }

    QList<OverlayEventType> types() const;
};

class FakeContests : public ContestServiceApi {
public:
    QStringList calls;
    void handleContestUpdated(QJsonObject) override { calls << QStringLiteral("updated"); }
    void handleContestEntry(QJsonObject) override { calls << QStringLiteral("entry"); }
    QCoro::Task<> loadContests() override;
};

class FakeAds : public AdServiceApi {
public:
    QStringList calls;
    AdActivated onActivated;
    std::optional<QUuid> active;
    void setOnAdActivated(AdActivated callback) override { onActivated = std::move(callback); }
    std::optional<QUuid> activeAdId() const override { return active; }
    void setActiveAdId(std::optional<QUuid> id) override { active = id; }
    QCoro::Task<> fetchAds() override;
    QString overlayAdCardThemedHTML(QString emoji, QString headline, QString) const override
    {
        return QStringLiteral("themed:") + emoji + headline;
    }
    QString overlayAdCardOriginalHTML(EventAd ad, AdDesign) const override { return QStringLiteral("original:") + ad.name; }
    QList<EventAd> list;
    QList<EventAd> ads() const override { return list; }
    void modifyAds(const std::function<void(QList<EventAd> &)> &edit) override
    {
        edit(list);
        emit adsChanged();
    }
};

// The small live objects on fakes of their collaborators, built as AppStore
// builds them but without it (and without the live channel's wiring), on a
// fresh preferences store. A view test takes the objects its view shows.
struct LiveObjectsRig {
    jukora::test::TestPreferences preferences;
    FakeEventService api;
    FakeTokens tokens;
    FakeDJManager dj;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeOverlay overlay;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RequestStore> requestStore;
    std::unique_ptr<MessageStore> messageStore;
    std::unique_ptr<WebSocketManager> webSocket;
    std::unique_ptr<EventSession> session;
    std::unique_ptr<OverlayFeed> overlayFeed;
    std::unique_ptr<RequestDesk> requests;
    std::unique_ptr<MessageDesk> messages;
    std::unique_ptr<DeckHandOff> deck;
    std::unique_ptr<NavigationState> navigation;

    LiveObjectsRig() = default;
    LiveObjectsRig(const LiveObjectsRig &) = delete;
    LiveObjectsRig &operator=(const LiveObjectsRig &) = delete;
    ~LiveObjectsRig();

    // Stores the settings (active event "evt1" unless the test says
    // otherwise) and builds the settings store and the objects.
    void make(AppSettings settings = defaultSettings());
    static AppSettings defaultSettings();
    platform::PreferencesStore &prefs() { return preferences.store(); }
};

MusicRequest makeRequest(qint64 id, RequestStatus status = RequestStatus::pending, qint64 votes = 0,
                         std::optional<QString> confirmedAt = {});
GuestMessage makeMessage(qint64 id, QString content, QString type = QStringLiteral("message"));
SavedEvent makeSavedEvent(QString id, std::optional<EventPreferences> preferences = {});

// Runs queued main-thread work (handleDJNowPlaying hops through the event loop).
inline void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace jukora::live::test
