#pragma once

// Exports a server-side playlist (its name and tracks) to a VirtualDJ list,
// a Serato crate, a rekordbox playlist, a Spotify playlist or a playlist of
// the Music app, one result per target.

#include "djsoftware/DJFiles.h"
#include "djsoftware/DJSoftwareBridge.h"

#include "model/Track.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

namespace jukora::matching {
class AppleMusicService;
class SpotifyService;
} // namespace jukora::matching

namespace jukora::djsoftware {

struct ExportResult {
    DJSoftwareType software = DJSoftwareType::rekordbox;
    qint64 exported = 0;
    qint64 skipped = 0; // tracks of the whole playlist that were not written or added
    std::optional<QString> error;
    // Files of the DJ the export replaced, each with the copy of its old content.
    QList<ReplacedFile> replaced {};
    // What went wrong beside the written list (an order file left alone).
    std::optional<QString> warning {};
    bool operator==(const ExportResult &) const = default;
};

class PlaylistExportService {
public:
    // Creates a streaming playlist from track ids; answers how many it added.
    using StreamingPlaylistCreator = std::function<QCoro::Task<DJResult<qint64>>(QString name, QStringList ids)>;

    // How many of the tracks the target can take (what its export would try).
    static qint64 exportableTrackCount(DJSoftwareType target, const QList<Track> &tracks);
    // The same for every target at once, each track's file looked up once;
    // indexed by the target's enumeration value.
    static std::array<qint64, 5> exportableTrackCounts(const QList<Track> &tracks);

    // MyLists[/subFolder]/<cleaned name>.vdjfolder below the VirtualDJ home
    // folder; without a sub-folder the name joins the order file. A sub-folder
    // that is absolute or holds a ".." component is refused. An existing list
    // is replaced through writeDJFile, so one of the DJ's own is kept aside
    // and named in the result.
    static DJResult<ExportResult> exportToVirtualDJ(const QList<Track> &tracks, const QString &playlistName,
                                                    const std::optional<QString> &subFolder, const QString &home);
    // SubCrates/[<cleaned parent>%%]<cleaned name>.crate below the Serato
    // folder, replacing an existing crate as the VirtualDJ export does.
    static DJResult<ExportResult> exportToSerato(const QList<Track> &tracks, const QString &playlistName,
                                                 const std::optional<QString> &parentCrate, const QString &seratoFolder);
    // A new rekordbox playlist through the bridge, one track after another.
    static QCoro::Task<DJResult<ExportResult>> exportToRekordbox(QList<Track> tracks, QString playlistName,
                                                                 RekordboxLibraryBridge &bridge);
    static QCoro::Task<DJResult<ExportResult>> exportToSpotify(QList<Track> tracks, QString playlistName,
                                                               matching::SpotifyService &spotify);
    static QCoro::Task<DJResult<ExportResult>> exportToAppleMusic(QList<Track> tracks, QString playlistName,
                                                                  matching::AppleMusicService &music);
    // The Spotify and Apple Music exports, with the creating call handed in.
    static QCoro::Task<DJResult<ExportResult>> exportToStreaming(DJSoftwareType target, QList<Track> tracks,
                                                                 QString playlistName, StreamingPlaylistCreator create);

    // The list file text the VirtualDJ export writes.
    static QByteArray virtualDJExportText(const QList<Track> &tracks, qint64 *exported = nullptr);
};

} // namespace jukora::djsoftware
