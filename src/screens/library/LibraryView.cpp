/*
 * Holds the state behind the library screen: which library, source and search text are chosen,
 * which tracks that leaves, and the steps of renaming and deleting. The libraries and tracks come
 * from the server through coroutines; setLibraries and setTracks store a reply and pass it on to
 * the row models, and applyFilter narrows the tracks locally by source and search text. Each
 * coroutine checks after a wait that the view still exists before it touches a member, and replies
 * that may have been overtaken are compared with a generation, the selection or the active event.
 * Rename and delete act on the current selection, so the methods that begin them for a given
 * library select it first. Deleting a source takes two steps: its tracks are counted in the active
 * event, then deleted only if that event is still active.
 */
#include "LibraryView.h"

#include "live/EventRoster.h"
#include "ui/HandedIn.h"

#include "LibraryCalls.h"
#include "LibraryFormats.h"
#include "librarysources/TrackFiles.h"
#include "model/TextTrim.h"

#include "live/NavigationState.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "model/SettingsStore.h"
#include "ui/StreamingServiceBadge.h"

#include <algorithm>

namespace jukora::library {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// Search text and track text both go through this, so they match regardless of letter case and of
// how an accent is encoded: "CAFÉ" with one code point for É and "Café" with e plus a combining
// accent both become "café".
QString foldedForSearch(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

LibraryView::LibraryView(QObject *parent)
    : QObject(parent)
{
    // The lookup reads m_sources at each call, so it can be installed here before setSources has
    // run and follows a later change of sources.
    m_trackRows.setArtworkLookup([this](const Track &track) {
        LocalSources *local = m_sources; // no covers without them
        return local ? local->cachedArtworkUrl(track) : std::optional<QString>();
    });
}

LibraryView::~LibraryView() = default;

// Can give null; every coroutine here tests for that and ends before it sends a request or sets a
// loading flag.
LibraryCalls *LibraryView::api()
{
    return ui::handedIn(m_api, this, "libraryCalls", [this](const QString &text) { setError(text); });
}

void LibraryView::setSources(LocalSources *sources)
{
    if (m_sources == sources)
        return;
    // Without this the former sources would go on refreshing the rows. On the first call the
    // connection is still empty and disconnecting it does nothing.
    disconnect(m_artworkConnection);
    m_sources = sources;
    // Covers the enrichment stores meanwhile reach the rows.
    if (m_sources)
        m_artworkConnection = connect(m_sources, &LocalSources::artworkChanged, this, [this] { m_trackRows.refreshArtwork(); });
}

live::NavigationState *LibraryView::navigation() const
{
    return m_navigation;
}

void LibraryView::setNavigation(live::NavigationState *navigation)
{
    if (m_navigation == navigation)
        return;
    m_navigation = navigation;
    Q_EMIT navigationChanged();
}

SettingsStore *LibraryView::settings() const
{
    return m_settings;
}

void LibraryView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

QString LibraryView::activeEventId() const
{
    return m_settings ? m_settings->current().activeEventId : QString();
}

// Maps a library id to the names of the saved events that use it. An event's libraryIds win, and
// its activeLibraryId counts only when that list is empty: ids {2, 5} with active 7 puts the name
// under 2 and 5, while an empty list with active 7 puts it under 7. Events without preferences are
// left out.
QHash<qint64, QStringList> LibraryView::eventNamesByLibrary(const QList<SavedEvent> &events)
{
    QHash<qint64, QStringList> names;
    for (const SavedEvent &event : events) {
        if (!event.preferences)
            continue;
        QList<qint64> ids = event.preferences->libraryIds;
        if (ids.isEmpty() && event.preferences->activeLibraryId)
            ids.append(*event.preferences->activeLibraryId);
        for (qint64 id : std::as_const(ids))
            names[id].append(event.eventName);
    }
    return names;
}

// Looks the selection up by id at each call, so it gives nothing when the selected id is not in
// the current list, for example after a reload that no longer contains it. The name and count
// texts are empty then.
std::optional<DJLibrary> LibraryView::selectedLibrary() const
{
    if (!m_selectedLibraryId)
        return std::nullopt;
    for (const DJLibrary &library : m_libraries) {
        if (library.id == *m_selectedLibraryId)
            return library;
    }
    return std::nullopt;
}

QString LibraryView::selectedLibraryName() const
{
    const std::optional<DJLibrary> library = selectedLibrary();
    return library ? library->name : QString();
}

QString LibraryView::selectedLibraryCountText() const
{
    const std::optional<DJLibrary> library = selectedLibrary();
    return library ? countText(QStringLiteral("· %lld Tracks"), library->trackCount) : QString();
}

// Keeps the order of m_availableSources, so label i belongs to source i. The capitalized form is
// for display; applyFilter compares the source as the track carries it.
QStringList LibraryView::sourceLabels() const
{
    QStringList labels;
    for (const QString &source : m_availableSources)
        labels.append(ui::capitalizedWords(source));
    return labels;
}

void LibraryView::setSelectedSourceText(const QString &source)
{
    // An empty text means no source filter, which is stored as nullopt and not as an empty source.
    const std::optional<QString> value = source.isEmpty() ? std::nullopt : std::optional<QString>(source);
    if (m_selectedSource == value)
        return;
    m_selectedSource = value;
    applyFilter();
    changed();
}

void LibraryView::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    applyFilter();
    changed();
}

// Read back from the row model, so the result has the rows' order and leaves out what the source
// filter or the search hides.
QList<Track> LibraryView::shownTracks() const
{
    QList<Track> shown;
    shown.reserve(m_trackRows.count());
    for (int row = 0; row < m_trackRows.count(); ++row)
        shown.append(m_trackRows.trackAt(row));
    return shown;
}

// Must run after each change to m_tracks, m_selectedSource or m_searchQuery, since the rows and
// m_sourceFilteredCount are set nowhere else. It hands the model indexes into m_tracks, so
// m_foldedTrackText has to hold exactly one entry per track in the same order.
void LibraryView::applyFilter()
{
    const QString query = foldedForSearch(m_searchQuery);
    if (!m_selectedSource && query.isEmpty()) {
        m_sourceFilteredCount = m_tracks.size();
        m_trackRows.setTracks(m_tracks);
        return;
    }
    QList<qsizetype> shown;
    qsizetype fromSource = 0;
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        if (m_selectedSource && m_tracks.at(i).source != *m_selectedSource)
            continue;
        // Counted before the search is applied: with 10 tracks, 4 of them from the chosen source
        // and 1 of those matching the search, the count is 4 while one row is shown.
        ++fromSource;
        if (!query.isEmpty() && !m_foldedTrackText.at(i).contains(query))
            continue;
        shown.append(i);
    }
    m_sourceFilteredCount = fromSource;
    m_trackRows.setTracks(m_tracks, std::move(shown));
}

