/*
 * Drives the rematch sheet from loading the library through matching and review to the import,
 * with `m_phase` as the guide and stateChanged() telling QML to read the properties again.
 * runMatching() fills the session batch by batch; runImport() turns its confirmed results into
 * records and hands them to RematchImports. Both are coroutines that can outlast the sheet, so
 * after a wait they check that it still exists before touching a member.
 */
#include "RematchSheet.h"
#include "ui/HandedIn.h"

#include "PlaylistsCalls.h"
#include "RematchImports.h"

#include "librarysources/UploadedTrackIds.h"
#include "live/ActionGuard.h"
#include "matching/PlaylistMatchingEngine.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

namespace jukora::playlists {

using webservice::ApiResult;
using webservice::ApiStatus;

RematchSheet::RematchSheet(ServerPlaylist playlist, DJMatchSource matchSource, SettingsStore *settings,
                           std::function<void()> onComplete, QObject *parent)
    : QObject(parent)
    , m_playlist(std::move(playlist))
    , m_matchSource(matchSource)
    , m_settings(settings)
    , m_onComplete(std::move(onComplete))
    , m_engine(std::make_unique<matching::PlaylistMatchingEngine>())
{
}

// Defined here because the engine's type is only declared in the header, and the unique_ptr needs
// the full type to delete it.
RematchSheet::~RematchSheet() = default;

void RematchSheet::showError(const QString &text)
{
    m_errorMessage = text;
    Q_EMIT stateChanged();
}

PlaylistsCalls *RematchSheet::api()
{
    return ui::handedIn(m_api, this, "playlistsCalls", [this](const QString &text) { showError(text); });
}

RematchImports *RematchSheet::handedImports()
{
    // The QPointer turns null when the object is destroyed, so one that has gone is handled like
    // one not handed in.
    return ui::handedIn(m_imports.data(), this, "rematchImports", [this](const QString &text) { showError(text); });
}

QString RematchSheet::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::loadingLibrary: return QStringLiteral("loadingLibrary");
    case Phase::matching: return QStringLiteral("matching");
    case Phase::reviewing: return QStringLiteral("reviewing");
    case Phase::done: return QStringLiteral("done");
    }
    return QString();
}

QString RematchSheet::title() const
{
    return localizedString(QStringLiteral("rematch_title")).arg(m_playlist.name);
}

QString RematchSheet::subtitle() const
{
    // Each arg() fills the lowest numbered marker left, so the tracks without a file come first
    // and the playlist's count second.
    return localizedString(QStringLiteral("rematch_subtitle"))
        .arg(unmatchedTracks(m_playlist).size())
        .arg(m_playlist.trackCount);
}

// Takes the results with a confirmed track and notFoundRows() the rest, so a result shows up in
// exactly one of the two lists.
QVariantList RematchSheet::matchedRows() const
{
    QVariantList rows;
    if (!m_session)
        return rows;
    for (const PlaylistMatchResult &result : m_session->results()) {
        if (!result.confirmedTrack)
            continue;
        rows.append(QVariantMap {
            {QStringLiteral("id"), result.id.toString()},
            {QStringLiteral("title"), result.spotifyTrack.title},
            {QStringLiteral("artist"), result.spotifyTrack.artist},
            {QStringLiteral("libraryTitle"), result.confirmedTrack->title},
            {QStringLiteral("libraryArtist"), result.confirmedTrack->artist},
        });
    }
    return rows;
}

QVariantList RematchSheet::notFoundRows() const
{
    QVariantList rows;
    if (!m_session)
        return rows;
    for (const PlaylistMatchResult &result : m_session->results()) {
        if (result.confirmedTrack)
            continue;
        rows.append(QVariantMap {
            {QStringLiteral("id"), result.id.toString()},
            {QStringLiteral("title"), result.spotifyTrack.title},
            {QStringLiteral("artist"), result.spotifyTrack.artist},
        });
    }
    return rows;
}

qint64 RematchSheet::matchedCount() const
{
    return m_session ? m_session->confirmedCount() : 0;
}

QString RematchSheet::emptyLibraryText() const
{
    if (!m_libraryEmpty)
        return QString();
    QString text = localizedString(QStringLiteral("rematch_library_empty"));
    for (const QString &source : m_emptySources)
        text += QLatin1Char('\n') + source;
    return text;
}

void RematchSheet::startMatching()
{
    // runMatching() leaves `idle` before its first wait, so a second call while the library loads
    // does nothing.
    if (m_phase != Phase::idle)
        return;
    runMatching();
}

