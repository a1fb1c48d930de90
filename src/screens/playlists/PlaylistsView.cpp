/*
 * Keeps one list of playlists in memory and derives the rows, the header and the choice of pane
 * from it whenever they are read, so a change is new data followed by listChanged or stateChanged.
 * The selection is an id looked up in that list, which lets it survive a reload. The web calls run
 * as coroutines; each holds a QPointer to the view and tests it after a wait before touching a
 * member. Loads, drops and deletions share one generation counter. A deletion or drop edits the
 * list here, while a visibility change is fetched back from the service.
 */
#include "PlaylistsView.h"

#include "live/EventRoster.h"
#include "ui/HandedIn.h"

#include "PlaylistExportSheet.h"
#include "PlaylistsCalls.h"
#include "RematchImports.h"
#include "RematchSheet.h"

#include "model/SettingsStore.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"

namespace jukora::playlists {

using webservice::ApiResult;
using webservice::ApiStatus;

PlaylistsView::PlaylistsView(QObject *parent)
    : QObject(parent)
{
}

PlaylistsView::~PlaylistsView()
{
    // A running export belongs to its run object and a running import to its
    // sheet, which goes when the import ends.
    if (m_rematchSheet)
        m_rematchSheet->close();
}

SettingsStore *PlaylistsView::settings() const
{
    return m_settings;
}

void PlaylistsView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void PlaylistsView::setRematchImports(RematchImports *imports)
{
    if (!m_rematchImports.reset(imports))
        return;
    // A rematch's replacement, also one a sheet shown before started: the
    // list anew once the old playlist is gone.
    m_rematchImports.connect(&RematchImports::replaced, [this] { loadPlaylists(); });
    Q_EMIT rematchImportsChanged();
}

// A missing object is reported through setError before this returns, so a caller that gets null
// can simply stop.
PlaylistsCalls *PlaylistsView::api()
{
    return ui::handedIn(m_api, this, "playlistsCalls", [this](const QString &text) { setError(text); });
}

void PlaylistsView::setShowDeleteConfirmation(bool value)
{
    if (m_showDeleteConfirmation == value)
        return;
    m_showDeleteConfirmation = value;
    Q_EMIT stateChanged();
}

// The name is looked up on reading and the property is notified by stateChanged, so a change of
// selection has to emit that signal as well as listChanged.
QString PlaylistsView::deleteMessage() const
{
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    return localizedString(QStringLiteral("playlists_delete_message")).arg(selected ? selected->name : QString());
}

// The empty text is the value of the "all sources" choice and is stored as no filter. The
// selection is left alone: the detail pane can go on showing a playlist that the filter takes out
// of the list.
void PlaylistsView::setSourceFilter(const QString &source)
{
    std::optional<QString> filter;
    if (!source.isEmpty())
        filter = source;
    if (m_sourceFilter == filter)
        return;
    m_sourceFilter = filter;
    Q_EMIT listChanged();
}

// Playlists without a source do not count: "spotify", "spotify" and "" make one source, so the
// picker stays hidden.
bool PlaylistsView::showSourcePicker() const
{
    return availableSources(m_playlists).size() >= 2;
}

QVariantList PlaylistsView::sourceChoices() const
{
    QVariantList out;
    out.append(QVariantMap {{QStringLiteral("text"), localizedString(QStringLiteral("library_all_sources"))},
                            {QStringLiteral("value"), QString()}});
    for (const QString &source : availableSources(m_playlists))
        out.append(QVariantMap {{QStringLiteral("text"), playlistSourceName(source)}, {QStringLiteral("value"), source}});
    return out;
}

QList<ServerPlaylist> PlaylistsView::visiblePlaylists() const
{
    return filteredPlaylists(m_playlists, m_sourceFilter);
}

// An empty list still counts as "list" during a full load, so the empty text does not flash up
// before the first answer.
QString PlaylistsView::listCase() const
{
    return (!m_playlists.isEmpty() || m_isLoading) ? QStringLiteral("list") : QStringLiteral("empty");
}

QVariantList PlaylistsView::playlistRows() const
{
    // The map is built once for all rows. Without a roster it is empty, and no row is marked as
    // used by an event.
    const QHash<qint64, QString> usage = playlistUsage(m_roster ? m_roster->savedEvents() : QList<SavedEvent>());
    QVariantList out;
    for (const ServerPlaylist &playlist : visiblePlaylists()) {
        std::optional<QString> used;
        if (const auto it = usage.constFind(playlist.id); it != usage.cend())
            used = *it;
        QVariantMap row = playlistRowData(playlist, used);
        // An unset selection is unequal to every id, even 0, so no row is marked then.
        row.insert(QStringLiteral("selected"), m_selectedPlaylistId == playlist.id);
        out.append(row);
    }
    return out;
}

// Searches the whole list, not the filtered one, and returns a copy that stays valid when
// m_playlists is replaced. The result is also empty when an id is set but the list no longer holds
// that playlist.
std::optional<ServerPlaylist> PlaylistsView::selectedPlaylist() const
{
    if (!m_selectedPlaylistId)
        return std::nullopt;
    for (const ServerPlaylist &playlist : m_playlists) {
        if (playlist.id == *m_selectedPlaylistId)
            return playlist;
    }
    return std::nullopt;
}

QString PlaylistsView::detailCase() const
{
    if (!m_selectedPlaylistId)
        return QStringLiteral("none");
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    if (selected && selected->tracks && !selected->tracks->isEmpty())
        return QStringLiteral("tracks");
    return QStringLiteral("loading");
}

// The track count text comes from the record's own trackCount, so it can be shown before the
// tracks are there; the badge counts the loaded tracks. With 12 tracks of which 3 are missing,
// found is 9 and the badge reads "9/12".
QVariantMap PlaylistsView::header() const
{
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    if (!selected)
        return {};
    const QHash<qint64, QString> usage = playlistUsage(m_roster ? m_roster->savedEvents() : QList<SavedEvent>());
    const QList<Track> tracks = selected->tracks.value_or(QList<Track>());
    const qint64 missing = missingCount(tracks);
    const qint64 found = tracks.size() - missing;
    return {
        {QStringLiteral("name"), selected->name},
        {QStringLiteral("trackCountText"),
         QStringLiteral("· ") + localizedCount(QStringLiteral("playlists_header_track_count"), selected->trackCount)},
        {QStringLiteral("usedInEvent"), usage.value(selected->id)},
        {QStringLiteral("sourceText"), playlistSourceName(selected->source)},
        {QStringLiteral("showLibraryBadge"), !tracks.isEmpty()},
        {QStringLiteral("libraryBadgeText"), QStringLiteral("%1/%2").arg(found).arg(tracks.size())},
        {QStringLiteral("missingCount"), missing},
        {QStringLiteral("libraryBadgeTooltip"),
         missing > 0 ? localizedString(QStringLiteral("playlists_missing_tooltip")).arg(missing)
                     : localizedString(QStringLiteral("playlists_all_found_tooltip"))},
        {QStringLiteral("rematchLabel"), localizedString(QStringLiteral("rematch_unmatched_count")).arg(missing)},
    };
}

QVariantList PlaylistsView::trackRows() const
{
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    QVariantList out;
    if (!selected || !selected->tracks)
        return out;
    // Refers into the local copy, so "selected" has to stay alive until the loop is done.
    const QList<Track> &tracks = *selected->tracks;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        out.append(trackRowData(tracks.at(i), displayPosition(tracks.at(i), i)));
    return out;
}

// An unknown text leaves the current source in place. The value takes effect when openRematch next
// builds a sheet.
void PlaylistsView::setDjMatchSourceText(const QString &raw)
{
    const std::optional<DJMatchSource> source = djMatchSourceFromRaw(raw);
    if (!source || *source == m_djMatchSource)
        return;
    m_djMatchSource = *source;
    Q_EMIT stateChanged();
}

void PlaylistsView::setError(const QString &message)
{
    m_errorMessage = message;
    Q_EMIT stateChanged();
}

void PlaylistsView::clearError()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    Q_EMIT stateChanged();
}