void LibraryView::setLibraries(QList<DJLibrary> libraries)
{
    m_libraries = std::move(libraries);
    // The event names are worked out anew with each list; without a roster no library gets any.
    m_libraryRows.setLibraries(m_libraries,
                               eventNamesByLibrary(m_roster ? m_roster->savedEvents() : QList<SavedEvent>()));
    changed();
}

// Replaces the tracks and everything derived from them. The folded texts and the source list are
// rebuilt before applyFilter, which indexes the folded texts by track position. The selected
// source and search text are kept, so a reload stays filtered as before.
void LibraryView::setTracks(QList<Track> tracks)
{
    m_tracks = std::move(tracks);
    m_foldedTrackText.clear();
    m_foldedTrackText.reserve(m_tracks.size());
    QSet<QString> sources;
    for (const Track &track : std::as_const(m_tracks)) {
        // The line break keeps a search from matching across the two fields: title "One" and
        // artist "Love" give "one\nlove", which does not contain "onelove". Folding here once per
        // load spares doing it for every track on each keystroke.
        m_foldedTrackText.append(foldedForSearch(track.title) + u'\n' + foldedForSearch(track.artist));
        if (!track.source.isEmpty())
            sources.insert(track.source);
    }
    m_availableSources = QStringList(sources.cbegin(), sources.cend());
    // A set has no defined order, so without sorting the sources could change places from one load
    // to the next.
    std::sort(m_availableSources.begin(), m_availableSources.end(), librarysources::plainTextLess);
    applyFilter();
    changed();
}

