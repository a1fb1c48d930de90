/*
 * Runs the import screen: it lists the playlists of the chosen source, previews the tracks of the
 * chosen ones and hands an import over to PlaylistImports. Lists arrive through setPlaylists in
 * m_tree, tracks come from there through loadTracksOf into the preview of the current mode, and
 * the import input is built from these. Playlist loads and track loads each have a gate of their
 * own. A load that comes back from a wait first checks that the screen still exists and then that
 * its generation is current, before it writes anything. The mode decides which selection and which
 * preview the shared row models show.
 */
#include "MusikImportView.h"

#include "LibraryCalls.h"
#include "LibraryFormats.h"
#include "PlaylistImports.h"
#include "ui/HandedIn.h"

#include "djsoftware/DJFiles.h"
#include "librarysources/ImportTracks.h"
#include "librarysources/SeratoCrates.h"
#include "librarysources/UploadedTrackIds.h"
#include "librarysources/VirtualDJLists.h"
#include "live/ActionGuard.h"
#include "live/ActionGuard.h"
#include "live/EventSession.h"
#include "live/NavigationState.h"
#include "model/SettingsStore.h"
#include "model/LocalizedString.h"
#include "model/TextTrim.h"
#include "platform/FolderAccess.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"
#include "platform/PickerFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <functional>

