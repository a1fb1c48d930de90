/*
 * Puts a playlist's tracks into one target and reports how many went in and how many were left
 * out. The VirtualDJ and Serato exports are plain calls that pick the tracks with a local file,
 * build the whole content in memory and hand it to writeDJFile; the rekordbox and streaming
 * exports are coroutines that wait on a bridge or service. A failed DJResult means the export was
 * broken off, while an ExportResult with error set means it ended with nothing put in. The
 * counting methods share the id and file lookups with the exports, so a change to what an export
 * takes belongs in exportTakes as well.
 */
#include "PlaylistExportService.h"

#include "djsoftware/DJFiles.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJFiles.h"

#include "matching/AppleMusicService.h"
#include "matching/SpotifyService.h"
#include "model/LocalizedString.h"
#include "model/TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace jukora::djsoftware {

namespace {

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// An explicit rekordboxId wins over the source id, which counts only when the track itself came
// from rekordbox. An empty string is treated like a missing id in both places, so callers can use
// the result without checking it again.
std::optional<QString> rekordboxIdOf(const Track &track)
{
    if (present(track.rekordboxId))
        return track.rekordboxId;
    if (track.source == QLatin1String("rekordbox") && !track.sourceId.isEmpty())
        return track.sourceId;
    return std::nullopt;
}

// A target's wire name, made once: the counts compare it with every track.
const QString &wireNameOf(DJSoftwareType target)
{
    // The position in the array is the enumeration value, rekordbox 0 to appleMusic 4, so a new or
    // moved case in DJSoftwareType needs the same change here. A value beyond the array makes at()
    // throw.
    static const std::array<QString, 5> names {rawValue(DJSoftwareType::rekordbox), rawValue(DJSoftwareType::serato),
                                               rawValue(DJSoftwareType::virtualDJ), rawValue(DJSoftwareType::spotify),
                                               rawValue(DJSoftwareType::appleMusic)};
    return names.at(static_cast<size_t>(target));
}

// The streaming id a track carries for the target, when its source is that service.
std::optional<QString> streamingIdOf(DJSoftwareType target, const Track &track)
{
    // An id means something only to the service it came from: a track with source "spotify" yields
    // its id for the spotify target and nothing for appleMusic.
    if (track.source == wireNameOf(target) && !track.sourceId.isEmpty())
        return track.sourceId;
    return std::nullopt;
}

// The name and ids are taken by value so that they live in the coroutine's frame across the wait.
// The service is held by reference and has to outlive the task.
QCoro::Task<DJResult<qint64>> createOnSpotify(matching::SpotifyService &spotify, QString name, QStringList ids)
{
    const matching::SpotifyResult<qint64> added = co_await spotify.createPlaylist(name, ids);
    if (!added)
        co_return DJBridgeError::other(added.failure().description());
    co_return *added;
}

QCoro::Task<DJResult<qint64>> createInMusicApp(matching::AppleMusicService &music, QString name, QStringList ids)
{
    const std::variant<qint64, matching::AppleMusicError> added = co_await music.createPlaylistInMusicApp(name, ids);
    // The error alternative is looked at first, because std::get<qint64> throws when the variant
    // holds the error.
    if (const matching::AppleMusicError *error = std::get_if<matching::AppleMusicError>(&added))
        co_return DJBridgeError::other(error->description());
    co_return std::get<qint64>(added);
}

} // namespace

namespace {

// Lets the count for a single target leave out the file lookup where exportTakes would ignore its
// answer, which is the case for both streaming services.
bool needsFile(DJSoftwareType target)
{
    return target == DJSoftwareType::virtualDJ || target == DJSoftwareType::serato || target == DJSoftwareType::rekordbox;
}

// Whether the target's export takes the track, given whether it has a file here.
bool exportTakes(DJSoftwareType target, const Track &track, bool hasFile)
{
    switch (target) {
    case DJSoftwareType::virtualDJ:
    case DJSoftwareType::serato:
        return hasFile;
    case DJSoftwareType::rekordbox:
        // Either is enough: with an id the track can be added directly, and with a file the bridge
        // can be asked to find or create the entry.
        return rekordboxIdOf(track).has_value() || hasFile;
    case DJSoftwareType::spotify:
    case DJSoftwareType::appleMusic:
        return streamingIdOf(target, track).has_value();
    }
    return false;
}

} // namespace

