#pragma once

#include "LibraryModels.h"
#include "LoadGate.h"
#include "live/EventRoster.h"

#include "live/ActionGuard.h"

#include "model/DJLibrary.h"
#include "model/Track.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}
namespace jukora::live {
class NavigationState;
}
Q_MOC_INCLUDE("live/NavigationState.h")
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("LibraryCalls.h")

namespace jukora::library {

class LibraryCalls;
class LocalSources;

// The library browser: the DJ's server libraries on the left, the tracks of
// the selected one on the right with a source filter and a search, and the
// library actions (rename, delete, delete one source's tracks, hide a track
// from guests).
//
// A track load applies its result only while the library it was asked for
// is still the selected one, and only the newest ends the busy flag. The
// search filters the listed tracks by title and artist as typed; Return
// reloads the library.
//
// The calls of an event (its preferences, its tracks of a source, deleting
// them, hiding a track) name the event active when they start. Deleting a
// source's tracks goes to the event whose count the DJ confirmed; when
// another event is active by the time the DJ confirms, nothing is deleted
// and the alert asks to choose the source again. Preferences or a track count
// read for an event left meanwhile are dropped.
class LibraryView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryViewModel)
    Q_PROPERTY(jukora::library::LocalSources *sources MEMBER m_sources WRITE setSources) // covers the enrichment found; JukoraApp hands in its own
    Q_PROPERTY(jukora::library::LibraryCalls *api MEMBER m_api WRITE setApi) // the web-service calls; JukoraApp hands in its own
    Q_PROPERTY(jukora::live::NavigationState *navigation READ navigation WRITE setNavigation NOTIFY navigationChanged) // where "import" leads
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // the active event
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster) // the saved events
    Q_PROPERTY(jukora::library::LibraryListModel *libraryRows READ libraryRows CONSTANT)
    Q_PROPERTY(jukora::library::ServerTrackListModel *trackRows READ trackRows CONSTANT)
    Q_PROPERTY(qint64 selectedLibraryId READ selectedLibraryIdValue WRITE selectLibrary NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedLibrary READ hasSelectedLibrary NOTIFY stateChanged)
    Q_PROPERTY(QString selectedLibraryName READ selectedLibraryName NOTIFY stateChanged)
    Q_PROPERTY(QString selectedLibraryCountText READ selectedLibraryCountText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingLibraries READ isLoadingLibraries NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingTracks READ isLoadingTracks NOTIFY stateChanged)
    Q_PROPERTY(QStringList availableSources READ availableSources NOTIFY stateChanged)
    Q_PROPERTY(QStringList sourceLabels READ sourceLabels NOTIFY stateChanged)
    Q_PROPERTY(QString selectedSource READ selectedSourceText WRITE setSelectedSourceText NOTIFY stateChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteLibraryConfirm READ showDeleteLibraryConfirm WRITE setShowDeleteLibraryConfirm NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteSourceConfirm READ showDeleteSourceConfirm WRITE setShowDeleteSourceConfirm NOTIFY stateChanged)
    Q_PROPERTY(bool isDeletingSource READ isDeletingSource NOTIFY stateChanged)
    Q_PROPERTY(bool showRenameSheet READ showRenameSheet WRITE setShowRenameSheet NOTIFY stateChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY stateChanged)
    // "loading", "list" or "none" (no library selected).
    Q_PROPERTY(QString contentCase READ contentCase NOTIFY stateChanged)
    // Over the list: "emptyLibrary", "noneFromSource" or "".
    Q_PROPERTY(QString listOverlay READ listOverlay NOTIFY stateChanged)
    Q_PROPERTY(QString noneFromSourceText READ noneFromSourceText NOTIFY stateChanged)
    Q_PROPERTY(QString deleteLibraryMessage READ deleteLibraryMessage NOTIFY stateChanged)
    Q_PROPERTY(QString deleteSourceTitle READ deleteSourceTitle NOTIFY stateChanged)
    Q_PROPERTY(QString deleteSourceMessage READ deleteSourceMessage NOTIFY stateChanged)
    // The event holds tracks of the source: the dialog offers the deletion.
    Q_PROPERTY(bool canDeleteSource READ canDeleteSource NOTIFY stateChanged)