namespace jukora::library {

using namespace librarysources;
using webservice::ApiResult;
using webservice::ApiStatus;

// The values the screen's coroutines keep across their waits have types
// with linkage, as the coroutines themselves do.

// What a track load needs from the screen, taken when the load starts, so
// that it reads the same source to its end.
struct TrackSourceSnapshot {
    // Held by value, the strings and the VirtualDJ database stay as they were at the start even
    // when the screen switches source or folder during a wait.
    ImportSource source = ImportSource::rekordbox;
    QString dbPath;
    QString appSupportPath;
    VDJDatabase vdjDatabase;
    QStringList vdjDatabaseOrder;
    QStringList cratePaths; // every listed crate, for the all-tracks entry
    // Not owned. The rekordbox and iTunes branches of loadTracksOf dereference it without a test,
    // so whoever fills a snapshot checks sources() beforehand.
    LocalSources *sources = nullptr;
};

// A VirtualDJ folder read off the main thread.
struct VirtualDJLoad {
    VDJDatabase database;
    // Travels with the database because reading all tracks takes both; the two are stored together
    // when the load lands.
    QStringList order;
    QList<RekordboxPlaylist> playlists;
};

namespace {

QString importText(const char *key) { return localizedString(QString::fromLatin1(key)); }

// Reads the tracks of one playlist, or of the all-tracks entry, from the snapshot alone, so it
// also works for an import whose screen is gone. The result holds either the tracks or an error
// text. The parameters are taken by value because the coroutine needs them after its waits, when
// the caller's own variables may no longer exist.
QCoro::Task<SourceResult<QList<RekordboxTrack>>> loadTracksOf(TrackSourceSnapshot snapshot, QString playlistId,
                                                               TagReadProgress progress = {})
{
    const bool all = playlistId == MusikImportView::kAllTracksId;
    switch (snapshot.source) {
    case ImportSource::rekordbox:
        // The all-tracks id is passed on as it is here and for iTunes; Serato and VirtualDJ choose
        // a different reader for it instead.
        co_return co_await snapshot.sources->rekordboxTracks(snapshot.dbPath, snapshot.appSupportPath, playlistId);
    case ImportSource::serato: {
        // The worker gets its own copies, so the reading thread depends neither on the screen nor
        // on this coroutine's frame.
        const QStringList crates = snapshot.cratePaths;
        QFuture<QList<RekordboxTrack>> work = all
            ? QtConcurrent::run([crates, progress] { return readAllSeratoCrates(crates, progress); })
            : QtConcurrent::run([playlistId, progress] { return readSeratoCrate(playlistId, progress); });
        co_return co_await work;
    }
    case ImportSource::virtualDJ: {
        const VDJDatabase database = snapshot.vdjDatabase;
        const QStringList order = snapshot.vdjDatabaseOrder;
        QFuture<QList<RekordboxTrack>> work = all
            ? QtConcurrent::run([order, database, progress] { return virtualDJDatabaseTracks(order, database, progress); })
            : QtConcurrent::run([playlistId, database, progress] {
                  return loadSelectedPlaylistTracks(playlistId, database, progress);
              });
        co_return co_await work;
    }
    case ImportSource::iTunes:
        co_return snapshot.sources->musicLibraryTracks(playlistId);
    case ImportSource::spotify:
    case ImportSource::appleMusic:
        break;
    }
    // The streaming sources have no local tracks to read; they end with an empty list, which is
    // not an error.
    co_return QList<RekordboxTrack>();
}

bool sameText(const QString &a, const QString &b)
{
    // The same name can be spelled with different code points: "é" as one character or as "e"
    // followed by a combining accent. Both become the same text in form C. The plain comparison
    // comes first and spares the normalizing when the texts are already identical.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

namespace {

// The source the DJ picked last, kept for the next visit of the screen.
constexpr auto kChosenSourceKey = "musicImportSource";

} // namespace

MusikImportView::MusikImportView(QObject *parent)
    : QObject(parent)
{
}

MusikImportView::~MusikImportView() = default;

LibraryCalls *MusikImportView::api()
{
    // The callback puts the text about missing calls into the source error, where the DJ sees it.
    // Callers test the result for null and stop there; the same goes for handedImports() and
    // sources().
    return ui::handedIn(m_api, this, "libraryCalls", [this](const QString &text) { setSourceError(text); });
}

PlaylistImports *MusikImportView::handedImports()
{
    return ui::handedIn(m_imports.get(), this, "imports", [this](const QString &text) { setSourceError(text); });
}

LocalSources *MusikImportView::sources()
{
    return ui::handedIn(m_sources, this, "localSources", [this](const QString &text) { setSourceError(text); });
}

SettingsStore *MusikImportView::settings() const
{
    return m_settings;
}

void MusikImportView::setSettings(SettingsStore *settings)
{
    if (m_settings == settings)
        return;
    // Without this, the former settings would keep triggering changed() on this screen.
    if (m_settings)
        disconnect(m_settings, &SettingsStore::changed, this, &MusikImportView::changed);
    m_settings = settings;
    // An event made or left meanwhile turns the import on or off.
    if (settings)
        connect(settings, &SettingsStore::changed, this, &MusikImportView::changed);
    // The source the DJ picked last, read from the first settings' preferences.
    if (settings && !m_chosenSourceRead) {
        // Set before the value is read, and also when none is stored, so that settings handed in
        // later cannot replace a source the DJ has picked since.
        m_chosenSourceRead = true;
        const std::optional<QString> chosen = settings->preferences().text(QLatin1String(kChosenSourceKey));
        // A missing or unknown stored name leaves the source as it is. The members are set
        // directly instead of through selectSource, so nothing is written back and no list is
        // loaded yet; appear() does the loading.
        if (const std::optional<ImportSource> source = chosen ? importSourceFromRaw(*chosen) : std::nullopt) {
            m_source = *source;
            m_libraryName = sourceLabel(*source);
            changed();
        }
    }
    Q_EMIT settingsChanged();
}

live::EventSession *MusikImportView::session() const
{
    return m_session;
}

void MusikImportView::setSession(live::EventSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

QStringList MusikImportView::sourceLabels() const
{
    QStringList labels;
    for (ImportSource source : kAllImportSources)
        labels.append(sourceLabel(source));
    return labels;
}

QStringList MusikImportView::sourceNames() const
{
    QStringList names;
    for (ImportSource source : kAllImportSources)
        names.append(rawValue(source));
    return names;
}

void MusikImportView::setLibraryName(const QString &name)
{
    if (m_libraryName == name)
        return;
    m_libraryName = name;
    changed();
}

void MusikImportView::setShowLibraryNameSheet(bool shown)
{
    if (m_showLibraryNameSheet == shown)
        return;
    m_showLibraryNameSheet = shown;
    changed();
}

void MusikImportView::setPlaylistSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    // The search changes which rows exist, so refreshing the marks would not be enough.
    rebuildRows();
    changed();
}

void MusikImportView::setSourceError(std::optional<QString> error)
{
    m_sourceError = std::move(error);
    changed();
}

void MusikImportView::setPlaylists(QList<RekordboxPlaylist> playlists)
{
    // The rows refer to this tree by index, so everything that replaces it must call rebuildRows()
    // before the rows are read again.
    m_tree = PlaylistTree(std::move(playlists));
    // The preview is what an import would take: a list read anew (a reload,
    // another folder) keeps the choices it still holds and reads their
    // tracks again; a choice it no longer holds is let go.
    const auto listed = [this](const QString &id) { return id == kAllTracksId || m_tree.find(id); };
    // The all-tracks id is let through without a lookup in the tree, so that choice outlives a
    // reload even when the new list is empty.
    m_selectedPlaylistIds.removeIf([&](const QString &id) { return !listed(id); });
    m_selectedForImport.removeIf([&](const QString &id) { return !listed(id); });
    // This points into m_tree and holds only until the tree is replaced. The preview load below
    // therefore receives a copy of the playlist.
    const RekordboxPlaylist *focused = m_focusedPlaylistId ? m_tree.find(*m_focusedPlaylistId) : nullptr;
    if (!focused)
        m_focusedPlaylistId.reset();
    rebuildRows();
    changed();
    // An empty selection with tracks still in the preview also goes this way: loadLibraryPreview
    // then takes its empty branch and clears them.
    if (m_mode == ImportMode::library && (!m_selectedPlaylistIds.isEmpty() || !m_libraryPreview.isEmpty()))
        loadLibraryPreview();
    else if (m_mode == ImportMode::playlist && focused)
        loadFocusedPlaylistPreview(*focused);
    else if (m_mode == ImportMode::playlist && !m_preview.isEmpty()) {
        // A load still running for the playlist that was let go would otherwise fill the preview
        // again after it is cleared.
        m_trackLoads.drop();
        setPreview({});
    }
}

void MusikImportView::rebuildRows()
{
    QList<PlaylistTreeItem> rows;
    // While a search is typed, the hits replace the tree and the open folders play no part;
    // clearing the search brings the tree back with the same folders open.
    if (m_searchQuery.isEmpty()) {
        rows = m_tree.items(m_expanded);
    } else {
        for (qsizetype index : m_tree.searchResults(m_searchQuery))
            rows.append({index, 0});
    }
    PlaylistRowsModel::Marks marks;
    const QStringList &checked = m_mode == ImportMode::library ? m_selectedPlaylistIds : m_selectedForImport;
    marks.checked = QSet<QString>(checked.cbegin(), checked.cend());
    marks.expanded = m_expanded;
    marks.focused = m_focusedPlaylistId;
    // Does not signal by itself: callers follow up with changed(), unlike refreshMarks(), which
    // does so.
    m_playlistRows.setRows(&m_tree, rows, marks);
}

void MusikImportView::refreshMarks()
{
    // Updates ticks, open folders and focus on the rows already shown. This is enough after a
    // change of selection, but not after a change of the tree, the search or the open folders,
    // which add or remove rows.
    PlaylistRowsModel::Marks marks;
    const QStringList &checked = m_mode == ImportMode::library ? m_selectedPlaylistIds : m_selectedForImport;
    marks.checked = QSet<QString>(checked.cbegin(), checked.cend());
    marks.expanded = m_expanded;
    marks.focused = m_focusedPlaylistId;
    m_playlistRows.setMarks(marks);
    changed();
}

void MusikImportView::setLibraryPreview(QList<RekordboxTrack> tracks)
{
    m_libraryPreview = std::move(tracks);
    // Both modes share one row model, so a preview written for the other mode is stored without
    // disturbing what is on view. setPreview() does the same the other way round.
    if (m_mode == ImportMode::library)
        m_previewRows.setTracks(m_libraryPreview);
    changed();
}

void MusikImportView::setPreview(QList<RekordboxTrack> tracks)
{
    m_preview = std::move(tracks);
    if (m_mode == ImportMode::playlist)
        m_previewRows.setTracks(m_preview);
    changed();
}

// ---- appearing, sources and modes -------------------------------------------

void MusikImportView::appeared()
{
    // A QCoro task starts at once and runs on without being awaited, so this returns at the first
    // wait while the rest continues from the event loop.
    appear();
}

QCoro::Task<void> MusikImportView::appear()
{
    QPointer<MusikImportView> self(this);
    // Comes before the wait and before loadPlaylists(), because the rekordbox loader takes the two
    // paths found here and does not look for them itself.
    checkRekordboxPaths();
    LibraryCalls *given = api();
    if (!given)
        co_return;
    LibraryCalls &client = *given;
    // The counter shows what the active event holds: a count read in an
    // event the DJ has left meanwhile is dropped.
    const std::function<QString()> activeEvent = [this] {
        return m_settings ? m_settings->current().activeEventId : QString();
    };
    const QString eventId = activeEvent();
    const ApiResult<QList<Track>> tracks = co_await client.fetchTracksOf(eventId, std::nullopt);
    if (!self)
        co_return;
    // A failed fetch leaves the counter as it was; the playlists are loaded all the same.
    if (tracks && activeEvent() == eventId) {
        m_serverTrackCount = tracks->size();
        changed();
    }
    // The source is read after the wait, so one the DJ switched to meanwhile is the one that gets
    // loaded.
    if (!isStreamingSource(m_source))
        co_await loadPlaylists();
}

void MusikImportView::selectSourceRaw(const QString &raw)
{
    if (const std::optional<ImportSource> source = importSourceFromRaw(raw))
        selectSource(*source);
}

void MusikImportView::selectSource(ImportSource source)
{
    // Choosing the current source again keeps the selection, the previews and the list.
    if (m_source == source)
        return;
    m_source = source;
    if (m_settings)
        m_settings->preferences().setText(QLatin1String(kChosenSourceKey), rawValue(source));
    // A local source gets a newer generation from loadPlaylists() anyway, but for a streaming
    // source no load follows, and then this drop alone keeps the old list out.
    m_playlistLoads.drop(); // the old source's list no longer lands
    // Track loads are dropped before the previews are cleared, or a late result of the old source
    // would appear under the new one.
    m_trackLoads.drop();
    m_tree = PlaylistTree();
    m_selectedPlaylistIds.clear();
    m_libraryPreview.clear();
    m_selectedForImport.clear();
    m_focusedPlaylistId.reset();
    m_preview.clear();
    m_importResult.reset();
    m_sourceError.reset();
    m_expanded.clear();
    m_searchQuery.clear();
    m_libraryName = sourceLabel(source);
    m_previewRows.setTracks({});
    // The row model still describes the former tree until this runs.
    rebuildRows();
    changed();
    if (!isStreamingSource(source))
        loadPlaylists();
}

void MusikImportView::selectModeRaw(const QString &raw)
{
    if (const std::optional<ImportMode> mode = importModeFromRaw(raw))
        selectMode(*mode);
}

void MusikImportView::selectMode(ImportMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The two modes share the track gate and the preview rows, so a load begun in one must not
    // land in the other. The playlist tree, the open folders and the search stay as they are; the
    // choices in both modes start empty.
    m_trackLoads.drop();
    m_selectedPlaylistIds.clear();
    m_libraryPreview.clear();
    m_selectedForImport.clear();
    m_focusedPlaylistId.reset();
    m_preview.clear();
    m_importResult.reset();
    m_sourceError.reset();
    m_previewRows.setTracks({});
    // Rows and tree are unchanged, so new marks are enough; this call also sends the changed() for
    // the whole reset.
    refreshMarks();
}

// ---- playlist loaders -------------------------------------------------------

bool MusikImportView::beginPlaylistLoad(quint64 generation)
{
    // A load that was overtaken before it began must not take the busy flag. If load 4 began after
    // load 5 had, the flag would belong to 4, and the end of 5 would not clear it.
    if (!m_playlistLoads.isCurrent(generation))
        return false;
    m_playlistLoads.begin(generation);
    m_sourceError.reset();
    changed();
    return true;
}

void MusikImportView::endPlaylistLoad(quint64 generation)
{
    // True only for the load that owns the flag, so an older load that ends late causes no signal
    // and leaves the newer one shown as busy.
    if (m_playlistLoads.end(generation))
        changed();
}

QCoro::Task<void> MusikImportView::loadPlaylists()
{
    // Taken before the checks in the loaders. Even when the new load stops at a missing folder, an
    // older one still running is stale and cannot put its list over the error.
    const quint64 generation = m_playlistLoads.next();
    switch (m_source) {
    case ImportSource::rekordbox: co_await loadRekordboxPlaylists(generation); break;
    case ImportSource::serato: co_await loadSeratoPlaylists(generation); break;
    case ImportSource::virtualDJ: co_await loadVirtualDJPlaylists(generation); break;
    case ImportSource::iTunes: co_await loadMusicAppPlaylists(generation); break;
    case ImportSource::spotify:
    case ImportSource::appleMusic: break;
    }
}

QCoro::Task<void> MusikImportView::loadRekordboxPlaylists(quint64 generation)
{
    // Both checks rely on paths set earlier by checkRekordboxPaths(). They come before
    // beginPlaylistLoad(), so stopping here leaves no busy flag behind.
    if (m_dbPath.isEmpty() || !QFileInfo::exists(m_dbPath)) {
        setSourceError(importText("import_rekordbox_db_not_found"));
        co_return;
    }
    if (m_appSupportPath.isEmpty() || !QFileInfo(m_appSupportPath).isReadable()) {
        setSourceError(importText("import_rekordbox_appsupport_not_found"));
        co_return;
    }
    LocalSources *local = sources();
    if (!local)
        co_return;
    if (!beginPlaylistLoad(generation))
        co_return;
    QPointer<MusikImportView> self(this);
    SourceResult<QList<RekordboxPlaylist>> listed = co_await local->rekordboxPlaylists(m_dbPath, m_appSupportPath);
    // After the wait the members may be gone, the gate included, so this test has to come before
    // any of them is used.
    if (!self)
        co_return;
    if (m_playlistLoads.isCurrent(generation)) {
        if (auto *playlists = std::get_if<QList<RekordboxPlaylist>>(&listed))
            setPlaylists(std::move(*playlists));
        else
            setSourceError(formatText(QStringLiteral("import_rekordbox_error"), {std::get<QString>(listed)}));
    }
    // Also called for a stale load. drop() starts no successor, so after it this load still owns
    // the busy flag and nobody else would clear it.
    endPlaylistLoad(generation);
}

QCoro::Task<void> MusikImportView::loadSeratoPlaylists(quint64 generation)
{
    // The folder picked last wins; the usual one below the home directory is used only when none
    // was stored. The error further down names whichever was tried.
    QString folder = m_settings ? m_settings->current().lastSeratoPath : QString();
    if (folder.isEmpty())
        folder = platform::seratoLibraryFolder(platform::realHomeDirectory());
    if (!QFileInfo::exists(folder)) {
        setSourceError(formatText(QStringLiteral("import_serato_not_found"), {folder}));
        co_return;
    }
    if (!beginPlaylistLoad(generation))
        co_return;
    QPointer<MusikImportView> self(this);
    const QString crateFolder = djsoftware::childPath(folder, QStringLiteral("SubCrates"));
    // Listing the crates reads the disk and runs on a worker; the folder path is copied into the
    // call.
    QList<RekordboxPlaylist> crates = co_await QtConcurrent::run(listSeratoCrates, crateFolder);
    if (!self)
        co_return;
    if (m_playlistLoads.isCurrent(generation))
        setPlaylists(std::move(crates));
    endPlaylistLoad(generation);
}

QCoro::Task<void> MusikImportView::loadVirtualDJPlaylists(quint64 generation)
{
    const QByteArray bookmark = m_settings ? m_settings->current().lastVirtualDJBookmark : QByteArray();
    // Access from the previous load is given back before a new root is looked for, so each start
    // is matched by a stop even if the folder has changed.
    if (m_scopedVdj) {
        platform::FolderAccess::stopAccess(*m_scopedVdj);
        m_scopedVdj.reset();
    }
    std::optional<QString> root;
    if (bookmark.isEmpty()) {
        // Nothing picked: the folder where VirtualDJ keeps its lists needs no
        // picking when it can be read. Not there, it is named as missing;
        // there but out of reach, the DJ picks another.
        QString expected = m_settings ? m_settings->current().lastVirtualDJPath : QString();
        if (expected.isEmpty())
            expected = platform::virtualDJFolder(platform::realHomeDirectory());
        if (!QFileInfo(expected).isDir()) {
            setSourceError(formatText(QStringLiteral("import_virtualdj_missing"), {expected}));
            co_return;
        }
        root = platform::firstReadableFolder({expected});
    } else {
        root = platform::FolderAccess::resolve(bookmark);
        // The folder picked once is gone (renamed, unplugged): say so, not that access is missing.
        const QString picked = QString::fromUtf8(bookmark);
        // The bookmark is compared with its own text turned back into bytes, which shows whether
        // it is plain UTF-8. A byte such as 0xFF is read as a replacement character and encodes to
        // other bytes. In that case the text is not shown as a path, and the message about missing
        // access follows.
        if (!root && picked.toUtf8() == bookmark && !QFileInfo(picked).isDir()) {
            setSourceError(formatText(QStringLiteral("import_virtualdj_missing"), {picked}));
            co_return;
        }
    }
    if (!root) {
        setSourceError(importText("import_virtualdj_no_access"));
        co_return;
    }
    if (!platform::FolderAccess::startAccess(*root)) {
        setSourceError(importText("import_virtualdj_no_access"));
        co_return;
    }
    // Recorded as soon as access has started, ahead of the checks that can still stop the load, so
    // that stopSecurityScopedAccess() or the next load can release it.
    m_scopedVdj = root;
    const VirtualDJFolders folders = virtualDJFolders(*root);
    if (!folders.any()) {
        setSourceError(formatText(QStringLiteral("import_virtualdj_not_found"), {*root}));
        co_return;
    }
    if (!beginPlaylistLoad(generation))
        co_return;
    QPointer<MusikImportView> self(this);
    const QString folder = *root;
    // Database and playlists are read in one task, so they land together and come from the same
    // folder.
    QFuture<VirtualDJLoad> work = QtConcurrent::run([folder, folders] {
        VirtualDJDatabase database = readVirtualDJDatabase(folder);
        return VirtualDJLoad {std::move(database.songs), std::move(database.order), listVirtualDJPlaylists(folders)};
    });
    VirtualDJLoad loaded = co_await work;
    if (!self)
        co_return;
    if (m_playlistLoads.isCurrent(generation)) {
        // Database and order must be in place before setPlaylists(), which may start a preview at
        // once, and that preview copies both into its snapshot.
        m_vdjDatabase = std::move(loaded.database);
        m_vdjDatabaseOrder = std::move(loaded.order);
        setPlaylists(std::move(loaded.playlists));
    }
    endPlaylistLoad(generation);
}

QCoro::Task<void> MusikImportView::loadMusicAppPlaylists(quint64 generation)
{
    LocalSources *given = sources();
    if (!given)
        co_return;
    if (!beginPlaylistLoad(generation))
        co_return;
    QPointer<MusikImportView> self(this);
    LocalSources &local = *given;
    const std::optional<QString> failure = co_await local.connectMusicLibrary();
    if (!self)
        co_return;
    // Asking for the playlists waits until the connection is there and this load is still the
    // newest.
    if (m_playlistLoads.isCurrent(generation)) {
        if (failure) {
            setSourceError(importText("import_itunes_error_prefix") + *failure);
        } else {
            setPlaylists(local.musicLibraryPlaylists());
            // Comes after setPlaylists() on purpose of order: with the all-tracks entry still
            // ticked, that call starts a preview load, which clears the source error. Set earlier,
            // the message would be lost.
            if (m_tree.playlists().isEmpty())
                setSourceError(importText("import_itunes_no_playlists"));
        }
    }
    endPlaylistLoad(generation);
}

// ---- folder access ----------------------------------------------------------

void MusikImportView::checkRekordboxPaths()
{
    // Both paths are found the same way: the folder the DJ picked, if it resolves and can be
    // accessed, otherwise whatever the local sources find. A path left empty makes
    // loadRekordboxPlaylists() report it as missing.
    const QByteArray dbBookmark = m_settings ? m_settings->current().lastRekordboxBookmark : QByteArray();
    const QByteArray appBookmark = m_settings ? m_settings->current().lastRekordboxAppSupportBookmark : QByteArray();
    m_dbPath.clear();
    if (const std::optional<QString> folder = platform::FolderAccess::resolve(dbBookmark);
        folder && platform::FolderAccess::startAccess(*folder)) {
        m_scopedDb = folder;
        // The pick may be the folder or the database itself. For "/a/rb" the path becomes
        // "/a/rb/master.db" when that exists. For "/a/rb/master.db" there is nothing further
        // inside, so the pick itself is taken.
        const QString inside = *folder + QStringLiteral("/master.db");
        if (QFileInfo::exists(inside))
            m_dbPath = inside;
        else if (QFileInfo::exists(*folder))
            m_dbPath = *folder;
    }
    // Uses m_sources directly instead of sources(), so that looking for paths does not put an
    // error on the screen when no sources were handed in.
    if (m_dbPath.isEmpty() && m_sources)
        m_dbPath = m_sources->findMasterDatabase().value_or(QString());
    m_appSupportPath.clear();
    if (const std::optional<QString> folder = platform::FolderAccess::resolve(appBookmark);
        folder && platform::FolderAccess::startAccess(*folder)) {
        m_scopedAppSupport = folder;
        if (QFileInfo(*folder).isReadable())
            m_appSupportPath = *folder;
    }
    if (m_appSupportPath.isEmpty() && m_sources)
        m_appSupportPath = m_sources->findAppSupportPath().value_or(QString());
    changed();
}

void MusikImportView::stopSecurityScopedAccess()
{
    // Every cell is emptied after its stop, so a second call finds nothing to release and access
    // is not stopped twice.
    for (std::optional<QString> *cell : {&m_scopedDb, &m_scopedAppSupport, &m_scopedVdj}) {
        if (*cell)
            platform::FolderAccess::stopAccess(**cell);
        cell->reset();
    }
}

void MusikImportView::reload()
{
    reloadPlaylists();
}

QCoro::Task<void> MusikImportView::reloadPlaylists()
{
    // Releasing comes first because checkRekordboxPaths() starts access anew and overwrites the
    // cells; VirtualDJ's access is taken again by its own loader.
    stopSecurityScopedAccess();
    checkRekordboxPaths();
    co_await loadPlaylists();
}

QString MusikImportView::virtualDJPanelFolder() const
{
    return platform::firstReadableFolder(platform::virtualDJFolderCandidates(platform::realHomeDirectory()))
        .value_or(QString());
}

namespace {

// The picker memory a kind of pick shares: the music library's export file
// with the Apple Music match screen, the folders per kind.
QString pickerPurposeOf(const QString &kind)
{
    // The kind "serato" is remembered as "import.serato", while "musicLibrary" keeps its name.
    return kind == u"musicLibrary" ? kind : QStringLiteral("import.") + kind;
}

} // namespace

QUrl MusikImportView::pickerFolder(const QString &kind) const
{
    const QString home = platform::realHomeDirectory();
    const AppSettings settings = m_settings ? m_settings->current() : AppSettings();
    // Where the kind's folder was stored last, then where it usually is.
    auto parentOf = [](const QString &path) { return path.isEmpty() ? QString() : QFileInfo(path).path(); };
    // The fallbacks start in the parent of the stored folder: "/a/lists/dj" gives "/a/lists".
    // Nothing stored gives an empty entry. The music library kind has no fallbacks and relies on
    // the remembered folder.
    QStringList fallbacks;
    if (kind == u"serato") {
        fallbacks = {parentOf(settings.lastSeratoPath), home + QStringLiteral("/Music")};
    } else if (kind == u"virtualDJ") {
        fallbacks = {parentOf(settings.lastVirtualDJPath), virtualDJPanelFolder()};
    } else if (kind == u"rekordboxDatabase") {
        fallbacks = {parentOf(settings.lastRekordboxPath)};
    } else if (kind == u"rekordboxAppSupport") {
        fallbacks = {parentOf(settings.lastRekordboxAppSupportPath)};
    }
    return QUrl::fromLocalFile(platform::rememberedPickerFolder(pickerPurposeOf(kind), fallbacks));
}

void MusikImportView::applyPickedFolder(const QString &kind, const QString &path)
{
    if (path.isEmpty())
        return; // the panel was cancelled
    // Links resolved, in standard form.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() returns an empty text for a path that does not exist; the cleaned form
    // of the given path is then used instead.
    const QString chosen = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    platform::rememberPickerFolder(pickerPurposeOf(kind), chosen);
    // The export file of the music library is handed to the local sources and not stored in the
    // settings here; the other kinds are kept as bookmark and path.
    if (kind == u"musicLibrary") {
        if (LocalSources *local = sources())
            local->setMusicLibraryPath(chosen);
    } else {
        const QByteArray bookmark = platform::FolderAccess::bookmarkFor(chosen);
        if (!bookmark.isEmpty() && m_settings) {
            // Bookmark and path change in one update, so nobody reading the settings sees the new
            // one of the pair beside the old one.
            m_settings->update([&](AppSettings &settings) {
                if (kind == u"rekordboxDatabase") {
                    settings.lastRekordboxBookmark = bookmark;
                    settings.lastRekordboxPath = chosen;
                } else if (kind == u"rekordboxAppSupport") {
                    settings.lastRekordboxAppSupportBookmark = bookmark;
                    settings.lastRekordboxAppSupportPath = chosen;
                } else if (kind == u"virtualDJ") {
                    settings.lastVirtualDJBookmark = bookmark;
                    settings.lastVirtualDJPath = chosen;
                } else if (kind == u"serato") {
                    settings.lastSeratoBookmark = bookmark;
                    settings.lastSeratoPath = chosen;
                }
            });
        }
        // Happens after the new bookmark is stored, so the check that follows resolves the new
        // pick and not the former one.
        stopSecurityScopedAccess();
        if (kind == u"rekordboxDatabase" || kind == u"rekordboxAppSupport")
            checkRekordboxPaths();
    }
    // Cleared before the load, not after it: a loader that stops early, for instance at a missing
    // folder, sets its message straight away, and that message has to stay.
    setSourceError(std::nullopt);
    loadPlaylists();
}

// ---- tree, selection and previews -------------------------------------------

void MusikImportView::toggleFolderExpansion(bool drawnOpen, const QString &id)
{
    // The row passes the state it was drawn with, and the click turns exactly that around. Two
    // clicks from the same drawn state therefore give the same result instead of undoing each
    // other.
    if (drawnOpen)
        m_expanded.remove(id);
    else
        m_expanded.insert(id);
    rebuildRows();
    changed();
}

void MusikImportView::toggleAllTracks()
{
    // The all-tracks entry and single playlists exclude each other: ticking it replaces the whole
    // selection, and ticking a playlist takes it out again in toggleLibraryPlaylist().
    if (allTracksSelected()) {
        m_selectedPlaylistIds.removeAll(kAllTracksId);
        // Dropped before the preview is emptied, so a load still running cannot bring the tracks
        // back.
        m_trackLoads.drop();
        setLibraryPreview({});
        refreshMarks();
        return;
    }
    m_selectedPlaylistIds = QStringList {kAllTracksId};
    refreshMarks();
    loadLibraryPreview();
}

void MusikImportView::toggleLibraryPlaylist(const QString &id)
{
    m_selectedPlaylistIds.removeAll(kAllTracksId);
    if (m_selectedPlaylistIds.contains(id))
        m_selectedPlaylistIds.removeAll(id);
    else
        m_selectedPlaylistIds.append(id);
    // The marks change at once while the preview follows when its load ends. The playlists keep
    // the order in which they were ticked, and the load reads them in that order.
    refreshMarks();
    loadLibraryPreview();
}

void MusikImportView::togglePlaylistForImport(bool drawnTicked, const QString &id)
{
    // May be null when the list has changed since the row was drawn. Unticking works without the
    // node; ticking needs it.
    const RekordboxPlaylist *playlist = m_tree.find(id);
    if (drawnTicked) {
        m_selectedForImport.removeAll(id);
        // Unticking a playlist other than the focused one leaves the preview alone.
        if (m_focusedPlaylistId == id) {
            m_focusedPlaylistId.reset();
            m_trackLoads.drop();
            setPreview({});
        }
        refreshMarks();
        return;
    }
    if (!playlist)
        return;
    // A playlist of exactly kPlaylistTrackLimit tracks can still be ticked. A larger one is not
    // ticked, but it is focused and previewed below, so the DJ can look into it.
    if (playlist->trackCount <= kPlaylistTrackLimit && !m_selectedForImport.contains(id))
        m_selectedForImport.append(id);
    m_focusedPlaylistId = id;
    refreshMarks();
    loadFocusedPlaylistPreview(*playlist);
}

void MusikImportView::clearLibrarySelection()
{
    m_selectedPlaylistIds.clear();
    m_trackLoads.drop();
    setLibraryPreview({});
    refreshMarks();
}

void MusikImportView::clearImportSelection()
{
    // Ticks and focus are separate: a playlist over the limit can be focused without being ticked,
    // so both have to be cleared.
    m_selectedForImport.clear();
    m_focusedPlaylistId.reset();
    m_trackLoads.drop();
    setPreview({});
    refreshMarks();
}

quint64 MusikImportView::beginTrackLoad()
{
    // Takes a generation and begins it in one step, unlike playlist loads, which have checks in
    // between. Callers must have finished their own checks, because from here on the busy flag is
    // set until endTrackLoad() gets this number.
    const quint64 generation = m_trackLoads.next();
    m_trackLoads.begin(generation);
    m_sourceError.reset();
    // With the total at 0 no progress text is shown until the first count arrives.
    m_tagsRead = 0;
    m_tagsToRead = 0;
    changed();
    return generation;
}

TagReadProgress MusikImportView::tagProgressOf(quint64 generation)
{
    // Called on the tag workers: the count travels to this thread, where a
    // load that is no longer the newest, or a screen that is gone, drops it.
    QPointer<MusikImportView> self(this);
    return [self, generation](qsizetype done, qsizetype total) {
        // The call is queued on the application object, not on this screen, because the worker may
        // report after the screen is gone. The pointer is tested only when the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, done, total] {
                if (self)
                    self->showTagProgress(generation, done, total);
            },
            Qt::QueuedConnection);
    };
}

void MusikImportView::showTagProgress(quint64 generation, qsizetype done, qsizetype total)
{
    // The busy test also matters: a count still queued when its load ends carries the current
    // generation, but has nothing left to show. For a running load, a count of 48 of 200 that
    // arrives after 50 of 200 is ignored, while 1 of 80 is taken as the start of another list.
    if (!m_trackLoads.isCurrent(generation) || !m_trackLoads.busy())
        return;
    // Counts of one list only grow; a new list (the next ticked playlist)
    // starts again from its own total.
    if (total == m_tagsToRead && done <= m_tagsRead)
        return;
    m_tagsRead = done;
    m_tagsToRead = total;
    changed();
}

void MusikImportView::endTrackLoad(quint64 generation)
{
    if (m_trackLoads.end(generation))
        changed();
}

QCoro::Task<void> MusikImportView::loadLibraryPreview()
{
    // With nothing ticked no load begins; the running one is made stale and the preview is emptied
    // at once.
    if (m_selectedPlaylistIds.isEmpty()) {
        m_trackLoads.drop();
        setLibraryPreview({});
        co_return;
    }
    if (!sources())
        co_return;
    const quint64 generation = beginTrackLoad();
    QPointer<MusikImportView> self(this);
    TrackSourceSnapshot snapshot {m_source, m_dbPath, m_appSupportPath, m_vdjDatabase, m_vdjDatabaseOrder, {}, m_sources};
    // Only the all-tracks entry of Serato reads these paths. Folders are left out, as are nodes
    // without a path.
    for (const RekordboxPlaylist &node : m_tree.playlists()) {
        if (!node.isFolder && node.path)
            snapshot.cratePaths.append(*node.path);
    }
    // Copied because the DJ can tick or untick during a wait, which would change the list under
    // the loop.
    const QStringList ids = m_selectedPlaylistIds;
    QList<RekordboxTrack> merged;
    // Shared by all rounds of the loop, so that mergeTracks can tell which tracks an earlier
    // playlist already brought.
    QSet<QString> seen;
    std::optional<QString> failure;
    const TagReadProgress progress = tagProgressOf(generation);
    for (const QString &id : ids) {
        SourceResult<QList<RekordboxTrack>> loaded = co_await loadTracksOf(snapshot, id, progress);
        if (!self)
            co_return;
        // Leaves the loop but not the coroutine, so endTrackLoad() below is still reached.
        if (!m_trackLoads.isCurrent(generation))
            break;
        if (const QString *error = std::get_if<QString>(&loaded)) {
            // The first failure ends the whole preview: tracks merged up to then are thrown away,
            // so a partial list is never presented as the full selection.
            failure = *error;
            break;
        }
        mergeTracks(merged, seen, std::get<QList<RekordboxTrack>>(std::move(loaded)));
    }
    if (m_trackLoads.isCurrent(generation)) {
        if (failure)
            setSourceError(failure);
        else
            setLibraryPreview(std::move(merged));
    }
    endTrackLoad(generation);
}

QCoro::Task<void> MusikImportView::loadFocusedPlaylistPreview(RekordboxPlaylist playlist)
{
    if (!sources())
        co_return;
    const quint64 generation = beginTrackLoad();
    QPointer<MusikImportView> self(this);
    // The crate paths stay empty, since only the all-tracks entry uses them; a single crate is
    // read by its id.
    const TrackSourceSnapshot snapshot {m_source, m_dbPath, m_appSupportPath, m_vdjDatabase, m_vdjDatabaseOrder, {}, m_sources};
    SourceResult<QList<RekordboxTrack>> loaded = co_await loadTracksOf(snapshot, playlist.id, tagProgressOf(generation));
    if (!self)
        co_return;
    if (m_trackLoads.isCurrent(generation)) {
        if (const QString *error = std::get_if<QString>(&loaded))
            setSourceError(*error);
        else
            setPreview(std::move(std::get<QList<RekordboxTrack>>(loaded)));
    }
    endTrackLoad(generation);
}

// ---- imports ----------------------------------------------------------------

void MusikImportView::openLibraryNameSheet()
{
    // Each opening offers the label of the source again, also when another name was typed before.
    m_libraryName = sourceLabel(m_source);
    m_showLibraryNameSheet = true;
    changed();
}

void MusikImportView::startImportToLibrary()
{
    importToLibrary();
}

void MusikImportView::startImportAsPlaylists()
{
    importAsPlaylists();
}

live::NavigationState *MusikImportView::navigation() const { return m_navigation; }

void MusikImportView::setNavigation(live::NavigationState *navigation) { m_navigation = navigation; }

bool MusikImportView::needsEvent() const
{
    // Missing settings count as having no event, so the imports and their buttons stay off until
    // settings are handed in.
    return !m_settings || m_settings->current().activeEventId.isEmpty();
}

void MusikImportView::openEvents()
{
    if (m_navigation)
        m_navigation->setSelectedNavigation(live::NavigationItem::events);
}

QCoro::Task<void> MusikImportView::importToLibrary()
{
    // Without an event nothing is sent: the bar already says to create one,
    // and the preview keeps its tracks.
    if (m_libraryPreview.isEmpty() || !m_session || isImporting() || needsEvent())
        co_return;
    // The whole preview has to fit. With room for 40 tracks, a preview of 41 is refused with a
    // message and nothing is sent, instead of being cut to 40.
    const qint64 room = remainingRoom(m_serverTrackCount);
    if (m_libraryPreview.size() > room) {
        setSourceError(localizedCount(QStringLiteral("import_too_many_tracks"), m_libraryPreview.size()).arg(room));
        co_return;
    }
    LibraryCalls *client = api();
    if (!client)
        co_return;
    PlaylistImports *imports = handedImports();
    if (!imports)
        co_return;
    m_sourceError.reset();
    m_importResult.reset();

    // Everything the import needs, taken now. It runs in the session's
    // imports, also when the screen goes; its outcome shows through their
    // `finished`.
    LibraryImportInput input;
    const QString source = sourceValue(m_source);
    input.tracks.reserve(m_libraryPreview.size());
    for (const RekordboxTrack &track : std::as_const(m_libraryPreview))
        input.tracks.append(makeTrackInput(track, source));
    const QString trimmed = trimmedOfSpacesAndTabs(m_libraryName);
    // A name of nothing but spaces and tabs is sent as no name at all; "  Party " becomes "Party".
    input.libraryName = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The calls address the active event: the import is for the one active now.
    if (m_settings)
        input.ticket = live::EventTicket(*m_settings);
    // Nothing follows this wait, so unlike the loads no pointer to the screen is needed here.
    co_await imports->importToLibrary(std::move(input), *client);
}

QCoro::Task<void> MusikImportView::importAsPlaylists()
{
    // The ticks alone are enough to start. The preview is not consulted, because the tracks of
    // each playlist are loaded during the import.
    if (m_selectedForImport.isEmpty() || !m_session || isImporting() || needsEvent())
        co_return;
    LibraryCalls *client = api();
    if (!client || !sources())
        co_return;
    PlaylistImports *imports = handedImports();
    if (!imports)
        co_return;
    m_sourceError.reset();
    m_importResult.reset();

    // Source, loader, the ticked playlists and the event are taken once:
    // changing the source meanwhile neither skips the rest nor sends them
    // under another source. The import runs in the session's imports, also
    // when the screen goes; its outcome shows through their `finished`.
    const TrackSourceSnapshot snapshot {m_source, m_dbPath, m_appSupportPath, m_vdjDatabase, m_vdjDatabaseOrder, {}, m_sources};
    PlaylistImportInput input;
    input.source = sourceValue(m_source);
    input.streaming = isStreamingSource(m_source);
    // Captures the snapshot and not the screen, so the import can go on calling it after the
    // screen is closed. No progress callback is passed, so these reads do not move the preview's
    // counter. The local sources the snapshot points to must live as long as the import.
    input.loadTracks = [snapshot](QString playlistId) { return loadTracksOf(snapshot, std::move(playlistId)); };
    // The ids are turned into playlists here in the order they were ticked. An id with no match in
    // the tree is left out, and the first match ends the search, so an id brings in one playlist
    // at most.
    for (const QString &id : std::as_const(m_selectedForImport)) {
        for (const RekordboxPlaylist &node : m_tree.playlists()) {
            if (sameText(node.id, id)) {
                input.playlists.append(node);
                break;
            }
        }
    }
    if (m_settings)
        input.ticket = live::EventTicket(*m_settings);
    co_await imports->importAsPlaylists(std::move(input), *client);
}

bool MusikImportView::isImporting() const
{
    // Asks the imports themselves instead of keeping a flag here, so an import begun by an earlier
    // screen counts too.
    return m_imports && m_imports->isRunning();
}

void MusikImportView::setImports(PlaylistImports *imports)
{
    if (!m_imports.reset(imports))
        return;
    // Busy while one runs, also one an earlier showing started; its outcome when it ends.
    m_imports.connect(&PlaylistImports::runningChanged, &MusikImportView::changed);
    m_imports.connect(&PlaylistImports::finished, &MusikImportView::showImportOutcome);
    Q_EMIT importsChanged();
    // One that ended while no screen was shown.
    showImportOutcome();
    changed();
}

void MusikImportView::showImportOutcome()
{
    const std::optional<PlaylistImportOutcome> outcome = m_imports ? m_imports->takeOutcome() : std::nullopt;
    if (!outcome)
        return;
    // Replaced with every outcome, even by an empty result, whereas the source error below is
    // touched only when the outcome carries errors.
    m_importResult = outcome->result;
    if (outcome->errors)
        m_sourceError = outcome->errors;
    // A total known from the outcome wins over adding up. With 300 on the counter, a held count of
    // 340 sets it to 340; if only 40 added tracks are known, 300 + 40 gives the same.
    if (outcome->heldTracks)
        m_serverTrackCount = *outcome->heldTracks;
    else if (outcome->addedTracks)
        m_serverTrackCount += *outcome->addedTracks;
    changed();
}

// ---- derived texts ----------------------------------------------------------

QString MusikImportView::counterColor() const { return trackCounterColor(m_serverTrackCount); }

QString MusikImportView::counterText() const
{
    return countText(QStringLiteral("%lld / 1000 Tracks"), m_serverTrackCount);
}

QString MusikImportView::counterSymbol() const
{
    // The warning begins at the limit itself: 999 still shows the info symbol, 1000 the triangle.
    return m_serverTrackCount > 999 ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle");
}

bool MusikImportView::limitReached() const { return remainingRoom(m_serverTrackCount) == 0; }

QString MusikImportView::playlistContent() const
{
    // Loading and error are shown here only while no playlists are listed. During a reload the old
    // list therefore stays visible, and an error that comes up beside a list is shown by
    // previewContent() instead.
    const bool empty = m_tree.playlists().isEmpty();
    if (isLoadingPlaylists() && empty)
        return QStringLiteral("loading");
    if (m_sourceError && empty)
        return QStringLiteral("error");
    if (empty)
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

QString MusikImportView::playlistsHeader() const
{
    return formatText(QStringLiteral("import_source_playlists"), {sourceLabel(m_source)});
}

QString MusikImportView::emptyPlaylistsText() const
{
    return formatText(QStringLiteral("import_no_playlists_in_db"), {sourceLabel(m_source)});
}

QString MusikImportView::selectionFooterText() const
{
    qsizetype count = 0;
    if (m_mode == ImportMode::library && !m_selectedPlaylistIds.isEmpty() && !allTracksSelected())
        count = m_selectedPlaylistIds.size();
    else if (m_mode == ImportMode::playlist)
        count = m_selectedForImport.size();
    // The all-tracks entry counts as no single playlist, so the footer stays empty for it.
    if (count == 0)
        return {};
    return formatText(QStringLiteral("import_playlists_selected"), {QString::number(count)});
}

QString MusikImportView::totalLineText() const
{
    if (m_tree.importableCount() < 1)
        return {};
    return localizedCount(QStringLiteral("import_total_playlist_count"), m_tree.importableCount());
}

QString MusikImportView::dbPathLine() const
{
    return m_dbPath.isEmpty() ? QString() : localizedString(QStringLiteral("DB: %@")).replace(QLatin1String("%@"), m_dbPath);
}

QString MusikImportView::appSupportPathLine() const
{
    return m_appSupportPath.isEmpty()
        ? QString()
        : localizedString(QStringLiteral("Support: %@")).replace(QLatin1String("%@"), m_appSupportPath);
}

QString MusikImportView::previewContent() const
{
    // Loading goes before an error. The error appears here only when playlists are listed, since
    // playlistContent() shows it otherwise, and so it is not shown twice.
    if (isLoadingTracks())
        return QStringLiteral("loading");
    if (m_sourceError && !m_tree.playlists().isEmpty())
        return QStringLiteral("error");
    const QList<RekordboxTrack> &shown = m_mode == ImportMode::library ? m_libraryPreview : m_preview;
    return shown.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString MusikImportView::tagProgressText() const
{
    // The total is 0 until the first file count comes in, and tagProgress() uses the same test to
    // avoid dividing by it: 50 of 200 gives 0.25.
    if (!isLoadingTracks() || m_tagsToRead < 1)
        return {};
    return formatText(QStringLiteral("import_reading_tags"), {QString::number(m_tagsRead), QString::number(m_tagsToRead)});
}

double MusikImportView::tagProgress() const
{
    if (!isLoadingTracks() || m_tagsToRead < 1)
        return 0;
    return double(m_tagsRead) / double(m_tagsToRead);
}

QString MusikImportView::previewTitle() const
{
    const qsizetype count = (m_mode == ImportMode::library ? m_libraryPreview : m_preview).size();
    if (m_mode == ImportMode::playlist && m_focusedPlaylistId) {
        if (const RekordboxPlaylist *focused = m_tree.find(*m_focusedPlaylistId)) {
            // The playlist's name goes in last, so a name that itself contains a placeholder is
            // not filled with the count.
            return localizedCount(QStringLiteral("%@ — %lld Tracks"), count).replace(QLatin1String("%@"), focused->name);
        }
    }
    return countText(QStringLiteral("%lld Tracks"), count);
}

QString MusikImportView::dedupNote() const
{
    // Merging can drop a repeated track only when two or more playlists are ticked, so the note is
    // left out below that.
    if (m_mode != ImportMode::library || allTracksSelected() || m_selectedPlaylistIds.size() < 2)
        return {};
    return localizedCount(QStringLiteral("import_from_playlists_deduped"), m_selectedPlaylistIds.size());
}

QString MusikImportView::libraryButtonText() const
{
    return localizedCount(QStringLiteral("import_to_library_btn"), m_libraryPreview.size());
}

bool MusikImportView::libraryButtonEnabled() const
{
    // A preview that fills the remaining room exactly can still be imported. importToLibrary()
    // tests the room, the event and a running import again itself, as things can change between
    // drawing the button and the click.
    const qsizetype n = m_libraryPreview.size();
    // Also off while a preview loads: the import takes what the preview holds.
    return n > 0 && n <= remainingRoom(m_serverTrackCount) && !isImporting() && !isLoadingTracks() && !needsEvent();
}

QString MusikImportView::libraryButtonTooltip() const
{
    const qint64 room = remainingRoom(m_serverTrackCount);
    // The text explains only the case of too many tracks; when the button is off for another
    // reason it stays empty.
    if (m_libraryPreview.size() <= room)
        return {};
    return localizedCount(QStringLiteral("import_over_limit_tooltip"), m_libraryPreview.size()).arg(room);
}

QString MusikImportView::playlistButtonText() const
{
    const qsizetype k = m_selectedForImport.size();
    // One playlist gives "1" and an empty suffix; three give "3" and the suffix from the
    // translations.
    return formatText(QStringLiteral("import_playlists_btn"),
                      {QString::number(k), k == 1 ? QString() : importText("import_playlists_suffix")});
}

bool MusikImportView::playlistButtonEnabled() const
{
    // A preview that is still loading does not matter here, in contrast to the library button,
    // because the import reads the tracks anew.
    return !m_selectedForImport.isEmpty() && !isImporting() && !needsEvent();
}

int MusikImportView::streamingTrackCount() const
{
    int count = 0;
    for (const RekordboxTrack &track : m_libraryPreview) {
        // A service that is missing and one that is an empty text both count as a local track. The
        // preview of the playlist mode is not included.
        if (track.streamingService && !track.streamingService->isEmpty())
            ++count;
    }
    return count;
}

} // namespace jukora::library

#include "moc_MusikImportView.cpp"
