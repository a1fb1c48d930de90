#pragma once

#include "model/AppSettings.h"
#include "model/DJEvent.h"
#include "model/MusicRequest.h"
#include "model/Track.h"
#include "platform/PreferencesStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace jukora::live {

// What a DJ program or a player plays.
struct DJNowPlaying {
    QString title;
    QString artist;
    QDateTime detectedAt;
    bool operator==(const DJNowPlaying &) const = default;
};

// A failure of the DJ software manager, with the text shown to the DJ.
struct DJSoftwareError {
    QString description;
    bool operator==(const DJSoftwareError &) const = default;
};

// The outcome of writing the whole event playlist: the failure, or the
// requests whose tracks went over and, in the order handed over, those left
// out because their track is not in the library (no library track, or one
// without a file or identifier the DJ program can take).
struct EventPlaylistSync {
    std::optional<DJSoftwareError> error;
    QList<qint64> exported;
    QList<MusicRequest> notInLibrary;
    bool operator==(const EventPlaylistSync &) const = default;
};

// The outcome of checking the event playlist: its identifier in the DJ
// program (nothing when none is known), or the failure.
struct EventPlaylistCheck {
    std::optional<QString> playlistId;
    std::optional<DJSoftwareError> error;
    bool operator==(const EventPlaylistCheck &) const = default;
};

// The state of one DJ software bridge as the DJ sees it.
struct BridgeStatus {
    enum class Kind {
        connected,      // with a detail text
        notConfigured,
        autoDetected,
        configured,
        accessDenied,
        unreachable,
        dbAccessFailed,
    };
    // What a connected bridge found: kept as counts, worded when shown.
    struct Found {
        Found() = default;
        // A text shown as it stands (a version).
        Found(QString text) : text(std::move(text)) {} // NOLINT(google-explicit-constructor)
        static Found ofPlaylists(qint64 count, bool nowPlaying = false)
        {
            Found found;
            found.playlists = count;
            found.nowPlaying = nowPlaying;
            return found;
        }
        static Found ofCrates(qint64 count)
        {
            Found found;
            found.crates = count;
            return found;
        }
        QString text;
        std::optional<qint64> playlists;
        std::optional<qint64> crates;
        bool nowPlaying = false; // the program answers what it plays
        bool operator==(const Found &) const = default;
    };
    Kind kind = Kind::notConfigured;
    Found detail; // only for connected
    // Only for dbAccessFailed: the database folder named holds no master.db,
    // which the text then says instead of an unreadable database.
    QString missingDatabaseIn;
    bool isConnected() const { return kind == Kind::connected; }
    // The text shown for the status in the language of the store's settings;
    // a connected status with a detail adds it in brackets.
    QString displayText(platform::PreferencesStore &store = platform::PreferencesStore::standard()) const;
    // What a connected bridge found, in the language of the store's settings
    // ("3 playlists · Now Playing"); empty when it found nothing to tell.
    QString detailText(platform::PreferencesStore &store = platform::PreferencesStore::standard()) const;
    bool operator==(const BridgeStatus &) const = default;
};

// rekordbox's answer to the access check of its database and app-support
// folders, as the reader reports it.
struct RekordboxAccessCheck {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> type;       // e.g. "rekordbox 6"
    std::optional<qint64> trackCount;
    bool wrongKey = false;  // key checks: the key does not open the database
    bool operator==(const RekordboxAccessCheck &) const = default;
};

// The answer, or the failure of preparing the reader or of the check itself.
struct RekordboxAccessOutcome {
    std::optional<RekordboxAccessCheck> answer;
    std::optional<DJSoftwareError> error;
    bool operator==(const RekordboxAccessOutcome &) const = default;
};

// What AppStore uses of the DJ software manager (the bridges to rekordbox,
// Serato and VirtualDJ, now-playing polling and the event playlist). One
// process-wide instance; everything runs on the main thread. A layout names
// the manager it is handed by this type (`required property
// DJSoftwareManagerApi djManager`).
class DJSoftwareManagerApi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands in its DJ software manager.")

