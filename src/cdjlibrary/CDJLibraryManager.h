#pragma once

#include "CDJLibraryContent.h"
#include "CDJLibraryManagerPorts.h"
#include "CDJTrackCache.h"

#include "cdjlink/CDJSourceState.h"
#include "live/CDJLibraryManagerApi.h"
#include "live/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::cdjlibrary {

struct CDJLibraryManagerParts {
    live::Scheduler &scheduler;  // the standby, idle, watch, play-time and sync timers
    CDJRekordboxAccess &rekordbox;
    CDJLinkFactories link;
    QString cacheFolder;  // empty: $XDG_DATA_HOME/Jukora/CDJLibrary
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;  // deck freshness, playlist age
    // Empties the analysis-file cache when the track cache is rebuilt.
    std::function<void()> clearAnalysisCache;
};

// Runs the Pro DJ Link library source: off, standby (the listener waits for
// players) or active (the link server serves the event's playlists); keeps the
// rekordbox track cache; reports what the decks play. Main thread only; what
// the link threads report arrives as queued calls.
class CDJLibraryManager final : public cdjlink::CDJSourceState, public live::CDJLibraryManagerApi {
    Q_OBJECT

public:
    enum class Mode { off, standby, active };

    static constexpr int kLogLines = 300;
    static constexpr std::chrono::milliseconds kRetryDelay {10'000};
    static constexpr std::chrono::milliseconds kIdleDelay {30'000};
    static constexpr std::chrono::milliseconds kWatchInterval {5'000};
    static constexpr std::chrono::milliseconds kPlayTick {2'000};
    static constexpr std::chrono::milliseconds kSyncDelay {300};
    static constexpr qint64 kStaleDeckSeconds = 10;
    static constexpr qint64 kMinPlayedSeconds = 5;

    explicit CDJLibraryManager(CDJLibraryManagerParts parts, QObject *parent = nullptr);
    ~CDJLibraryManager() override;

    // live::CDJLibraryManagerApi
    void scheduleSync(QList<MusicRequest> requests, QList<Track> tracks) override;
    void setEventOnline(bool online) override;
    void applySettings(AppSettings settings) override { apply(settings); }
    void updateMessages(QList<live::CDJMessageEntry> messages) override;
    std::optional<QString> rekordboxIdText(qint64 trackId, const QList<Track> &tracks) const override;
    void setCallbacks(live::CDJLibraryCallbacks callbacks) override;

    // cdjlink::CDJSourceState (the settings section)
    void applySettings(const AppSettings &settings) override { apply(settings); }
    void scheduleSync() override { scheduleSync(m_lastRequests, m_lastTracks); }
    void rebuildCache() override;

    Mode mode() const { return m_mode; }
    bool eventOnline() const { return m_eventOnline; }
    const QHash<quint32, CDJTrack> &cache() const { return m_cache; }
    const QHash<qint64, quint32> &idMap() const { return m_idMap; }
    const QSet<qint64> &unresolvableTrackIds() const { return m_unresolvable; }
    QStringList missingTrackIds() const { return m_missingTrackIds; }
    QList<quint32> tagList() const { return m_tagList; }
    QHash<QString, double> playSeconds() const { return m_playSeconds; }
    QList<CDJPeer> standbyPeers() const { return m_standbyPeers; }
    const CDJTrackCache &trackCache() const { return m_files; }
    CDJLinkControl *server() const { return m_server.get(); }
    std::optional<quint32> contentId(qint64 trackId) const { return lookup()(trackId); }

    // Computes the playlists and hands them to the running server's library.
    void publishLibrary();

Q_SIGNALS:
    void modeChanged();

private:
    // Modes (readiness and the rekordbox watch).
    void apply(const AppSettings &settings);
    void setMode(Mode mode);
    void disable();
    void enterStandby();
    void evaluateStandbyPeers(const QList<CDJPeer> &devices);
    void startServer(const AppSettings &settings);
    void stopServer();
    void scheduleStandbyRetry();
    void retryStandby();
    void handlePeersChanged(const QList<CDJPeer> &peers);
    void startRekordboxWatch();
    void pollRekordbox();
    void armIdleCheck();
    void idleCheckFired();

    // Played detection and now playing.
    void handleDeckChange(const CDJDeckState &deck);
    void handleTagListChanged(const QList<quint32> &ids);
    void startPlayTimer();
    void playTick();
    void countPlayTime();
    bool hasPeerOfKind(const QString &kind) const;

    // Track cache and sync.
    void startSyncRun();
    QCoro::Task<> runSync();
    QCoro::Task<> resolve(QList<Wanted> wanted);
    QCoro::Task<> exportTracks(QList<quint32> ids);
    void fail(const QString &text);
    ContentIdLookup lookup() const { return ContentIdLookup(m_idMap, m_lastTracks, m_eventPlaylistTracks); }
    // The lists the settings show (the played list also before any settings).
    ContentSwitches switches() const;
    QList<Wanted> eventPlaylistWanted() const;

    // Runs work on the main thread: at once there, else queued.
    template <typename F>
    void onMainThread(F work);
    void cancel(live::Scheduler::TaskId &task);
    // Runs the action once after the delay unless the task kept in the slot is
    // cancelled first (the slot's earlier task is cancelled here).
    void after(std::chrono::milliseconds delay, live::Scheduler::TaskId CDJLibraryManager::*slot,
               void (CDJLibraryManager::*action)());

    live::Scheduler &m_scheduler;
    CDJRekordboxAccess &m_rekordbox;
    CDJLinkFactories m_link;
    CDJTrackCache m_files;
    std::function<QDateTime()> m_clock;
    std::function<void()> m_clearAnalysisCache;
    live::CDJLibraryCallbacks m_callbacks;

    Mode m_mode = Mode::off;
    std::unique_ptr<CDJLinkControl> m_server;
    std::unique_ptr<CDJStandbyControl> m_discovery;
    QList<CDJPeer> m_standbyPeers;
    std::optional<AppSettings> m_currentSettings;
    bool m_eventOnline = false;
    bool m_warnedNetworkRekordbox = false;
    live::Scheduler::TaskId m_retryTask = 0;
    live::Scheduler::TaskId m_idleTask = 0;
    live::Scheduler::TaskId m_watchTask = 0;
    live::Scheduler::TaskId m_playTask = 0;
    live::Scheduler::TaskId m_syncTask = 0;

    QList<quint32> m_tagList;
    QSet<quint32> m_announcedPlaying;
    QHash<QString, double> m_playSeconds;

    QHash<quint32, CDJTrack> m_cache;
    QHash<qint64, quint32> m_idMap;
    QSet<qint64> m_unresolvable;
    QStringList m_missingTrackIds;
    QList<MusicRequest> m_lastRequests;
    QList<Track> m_lastTracks;
    QString m_eventPlaylistName;
    QList<Track> m_eventPlaylistTracks;
    std::optional<QDateTime> m_eventPlaylistLoadedAt;
    QList<CDJTrack> m_messageTracks;
};

} // namespace jukora::cdjlibrary
