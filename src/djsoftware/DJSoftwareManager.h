#pragma once

// The one object through which the application uses the DJ software: it
// points the three bridges at the DJ's folders, keeps their statuses, picks
// the active event's bridge, polls what plays, keeps the event playlist in
// step with the confirmed requests and loads tracks into VirtualDJ decks.

#include "djsoftware/DJSoftwareBridge.h"
#include "djsoftware/Race.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJBridge.h"

#include "live/DJSoftwareManagerApi.h"
#include "live/EventServiceApi.h"
#include "live/Scheduler.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
#include "platform/PreferencesStore.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace jukora::djsoftware {

// What the manager works with; each lives at least as long as the manager.
// The application builds the bridges and hands them in.
struct DJSoftwareManagerParts {
    RekordboxLibraryBridge &rekordbox;
    SeratoBridge &serato;
    VirtualDJBridge &virtualDJ;
    live::EventServiceApi &api;             // now playing goes to the web service
    platform::PreferencesStore &preferences; // the saved events
    SettingsStore &settings;                 // the active event as stored
    std::shared_ptr<live::Scheduler> scheduler; // polling and pauses; null: the real clock
    QString processHome;                     // the process's home folder; empty: QDir::homePath()
};

class DJSoftwareManager final : public live::DJSoftwareManagerApi {
    Q_OBJECT
public:
    explicit DJSoftwareManager(DJSoftwareManagerParts parts, QObject *parent = nullptr);
    ~DJSoftwareManager() override;

    // The fields the screens read.
    std::optional<QString> djSoftwarePlaylistId() const override { return m_playlistId; }
    std::optional<DJNowPlaying> currentlyPlaying() const override { return m_currentlyPlaying; }
    void setCurrentlyPlaying(std::optional<DJNowPlaying> playing) override;
    std::optional<QString> lastError() const override { return m_lastError; }
    void setLastError(std::optional<QString> error) override;
    NowPlayingCallback onNowPlayingUpdated() const override { return m_onNowPlayingUpdated; }
    void setOnNowPlayingUpdated(NowPlayingCallback callback) override { m_onNowPlayingUpdated = std::move(callback); }
    BridgeStatus rekordboxBridgeStatus() const override { return m_rekordboxStatus; }
    BridgeStatus seratoBridgeStatus() const override { return m_seratoStatus; }
    BridgeStatus virtualDJBridgeStatus() const override { return m_virtualDJStatus; }
    std::optional<QString> playlistStatus() const override { return m_playlistStatus; }
    bool playlistFound() const override { return m_playlistFound; }
    // The settings screen's rekordbox checks go to the rekordbox bridge.
    std::optional<QString> findMasterDatabase() const override { return m_parts.rekordbox.findMasterDatabase(); }
    std::optional<QString> findAppSupportPath() const override { return m_parts.rekordbox.findAppSupportPath(); }
    QCoro::Task<live::RekordboxAccessOutcome> validateRekordboxAccess(QString masterDbPath,
                                                                      QString appSupportPath) override;
    QCoro::Task<live::RekordboxAccessOutcome> checkRekordboxKey(QString masterDbPath, QString key) override;
    QCoro::Task<> useRekordboxKey(QString key) override { return m_parts.rekordbox.useDatabaseKey(std::move(key)); }
    bool isPolling() const { return m_isPolling; }
    // The interval polling runs with, in whole seconds (0 while idle).
    qint64 pollingInterval() const { return m_isPolling ? m_pollInterval : 0; }

    // The bridge of the active event's DJ software (the streaming services
    // pick VirtualDJ's), or none.
    DJSoftwareBridge *activeBridge(const AppSettings &settings) const;
    // The id under which the DJ program knows a library track, or none.
    static std::optional<QString> bridgeTrackId(DJSoftwareType software, const Track &track);
    // The place a request earns among the requests by its votes.
    static qsizetype playlistPosition(const MusicRequest &request, const QList<MusicRequest> &requests);

