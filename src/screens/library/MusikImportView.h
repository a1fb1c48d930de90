#pragma once

#include "ImportSource.h"
#include "LibraryCalls.h"
#include "LibraryModels.h"
#include "librarysources/PlaylistFiles.h"
#include "librarysources/TrackFiles.h"
#include "LoadGate.h"
#include "PlaylistImports.h"
#include "PlaylistTree.h"

#include "model/RekordboxTrack.h"
#include "ui/ReceivedObject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class EventSession;
class NavigationState;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("live/EventSession.h")
Q_MOC_INCLUDE("live/NavigationState.h")
Q_MOC_INCLUDE("LibraryCalls.h")

namespace jukora::library {

class LibraryCalls;
class LocalSources;

// The music import screen: a local source's playlists and folders as a tree,
// the preview of the chosen playlists' tracks, and the import of those tracks
// into one server library or of each ticked playlist as a server playlist.
//
// File work (folder scans, crates and their tags, list files, the VirtualDJ
// database) runs on workers. Loads of one kind carry a generation: only the
// newest writes its result and ends its busy flag, so a list or preview of a
// source the DJ has left never lands. Imports take what they need at their
// start and run to their end (uploads and the refresh of the event's cached
// tracks) also when the screen goes away meanwhile; only their writes to the
// screen are skipped then.
//
// The source picker keeps the DJ's choice for the next visit (preferences key
// "musicImportSource", the source's raw value). The music library is read from
// its XML export and named so, while its raw value stays "Music.app". Every
// source whose folder is missing offers its folder panels in the error panel
// (rekordbox two, the others one, the music library its export file), Serato
// and VirtualDJ also in the empty panel, since a folder without lists may be
// the wrong one; a VirtualDJ folder picked once that is gone is said to be gone.
//
// Tracks are always imported into an event: while no event is active the
// lists and previews work as ever, the import buttons are off and the bar
// says to create an event first, with the way to the events screen.
class MusikImportView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MusikImportViewModel)
    Q_PROPERTY(jukora::library::LocalSources *sources MEMBER m_sources WRITE setSources) // rekordbox, the music library; JukoraApp hands in its own
    Q_PROPERTY(jukora::library::LibraryCalls *api MEMBER m_api WRITE setApi) // the web-service calls; JukoraApp hands in its own
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the DJ's folders and the active event
    Q_PROPERTY(jukora::live::EventSession *session READ session WRITE setSession NOTIFY sessionChanged) // its track cache follows an import
    Q_PROPERTY(jukora::library::PlaylistImports *imports READ imports WRITE setImports NOTIFY
                   importsChanged) // the imports, which outlive the screen
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation) // where "go to the events" leads
    // No event is active: nothing can be imported until one is created.
    Q_PROPERTY(bool needsEvent READ needsEvent NOTIFY stateChanged)
    Q_PROPERTY(QString selectedSource READ selectedSourceRaw WRITE selectSourceRaw NOTIFY stateChanged)
    Q_PROPERTY(QString importMode READ importModeRaw WRITE selectModeRaw NOTIFY stateChanged)
    Q_PROPERTY(QStringList sourceNames READ sourceNames CONSTANT)
    Q_PROPERTY(QStringList sourceLabels READ sourceLabels NOTIFY stateChanged) // what the picker shows, in sourceNames' order
    Q_PROPERTY(QString sourceSymbol READ sourceSymbol NOTIFY stateChanged)
    Q_PROPERTY(bool showsMatchScreen READ showsMatchScreen NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingPlaylists READ isLoadingPlaylists NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingTracks READ isLoadingTracks NOTIFY stateChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY stateChanged)
    Q_PROPERTY(QString sourceError READ sourceErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasSourceError READ hasSourceError NOTIFY stateChanged)
    Q_PROPERTY(QString importResult READ importResultText NOTIFY stateChanged)
    Q_PROPERTY(bool hasImportResult READ hasImportResult NOTIFY stateChanged)
    Q_PROPERTY(QString dbPath READ dbPath NOTIFY stateChanged)
    Q_PROPERTY(QString appSupportPath READ appSupportPath NOTIFY stateChanged)
    Q_PROPERTY(qint64 serverTrackCount READ serverTrackCount NOTIFY stateChanged)
    Q_PROPERTY(QString libraryName READ libraryName WRITE setLibraryName NOTIFY stateChanged)
    Q_PROPERTY(bool showLibraryNameSheet READ showLibraryNameSheet WRITE setShowLibraryNameSheet NOTIFY stateChanged)
    Q_PROPERTY(QString playlistSearchQuery READ playlistSearchQuery WRITE setPlaylistSearchQuery NOTIFY stateChanged)
    Q_PROPERTY(bool allTracksSelected READ allTracksSelected NOTIFY stateChanged)
    // Counter of the header.
    Q_PROPERTY(QString counterColor READ counterColor NOTIFY stateChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY stateChanged)
    Q_PROPERTY(QString counterSymbol READ counterSymbol NOTIFY stateChanged)
    Q_PROPERTY(bool limitReached READ limitReached NOTIFY stateChanged)
    // Playlist column: "loading", "error", "empty" or "list"; its texts.
    Q_PROPERTY(QString playlistContent READ playlistContent NOTIFY stateChanged)
    Q_PROPERTY(QString playlistsHeader READ playlistsHeader NOTIFY stateChanged)
    Q_PROPERTY(QString emptyPlaylistsText READ emptyPlaylistsText NOTIFY stateChanged)
    Q_PROPERTY(QString selectionFooterText READ selectionFooterText NOTIFY stateChanged)
    Q_PROPERTY(QString totalLineText READ totalLineText NOTIFY stateChanged)
    Q_PROPERTY(QString dbPathLine READ dbPathLine NOTIFY stateChanged)
    Q_PROPERTY(QString appSupportPathLine READ appSupportPathLine NOTIFY stateChanged)
    Q_PROPERTY(jukora::library::PlaylistRowsModel *playlistRows READ playlistRows CONSTANT)
    // Preview column: "loading", "error", "empty" or "list"; its texts.
    Q_PROPERTY(QString previewContent READ previewContent NOTIFY stateChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY stateChanged)
    // While a track load reads its files' tags: "Reading tags: 120 of 5000"
    // and the part done (0 to 1); empty and 0 otherwise.
    Q_PROPERTY(QString tagProgressText READ tagProgressText NOTIFY stateChanged)
    Q_PROPERTY(double tagProgress READ tagProgress NOTIFY stateChanged)
    Q_PROPERTY(QString dedupNote READ dedupNote NOTIFY stateChanged)
    Q_PROPERTY(jukora::library::LocalTrackListModel *previewRows READ previewRows CONSTANT)
    // Import bar.
    Q_PROPERTY(QString libraryButtonText READ libraryButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool libraryButtonEnabled READ libraryButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString libraryButtonTooltip READ libraryButtonTooltip NOTIFY stateChanged)
    Q_PROPERTY(QString playlistButtonText READ playlistButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool playlistButtonEnabled READ playlistButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(int streamingTrackCount READ streamingTrackCount NOTIFY stateChanged)
    // Where the VirtualDJ folder panel opens; empty: the panel's own default.
    Q_PROPERTY(QString virtualDJPanelFolder READ virtualDJPanelFolder CONSTANT)

public:
    static inline const QString kAllTracksId = QStringLiteral("__ALL__");

    explicit MusikImportView(QObject *parent = nullptr);
    ~MusikImportView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    live::EventSession *session() const;
    void setSession(live::EventSession *session);
    PlaylistImports *imports() const { return m_imports.get(); }
    void setImports(PlaylistImports *imports);
    void setApi(LibraryCalls *api) { m_api = api; }
    void setSources(LocalSources *sources) { m_sources = sources; }
    live::NavigationState *navigation() const;
    void setNavigation(live::NavigationState *navigation);

    // ---- state -----------------------------------------------------------
    ImportSource selectedSource() const { return m_source; }
    ImportMode importMode() const { return m_mode; }
    QString selectedSourceRaw() const { return rawValue(m_source); }
    QString importModeRaw() const { return rawValue(m_mode); }
    QStringList sourceNames() const;
    QStringList sourceLabels() const;
    QString sourceSymbol() const { return pickerSymbol(m_source); }
    bool showsMatchScreen() const { return isStreamingSource(m_source); }
    const QList<RekordboxPlaylist> &rekordboxPlaylists() const { return m_tree.playlists(); }
    const PlaylistTree &tree() const { return m_tree; }
    bool isLoadingPlaylists() const { return m_playlistLoads.busy(); }
    bool isLoadingTracks() const { return m_trackLoads.busy(); }
    // An import under way, also one the session's imports run for an
    // earlier showing of the screen.
    bool isImporting() const;
    bool needsEvent() const;
    const std::optional<QString> &sourceError() const { return m_sourceError; }
    QString sourceErrorText() const { return m_sourceError.value_or(QString()); }
    bool hasSourceError() const { return m_sourceError.has_value(); }
    const std::optional<QString> &importResult() const { return m_importResult; }
    QString importResultText() const { return m_importResult.value_or(QString()); }
    bool hasImportResult() const { return m_importResult.has_value(); }
    QString dbPath() const { return m_dbPath; }
    QString appSupportPath() const { return m_appSupportPath; }
    qint64 serverTrackCount() const { return m_serverTrackCount; }
    QString libraryName() const { return m_libraryName; }
    void setLibraryName(const QString &name);
    bool showLibraryNameSheet() const { return m_showLibraryNameSheet; }
    void setShowLibraryNameSheet(bool shown);
    QString playlistSearchQuery() const { return m_searchQuery; }
    void setPlaylistSearchQuery(const QString &query);
    const QStringList &selectedPlaylistIds() const { return m_selectedPlaylistIds; }
    const QStringList &selectedPlaylistIdsForImport() const { return m_selectedForImport; }
    const std::optional<QString> &focusedPlaylistId() const { return m_focusedPlaylistId; }
    const QList<RekordboxTrack> &libraryPreviewTracks() const { return m_libraryPreview; }
    const QList<RekordboxTrack> &previewTracks() const { return m_preview; }
    const QSet<QString> &expandedFolderIds() const { return m_expanded; }
    bool allTracksSelected() const { return m_selectedPlaylistIds.contains(kAllTracksId); }
    const std::optional<QString> &securityScopedDbPath() const { return m_scopedDb; }
    const std::optional<QString> &securityScopedAppSupportPath() const { return m_scopedAppSupport; }
    const std::optional<QString> &securityScopedVDJPath() const { return m_scopedVdj; }

    QString counterColor() const;
    QString counterText() const;
    QString counterSymbol() const;
    bool limitReached() const;
    QString playlistContent() const;
    QString playlistsHeader() const;
    QString emptyPlaylistsText() const;
    QString selectionFooterText() const;
    QString totalLineText() const;
    QString dbPathLine() const;
    QString appSupportPathLine() const;
    PlaylistRowsModel *playlistRows() { return &m_playlistRows; }
    QString previewContent() const;
    QString previewTitle() const;
    QString tagProgressText() const;
    double tagProgress() const;
    QString dedupNote() const;
    LocalTrackListModel *previewRows() { return &m_previewRows; }
    QString libraryButtonText() const;
    bool libraryButtonEnabled() const;
    QString libraryButtonTooltip() const;
    QString playlistButtonText() const;
    bool playlistButtonEnabled() const;
    int streamingTrackCount() const;
    QString virtualDJPanelFolder() const;

    // ---- actions ---------------------------------------------------------
    // The screen is shown: rekordbox paths, the event's track count, the
    // selected source's playlists.
    Q_INVOKABLE void appeared();
    QCoro::Task<void> appear();
    // The screen goes away: every held folder is let go.
    Q_INVOKABLE void disappeared() { stopSecurityScopedAccess(); }

    void selectSource(ImportSource source);
    void selectSourceRaw(const QString &raw);
    void selectMode(ImportMode mode);
    void selectModeRaw(const QString &raw);

    QCoro::Task<void> loadPlaylists();
    Q_INVOKABLE void reload();
    QCoro::Task<void> reloadPlaylists();
    void checkRekordboxPaths();
    void stopSecurityScopedAccess();
    // A folder or file the DJ picked in a panel: "rekordboxDatabase",
    // "rekordboxAppSupport", "virtualDJ", "serato" or "musicLibrary" (the
    // export file). The folder is remembered for the next panel of its kind.
    Q_INVOKABLE void applyPickedFolder(const QString &kind, const QString &path);
    Q_INVOKABLE void applyPickedUrl(const QString &kind, const QUrl &url) { applyPickedFolder(kind, url.toLocalFile()); }
    // Where the panel of a kind starts: the folder picked last for it, else
    // the parent of the folder stored for it, else where the program keeps
    // it (VirtualDJ's panel folder, "Music" for Serato), else the home folder.
    Q_INVOKABLE QUrl pickerFolder(const QString &kind) const;

    Q_INVOKABLE void toggleAllTracks();
    Q_INVOKABLE void toggleLibraryPlaylist(const QString &id);
    Q_INVOKABLE void togglePlaylistForImport(bool drawnTicked, const QString &id);
    Q_INVOKABLE void toggleFolderExpansion(bool drawnOpen, const QString &id);
    Q_INVOKABLE void clearLibrarySelection();
    Q_INVOKABLE void clearImportSelection();
    QCoro::Task<void> loadLibraryPreview();
    QCoro::Task<void> loadFocusedPlaylistPreview(RekordboxPlaylist playlist);

    // The way to create the event an import needs: the events screen.
    Q_INVOKABLE void openEvents();
    // The library button: the source's name as the library's, then the sheet.
    Q_INVOKABLE void openLibraryNameSheet();
    // The sheet's confirmation and the playlist button.
    Q_INVOKABLE void startImportToLibrary();
    Q_INVOKABLE void startImportAsPlaylists();
    QCoro::Task<void> importToLibrary();
    QCoro::Task<void> importAsPlaylists();

    // The tree as the list shows it (tests).
    QList<PlaylistTreeItem> treeItems() const { return m_tree.items(m_expanded); }

Q_SIGNALS:
    void settingsChanged();
    void sessionChanged();
    void importsChanged();
    void stateChanged();

private:
    // The handed-in calls and sources; nullptr (logged, and "not available"
    // shown as the source's error) when they were not.
    LibraryCalls *api();
    LocalSources *sources();
    // The imports handed in; nullptr (logged, "not available" shown) when none were.
    PlaylistImports *handedImports();
    void changed() { Q_EMIT stateChanged(); }
    void showImportOutcome();
    void setPlaylists(QList<RekordboxPlaylist> playlists);
    void rebuildRows();
    void refreshMarks();
    void setLibraryPreview(QList<RekordboxTrack> tracks);
    void setPreview(QList<RekordboxTrack> tracks);
    void setSourceError(std::optional<QString> error);
    QCoro::Task<void> loadRekordboxPlaylists(quint64 generation);
    QCoro::Task<void> loadSeratoPlaylists(quint64 generation);
    QCoro::Task<void> loadVirtualDJPlaylists(quint64 generation);
    QCoro::Task<void> loadMusicAppPlaylists(quint64 generation);
    bool beginPlaylistLoad(quint64 generation);
    void endPlaylistLoad(quint64 generation);
    quint64 beginTrackLoad();
    void endTrackLoad(quint64 generation);
    librarysources::TagReadProgress tagProgressOf(quint64 generation);
    void showTagProgress(quint64 generation, qsizetype done, qsizetype total);

    QPointer<SettingsStore> m_settings;
    QPointer<live::EventSession> m_session;
    QPointer<live::NavigationState> m_navigation;
    ui::ReceivedObject<PlaylistImports> m_imports {this, [this] { changed(); }};
    LibraryCalls *m_api = nullptr;
    bool m_chosenSourceRead = false; // the stored choice is read once, from the first settings
    LocalSources *m_sources = nullptr;

    ImportSource m_source = ImportSource::rekordbox;
    ImportMode m_mode = ImportMode::library;
    PlaylistTree m_tree;
    std::optional<QString> m_sourceError;
    std::optional<QString> m_importResult;
    QString m_dbPath;
    QString m_appSupportPath;
    qint64 m_serverTrackCount = 0;
    QString m_libraryName = QStringLiteral("Rekordbox");
    bool m_showLibraryNameSheet = false;
    QStringList m_selectedPlaylistIds; // in the order chosen
    QList<RekordboxTrack> m_libraryPreview;
    QStringList m_selectedForImport;   // in the order ticked
    std::optional<QString> m_focusedPlaylistId;
    QList<RekordboxTrack> m_preview;
    QString m_searchQuery;
    QSet<QString> m_expanded;
    std::optional<QString> m_scopedDb;
    std::optional<QString> m_scopedAppSupport;
    librarysources::VDJDatabase m_vdjDatabase;
    QStringList m_vdjDatabaseOrder;
    std::optional<QString> m_scopedVdj;

    qsizetype m_tagsRead = 0;   // of the list a track load reads now
    qsizetype m_tagsToRead = 0;
    LoadGate m_playlistLoads;
    LoadGate m_trackLoads;

    PlaylistRowsModel m_playlistRows;
    LocalTrackListModel m_previewRows;
};

} // namespace jukora::library