public:
    live::EventRoster *roster() const { return m_roster; }
    void setRoster(live::EventRoster *roster) { m_roster = roster; }
    explicit LibraryView(QObject *parent = nullptr);
    ~LibraryView() override;

    live::NavigationState *navigation() const;
    void setNavigation(live::NavigationState *navigation);
    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    void setApi(LibraryCalls *api) { m_api = api; }
    void setSources(LocalSources *sources);

    LibraryListModel *libraryRows() { return &m_libraryRows; }
    ServerTrackListModel *trackRows() { return &m_trackRows; }
    const QList<DJLibrary> &libraries() const { return m_libraries; }
    const std::optional<qint64> &selectedLibraryId() const { return m_selectedLibraryId; }
    qint64 selectedLibraryIdValue() const { return m_selectedLibraryId.value_or(-1); }
    const std::optional<qint64> &activeLibraryId() const { return m_activeLibraryId; }
    std::optional<DJLibrary> selectedLibrary() const;
    bool hasSelectedLibrary() const { return selectedLibrary().has_value(); }
    QString selectedLibraryName() const;
    QString selectedLibraryCountText() const;
    bool isLoadingLibraries() const { return m_isLoadingLibraries; }
    const QList<Track> &tracks() const { return m_tracks; }
    bool isLoadingTracks() const { return m_trackLoads.busy(); }
    QStringList availableSources() const { return m_availableSources; }
    QStringList sourceLabels() const;
    const std::optional<QString> &selectedSource() const { return m_selectedSource; }
    QString selectedSourceText() const { return m_selectedSource.value_or(QString()); }
    // An empty text chooses all sources.
    void setSelectedSourceText(const QString &source);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // The tracks the list shows: of the chosen source, matching the search
    // (a copy, for checks; the list reads them from `trackRows`).
    QList<Track> shownTracks() const;
    // How many tracks are of the chosen source (all when none is chosen).
    qsizetype sourceFilteredCount() const { return m_sourceFilteredCount; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    bool showDeleteLibraryConfirm() const { return m_showDeleteLibraryConfirm; }
    void setShowDeleteLibraryConfirm(bool shown);
    bool showDeleteSourceConfirm() const { return m_showDeleteSourceConfirm; }
    void setShowDeleteSourceConfirm(bool shown);
    bool isDeletingSource() const { return m_isDeletingSource; }
    bool showRenameSheet() const { return m_showRenameSheet; }
    void setShowRenameSheet(bool shown);
    QString renameText() const { return m_renameText; }
    void setRenameText(const QString &text);
    QString contentCase() const;
    QString listOverlay() const;
    QString noneFromSourceText() const;
    QString deleteLibraryMessage() const;
    QString deleteSourceTitle() const;
    QString deleteSourceMessage() const;
    bool canDeleteSource() const { return m_sourceDeletionEventCount > 0; }
    std::optional<qint64> sourceDeletionEventCount() const
    {
        return m_sourceDeletionCounted ? std::optional<qint64>(m_sourceDeletionEventCount) : std::nullopt;
    }
    // The event the count was read in, which a confirmed deletion addresses.
    const QString &sourceDeletionEventId() const { return m_sourceDeletionEventId; }

    // Library id -> names of the saved events that use it.
    static QHash<qint64, QStringList> eventNamesByLibrary(const QList<SavedEvent> &events);

    Q_INVOKABLE void appeared();
    QCoro::Task<void> loadLibraries();
    QCoro::Task<void> loadTracks();
    Q_INVOKABLE void refresh();
    // A click in the list or an operation chose this library (-1: none).
    Q_INVOKABLE void selectLibrary(qint64 libraryId);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void goToImport();

    Q_INVOKABLE void beginRenameSelected();
    Q_INVOKABLE void beginRename(qint64 libraryId);
    Q_INVOKABLE void confirmRename();
    QCoro::Task<void> renameSelectedLibrary();
    Q_INVOKABLE void beginDeleteSelected();
    Q_INVOKABLE void beginDelete(qint64 libraryId);
    Q_INVOKABLE void confirmDeleteLibrary();
    QCoro::Task<void> deleteSelectedLibrary();
    // The delete-source menu: filter on the source, count the active event's
    // tracks of it, then ask.
    Q_INVOKABLE void chooseSourceToDelete(const QString &source);
    QCoro::Task<void> prepareSourceDeletion(QString source);
    Q_INVOKABLE void confirmDeleteSource();
    QCoro::Task<void> deleteSelectedSourceTracks();
    Q_INVOKABLE void toggleHidden(qint64 trackId);
    QCoro::Task<void> toggleTrackHidden(Track track);

Q_SIGNALS:
    void navigationChanged();
    void settingsChanged();
    void stateChanged();

private:
    QPointer<live::EventRoster> m_roster; // the saved events
    // The handed-in calls; nullptr (logged, and "not available" shown) when none were.
    LibraryCalls *api();
    // The event active now; empty without one (its calls then fail with
    // "no active event" before anything is sent).
    QString activeEventId() const;
    void changed() { Q_EMIT stateChanged(); }
    void setLibraries(QList<DJLibrary> libraries);
    void setTracks(QList<Track> tracks);
    void applyFilter();
    void setError(const QString &description);

    QPointer<live::NavigationState> m_navigation;
    QPointer<SettingsStore> m_settings;
    LibraryCalls *m_api = nullptr;
    LocalSources *m_sources = nullptr;

    QList<DJLibrary> m_libraries;
    std::optional<qint64> m_selectedLibraryId;
    std::optional<qint64> m_activeLibraryId;
    bool m_isLoadingLibraries = false;
    QList<Track> m_tracks;
    QList<QString> m_foldedTrackText; // title and artist per track, for the search
    qsizetype m_sourceFilteredCount = 0;
    QStringList m_availableSources;
    std::optional<QString> m_selectedSource;
    QString m_searchQuery;
    std::optional<QString> m_errorMessage;
    bool m_showDeleteLibraryConfirm = false;
    bool m_showDeleteSourceConfirm = false;
    bool m_isDeletingSource = false;
    bool m_showRenameSheet = false;
    QString m_renameText;
    bool m_sourceDeletionCounted = false;
    qint64 m_sourceDeletionEventCount = 0;
    QString m_sourceDeletionEventId;
    live::ReplyGeneration m_sourceCounts; // the newest count opens the dialog
    LoadGate m_trackLoads; // the newest load ends the busy flag
    QMetaObject::Connection m_artworkConnection;

    LibraryListModel m_libraryRows;
    ServerTrackListModel m_trackRows;
};

} // namespace jukora::library