// Raising the counter makes every running load find a different number after its wait and return
// without writing. Such a load no longer clears m_isLoading, so that happens here. listCase reads
// the flag too but is notified by listChanged, which both callers emit afterwards.
void PlaylistsView::outdateLoads()
{
    ++m_loadGeneration;
    // A full load whose answer no longer counts is over for the screen.
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT stateChanged();
    }
}

void PlaylistsView::loadPlaylists()
{
    m_isLoading = true;
    m_errorMessage.reset();
    // Has to be set before runLoad starts, because a QCoro task runs at once up to its first wait.
    // The task itself is dropped and the coroutine carries on alone.
    m_fullLoadGeneration = ++m_loadGeneration;
    Q_EMIT stateChanged();
    Q_EMIT listChanged();
    runLoad(m_loadGeneration);
}

// A quiet load: it neither shows the loading state nor clears an error already on screen.
void PlaylistsView::reloadPlaylists()
{
    runLoad(++m_loadGeneration);
}

// Fetches the list and writes it only if no later generation has begun. Say a full load has number
// 5 and a reload follows with 6: the answer to 5 is dropped, and the answer to 6 is written and
// ends the loading state, since 6 >= 5. A failed load keeps the old list and sets only the
// message.
QCoro::Task<> PlaylistsView::runLoad(quint64 generation)
{
    QPointer<PlaylistsView> self(this);
    PlaylistsCalls *calls = api();
    if (!calls) {
        m_isLoading = false;
        Q_EMIT stateChanged();
        co_return;
    }
    const ApiResult<QList<ServerPlaylist>> loaded = co_await calls->fetchPlaylistsWithTracks();
    // The pointer is tested first, since reading m_loadGeneration needs a living view.
    if (!self || generation != m_loadGeneration)
        co_return;
    if (loaded)
        m_playlists = *loaded;
    else
        m_errorMessage = loaded.failure().localizedDescription();
    // The newest load ends the loading state of every full load before it.
    if (generation >= m_fullLoadGeneration)
        m_isLoading = false;
    Q_EMIT stateChanged();
    Q_EMIT listChanged();
}

