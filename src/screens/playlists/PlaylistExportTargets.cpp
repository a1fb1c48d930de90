#include "PlaylistExportTargets.h"

#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "matching/AppleMusicService.h"
#include "matching/SpotifyService.h"

namespace jukora::playlists {

using djsoftware::DJResult;
using djsoftware::ExportResult;
using djsoftware::PlaylistExportService;

namespace {

class ApplicationExportTargets final : public PlaylistExportTargets {
public:
    bool isRekordboxRunning() const override { return djsoftware::RekordboxService::isRekordboxRunning(); }
    bool isSpotifyLoggedIn() const override { return matching::SpotifyService::shared().isLoggedIn(); }

    DJResult<ExportResult> exportToVirtualDJ(const QList<Track> &tracks, const QString &name,
                                             const std::optional<QString> &folder, const QString &home) override
    {
        return PlaylistExportService::exportToVirtualDJ(tracks, name, folder, home);
    }

    DJResult<ExportResult> exportToSerato(const QList<Track> &tracks, const QString &name,
                                          const std::optional<QString> &parentCrate,
                                          const QString &seratoFolder) override
    {
        return PlaylistExportService::exportToSerato(tracks, name, parentCrate, seratoFolder);
    }

    QCoro::Task<DJResult<ExportResult>> exportToRekordbox(QList<Track> tracks, QString name, QString dbPath,
                                                          QString appSupportPath) override
    {
        // One bridge per run over the shared service, as the export needs
        // nothing of the manager's configured one.
        djsoftware::RekordboxBridge bridge(djsoftware::RekordboxService::shared());
        bridge.setDbPath(std::move(dbPath));
        bridge.setAppSupportPath(std::move(appSupportPath));
        co_return co_await PlaylistExportService::exportToRekordbox(std::move(tracks), std::move(name), bridge);
    }

    QCoro::Task<DJResult<ExportResult>> exportToSpotify(QList<Track> tracks, QString name) override
    {
        co_return co_await PlaylistExportService::exportToSpotify(std::move(tracks), std::move(name),
                                                                  matching::SpotifyService::shared());
    }

    QCoro::Task<DJResult<ExportResult>> exportToAppleMusic(QList<Track> tracks, QString name) override
    {
        co_return co_await PlaylistExportService::exportToAppleMusic(std::move(tracks), std::move(name),
                                                                     matching::AppleMusicService::shared());
    }
};

PlaylistExportTargets *&exportTargetsForTesting()
{
    static PlaylistExportTargets *targets = nullptr;
    return targets;
}

} // namespace

PlaylistExportTargets &applicationExportTargets()
{
    if (PlaylistExportTargets *replaced = exportTargetsForTesting())
        return *replaced;
    static ApplicationExportTargets targets;
    return targets;
}

void setApplicationExportTargetsForTesting(PlaylistExportTargets *targets)
{
    exportTargetsForTesting() = targets;
}

} // namespace jukora::playlists