QCoro::Task<> RematchSheet::runMatching()
{
    QPointer<RematchSheet> self(this);
    const QList<UnmatchedTrack> unmatched = unmatchedTracks(m_playlist);
    // Nothing to match: the sheet goes to review without reading the library. The session exists
    // but has no results, so hasSession() is true and hasResults() false.
    if (unmatched.isEmpty()) {
        m_session = std::make_unique<PlaylistImportSession>();
        m_session->setPlaylistName(m_playlist.name);
        m_phase = Phase::reviewing;
        Q_EMIT stateChanged();
        co_return;
    }

    const QPointer<RematchLibraries> libraries
        = ui::handedIn(m_libraries.data(), this, "rematchLibraries", [this](const QString &text) { showError(text); });
    // The phase is still `idle` here, so startMatching() can be called again.
    if (!libraries)
        co_return;
    m_phase = Phase::loadingLibrary;
    Q_EMIT stateChanged();
    const AppSettings settings = m_settings ? m_settings->current() : AppSettings();
    const RematchLibrary library = co_await libraries->load(m_matchSource, settings);
    // close() resets the engine while the object lives on until its deferred deletion. Checking
    // `self` alone would let the code go on to use the engine that is gone.
    if (!self || m_closed)
        co_return;

    QList<SpotifyTrack> inputs;
    inputs.reserve(unmatched.size());
    for (const UnmatchedTrack &entry : unmatched)
        inputs.append(matcherInput(entry.track));
    m_session = std::make_unique<PlaylistImportSession>();
    m_session->setPlaylistName(m_playlist.name);
    m_session->setTotalTracks(inputs.size());
    m_phase = Phase::matching;
    m_matchProgress = 0.0;
    Q_EMIT stateChanged();

    // The library is prepared once and matched on a worker; the results
    // come back five at a time, so the list and the progress move as it goes.
    const qsizetype total = inputs.size();
    // `self` is captured as a QPointer because a batch can arrive after the sheet has closed.
    // `total` is at least 1, as an empty list returned earlier; 10 of 40 tracks give a progress of
    // 0.25.
    const matching::PlaylistMatchingEngine::Batch batch = [self, total](const QList<PlaylistMatchResult> &results, qsizetype matched) {
        if (!self || self->m_closed || !self->m_session || self->m_phase != Phase::matching)
            return;
        self->m_session->appendResults(results);
        self->m_matchProgress = double(matched) / double(total);
        Q_EMIT self->stateChanged();
    };
    const QList<PlaylistMatchResult> results = co_await m_engine->matchTracksInBatches(inputs, library.tracks, 5, batch);
    // Only a full set of results goes on to review, since confirmedMatches() pairs result i with
    // unmatched track i.
    if (!self || m_closed || results.size() != inputs.size())
        co_return;
    // The batches normally have filled the session already; the whole list replaces its content
    // only when the counts differ.
    if (m_session->results().size() != results.size())
        m_session->setResults(results);
    m_unmatched = unmatched;
    m_libraryEmpty = library.tracks.isEmpty();
    m_emptySources = library.emptySources;
    m_matchProgress = 1.0;
    m_phase = Phase::reviewing;
    Q_EMIT stateChanged();
}

void RematchSheet::importMatches()
{
    // isImporting() also covers an import started by an earlier sheet, so the same playlist is not
    // replaced twice at once.
    if (!m_session || isImporting())
        return;
    runImport();
}

bool RematchSheet::isImporting() const
{
    return m_isImporting || (m_imports && m_imports->isRunningFor(m_playlist.id));
}

QCoro::Task<> RematchSheet::runImport()
{
    QPointer<RematchSheet> self(this);
    // Every call of the import goes to the event that was active when it
    // started; once another event is active, nothing more is sent.
    if (!m_settings) {
        m_errorMessage = localizedString(QStringLiteral("rematch_error_event_changed"));
        Q_EMIT stateChanged();
        co_return;
    }
    PlaylistsCalls *calls = api();
    if (!calls)
        co_return;
    RematchImports *imports = handedImports();
    if (!imports)
        co_return;
    // Set only after the checks above, whose early returns would otherwise leave the sheet busy
    // for good.
    m_isImporting = true;
    m_errorMessage.reset();
    Q_EMIT stateChanged();

    // The replacement runs in the settings' rematch imports: it goes on when
    // the sheet goes, and a sheet opened again for the playlist is busy meanwhile.
    const QHash<qsizetype, RekordboxTrack> matches = confirmedMatches(m_unmatched, m_session->results());
    // The input holds its own copies of the playlist and records, so the replacement needs nothing
    // from the sheet once it runs.
    RematchImportInput input;
    input.playlist = m_playlist;
    input.records = uploadRecords(m_playlist, matches);
    input.replacementMadeIn = m_replacementMadeIn;
    const RematchImportOutcome outcome = co_await imports->replace(std::move(input), *calls);
    if (!self)
        co_return;
    // Kept on failure as well: if only the deletion failed, the next importMatches() passes it
    // back, and the upload and creation are skipped. After a success it is empty.
    m_replacementMadeIn = outcome.replacementMadeIn;
    // The phase is left as it was, so the matches stay on screen and the import can be tried
    // again.
    if (!outcome.done) {
        m_errorMessage = outcome.error;
        m_isImporting = false;
        Q_EMIT stateChanged();
        co_return;
    }
    // Counts the confirmed matches, not the uploaded tracks: 4 matches in a playlist of 30 give 4.
    m_doneCount = matches.size();
    m_phase = Phase::done;
    Q_EMIT stateChanged();
    if (m_onComplete)
        m_onComplete();
    // RematchImports has dropped the playlist by now, so this flag alone keeps the sheet busy
    // while `m_onComplete` runs. Should that callback call close(), the object still exists here,
    // because deleteLater() waits for the event loop.
    m_isImporting = false;
    Q_EMIT stateChanged();
}

void RematchSheet::close()
{
    if (m_closed)
        return;
    // Set before the engine goes, so that a batch or a resumed runMatching() sees the sheet as
    // closed.
    m_closed = true;
    // Stops a running match; its results are not wanted any more. A running
    // import goes on in the rematch imports.
    m_engine.reset();
    deleteLater();
}

} // namespace jukora::playlists

#include "moc_RematchSheet.cpp"
