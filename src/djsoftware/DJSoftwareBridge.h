#pragma once

// The one interface every DJ program's bridge offers, and what the manager
// and the playlist export need of the rekordbox bridge beyond it.

#include "djsoftware/DJSoftwareTypes.h"

#include "model/RekordboxTrack.h"
#include "model/Track.h"
#include "platform/RunningPrograms.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace jukora::djsoftware {

// A bridge to one DJ program. The manager keeps one per program for the life
// of the process and may run several of its operations at once (a now-playing
// sample while a playlist change is made); a bridge that needs a thread of
// its own gets there itself. Track and playlist ids are opaque to callers:
// database ids for rekordbox, file paths for Serato and VirtualDJ.
class DJSoftwareBridge {
public:
    virtual ~DJSoftwareBridge() = default;

    // The fixed program of this bridge.
    virtual DJSoftwareType softwareType() const = 0;
    // Whether the program's data can be used now; never fails.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // The track playing now, or nothing when nothing plays.
    virtual QCoro::Task<DJResult<std::optional<DJNowPlaying>>> getCurrentlyPlaying() = 0;
    // Creates a playlist of that name (the bridge may decorate it) and answers
    // an id the bridge accepts in the operations below.
    virtual QCoro::Task<DJResult<QString>> createPlaylist(QString name) = 0;
    // Puts the track at the position (0 = first; past the end = at the end).
    virtual QCoro::Task<DJStatus> addTrack(QString trackId, QString playlistId, qint64 position) = 0;
    // Takes the track's entries out of the playlist.
    virtual QCoro::Task<DJStatus> removeTrack(QString trackId, QString playlistId) = 0;
    // Makes the playlist's content the given ids in the given order.
    virtual QCoro::Task<DJStatus> reorderPlaylist(QStringList trackIds, QString playlistId) = 0;
    // Whether the id still names a playlist.
    virtual QCoro::Task<DJResult<bool>> playlistExists(QString playlistId) = 0;
};

// The rekordbox bridge: the bridge interface over the rekordbox database, plus
// where that database lies, its playlists for the status line, content ids for
// the export, and whether rekordbox runs.
class RekordboxLibraryBridge : public DJSoftwareBridge {
public:
    DJSoftwareType softwareType() const override { return DJSoftwareType::rekordbox; }

    // Set by the manager's configuration; empty until then.
    virtual QString dbPath() const = 0;
    virtual void setDbPath(QString path) = 0;
    virtual QString appSupportPath() const = 0;
    virtual void setAppSupportPath(QString path) = 0;

    // The automatic search: the master database file, rekordbox's application
    // support folder. Synchronous; nothing when not found.
    virtual std::optional<QString> findMasterDatabase() const = 0;
    virtual std::optional<QString> findAppSupportPath() const = 0;

    // Prepares the embedded runtime when needed and lists the playlists of the
    // database at the location (a file or its folder).
    virtual QCoro::Task<DJResult<QList<RekordboxPlaylist>>> listPlaylists(QString dbLocation,
                                                                          QString appSupportPath) = 0;
    // The content id of the track's local file, created when the database has
    // none; nothing when there is no file or the database gives no id.
    virtual QCoro::Task<DJResult<std::optional<QString>>> getOrCreateContentId(Track track) = 0;
    // Whether the database at the location can be read, with its kind and
    // track count. Without a runtime to read it: softwareNotAvailable.
    virtual QCoro::Task<DJResult<RekordboxAccessValidation>> validateAccess(QString dbLocation, QString appSupportPath);
    // validateAccess with a key the DJ typed, leaving the key in use alone.
    virtual QCoro::Task<DJResult<RekordboxAccessValidation>> checkDatabaseKey(QString dbLocation, QString key);
    // The DJ saved a new key: reads from now on use it. Without a runtime: nothing.
    virtual QCoro::Task<> useDatabaseKey(QString key);

    // Whether the rekordbox application runs on this computer.
    virtual bool isRekordboxRunning() const = 0;
};

// The process names under which rekordbox runs (natively or as a Windows
// program through a compatibility layer).
QStringList rekordboxProgramNames();

// The rekordbox bridge of a build without the embedded runtime: never
// available, every write fails with softwareNotAvailable, reads answer
// nothing. Whether rekordbox runs is still checked for real.
class UnavailableRekordboxBridge final : public RekordboxLibraryBridge {
public:
    explicit UnavailableRekordboxBridge(platform::RunningProgramCheck running = platform::systemRunningProgramCheck());

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<DJResult<std::optional<DJNowPlaying>>> getCurrentlyPlaying() override;
    QCoro::Task<DJResult<QString>> createPlaylist(QString name) override;
    QCoro::Task<DJStatus> addTrack(QString trackId, QString playlistId, qint64 position) override;
    QCoro::Task<DJStatus> removeTrack(QString trackId, QString playlistId) override;
    QCoro::Task<DJStatus> reorderPlaylist(QStringList trackIds, QString playlistId) override;
    QCoro::Task<DJResult<bool>> playlistExists(QString playlistId) override;

    QString dbPath() const override { return m_dbPath; }
    void setDbPath(QString path) override { m_dbPath = std::move(path); }
    QString appSupportPath() const override { return m_appSupportPath; }
    void setAppSupportPath(QString path) override { m_appSupportPath = std::move(path); }
    std::optional<QString> findMasterDatabase() const override { return std::nullopt; }
    std::optional<QString> findAppSupportPath() const override { return std::nullopt; }
    QCoro::Task<DJResult<QList<RekordboxPlaylist>>> listPlaylists(QString dbLocation, QString appSupportPath) override;
    QCoro::Task<DJResult<std::optional<QString>>> getOrCreateContentId(Track track) override;
    bool isRekordboxRunning() const override;

private:
    platform::RunningProgramCheck m_running;
    QString m_dbPath;
    QString m_appSupportPath;
};

} // namespace jukora::djsoftware