// Adds each yes as 1. The && stops before localFilePath for a streaming target, so counting for
// Spotify looks up no files.
qint64 PlaylistExportService::exportableTrackCount(DJSoftwareType target, const QList<Track> &tracks)
{
    qint64 count = 0;
    for (const Track &track : tracks)
        count += exportTakes(target, track, needsFile(target) && track.localFilePath().has_value());
    return count;
}

std::array<qint64, 5> PlaylistExportService::exportableTrackCounts(const QList<Track> &tracks)
{
    constexpr DJSoftwareType kTargets[] = {DJSoftwareType::rekordbox, DJSoftwareType::serato, DJSoftwareType::virtualDJ,
                                           DJSoftwareType::spotify, DJSoftwareType::appleMusic};
    std::array<qint64, 5> counts {};
    for (const Track &track : tracks) {
        const bool hasFile = track.localFilePath().has_value();
        // One track can count for several targets: with a local file, the source "spotify" and a
        // source id it adds 1 to rekordbox, serato, virtualDJ and spotify, and 0 to appleMusic.
        for (DJSoftwareType target : kTargets)
            counts[static_cast<size_t>(target)] += exportTakes(target, track, hasFile);
    }
    return counts;
}

// Builds one song line per track that has a local file, in playlist order, and leaves the others
// out. With no such track the result is still a complete list, the header followed by the closing
// tag. The caller may pass null for exported when it does not need the count.
QByteArray PlaylistExportService::virtualDJExportText(const QList<Track> &tracks, qint64 *exported)
{
    QStringList lines;
    for (const Track &track : tracks) {
        const std::optional<QString> file = track.localFilePath();
        if (!file)
            continue;
        // Path, artist and title are free text and go through escapeXmlAttribute, or a quote or
        // ampersand in a title would break the attribute. The tempo has three decimals and a point
        // whatever the locale: 128 becomes "128.000", and zero or a negative value becomes
        // "0.000".
        QString line = QStringLiteral("  <song path=\"") + escapeXmlAttribute(*file) + QStringLiteral("\" artist=\"")
            + escapeXmlAttribute(track.artist) + QStringLiteral("\" title=\"") + escapeXmlAttribute(track.title)
            + QStringLiteral("\" bpm=\"") + (track.bpm > 0 ? QString::number(track.bpm, 'f', 3) : QStringLiteral("0.000"))
            + QLatin1Char('"');
        if (!track.keyNotation.isEmpty())
            line += QStringLiteral(" key=\"") + escapeXmlAttribute(track.keyNotation) + QLatin1Char('"');
        line += QStringLiteral(" />");
        lines.append(line);
    }
    if (exported)
        *exported = lines.size();
    return vdjfiles::folderHeader() + lines.join(QLatin1Char('\n')).toUtf8() + QByteArrayLiteral("\n</VirtualFolder>\n");
}

DJResult<ExportResult> PlaylistExportService::exportToVirtualDJ(const QList<Track> &tracks, const QString &playlistName,
                                                                const std::optional<QString> &subFolder,
                                                                const QString &home)
{
    // Without a home folder the list would land at the root of the disk.
    if (home.isEmpty())
        return DJBridgeError::other(localizedString(QStringLiteral("dj_export_no_virtualdj_folder")));
    const QString myLists = vdjfiles::listFolder(home);
    // A sub-folder of blanks trims to nothing and counts as none, so the list then goes straight
    // into MyLists and is entered in the order file.
    QString lists = myLists;
    const QString sub = subFolder ? trimmedOfSpacesAndTabs(*subFolder) : QString();
    if (!sub.isEmpty()) {
        // The typed folder may nest ("a/b") but never leave MyLists.
        if (const std::optional<QString> unsafe = unsafeSubFolderReason(sub))
            return DJBridgeError::other(*unsafe);
        lists += QLatin1Char('/') + sub;
    }
    // Runs after the sub-folder check, so a refused folder name leaves nothing created on disk.
    if (DJStatus made = ensureFolder(lists); !made)
        return made.error();
    const QString fileName = cleanPlaylistFileName(playlistName) + QStringLiteral(".vdjfolder");
    const QString path = lists + QLatin1Char('/') + fileName;
    qint64 exported = 0;
    const QByteArray text = virtualDJExportText(tracks, &exported);
    // An export named like one of the DJ's own lists must not cost that list.
    const DJResult<std::optional<ReplacedFile>> written = writeDJFile(path, text);
    if (!written)
        return written.error();
    // Skipped is whatever the text left out: of 10 tracks with 7 local files, 7 are exported and 3
    // skipped.
    ExportResult result {DJSoftwareType::virtualDJ, exported, tracks.size() - exported, std::nullopt};
    if (*written)
        result.replaced.append(**written);
    if (sub.isEmpty()) {
        // The list is written either way; an order file left alone is said beside it.
        const DJResult<std::optional<ReplacedFile>> ordered = vdjfiles::addToOrderFile(myLists, fileName);
        // The list is already on disk here, so a failure becomes a warning on a successful result.
        // Returning it as an error would hide that the list was written, along with any file it
        // replaced.
        if (!ordered)
            result.warning = ordered.error().description();
        else if (*ordered)
            result.replaced.append(**ordered);
    }
    return result;
}