// Choosing the selected playlist again does nothing, so a match source picked by hand is kept. For
// a playlist that belongs to no DJ program the previous match source also stays.
void PlaylistsView::selectPlaylist(qint64 id)
{
    if (m_selectedPlaylistId == id)
        return;
    m_selectedPlaylistId = id;
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    // A DJ program's playlist is matched against that program's library
    // first; the DJ can still pick another.
    if (const std::optional<DJMatchSource> own = selected ? matchSourceOfPlaylist(selected->source) : std::nullopt)
        m_djMatchSource = *own;
    Q_EMIT listChanged();
    Q_EMIT stateChanged();
    // The list normally brings the tracks along; a playlist without them triggers a quiet reload,
    // during which detailCase reads "loading".
    if (selected && (!selected->tracks || selected->tracks->isEmpty()))
        reloadPlaylists();
}

void PlaylistsView::clearSelection()
{
    if (!m_selectedPlaylistId)
        return;
    m_selectedPlaylistId.reset();
    Q_EMIT listChanged();
    Q_EMIT stateChanged();
}

// The selection comes first because both the question's text and the deletion itself work on the
// selected playlist.
void PlaylistsView::requestDelete(qint64 id)
{
    selectPlaylist(id);
    setShowDeleteConfirmation(true);
}

void PlaylistsView::deleteSelectedPlaylist()
{
    setShowDeleteConfirmation(false);
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    if (!selected)
        return;
    runDelete(*selected);
}

