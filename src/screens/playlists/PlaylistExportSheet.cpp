/*
 * Keeps the state behind a playlist export form and turns it into one export run. refresh() counts
 * the exportable tracks and caches them; changed() rereads the cheap program and sign-in states
 * and then emits stateChanged, which makes the form read its rows again. runExport() stores the
 * folder texts, copies the choices into an ExportRunInput and hands it to a PlaylistExportRun that
 * the sheet does not own. The run's finished signal leads back to takeResults(), which ends the
 * busy state and shows the results.
 */
#include "PlaylistExportSheet.h"

#include "PlaylistExportRun.h"
#include "PlaylistExportTargets.h"

#include "djsoftware/DJFiles.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"
#include "model/TextTrim.h"

namespace jukora::playlists {

using djsoftware::DJResult;
using djsoftware::DJSoftwareType;
using djsoftware::ExportResult;
using djsoftware::PlaylistExportService;

namespace {

// The switch has no default, so the compiler can warn when a new target lacks a case. The empty
// string is reached only by a value outside the listed targets.
QString exportSymbol(DJSoftwareType target)
{
    switch (target) {
    case DJSoftwareType::virtualDJ:
        return QStringLiteral("dot.radiowaves.left.and.right");
    case DJSoftwareType::serato:
        return QStringLiteral("waveform");
    case DJSoftwareType::rekordbox:
        return QStringLiteral("music.note.list");
    case DJSoftwareType::spotify:
    case DJSoftwareType::appleMusic:
        return QStringLiteral("music.note");
    }
    return QString();
}

bool isStreaming(DJSoftwareType target)
{
    return target == DJSoftwareType::spotify || target == DJSoftwareType::appleMusic;
}

} // namespace

PlaylistExportSheet *PlaylistExportSheet::create(const ServerPlaylist &playlist, SettingsStore *settings,
                                                 PlaylistExportTargets &targets, QObject *parent)
{
    return new PlaylistExportSheet(playlist, settings, targets, parent);
}

// The sheet keeps its own playlist value but just a pointer to the targets, so these must outlive
// it. The settings store may be null or go away earlier: the QPointer then reads as null, and the
// methods that use it test for that.
PlaylistExportSheet::PlaylistExportSheet(ServerPlaylist playlist, SettingsStore *settings, PlaylistExportTargets &targets,
                                         QObject *parent)
    : QObject(parent)
    , m_playlist(std::move(playlist))
    , m_settings(settings)
    , m_targets(&targets)
{
    refresh();
    loadFolders();
}

void PlaylistExportSheet::refresh()
{
    // Counting is the slow part, so it happens here and not in changed(). A list that was not
    // loaded counts as empty.
    m_counts = PlaylistExportService::exportableTrackCounts(tracks());
    changed();
}

void PlaylistExportSheet::changed()
{
    // Both values must be stored before the signal goes out, because the rows and counts read in
    // answer to it use these members and do not ask the targets again.
    m_rekordboxRunning = targets().isRekordboxRunning();
    m_spotifyLoggedIn = targets().isSpotifyLoggedIn();
    Q_EMIT stateChanged();
}

PlaylistExportTargets &PlaylistExportSheet::targets() const
{
    return *m_targets;
}

// The enum value is the index into m_counts, so the target values must stay within its five slots
// and match the order of exportableTrackCounts(). The cached count itself is kept: with 8 tracks
// rekordbox shows 0 while it runs, and 8 again after the next changed() that finds it closed.
qint64 PlaylistExportSheet::shownCount(DJSoftwareType target) const
{
    if (target == DJSoftwareType::rekordbox && m_rekordboxRunning)
        return 0;
    return m_counts[static_cast<size_t>(target)];
}

bool PlaylistExportSheet::canExport() const
{
    // Chosen targets count as they would run: rekordbox without the running
    // check (the run then reports the open program).
    const std::pair<bool, DJSoftwareType> chosen[] = {
        {m_vdjEnabled, DJSoftwareType::virtualDJ}, {m_seratoEnabled, DJSoftwareType::serato},
        {m_rbEnabled, DJSoftwareType::rekordbox},  {m_spotifyEnabled, DJSoftwareType::spotify},
        {m_appleMusicEnabled, DJSoftwareType::appleMusic},
    };
    // Reads m_counts directly and not shownCount(). With rekordbox chosen, 8 exportable tracks and
    // the program open, its row shows 0 but this still returns true.
    for (const auto &[on, target] : chosen) {
        if (on && m_counts[static_cast<size_t>(target)] > 0)
            return true;
    }
    return false;
}

bool PlaylistExportSheet::showStreamingSection() const
{
    return shownCount(DJSoftwareType::spotify) > 0 || shownCount(DJSoftwareType::appleMusic) >= 1;
}

// Builds the rows of one group in the order of kExportTargetOrder. A DJ program without exportable
// tracks keeps its row, which cannot be checked, while a streaming target without tracks is left
// out. A hint also makes a row uncheckable, so Spotify stays blocked until the sign-in is seen.
QVariantList PlaylistExportSheet::rowsOf(bool streaming) const
{
    const qint64 total = tracks().size();
    const bool running = m_rekordboxRunning;
    QVariantList rows;
    for (const DJSoftwareType target : kExportTargetOrder) {
        if (isStreaming(target) != streaming)
            continue;
        const qint64 count = shownCount(target);
        if (streaming && count < 1)
            continue;
        // The note tells how many tracks rekordbox cannot take: 10 tracks with 7 exportable give
        // 3. It is left out while the program runs, since the shown count is then 0 and the note
        // would wrongly give the whole playlist.
        QString note;
        if (target == DJSoftwareType::rekordbox && !running && count < total)
            note = localizedString(QStringLiteral("playlist_export_rb_note")).arg(total - count);
        QString hint;
        if (target == DJSoftwareType::spotify && !m_spotifyLoggedIn)
            hint = localizedString(QStringLiteral("playlist_export_spotify_login_hint"));
        const QString badge = count > 0
            ? localizedString(QStringLiteral("playlist_export_track_count")).arg(count).arg(total)
            : localizedString(QStringLiteral("playlist_export_no_tracks"));
        rows.append(QVariantMap {
            {QStringLiteral("key"), djsoftware::rawValue(target)},
            {QStringLiteral("name"), djsoftware::displayName(target)},
            {QStringLiteral("symbol"), exportSymbol(target)},
            {QStringLiteral("streaming"), isStreaming(target)},
            {QStringLiteral("count"), count},
            {QStringLiteral("badgeText"), badge},
            {QStringLiteral("badgeGreen"), count == total},
            {QStringLiteral("checkable"), count != 0 && hint.isEmpty()},
            {QStringLiteral("note"), note},
            {QStringLiteral("hint"), hint},
        });
    }
    return rows;
}

// An error replaces the whole text, so the counts, replaced files and warning appear only without
// one. Path and kept name go into a single arg() call, which fills both places in one pass; with
// two chained calls a path containing "%2" could be taken for a place to fill.
QString PlaylistExportSheet::resultDetail(const ExportResult &result)
{
    if (result.error)
        return *result.error;
    QString detail = localizedString(QStringLiteral("playlist_export_result_ok")).arg(result.exported).arg(result.skipped);
    // Every file of the DJ the export replaced is named, with where its old content is.
    for (const djsoftware::ReplacedFile &replaced : result.replaced)
        detail += QLatin1Char('\n') + localizedString(QStringLiteral("playlist_export_kept_original")).arg(replaced.path, replaced.keptAs);
    if (result.warning)
        detail += QLatin1Char('\n') + *result.warning;
    return detail;
}

QVariantList PlaylistExportSheet::resultRows() const
{
    QVariantList rows;
    for (const ExportResult &result : m_results) {
        rows.append(QVariantMap {
            {QStringLiteral("name"), djsoftware::displayName(result.software)},
            {QStringLiteral("failed"), result.error.has_value()},
            {QStringLiteral("detail"), resultDetail(result)},
        });
    }
    return rows;
}

void PlaylistExportSheet::setChosen(DJSoftwareType target, bool chosen)
{
    bool *field = nullptr;
    switch (target) {
    case DJSoftwareType::virtualDJ: field = &m_vdjEnabled; break;
    case DJSoftwareType::serato: field = &m_seratoEnabled; break;
    case DJSoftwareType::rekordbox: field = &m_rbEnabled; break;
    case DJSoftwareType::spotify: field = &m_spotifyEnabled; break;
    case DJSoftwareType::appleMusic: field = &m_appleMusicEnabled; break;
    }
    *field = chosen;
    changed();
}

// The streaming targets have no folder, so a text for them is dropped without a redraw.
void PlaylistExportSheet::setFolderText(DJSoftwareType target, const QString &text)
{
    switch (target) {
    case DJSoftwareType::virtualDJ: m_vdjFolder = text; break;
    case DJSoftwareType::serato: m_seratoFolder = text; break;
    case DJSoftwareType::rekordbox: m_rbFolder = text; break;
    default: return;
    }
    changed();
}

// A key that names no target is ignored.
void PlaylistExportSheet::setChosenByKey(const QString &key, bool chosen)
{
    if (const std::optional<DJSoftwareType> target = djsoftware::djSoftwareTypeFromRaw(QStringView(key)))
        setChosen(*target, chosen);
}

void PlaylistExportSheet::setFolderByKey(const QString &key, const QString &text)
{
    if (const std::optional<DJSoftwareType> target = djsoftware::djSoftwareTypeFromRaw(QStringView(key)))
        setFolderText(*target, text);
}

// Overwrites typed text that was not saved. The keys must be the ones saveFolders() writes; a
// missing key or a missing store gives an empty field.
void PlaylistExportSheet::loadFolders()
{
    const QMap<QString, QString> stored = m_settings ? m_settings->current().playlistExportFolders : QMap<QString, QString>();
    m_vdjFolder = stored.value(QStringLiteral("virtualdj"));
    m_seratoFolder = stored.value(QStringLiteral("serato"));
    m_rbFolder = stored.value(QStringLiteral("rekordbox"));
    changed();
}

void PlaylistExportSheet::saveFolders()
{
    if (!m_settings)
        return;
    const std::pair<QString, QString> typed[] = {
        {QStringLiteral("virtualdj"), m_vdjFolder},
        {QStringLiteral("serato"), m_seratoFolder},
        {QStringLiteral("rekordbox"), m_rbFolder},
    };
    // The lambda refers to the local array, so it has to run before this method returns.
    m_settings->update([&typed](AppSettings &s) {
        for (const auto &[key, text] : typed) {
            // An emptied field keeps the stored folder.
            const QString trimmed = trimmedOfSpacesAndTabs(text);
            if (!trimmed.isEmpty())
                s.playlistExportFolders.insert(key, trimmed);
        }
    });
}

void PlaylistExportSheet::runExport()
{
    // A second start is ignored until takeResults() clears the flag, so one sheet has at most one
    // run going.
    if (m_isExporting)
        return;
    m_isExporting = true;
    changed();
    // Saving comes before the settings are copied into the input below. The rekordbox folder has
    // no field of its own there, so the settings copy is its only way into the run.
    saveFolders();
    ExportRunInput input;
    input.tracks = tracks();
    input.playlistName = m_playlist.name;
    input.vdj = m_vdjEnabled;
    input.serato = m_seratoEnabled;
    input.rekordbox = m_rbEnabled;
    input.spotify = m_spotifyEnabled;
    input.appleMusic = m_appleMusicEnabled;
    input.vdjFolder = m_vdjFolder;
    input.seratoFolder = m_seratoFolder;
    if (m_settings)
        input.settings = m_settings->current();
    // The run is nobody's child: closing the sheet lets it finish, and its
    // report reaches the sheet only while the sheet exists.
    auto *run = new PlaylistExportRun(targets());
    // Connected before begin(), because a QCoro task starts at once and could finish within that
    // call. With the sheet as receiver, Qt drops the connection when the sheet is destroyed.
    connect(run, &PlaylistExportRun::finished, this, &PlaylistExportSheet::takeResults);
    run->begin(std::move(input));
}

// Replaces the results of an earlier run. The three members are set before the single changed(),
// so the form does not see the run ended with its results still absent.
void PlaylistExportSheet::takeResults(const QList<ExportResult> &results)
{
    m_results = results;
    m_isExporting = false;
    m_showResults = true;
    changed();
}

} // namespace jukora::playlists

#include "moc_PlaylistExportSheet.cpp"