DJResult<ExportResult> PlaylistExportService::exportToSerato(const QList<Track> &tracks, const QString &playlistName,
                                                             const std::optional<QString> &parentCrate,
                                                             const QString &seratoFolder)
{
    // An empty folder would make the crate path start at the root of the disk, so the export ends
    // before anything is created.
    if (seratoFolder.isEmpty())
        return DJBridgeError::other(localizedString(QStringLiteral("dj_export_no_serato_folder")));
    const QString crates = SeratoBridge::crateFolder(seratoFolder);
    if (DJStatus made = ensureFolder(crates); !made)
        return made.error();
    // The parent crate is a crate name like the playlist's own.
    const QString parent = parentCrate ? cleanPlaylistFileName(trimmedOfSpacesAndTabs(*parentCrate)) : QString();
    const QString name = cleanPlaylistFileName(playlistName);
    QString fileName = name + QStringLiteral(".crate");
    if (!parent.isEmpty()) {
        // The "%%" in a file name separates a parent crate from its child: parent "Club" and
        // playlist "Friday" give "Club%%Friday.crate", beside a "Club.crate" for the parent.
        fileName = parent + QStringLiteral("%%") + fileName;
        const QString parentPath = crates + QLatin1Char('/') + parent + QStringLiteral(".crate");
        // The parent gets a crate with just the header when there is none. One that exists keeps
        // its tracks, which is why this does not go through writeDJFile like the playlist's own
        // crate.
        if (DJStatus written = createFileIfMissing(parentPath, SeratoBridge::makeCrateHeader()); !written)
            return written.error();
    }
    QStringList paths;
    for (const Track &track : tracks) {
        if (const std::optional<QString> file = track.localFilePath())
            paths.append(*file);
    }
    const QString path = crates + QLatin1Char('/') + fileName;
    const DJResult<std::optional<ReplacedFile>> written = writeDJFile(path, SeratoBridge::crateBytes(paths));
    if (!written)
        return written.error();
    ExportResult result {DJSoftwareType::serato, paths.size(), tracks.size() - paths.size(), std::nullopt};
    if (*written)
        result.replaced.append(**written);
    return result;
}

