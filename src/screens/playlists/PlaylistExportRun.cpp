/*
 * Exports one playlist to the chosen DJ programs and streaming services, one after another, and
 * reports all outcomes together in a single signal. A target is attempted only when it is ticked
 * and at least one track is exportable to it; otherwise it leaves no result line. A failure
 * becomes a result line of its own and the next target still runs. The run deletes itself after
 * the signal, so it must live on the heap and serves for one call.
 */
#include "PlaylistExportRun.h"

#include "PlaylistExportTargets.h"

#include "model/LocalizedString.h"
#include "platform/FolderAccess.h"

#include <functional>
#include <optional>

namespace jukora::playlists {

using djsoftware::DJResult;
using djsoftware::DJSoftwareType;
using djsoftware::ExportResult;
using djsoftware::PlaylistExportService;

namespace {

// The result line of a target whose export failed outright.
ExportResult failedExport(DJSoftwareType target, qint64 total, const QString &description)
{
    return ExportResult {target, 0, total, description};
}

// Blank text counts as no folder: "  " gives nullopt, while " /Music " gives "/Music".
std::optional<QString> folderArgument(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// Only a reference is kept, so the targets must outlive the run, including the time it is
// suspended in an export.
PlaylistExportRun::PlaylistExportRun(PlaylistExportTargets &targets)
    : m_targets(targets)
{
}

// The bookmark wins over the stored path, which is used only when the bookmark does not resolve.
QString PlaylistExportRun::resolvedFolder(const QByteArray &bookmark, const QString &path)
{
    if (const std::optional<QString> resolved = platform::FolderAccess::resolve(bookmark))
        return *resolved;
    return path;
}

// The input is taken by value so that it lives in the coroutine's frame: the references to its
// tracks and settings below stay valid across each co_await.
QCoro::Task<> PlaylistExportRun::run(ExportRunInput input)
{
    const QList<Track> &tracks = input.tracks;
    // Counts the whole playlist, not the exportable part: with 10 tracks of which 4 are
    // exportable, a failed target's line carries 0 and 10.
    const qint64 total = tracks.size();
    const AppSettings &settings = input.settings;
    QList<ExportResult> results;
    const std::function<qint64(DJSoftwareType)> countOf = [&tracks](DJSoftwareType target) {
        return PlaylistExportService::exportableTrackCount(target, tracks);
    };
    const std::function<void(DJSoftwareType, const DJResult<ExportResult> &)> take = [&results, total](
                                                                                         DJSoftwareType target, const DJResult<ExportResult> &outcome) {
        results.append(outcome ? *outcome : failedExport(target, total, outcome.error().description()));
    };

    if (input.vdj && countOf(DJSoftwareType::virtualDJ) >= 1) {
        const QString home = resolvedFolder(settings.lastVirtualDJBookmark, settings.lastVirtualDJPath);
        take(DJSoftwareType::virtualDJ,
             m_targets.exportToVirtualDJ(tracks, input.playlistName, folderArgument(input.vdjFolder), home));
    }
    if (input.serato && countOf(DJSoftwareType::serato) >= 1) {
        const QString folder = resolvedFolder(settings.lastSeratoBookmark, settings.lastSeratoPath);
        take(DJSoftwareType::serato,
             m_targets.exportToSerato(tracks, input.playlistName, folderArgument(input.seratoFolder), folder));
    }
    if (input.rekordbox && countOf(DJSoftwareType::rekordbox) >= 1) {
        // Checked before any folder is resolved; a running rekordbox gets a failure line instead
        // of an export.
        if (m_targets.isRekordboxRunning()) {
            results.append(failedExport(DJSoftwareType::rekordbox, total,
                                        localizedString(QStringLiteral("event_dj_software_open_message"))));
        } else {
            // The typed rekordbox folder is kept in the settings but the export takes none.
            const QString dbPath = resolvedFolder(settings.lastRekordboxBookmark, settings.lastRekordboxPath);
            const QString appSupport = resolvedFolder(settings.lastRekordboxAppSupportBookmark,
                                                      settings.lastRekordboxAppSupportPath);
            const DJResult<ExportResult> outcome = co_await m_targets.exportToRekordbox(tracks, input.playlistName,
                                                                                        dbPath, appSupport);
            take(DJSoftwareType::rekordbox, outcome);
        }
    }
    if (input.spotify && countOf(DJSoftwareType::spotify) >= 1) {
        const DJResult<ExportResult> outcome = co_await m_targets.exportToSpotify(tracks, input.playlistName);
        take(DJSoftwareType::spotify, outcome);
    }
    if (input.appleMusic && countOf(DJSoftwareType::appleMusic) >= 1) {
        const DJResult<ExportResult> outcome = co_await m_targets.exportToAppleMusic(tracks, input.playlistName);
        take(DJSoftwareType::appleMusic, outcome);
    }
    // Emitted even when the results are empty, so a listener gets its answer in that case too.
    Q_EMIT finished(results);
    // Deferred to the event loop because this coroutine is still executing in the object.
    deleteLater();
}

} // namespace jukora::playlists

#include "moc_PlaylistExportRun.cpp"