void LibraryView::setError(const QString &description)
{
    m_errorMessage = description;
    changed();
}

void LibraryView::dismissError()
{
    m_errorMessage.reset();
    changed();
}

void LibraryView::goToImport()
{
    if (m_navigation)
        m_navigation->setSelectedNavigation(live::NavigationItem::musikImport);
}

// ---- loading ----------------------------------------------------------------

void LibraryView::appeared()
{
    loadLibraries();
}

void LibraryView::refresh()
{
    loadLibraries();
}

// Fetches the libraries, then the active event's preferences, and only when nothing is selected
// yet picks a library and loads its tracks. A refresh with a selection therefore leaves both the
// selection and the shown tracks alone. If the preferences fail, the libraries stay usable and
// m_activeLibraryId keeps its former value.
QCoro::Task<void> LibraryView::loadLibraries()
{
    // The view can be destroyed while a request is under way, and the coroutine still resumes
    // afterwards. The guarded pointer is a local of the coroutine and turns null then, so it can
    // be tested without touching the view.
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    LibraryCalls &client = *calls;
    // Read before the first wait, so the preferences are requested for this event and the reply
    // can be checked against the one active by then.
    const QString eventId = activeEventId();
    m_isLoadingLibraries = true;
    changed();
    const ApiResult<QList<DJLibrary>> loaded = co_await client.fetchLibraries();
    if (!self)
        co_return;
    if (!loaded) {
        m_errorMessage = loaded.failure().localizedDescription();
        m_isLoadingLibraries = false;
        changed();
        co_return;
    }
    setLibraries(*loaded);
    const ApiResult<EventPreferences> preferences = co_await client.fetchPreferencesOf(eventId);
    if (!self)
        co_return;
    // The library an event left meanwhile uses is not marked as the active one's.
    if (preferences && activeEventId() == eventId)
        m_activeLibraryId = preferences->activeLibraryId;
    // The active event's library is preferred if it is in the list, else the first is taken: with
    // libraries 3, 5 and 8, active 5 selects 5, while active 9 selects 3. An empty list selects
    // nothing.
    if (!m_selectedLibraryId) {
        std::optional<qint64> first;
        for (const DJLibrary &library : std::as_const(m_libraries)) {
            if (m_activeLibraryId && library.id == *m_activeLibraryId)
                first = library.id;
        }
        if (!first && !m_libraries.isEmpty())
            first = m_libraries.first().id;
        if (first) {
            m_selectedLibraryId = first;
            m_selectedSource.reset();
            m_searchQuery.clear();
            applyFilter();
            changed();
            co_await loadTracks();
            if (!self)
                co_return;
        }
    }
    m_isLoadingLibraries = false;
    changed();
}

// Reloads the tracks of the selected library. Without a selection it empties the list, which is
// how the rows are cleared once the last library is deleted. A failed request sets the error and
// leaves the tracks as they are.
QCoro::Task<void> LibraryView::loadTracks()
{
    if (!m_selectedLibraryId) {
        setTracks({});
        co_return;
    }
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    // Kept apart from m_selectedLibraryId, which may change during the wait; the reply is compared
    // with it below.
    const qint64 asked = *m_selectedLibraryId;
    const quint64 generation = m_trackLoads.next();
    m_trackLoads.begin(generation);
    changed();
    const ApiResult<QList<Track>> loaded = co_await calls->fetchLibraryTracks(asked);
    if (!self)
        co_return;
    // Only the newest reload of the library still selected writes: a reply
    // for one the DJ left, or one overtaken by a later reload, is dropped.
    if (m_trackLoads.isCurrent(generation) && m_selectedLibraryId == asked) {
        if (loaded)
            setTracks(*loaded);
        else
            m_errorMessage = loaded.failure().localizedDescription();
    }
    // Stands outside the check above so that a dropped reply also ends the load it began.
    m_trackLoads.end(generation);
    changed();
}

