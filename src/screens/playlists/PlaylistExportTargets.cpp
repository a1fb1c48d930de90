/*
 * Connects the export interface to the real services: each export is passed on to
 * PlaylistExportService, together with the shared service or bridge it needs. VirtualDJ and Serato
 * return their result directly, while rekordbox, Spotify and Apple Music are coroutines that the
 * caller awaits. No state is kept here between calls.
 */
#include "PlaylistExportTargets.h"

#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "matching/AppleMusicService.h"
#include "matching/SpotifyService.h"

namespace jukora::playlists {

using djsoftware::DJResult;
using djsoftware::ExportResult;
using djsoftware::PlaylistExportService;

ProgramExportTargets::ProgramExportTargets(QObject *parent)
    : PlaylistExportTargets(parent)
{
}

bool ProgramExportTargets::isRekordboxRunning() const { return djsoftware::RekordboxService::isRekordboxRunning(); }
bool ProgramExportTargets::isSpotifyLoggedIn() const { return matching::SpotifyService::shared().isLoggedIn(); }

DJResult<ExportResult> ProgramExportTargets::exportToVirtualDJ(const QList<Track> &tracks, const QString &name,
                                         const std::optional<QString> &folder, const QString &home)
{
    return PlaylistExportService::exportToVirtualDJ(tracks, name, folder, home);
}

DJResult<ExportResult> ProgramExportTargets::exportToSerato(const QList<Track> &tracks, const QString &name,
                                      const std::optional<QString> &parentCrate,
                                      const QString &seratoFolder)
{
    return PlaylistExportService::exportToSerato(tracks, name, parentCrate, seratoFolder);
}

// The parameters are values, so they live in the coroutine's frame and stay valid while it is
// suspended.
QCoro::Task<DJResult<ExportResult>> ProgramExportTargets::exportToRekordbox(QList<Track> tracks, QString name, QString dbPath,
                                                      QString appSupportPath)
{
    // One bridge per run over the shared service, as the export needs
    // nothing of the manager's configured one.
    djsoftware::RekordboxBridge bridge(djsoftware::RekordboxService::shared());
    // Both paths must be set before the export gets the bridge, which it uses for its access to
    // rekordbox.
    bridge.setDbPath(std::move(dbPath));
    bridge.setAppSupportPath(std::move(appSupportPath));
    // The bridge is a local that the export uses by reference. Awaiting here keeps it alive until
    // the export is done; handing back the inner task unawaited would destroy the bridge too
    // early.
    co_return co_await PlaylistExportService::exportToRekordbox(std::move(tracks), std::move(name), bridge);
}

QCoro::Task<DJResult<ExportResult>> ProgramExportTargets::exportToSpotify(QList<Track> tracks, QString name)
{
    co_return co_await PlaylistExportService::exportToSpotify(std::move(tracks), std::move(name),
                                                              matching::SpotifyService::shared());
}

QCoro::Task<DJResult<ExportResult>> ProgramExportTargets::exportToAppleMusic(QList<Track> tracks, QString name)
{
    co_return co_await PlaylistExportService::exportToAppleMusic(std::move(tracks), std::move(name),
                                                                 matching::AppleMusicService::shared());
}

} // namespace jukora::playlists

#include "moc_PlaylistExportTargets.cpp"