// Works in three steps: pick the tracks that have an id or a file, create the playlist, then add
// them one by one. A failed track is counted and the loop goes on, whereas a failure to create the
// playlist ends the export. The bridge is held by reference and must outlive the task.
QCoro::Task<DJResult<ExportResult>> PlaylistExportService::exportToRekordbox(QList<Track> tracks, QString playlistName,
                                                                             RekordboxLibraryBridge &bridge)
{
    QList<Track> exportable;
    for (const Track &track : tracks) {
        if (rekordboxIdOf(track) || track.localFilePath())
            exportable.append(track);
    }
    // Checked before createPlaylist, so that a playlist with nothing to add does not leave an
    // empty one behind in rekordbox.
    if (exportable.isEmpty()) {
        co_return ExportResult {DJSoftwareType::rekordbox, 0, tracks.size(),
                                localizedString(QStringLiteral("dj_export_no_file_paths"))};
    }
    const DJResult<QString> created = co_await bridge.createPlaylist(playlistName);
    if (!created)
        co_return created.error();
    const QString playlistId = *created;

    qint64 exported = 0;
    qint64 failures = 0;
    std::optional<QString> lastDescription;
    // The position is the index among the exportable tracks, not the number added so far: when the
    // track at 1 fails, the next is still handed over with 2.
    for (qsizetype position = 0; position < exportable.size(); ++position) {
        const Track track = exportable.at(position);
        std::optional<QString> trackId = rekordboxIdOf(track);
        if (!trackId) {
            // Tracks without an id of their own need one from the bridge first, since addTrack
            // works with ids.
            const DJResult<std::optional<QString>> found = co_await bridge.getOrCreateContentId(track);
            if (!found) {
                ++failures;
                lastDescription = found.error().description();
                continue;
            }
            trackId = *found;
            // The lookup can succeed and still bring no id. That counts as a failure too, but
            // there is no description to remember, so an earlier one stays in place.
            if (!trackId) {
                ++failures;
                continue;
            }
        }
        const DJStatus added = co_await bridge.addTrack(*trackId, playlistId, position);
        if (added) {
            ++exported;
        } else {
            ++failures;
            lastDescription = added.error().description();
        }
    }
    // Both losses count, the tracks that failed and those filtered out at the start: of 10 tracks
    // with 8 exportable and 1 failing, 7 are exported and 1 + 2 = 3 skipped.
    const qint64 skipped = failures + (tracks.size() - exportable.size());
    std::optional<QString> error;
    // A partial export carries no error and shows its losses in skipped alone. When nothing went
    // in, the last description the bridge gave is quoted, or a general sentence is used if no
    // failure had one.
    if (exported == 0) {
        error = lastDescription ? localizedString(QStringLiteral("dj_export_failed")).arg(*lastDescription)
                                : localizedString(QStringLiteral("dj_export_nothing_exportable"));
    }
    co_return ExportResult {DJSoftwareType::rekordbox, exported, skipped, error};
}

QCoro::Task<DJResult<ExportResult>> PlaylistExportService::exportToStreaming(DJSoftwareType target, QList<Track> tracks,
                                                                             QString playlistName,
                                                                             StreamingPlaylistCreator create)
{
    // Collects the ids in playlist order, which is the order the creating call receives them in.
    QStringList ids;
    for (const Track &track : tracks) {
        if (const std::optional<QString> id = streamingIdOf(target, track))
            ids.append(*id);
    }
    // Ends before the creating call, so no empty playlist is made at the service. The result is a
    // normal answer with every track skipped and the reason in error.
    if (ids.isEmpty()) {
        const QString error = target == DJSoftwareType::spotify ? localizedString(QStringLiteral("dj_export_no_spotify_tracks"))
                                                                : localizedString(QStringLiteral("dj_export_no_apple_music_tracks"));
        co_return ExportResult {target, 0, tracks.size(), error};
    }
    const DJResult<qint64> added = co_await create(playlistName, ids);
    if (!added)
        co_return added.error();
    // Tracks the service did not take (a part that failed to go in) are left
    // out as much as those without an id of the service.
    co_return ExportResult {target, *added, tracks.size() - *added, std::nullopt};
}

QCoro::Task<DJResult<ExportResult>> PlaylistExportService::exportToSpotify(QList<Track> tracks, QString playlistName,
                                                                           matching::SpotifyService &spotify)
{
    // The lambda is no coroutine itself; it starts createOnSpotify and returns that task, so no
    // coroutine frame depends on the closure. It carries a pointer to the service, which therefore
    // has to live until the export is done.
    matching::SpotifyService *service = &spotify;
    StreamingPlaylistCreator create = [service](QString name, QStringList ids) -> QCoro::Task<DJResult<qint64>> {
        return createOnSpotify(*service, std::move(name), std::move(ids));
    };
    co_return co_await exportToStreaming(DJSoftwareType::spotify, std::move(tracks), std::move(playlistName), create);
}

QCoro::Task<DJResult<ExportResult>> PlaylistExportService::exportToAppleMusic(QList<Track> tracks, QString playlistName,
                                                                              matching::AppleMusicService &music)
{
    matching::AppleMusicService *service = &music;
    // Gives the Music app the same shape of call as Spotify, so that exportToStreaming can filter
    // and count for both without knowing the service.
    StreamingPlaylistCreator create = [service](QString name, QStringList ids) -> QCoro::Task<DJResult<qint64>> {
        return createInMusicApp(*service, std::move(name), std::move(ids));
    };
    co_return co_await exportToStreaming(DJSoftwareType::appleMusic, std::move(tracks), std::move(playlistName), create);
}

} // namespace jukora::djsoftware