void LibraryView::selectLibrary(qint64 libraryId)
{
    // A negative id stands for no library: -1 clears the selection, and loadTracks then empties
    // the list.
    const std::optional<qint64> value = libraryId < 0 ? std::nullopt : std::optional<qint64>(libraryId);
    if (m_selectedLibraryId == value)
        return;
    m_selectedLibraryId = value;
    // Source and search were chosen for the library being left; kept, they could hide tracks of
    // the new one.
    m_selectedSource.reset();
    m_searchQuery.clear();
    applyFilter();
    changed();
    // The task is not awaited: it starts at once and goes on by itself after this method has
    // returned.
    loadTracks();
}

void LibraryView::submitSearch()
{
    // The request does not carry the search text. This fetches the library again, and setTracks
    // applies the search to the result.
    loadTracks();
}

void LibraryView::clearSearch()
{
    setSearchQuery(QString());
    // Reloads even when the search was already empty, in which case setSearchQuery returns without
    // doing anything.
    loadTracks();
}

QString LibraryView::contentCase() const
{
    if (isLoadingTracks())
        return QStringLiteral("loading");
    return m_selectedLibraryId ? QStringLiteral("list") : QStringLiteral("none");
}

QString LibraryView::listOverlay() const
{
    // Tested first because an empty library also has a source count of 0. A search without matches
    // gives neither overlay, since m_sourceFilteredCount ignores the search.
    if (m_tracks.isEmpty())
        return QStringLiteral("emptyLibrary");
    if (m_sourceFilteredCount == 0)
        return QStringLiteral("noneFromSource");
    return {};
}

QString LibraryView::noneFromSourceText() const
{
    return formatText(QStringLiteral("library_no_tracks_from_source"), {ui::capitalizedWords(selectedSourceText())});
}

// ---- rename -----------------------------------------------------------------

void LibraryView::setShowRenameSheet(bool shown)
{
    if (m_showRenameSheet == shown)
        return;
    m_showRenameSheet = shown;
    changed();
}

void LibraryView::setRenameText(const QString &text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    changed();
}

void LibraryView::beginRenameSelected()
{
    const std::optional<DJLibrary> library = selectedLibrary();
    if (!library)
        return;
    m_renameText = library->name;
    m_showRenameSheet = true;
    changed();
}

// Selects the library before the sheet opens, because the rename is sent for the selected one. An
// id that is not in the list does nothing.
void LibraryView::beginRename(qint64 libraryId)
{
    for (const DJLibrary &library : std::as_const(m_libraries)) {
        if (library.id == libraryId) {
            m_renameText = library.name;
            selectLibrary(libraryId);
            m_showRenameSheet = true;
            changed();
            return;
        }
    }
}

void LibraryView::confirmRename()
{
    renameSelectedLibrary();
}

QCoro::Task<void> LibraryView::renameSelectedLibrary()
{
    if (!m_selectedLibraryId)
        co_return;
    const QString name = trimmedOfSpacesAndTabs(m_renameText);
    // A name made only of spaces and tabs trims to nothing and is not sent.
    if (name.isEmpty())
        co_return;
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    // Copied before the wait, so the reply is applied to the library the request named even if
    // another is selected meanwhile.
    const qint64 id = *m_selectedLibraryId;
    const ApiStatus renamed = co_await calls->renameLibrary(id, name);
    if (!self)
        co_return;
    if (!renamed) {
        setError(renamed.failure().localizedDescription());
        co_return;
    }
    for (qsizetype i = 0; i < m_libraries.size(); ++i) {
        if (m_libraries.at(i).id == id) {
            QList<DJLibrary> libraries = m_libraries;
            libraries[i].name = trimmedOfSpacesAndTabs(m_renameText);
            setLibraries(std::move(libraries));
            break;
        }
    }
}

// ---- delete a library -------------------------------------------------------

void LibraryView::setShowDeleteLibraryConfirm(bool shown)
{
    if (m_showDeleteLibraryConfirm == shown)
        return;
    m_showDeleteLibraryConfirm = shown;
    changed();
}