// Takes the playlist by value: the copy lives in the coroutine and still names the right one after
// the wait, whatever was selected or reloaded in between.
QCoro::Task<> PlaylistsView::runDelete(ServerPlaylist playlist)
{
    QPointer<PlaylistsView> self(this);
    PlaylistsCalls *calls = api();
    if (!calls)
        co_return;
    m_isUpdating = true;
    Q_EMIT stateChanged();
    const ApiStatus deleted = co_await calls->deletePlaylist(playlist.id);
    if (!self)
        co_return;
    if (deleted) {
        // A list loaded before the deletion would bring the playlist back.
        outdateLoads();
        m_playlists.removeIf([&playlist](const ServerPlaylist &p) { return p.id == playlist.id; });
        // The DJ may have selected another playlist during the wait, and that selection must stay.
        if (m_selectedPlaylistId == playlist.id)
            m_selectedPlaylistId.reset();
        Q_EMIT listChanged();
    } else {
        // After a failure the list, the selection and any running load are left as they were.
        m_errorMessage = deleted.failure().localizedDescription();
    }
    m_isUpdating = false;
    Q_EMIT stateChanged();
}

void PlaylistsView::toggleTrackVisibility(qint64 trackId)
{
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    if (!selected || !selected->tracks)
        return;
    for (const Track &track : *selected->tracks) {
        if (track.id == trackId) {
            runToggleVisibility(track);
            return;
        }
    }
}

// Sends the opposite of the state the track had at the click and does not touch the local list.
// The track is a copy, so a reload during the wait cannot change it.
QCoro::Task<> PlaylistsView::runToggleVisibility(Track track)
{
    QPointer<PlaylistsView> self(this);
    PlaylistsCalls *calls = api();
    if (!calls)
        co_return;
    m_isUpdating = true;
    Q_EMIT stateChanged();
    // In the event active when the DJ clicked, also when a switch comes before the reply.
    const QString eventId = m_settings ? m_settings->current().activeEventId : QString();
    const ApiStatus changed = co_await calls->setTrackHiddenOf(eventId, track.id, !track.hidden);
    if (!self)
        co_return;
    if (changed) {
        // The change shows through the list fetched after it.
        const quint64 generation = ++m_loadGeneration;
        // The new number also discards loads begun before the change, which could still carry the
        // old state. Waiting here keeps isUpdating true until this load has returned.
        co_await runLoad(generation);
        if (!self)
            co_return;
    } else {
        m_errorMessage = changed.failure().localizedDescription();
    }
    m_isUpdating = false;
    Q_EMIT stateChanged();
}

// Returns true once the move is applied here and its sending has begun; false means nothing was
// changed. Only the first dropped text is read.
bool PlaylistsView::handleTrackDrop(const QStringList &texts, qint64 targetTrackId)
{
    if (!m_selectedPlaylistId || texts.isEmpty())
        return false;
    const std::optional<qint64> draggedId = parseDroppedTrackId(texts.first());
    if (!draggedId)
        return false;
    const qint64 playlistId = *m_selectedPlaylistId;
    // A pointer into m_playlists, since the tracks are replaced in place and selectedPlaylist
    // would give only a copy. It must not be used once the list may have changed.
    ServerPlaylist *playlist = nullptr;
    for (ServerPlaylist &p : m_playlists) {
        if (p.id == playlistId) {
            playlist = &p;
            break;
        }
    }
    if (!playlist || !playlist->tracks)
        return false;
    // The target's index is taken before the removal. With tracks 10, 11, 12, dropping 10 on 12
    // gives 11, 12, 10, and dropping 12 on 10 gives 12, 10, 11.
    const std::optional<QList<Track>> moved = movedTracks(*playlist->tracks, *draggedId, targetTrackId);
    if (!moved)
        return false;
    playlist->tracks = *moved;
    // The service is sent the ids of the whole new order, not the single move.
    QList<qint64> ids;
    ids.reserve(moved->size());
    for (const Track &track : *moved)
        ids.append(track.id);
    // A list loaded before the move would put the old order back on screen.
    outdateLoads();
    Q_EMIT listChanged();
    runReorder(playlistId, ids);
    return true;
}

