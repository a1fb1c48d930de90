#pragma once

#include "djsoftware/PlaylistExportService.h"

#include "model/Track.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::playlists {

// What the export sheet needs of the DJ programs and streaming accounts: the
// export operations, whether rekordbox runs and whether Spotify is signed in.
class PlaylistExportTargets {
public:
    virtual ~PlaylistExportTargets() = default;

    virtual bool isRekordboxRunning() const = 0;
    virtual bool isSpotifyLoggedIn() const = 0;
    virtual djsoftware::DJResult<djsoftware::ExportResult> exportToVirtualDJ(const QList<Track> &tracks,
                                                                             const QString &name,
                                                                             const std::optional<QString> &folder,
                                                                             const QString &home) = 0;
    virtual djsoftware::DJResult<djsoftware::ExportResult> exportToSerato(const QList<Track> &tracks,
                                                                          const QString &name,
                                                                          const std::optional<QString> &parentCrate,
                                                                          const QString &seratoFolder) = 0;
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToRekordbox(QList<Track> tracks,
                                                                                          QString name, QString dbPath,
                                                                                          QString appSupportPath) = 0;
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToSpotify(QList<Track> tracks,
                                                                                        QString name) = 0;
    virtual QCoro::Task<djsoftware::DJResult<djsoftware::ExportResult>> exportToAppleMusic(QList<Track> tracks,
                                                                                           QString name) = 0;
};

// The application's programs and accounts, unless a test put others in place.
PlaylistExportTargets &applicationExportTargets();
void setApplicationExportTargetsForTesting(PlaylistExportTargets *targets);

} // namespace jukora::playlists