public:
    using NowPlayingCallback = std::function<void(std::optional<NowPlayingInfo>)>;

    using QObject::QObject;
    ~DJSoftwareManagerApi() override = default;

    // The event playlist's identifier in the active DJ program.
    virtual std::optional<QString> djSoftwarePlaylistId() const = 0;
    virtual std::optional<DJNowPlaying> currentlyPlaying() const = 0;
    virtual void setCurrentlyPlaying(std::optional<DJNowPlaying> playing) = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual void setLastError(std::optional<QString> error) = 0;
    // Called with every now-playing sample (nothing when nothing plays).
    virtual NowPlayingCallback onNowPlayingUpdated() const = 0;
    virtual void setOnNowPlayingUpdated(NowPlayingCallback callback) = 0;

    // Applies the DJ software folders of the settings to the bridges.
    virtual void configure(AppSettings settings) = 0;
    virtual QCoro::Task<> refreshBridgeStatuses(AppSettings settings) = 0;
    // Creates the event playlist under the name when none is known, re-creates
    // it when the known one is gone.
    virtual QCoro::Task<EventPlaylistCheck> checkEventPlaylist(QString playlistName, AppSettings settings) = 0;
    virtual void startPolling(AppSettings settings, qint64 intervalSecs) = 0;
    virtual void stopPolling() = 0;
    // These three report no failure to the caller.
    virtual QCoro::Task<> addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed,
                                                  QList<Track> tracks, AppSettings settings) = 0;
    virtual QCoro::Task<> removeTrackFromEventPlaylist(MusicRequest request, QList<Track> tracks,
                                                       AppSettings settings) = 0;
    virtual QCoro::Task<> reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                               AppSettings settings) = 0;
    // Writes the whole event playlist with the tracks of the requests that
    // have one in the library; says which went over and which did not.
    virtual QCoro::Task<EventPlaylistSync> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                                             AppSettings settings)
        = 0;
    // Forgets the event playlist's identifier and status.
    virtual void resetEventPlaylist() = 0;
    // Whether rekordbox runs on this computer.
    virtual bool isRekordboxRunning() const = 0;
    // The VirtualDJ bridge as last checked.
    virtual BridgeStatus virtualDJBridgeStatus() const = 0;
    // The rekordbox and Serato bridges as last checked; notConfigured where
    // the manager has no such bridge.
    virtual BridgeStatus rekordboxBridgeStatus() const { return {}; }
    virtual BridgeStatus seratoBridgeStatus() const { return {}; }
    // What the last check of the event playlist found, as a text for the DJ;
    // nothing before a check and after resetEventPlaylist.
    virtual std::optional<QString> playlistStatus() const { return std::nullopt; }
    // Loads the request's library track into VirtualDJ deck 1 to 4. Reports
    // nothing to the caller: a failure is logged and kept in lastError.
    virtual QCoro::Task<> loadTrackToDeck(MusicRequest request, int deck, QList<Track> tracks, AppSettings settings) = 0;
    // Calls `onChange` (bound to `receiver`, which it dies with) whenever a
    // field above changes: the bridges' statuses, the playlist, now playing.
    // A manager that never changes connects nothing.
    virtual QMetaObject::Connection connectChanged(QObject *receiver, std::function<void()> onChange)
    {
        Q_UNUSED(receiver)
        Q_UNUSED(onChange)
        return {};
    }

    // ---- What the settings screen shows and checks -----------------------------------

    // Whether this build has the bridges at all; without them the settings
    // screen says "not available in this build" instead of their statuses.
    virtual bool bridgesAvailable() const { return true; }
    // Whether the last check found or created the event playlist.
    virtual bool playlistFound() const { return false; }
    // The rekordbox database in its usual places (platform::rekordboxDatabaseCandidates:
    // the Wine prefixes, then the Mac layout under the home folder); nothing
    // when none exists.
    virtual std::optional<QString> findMasterDatabase() const;
    // The first readable folder of platform::rekordboxAppSupportCandidates.
    virtual std::optional<QString> findAppSupportPath() const;
    // Prepares the rekordbox reader once and asks it whether the database and
    // the app-support folder can be read. Without a reader in this build:
    // the "not available" failure.
    virtual QCoro::Task<RekordboxAccessOutcome> validateRekordboxAccess(QString masterDbPath, QString appSupportPath);
    // The same check with a database key the DJ typed (the key in use stays).
    virtual QCoro::Task<RekordboxAccessOutcome> checkRekordboxKey(QString masterDbPath, QString key);
    // The DJ saved a new database key: the rekordbox reader uses it from now on.
    virtual QCoro::Task<> useRekordboxKey(QString key);
    // Whether VirtualDJ's folder exists: `basePath`, or platform::virtualDJFolder
    // when it is empty.
    virtual QCoro::Task<bool> isVirtualDJAvailable(QString basePath);
};

// Until the DJ software bridges exist: every operation does nothing and logs
// one "[DJManager] not available in this build: …" line. Operations whose
// caller reports success fail instead (checkEventPlaylist, syncEventPlaylist).
// The plain fields (now playing, last error, callback) are simply kept.
class UnavailableDJSoftwareManager final : public DJSoftwareManagerApi {
public:
    std::optional<QString> djSoftwarePlaylistId() const override { return std::nullopt; }
    std::optional<DJNowPlaying> currentlyPlaying() const override { return m_currentlyPlaying; }
    void setCurrentlyPlaying(std::optional<DJNowPlaying> playing) override { m_currentlyPlaying = std::move(playing); }
    std::optional<QString> lastError() const override { return m_lastError; }
    void setLastError(std::optional<QString> error) override { m_lastError = std::move(error); }
    NowPlayingCallback onNowPlayingUpdated() const override { return m_onNowPlayingUpdated; }
    void setOnNowPlayingUpdated(NowPlayingCallback callback) override { m_onNowPlayingUpdated = std::move(callback); }

    void configure(AppSettings settings) override;
    QCoro::Task<> refreshBridgeStatuses(AppSettings settings) override;
    QCoro::Task<EventPlaylistCheck> checkEventPlaylist(QString playlistName, AppSettings settings) override;
    void startPolling(AppSettings settings, qint64 intervalSecs) override;
    void stopPolling() override;
    QCoro::Task<> addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track> tracks,
                                          AppSettings settings) override;
    QCoro::Task<> removeTrackFromEventPlaylist(MusicRequest request, QList<Track> tracks, AppSettings settings) override;
    QCoro::Task<> reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks, AppSettings settings) override;
    QCoro::Task<EventPlaylistSync> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track> tracks,
                                                     AppSettings settings) override;
    void resetEventPlaylist() override;
    bool isRekordboxRunning() const override;
    // Never connected: there is no bridge in this build.
    BridgeStatus virtualDJBridgeStatus() const override { return {}; }
    // Logs and keeps the "not available" text in lastError.
    QCoro::Task<> loadTrackToDeck(MusicRequest request, int deck, QList<Track> tracks, AppSettings settings) override;
    bool bridgesAvailable() const override { return false; }

    // The failure the two operations above report.
    static DJSoftwareError notAvailableError();

private:
    std::optional<DJNowPlaying> m_currentlyPlaying;
    std::optional<QString> m_lastError;
    NowPlayingCallback m_onNowPlayingUpdated;
};

} // namespace jukora::live
