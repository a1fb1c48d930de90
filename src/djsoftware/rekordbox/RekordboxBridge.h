#pragma once

// The rekordbox member of the DJ software bridges. It never touches
// rekordbox's files itself: every read and write is a call of the Python
// module rekordbox_bridge on the rekordbox service's Python thread. While
// rekordbox runs, the bridge refuses every write (rekordbox keeps its own
// copy of the database and would overwrite or corrupt the change); reads stay
// allowed.

#include "RekordboxService.h"

#include "djsoftware/DJSoftwareBridge.h"

#include <QJsonObject>

namespace jukora::djsoftware {

class RekordboxBridge final : public RekordboxLibraryBridge {
public:
    explicit RekordboxBridge(RekordboxService &service = RekordboxService::shared(),
                             platform::RunningProgramCheck running = platform::systemRunningProgramCheck());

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
    std::optional<QString> findMasterDatabase() const override { return RekordboxService::findMasterDatabase(); }
    std::optional<QString> findAppSupportPath() const override { return RekordboxService::findAppSupportPath(); }
    QCoro::Task<DJResult<QList<RekordboxPlaylist>>> listPlaylists(QString dbLocation, QString appSupportPath) override;
    QCoro::Task<DJResult<RekordboxAccessValidation>> validateAccess(QString dbLocation, QString appSupportPath) override;
    QCoro::Task<DJResult<RekordboxAccessValidation>> checkDatabaseKey(QString dbLocation, QString key) override;
    QCoro::Task<> useDatabaseKey(QString key) override;
    // While rekordbox runs, only a file rekordbox already knows gets its id.
    QCoro::Task<DJResult<std::optional<QString>>> getOrCreateContentId(Track track) override;
    bool isRekordboxRunning() const override { return RekordboxService::isRekordboxRunning(m_running); }

    // The tempo as the module takes it: the shortest text that reads back as
    // the same number, always with a fraction ("128.0", "124.5"); "" when not
    // above 0.
    static QString tempoText(double bpm);
    // The track ids as a compact JSON array of strings.
    static QString trackIdsJson(const QStringList &trackIds);

private:
    // Prepares the runtime, runs the module function and reads its answer as a
    // JSON object (an empty one when the answer is not an object).
    QCoro::Task<DJResult<QJsonObject>> callModule(QString function, QList<PythonArgument> arguments);
    // callModule after the checks every write makes: configured, rekordbox not running.
    QCoro::Task<DJResult<QJsonObject>> writeCall(QString function, QList<PythonArgument> arguments);
    DJResult<DJDone> writeAllowed(bool available) const;
    // Done when the answer's "ok" is true, else the failure with the text of its "error" code.
    static DJStatus statusOf(const DJResult<QJsonObject> &answer, DJBridgeError (*failure)(QString));

    RekordboxService &m_service;
    platform::RunningProgramCheck m_running;
    QString m_dbPath;
    QString m_appSupportPath;
};

} // namespace jukora::djsoftware