void LibraryView::beginDeleteSelected()
{
    setShowDeleteLibraryConfirm(true);
}

void LibraryView::beginDelete(qint64 libraryId)
{
    // Comes first because both the question's track count and the deletion itself use the selected
    // library.
    selectLibrary(libraryId);
    setShowDeleteLibraryConfirm(true);
}

QString LibraryView::deleteLibraryMessage() const
{
    const std::optional<DJLibrary> library = selectedLibrary();
    return countText(QStringLiteral("Alle %lld Tracks dieser Bibliothek werden entfernt."), library ? library->trackCount : 0);
}

void LibraryView::confirmDeleteLibrary()
{
    deleteSelectedLibrary();
}

// Deletes on the server first and changes the local list only on success, so a failure leaves list
// and selection untouched. Afterwards the first remaining library is selected: of 3, 5 and 8,
// deleting 5 selects 3. When none remains the selection becomes empty.
QCoro::Task<void> LibraryView::deleteSelectedLibrary()
{
    if (!m_selectedLibraryId)
        co_return;
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    const qint64 id = *m_selectedLibraryId;
    const ApiStatus deleted = co_await calls->deleteLibrary(id);
    if (!self)
        co_return;
    if (!deleted) {
        setError(deleted.failure().localizedDescription());
        co_return;
    }
    QList<DJLibrary> remaining;
    for (const DJLibrary &library : std::as_const(m_libraries)) {
        if (library.id != id)
            remaining.append(library);
    }
    if (m_activeLibraryId == id)
        m_activeLibraryId.reset();
    setLibraries(std::move(remaining));
    // Reads m_libraries, not `remaining`, which has been moved from; so setLibraries has to come
    // before this line.
    m_selectedLibraryId = m_libraries.isEmpty() ? std::nullopt : std::optional<qint64>(m_libraries.first().id);
    m_selectedSource.reset();
    m_searchQuery.clear();
    applyFilter();
    changed();
    co_await loadTracks();
}

// ---- delete one source's tracks ---------------------------------------------

void LibraryView::setShowDeleteSourceConfirm(bool shown)
{
    if (m_showDeleteSourceConfirm == shown)
        return;
    m_showDeleteSourceConfirm = shown;
    changed();
}

void LibraryView::chooseSourceToDelete(const QString &source)
{
    // Choosing the source to delete also filters by it, so that m_sourceFilteredCount becomes the
    // number of its tracks in this library, which the dialog's message shows.
    m_selectedSource = source;
    m_sourceDeletionCounted = false;
    m_sourceDeletionEventCount = 0;
    // With the event id cleared, deleteSelectedSourceTracks refuses to go on until
    // prepareSourceDeletion has stored a new one, so an earlier source's count cannot be confirmed
    // for this one.
    m_sourceDeletionEventId.clear();
    applyFilter();
    changed();
    prepareSourceDeletion(source);
}

// Takes the source by value, because the coroutine needs it after the wait, when the caller's
// string may be gone.
QCoro::Task<void> LibraryView::prepareSourceDeletion(QString source)
{
    // The deletion removes the source's tracks from the whole event, not
    // only from this library: count them first, so the dialog says so.
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    // Choosing a source again makes earlier counts outdated. Comparing the source alone would not
    // catch the same one chosen twice.
    const live::ReplyGeneration::Value count = m_sourceCounts.bump();
    const QString eventId = activeEventId();
    const ApiResult<QList<Track>> eventTracks = co_await calls->fetchTracksOf(eventId, source);
    // Only the newest count of the source still chosen opens the dialog.
    if (!self || !m_sourceCounts.isCurrent(count) || m_selectedSource != source)
        co_return;
    if (!eventTracks) {
        setError(eventTracks.failure().localizedDescription());
        co_return;
    }
    if (activeEventId() != eventId) {
        // Counted in an event the DJ has left: not what a deletion now would remove.
        setError(localizedString(QStringLiteral("library_delete_event_switched")));
        co_return;
    }
    m_sourceDeletionCounted = true;
    m_sourceDeletionEventCount = eventTracks->size();
    // Remembers which event the count belongs to; the deletion is sent to this event and compared
    // with the active one.
    m_sourceDeletionEventId = eventId;
    m_showDeleteSourceConfirm = true;
    changed();
}

