/*
 * Lists the playlists of the Music library and hands the chosen one's id to the base class's
 * startMatch(). loadPlaylistsTask() connects the library reader and copies its playlists into one
 * list, from which the filtered rows and the counts are worked out anew on each read. Search text,
 * type switches and load state share one signal, so a change to one makes QML read the others
 * again too. Services are looked up through handedIn() at each use, and a missing one ends the
 * action early.
 */
#include "AppleMusicMatchView.h"

#include "matching/ITunesLibraryService.h"
#include "model/LocalizedString.h"
#include "platform/PreferencesStore.h"
#include "ui/HandedIn.h"

#include <QUrl>

namespace jukora::matchscreens {

MatchScreenPolicy AppleMusicMatchView::appleMusicPolicy()
{
    MatchScreenPolicy policy;
    policy.logPrefix = QStringLiteral("[AppleMusicMatch] ");
    policy.preferenceKey = QStringLiteral("appleMusicMatchSource");
    policy.musicAppSource = false;
    policy.libraryFigures = false;
    policy.emptyPlaylistIsError = false;
    policy.upload = {QStringLiteral("applemusic"), QStringLiteral("applemusic:")};
    policy.metaKey = QStringLiteral("applemusic_playlist_meta");
    policy.metaWithOwner = false;
    policy.importSuccessKey = QStringLiteral("applemusic_import_success");
    policy.fetchingKey = QStringLiteral("applemusic_loading_tracks");
    policy.fetchedKey = QStringLiteral("applemusic_loaded_tracks");
    return policy;
}

AppleMusicMatchView::AppleMusicMatchView(QObject *parent)
    : MatchScreen(appleMusicPolicy(), QStringLiteral("Apple Music"), parent)
{
}

AppleMusicMatchView::AppleMusicMatchView(MatchScreenServices services, QObject *parent)
    : AppleMusicMatchView(parent)
{
    ownServices(std::move(services));
}

matching::ITunesLibraryService *AppleMusicMatchView::musicLibrary()
{
    return ui::handedIn(services().musicLibrary, this, "musicLibrary", errorLine());
}

void AppleMusicMatchView::setSwitch(bool &flag, bool on)
{
    // Works on whichever switch the setter passes by reference; the early return keeps a binding
    // that writes the same value back from signalling again.
    if (flag == on)
        return;
    flag = on;
    Q_EMIT playlistsChanged();
}

void AppleMusicMatchView::setPlaylistSearchQuery(const QString &text)
{
    if (text == m_playlistSearchQuery)
        return;
    m_playlistSearchQuery = text;
    Q_EMIT playlistsChanged();
}

QList<AppleMusicPlaylistInfo> AppleMusicMatchView::filteredPlaylists() const
{
    QList<AppleMusicPlaylistInfo> out;
    for (const AppleMusicPlaylistInfo &playlist : m_userPlaylists) {
        bool shown = false;
        switch (playlist.kind) {
        case AppleMusicPlaylistKind::regular:
            shown = m_showRegular;
            break;
        case AppleMusicPlaylistKind::smart:
            shown = m_showSmart;
            break;
        case AppleMusicPlaylistKind::system:
            shown = m_showSystem;
            break;
        case AppleMusicPlaylistKind::folder:
            shown = m_showFolders;
            break;
        }
        // A row needs both its type's switch and the name match: with the starting switches, the
        // query house shows a regular playlist Deep House but not a folder of that name.
        if (shown && (m_playlistSearchQuery.isEmpty() || playlist.name.contains(m_playlistSearchQuery, Qt::CaseInsensitive)))
            out.append(playlist);
    }
    return out;
}

QVariantList AppleMusicMatchView::filteredPlaylistItems() const
{
    QVariantList items;
    for (const AppleMusicPlaylistInfo &playlist : filteredPlaylists())
        items.append(QVariantMap {{QStringLiteral("id"), playlist.id},
                                  {QStringLiteral("name"), playlist.name},
                                  {QStringLiteral("trackCountText"), localizedCount(QStringLiteral("applemusic_playlist_track_count"), playlist.trackCount)}});
    return items;
}

qsizetype AppleMusicMatchView::playlistCount(AppleMusicPlaylistKind kind) const
{
    return std::count_if(m_userPlaylists.cbegin(), m_userPlaylists.cend(),
                         [kind](const AppleMusicPlaylistInfo &p) { return p.kind == kind; });
}

QString AppleMusicMatchView::countsText() const
{
    // Counts the whole list, not the filtered one, as regular / smart / system, so 12, 3 and 5
    // give 12 / 3 / 5; folders are left out.
    return QStringLiteral("%1 / %2 / %3")
        .arg(playlistCount(AppleMusicPlaylistKind::regular))
        .arg(playlistCount(AppleMusicPlaylistKind::smart))
        .arg(playlistCount(AppleMusicPlaylistKind::system));
}

QString AppleMusicMatchView::emptyResultText() const
{
    if (m_playlistSearchQuery.isEmpty())
        return localizedString(QStringLiteral("applemusic_no_playlists_of_types"));
    return localizedString(QStringLiteral("applemusic_no_playlists_for_search")).arg(m_playlistSearchQuery);
}

void AppleMusicMatchView::appeared()
{
    // Showing the screen again keeps a list already loaded; an empty one, also after a failed
    // load, is read again.
    if (m_userPlaylists.isEmpty())
        loadPlaylists();
}

void AppleMusicMatchView::loadPlaylists()
{
    loadPlaylistsTask();
}

QCoro::Task<void> AppleMusicMatchView::loadPlaylistsTask()
{
    // The screen can be closed while connect() runs; this pointer is tested before a member is
    // used after the await.
    const QPointer<AppleMusicMatchView> screen(this);
    matching::ITunesLibraryService *library = musicLibrary();
    if (!library)
        co_return;
    m_isLoadingPlaylists = true;
    m_musicPermissionDenied = false;
    Q_EMIT playlistsChanged();
    const QString path = musicLibraryPath();
    const std::optional<matching::ITunesLibraryError> error = co_await library->connect(path);
    if (!screen)
        co_return;
    if (!error) {
        // The list is replaced only on success; a failed or denied load leaves the earlier rows in
        // place.
        m_userPlaylists = library->playlists();
        logLine(QStringLiteral("%1 Playlists geladen").arg(m_userPlaylists.size()));
    } else if (error->kind() == matching::ITunesLibraryError::Kind::denied) {
        // Denied access has its own flag and sets no error message, so the view can tell it from
        // other failures.
        m_musicPermissionDenied = true;
    } else {
        logLine(QStringLiteral("Playlists laden fehlgeschlagen: ") + error->description());
        setErrorMessage(error->description());
    }
    m_isLoadingPlaylists = false;
    Q_EMIT playlistsChanged();
}

void AppleMusicMatchView::retry()
{
    if (matching::ITunesLibraryService *library = musicLibrary())
        library->reset();
    loadPlaylists();
}

void AppleMusicMatchView::chooseLibraryFile(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    if (path.isEmpty())
        return;
    platform::PreferencesStore *store = ui::handedIn(services().preferences, this, "preferences", errorLine());
    if (!store)
        return;
    // The path has to be stored before retry(), whose load asks for the library path again; the
    // old error is cleared in between so that one from the new load stays visible.
    matching::setMusicLibraryExportPath(*store, path);
    setErrorMessage(QString());
    retry();
}

void AppleMusicMatchView::choosePlaylist(const QString &playlistId)
{
    startMatch(playlistId);
}

QCoro::Task<FetchedPlaylist> AppleMusicMatchView::fetchPlaylist(QString playlistId)
{
    FetchedPlaylist out;
    // A missing service is reported in the returned value's error instead of the error line, so
    // the caller gets the reason together with the otherwise default result.
    PlaylistFetcher *playlists
        = ui::handedIn(services().playlists, this, "playlists", [&out](const QString &text) { out.error = text; });
    if (!playlists)
        co_return out;
    co_return co_await playlists->musicLibraryPlaylist(playlistId, musicLibraryPath());
}

} // namespace jukora::matchscreens

#include "moc_AppleMusicMatchView.cpp"