// On success there is nothing left to do, as the screen already shows the new order.
QCoro::Task<> PlaylistsView::runReorder(qint64 playlistId, QList<qint64> trackIds)
{
    QPointer<PlaylistsView> self(this);
    PlaylistsCalls *calls = api();
    if (!calls)
        co_return;
    const ApiStatus sent = co_await calls->reorderPlaylist(playlistId, trackIds);
    if (!self || sent)
        co_return;
    m_errorMessage = sent.failure().localizedDescription();
    Q_EMIT stateChanged();
    // The service's order comes back; when that fails too the local order stays.
    const quint64 generation = ++m_loadGeneration;
    // Fetches directly instead of through runLoad, so that a second failure does not overwrite the
    // message about the failed reorder. A drop made during this wait raises the generation, and
    // the answer is then ignored.
    const ApiResult<QList<ServerPlaylist>> loaded = co_await calls->fetchPlaylistsWithTracks();
    if (!self || generation != m_loadGeneration || !loaded)
        co_return;
    m_playlists = *loaded;
    Q_EMIT listChanged();
}

// Opens the sheet at once when the tracks are there. Otherwise, also for an id not in the list, it
// loads first and opens the sheet afterwards. The playlist need not be the selected one.
void PlaylistsView::openExport(qint64 playlistId)
{
    for (const ServerPlaylist &playlist : std::as_const(m_playlists)) {
        if (playlist.id != playlistId)
            continue;
        if (playlist.tracks && !playlist.tracks->isEmpty()) {
            showExportFor(playlist);
            return;
        }
        break;
    }
    runOpenExport(playlistId, ++m_loadGeneration);
}

QCoro::Task<> PlaylistsView::runOpenExport(qint64 playlistId, quint64 generation)
{
    QPointer<PlaylistsView> self(this);
    co_await runLoad(generation);
    if (!self)
        co_return;
    // Whether the reload worked or not: the playlist as the list has it now.
    for (const ServerPlaylist &playlist : std::as_const(m_playlists)) {
        if (playlist.id == playlistId) {
            showExportFor(playlist);
            co_return;
        }
    }
}

void PlaylistsView::showExportFor(const ServerPlaylist &playlist)
{
    // Deleting the old sheet clears the QPointer, so exportSheet reads null if no targets were
    // handed in; the signal is needed in that case too.
    delete m_exportSheet.data();
    PlaylistExportTargets *targets
        = ui::handedIn(m_exportTargets, this, "exportTargets", [this](const QString &text) { setError(text); });
    if (!targets) {
        Q_EMIT sheetsChanged();
        return;
    }
    m_exportSheet = PlaylistExportSheet::create(playlist, m_settings, *targets, this);
    Q_EMIT sheetsChanged();
}

void PlaylistsView::closeExport()
{
    if (!m_exportSheet)
        return;
    // Deferred, so that code of the sheet still on the call stack can finish. The QPointer would
    // keep pointing to it until then, hence the explicit null before the signal.
    m_exportSheet->deleteLater();
    m_exportSheet = nullptr;
    Q_EMIT sheetsChanged();
}

void PlaylistsView::openRematch()
{
    const std::optional<ServerPlaylist> selected = selectedPlaylist();
    if (!selected)
        return;
    // A sheet shown before goes; an import it started runs to its end in the
    // rematch imports.
    if (m_rematchSheet)
        m_rematchSheet->close();
    // The sheet gets the playlist and match source as they are now. Calls, imports and libraries
    // are set before the signal, so whoever reacts to it finds the sheet fully equipped.
    m_rematchSheet = new RematchSheet(*selected, m_djMatchSource, m_settings, {});
    m_rematchSheet->setApi(m_api);
    m_rematchSheet->setImports(m_rematchImports.get());
    m_rematchSheet->setLibraries(m_rematchLibraries);
    Q_EMIT sheetsChanged();
}

void PlaylistsView::closeRematch()
{
    if (!m_rematchSheet)
        return;
    // A running import goes on in the rematch imports.
    m_rematchSheet->close();
    // Cleared by hand, because the sheet may live on while its import runs and the screen must
    // already read null.
    m_rematchSheet = nullptr;
    Q_EMIT sheetsChanged();
}

} // namespace jukora::playlists

#include "moc_PlaylistsView.cpp"