    void configure(AppSettings settings) override;
    QCoro::Task<> refreshBridgeStatuses(AppSettings settings) override;
    QCoro::Task<live::EventPlaylistCheck> checkEventPlaylist(QString playlistName, AppSettings settings) override;
    void startPolling(AppSettings settings, qint64 intervalSecs) override;
    void stopPolling() override;
    QCoro::Task<> addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track> tracks,
                                          AppSettings settings) override;
    QCoro::Task<> removeTrackFromEventPlaylist(MusicRequest request, QList<Track> tracks, AppSettings settings) override;
    QCoro::Task<> reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks, AppSettings settings) override;
    QCoro::Task<live::EventPlaylistSync> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                                           AppSettings settings) override;
    void resetEventPlaylist() override;
    bool isRekordboxRunning() const override;
    QCoro::Task<> loadTrackToDeck(MusicRequest request, int deck, QList<Track> tracks, AppSettings settings) override;
    QMetaObject::Connection connectChanged(QObject *receiver, std::function<void()> onChange) override
    {
        return connect(this, &DJSoftwareManager::changed, receiver, std::move(onChange));
    }
    // The same, answering whether VirtualDJ loaded the file.
    QCoro::Task<bool> loadRequestToDeck(MusicRequest request, int deck, QList<Track> tracks, AppSettings settings);

Q_SIGNALS:
    // Any field the screens read changed.
    void changed();

private:
    using Sample = std::optional<DJNowPlaying>;

    // Writes a field the screens read and tells them, when the value changes.
    template <typename T>
    void assign(T &field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT changed();
    }

    std::optional<SavedEvent> savedActiveEvent(const AppSettings &settings) const;
    std::optional<DJSoftwareType> activeSoftware(const AppSettings &settings) const;
    // Sets the id and, when it is one, stores it in the active event's preferences.
    void setPlaylistId(std::optional<QString> id);
    // Stores the id in the saved preferences of the given event.
    void rememberPlaylistId(const QString &eventId, const QString &id);
    void setPlaylistStatus(std::optional<QString> status, std::optional<bool> found);
    void setRekordboxStatus(BridgeStatus status);
    void setSeratoStatus(BridgeStatus status);
    void setVirtualDJStatus(BridgeStatus status);
    void setPolling(bool polling);
    void storeNowPlaying(Sample sample);

    QCoro::Task<> checkRekordboxStatus(QString location, QString appSupport);
    QCoro::Task<> checkVirtualDJNowPlaying(qsizetype lists);
    QCoro::Task<> checkPlaylistExists(DJSoftwareBridge *bridge, QString playlistId);
    QCoro::Task<> pollLoop(quint64 generation, DJSoftwareBridge *bridge, qint64 intervalSecs);
    QCoro::Task<Sample> takeSample(DJSoftwareBridge *bridge);
    void applySample(const Sample &sample);
    QCoro::Task<> pause(std::chrono::milliseconds delay);
    QCoro::Task<live::EventPlaylistSync> fillEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                                           AppSettings settings);
    QCoro::Task<std::optional<DJBridgeError>> checkOrCreatePlaylist(QString playlistName, AppSettings settings,
                                                                    std::optional<QString> *playlistId);

    DJSoftwareManagerParts m_parts;
    std::shared_ptr<live::Scheduler> m_scheduler;

    std::optional<QString> m_playlistId;
    std::optional<DJNowPlaying> m_currentlyPlaying;
    std::optional<QString> m_lastError;
    NowPlayingCallback m_onNowPlayingUpdated;
    BridgeStatus m_rekordboxStatus;
    BridgeStatus m_seratoStatus;
    BridgeStatus m_virtualDJStatus;
    std::optional<QString> m_playlistStatus;
    bool m_playlistFound = false;

    bool m_isPolling = false;
    qint64 m_pollInterval = 0;
    quint64 m_pollGeneration = 0;
    // The polling loop's current sleep and its timer, so that a stop ends it at once.
    std::shared_ptr<Race<bool>> m_pollSleep;
    live::Scheduler::TaskId m_pollSleepTimer = 0;
};

} // namespace jukora::djsoftware