QString LibraryView::deleteSourceTitle() const
{
    return formatText(QStringLiteral("library_delete_confirm_title"), {ui::capitalizedWords(selectedSourceText())});
}

QString LibraryView::deleteSourceMessage() const
{
    const QString source = ui::capitalizedWords(selectedSourceText());
    // A count of 0 still opens the dialog, with a text of its own. Otherwise the message names two
    // numbers: the source's tracks in the whole event and those in this library, say 12 and 5.
    if (m_sourceDeletionEventCount == 0)
        return formatText(QStringLiteral("library_delete_source_none"), {source});
    return localizedCount(QStringLiteral("library_delete_confirm_message"), m_sourceDeletionEventCount)
        .arg(source)
        .arg(m_sourceFilteredCount);
}

void LibraryView::confirmDeleteSource()
{
    deleteSelectedSourceTracks();
}

QCoro::Task<void> LibraryView::deleteSelectedSourceTracks()
{
    if (!m_selectedSource || !m_selectedLibraryId || !canDeleteSource())
        co_return;
    // The DJ confirmed the count of one event: the deletion goes there, and
    // only while that event is still the active one (deleting in an event
    // the DJ has left, or in the new one whose count was never shown, is
    // not what was confirmed).
    const QString eventId = m_sourceDeletionEventId;
    if (eventId.isEmpty() || activeEventId() != eventId) {
        // Forgets the outdated count, so the source has to be chosen and counted again before a
        // deletion can go ahead.
        m_sourceDeletionCounted = false;
        m_sourceDeletionEventCount = 0;
        m_sourceDeletionEventId.clear();
        setError(localizedString(QStringLiteral("library_delete_event_switched")));
        co_return;
    }
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    const QString source = *m_selectedSource;
    // Stays set through both reloads below and is cleared only at the end, or at once when the
    // deletion fails.
    m_isDeletingSource = true;
    changed();
    const ApiStatus deleted = co_await calls->deleteTracksOf(eventId, source);
    if (!self)
        co_return;
    if (!deleted) {
        m_errorMessage = deleted.failure().localizedDescription();
        m_isDeletingSource = false;
        changed();
        co_return;
    }
    // Cleared before the reload; a filter left on the deleted source would match none of the
    // reloaded tracks.
    m_selectedSource.reset();
    m_sourceDeletionCounted = false;
    m_sourceDeletionEventCount = 0;
    m_sourceDeletionEventId.clear();
    applyFilter();
    changed();
    co_await loadTracks();
    if (!self)
        co_return;
    // The libraries are fetched again too, because their track counts come with that list.
    co_await loadLibraries();
    if (!self)
        co_return;
    m_isDeletingSource = false;
    changed();
}

// ---- hide or show a track ---------------------------------------------------

void LibraryView::toggleHidden(qint64 trackId)
{
    for (const Track &track : std::as_const(m_tracks)) {
        if (track.id == trackId) {
            toggleTrackHidden(track);
            return;
        }
    }
}

// Takes a copy of the track, since a reload during the wait can replace m_tracks and with it the
// element toggleHidden found. The new state is the opposite of the copy's, and the row changes
// only through the reload after the server has accepted it.
QCoro::Task<void> LibraryView::toggleTrackHidden(Track track)
{
    QPointer<LibraryView> self(this);
    LibraryCalls *calls = api();
    if (!calls)
        co_return;
    const ApiStatus changedOnServer = co_await calls->setTrackHiddenOf(activeEventId(), track.id, !track.hidden);
    if (!self)
        co_return;
    if (!changedOnServer) {
        setError(changedOnServer.failure().localizedDescription());
        co_return;
    }
    co_await loadTracks();
}

} // namespace jukora::library

#include "moc_LibraryView.cpp"
