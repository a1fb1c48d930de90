#pragma once

#include "PlaylistExportSheet.h"
#include "PlaylistRules.h"
#include "RematchImports.h"
#include "RematchSheet.h"
#include "live/EventRoster.h"

#include "model/DJLibrary.h"
#include "ui/ReceivedObject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}
Q_MOC_INCLUDE("model/SettingsStore.h")
Q_MOC_INCLUDE("PlaylistsCalls.h")
Q_MOC_INCLUDE("PlaylistExportTargets.h")

namespace jukora::playlists {

class PlaylistsCalls;

// The DJ's playlists on the web service: the list with its source filter, the
// selected playlist's tracks and how many of them have a file here, deleting,
// hiding tracks from guests, reordering by drag and drop, and the export and
// rematch sheets. Every change goes to the web service at once.
//
// Loads carry a generation number: only the newest load started writes its
// list, and a change made here (a drop, a deletion) outdates the loads started
// before it, so an older answer never undoes it on screen.
class PlaylistsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaylistsViewModel)
    Q_PROPERTY(jukora::playlists::PlaylistExportTargets *exportTargets MEMBER m_exportTargets WRITE setExportTargets) // what the export sheet exports to; JukoraApp hands in its own
    Q_PROPERTY(jukora::playlists::PlaylistsCalls *api MEMBER m_api WRITE setApi) // the web-service calls, also the rematch's; JukoraApp hands in its own
    // Where the rematch sheets read the DJ's library; JukoraApp hands in its own.
    Q_PROPERTY(jukora::playlists::RematchLibraries *rematchLibraries READ rematchLibraries WRITE setRematchLibraries)
    Q_PROPERTY(jukora::SettingsStore *settings READ settings WRITE setSettings NOTIFY settingsChanged) // what the sheets read and keep
    Q_PROPERTY(jukora::live::EventRoster *roster READ roster WRITE setRoster) // the saved events
    Q_PROPERTY(jukora::playlists::RematchImports *rematchImports READ rematchImports WRITE setRematchImports NOTIFY
                   rematchImportsChanged) // the rematch sheets' replacements, which outlive them
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation WRITE setShowDeleteConfirmation NOTIFY stateChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY stateChanged)
    // "" when no filter is set.
    Q_PROPERTY(QString sourceFilter READ sourceFilterText NOTIFY listChanged)
    Q_PROPERTY(bool showSourcePicker READ showSourcePicker NOTIFY listChanged)
    // {text, value} per choice; the first (value "") shows all sources.
    Q_PROPERTY(QVariantList sourceChoices READ sourceChoices NOTIFY listChanged)
    // "list" or "empty".
    Q_PROPERTY(QString listCase READ listCase NOTIFY listChanged)
    Q_PROPERTY(QVariantList playlistRows READ playlistRows NOTIFY listChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY listChanged)
    Q_PROPERTY(qint64 selectedPlaylistId READ selectedPlaylistIdValue NOTIFY listChanged)
    // "none", "tracks" or "loading": what the detail pane shows.
    Q_PROPERTY(QString detailCase READ detailCase NOTIFY listChanged)
    // The detail header of the selected playlist; empty without one.
    Q_PROPERTY(QVariantMap header READ header NOTIFY listChanged)
    Q_PROPERTY(QVariantList trackRows READ trackRows NOTIFY listChanged)
    Q_PROPERTY(QString djMatchSource READ djMatchSourceText WRITE setDjMatchSourceText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList matchSourceChoices READ matchSourceChoices CONSTANT) // {text, value} in the interface language
    // The open sheets; null while closed.
    Q_PROPERTY(jukora::playlists::PlaylistExportSheet *exportSheet READ exportSheet NOTIFY sheetsChanged)
    Q_PROPERTY(jukora::playlists::RematchSheet *rematchSheet READ rematchSheet NOTIFY sheetsChanged)

public:
    live::EventRoster *roster() const { return m_roster; }
    void setRoster(live::EventRoster *roster) { m_roster = roster; }
    explicit PlaylistsView(QObject *parent = nullptr);
    ~PlaylistsView() override;

    SettingsStore *settings() const;
    void setSettings(SettingsStore *settings);
    RematchImports *rematchImports() const { return m_rematchImports.get(); }
    void setRematchImports(RematchImports *imports);
    void setApi(PlaylistsCalls *api) { m_api = api; }
    void setExportTargets(PlaylistExportTargets *targets) { m_exportTargets = targets; }
    RematchLibraries *rematchLibraries() const { return m_rematchLibraries; }
    void setRematchLibraries(RematchLibraries *libraries) { m_rematchLibraries = libraries; }

    const QList<ServerPlaylist> &playlists() const { return m_playlists; }
    bool isLoading() const { return m_isLoading; }
    bool isUpdating() const { return m_isUpdating; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    const std::optional<QString> &error() const { return m_errorMessage; }
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    void setShowDeleteConfirmation(bool value);
    QString deleteMessage() const;

    const std::optional<QString> &sourceFilter() const { return m_sourceFilter; }
    QString sourceFilterText() const { return m_sourceFilter.value_or(QString()); }
    Q_INVOKABLE void setSourceFilter(const QString &source); // "" clears it
    bool showSourcePicker() const;
    QVariantList sourceChoices() const;
    QList<ServerPlaylist> visiblePlaylists() const;
    QString listCase() const;
    QVariantList playlistRows() const;

    const std::optional<qint64> &selectedPlaylistId() const { return m_selectedPlaylistId; }
    bool hasSelection() const { return m_selectedPlaylistId.has_value(); }
    qint64 selectedPlaylistIdValue() const { return m_selectedPlaylistId.value_or(0); }
    std::optional<ServerPlaylist> selectedPlaylist() const;
    QString detailCase() const;
    QVariantMap header() const;
    QVariantList trackRows() const;

    DJMatchSource djMatchSource() const { return m_djMatchSource; }
    QString djMatchSourceText() const { return rawValue(m_djMatchSource); }
    void setDjMatchSourceText(const QString &raw);
    QVariantList matchSourceChoices() const { return djMatchSourceChoices(); }

    PlaylistExportSheet *exportSheet() const { return m_exportSheet; }
    RematchSheet *rematchSheet() const { return m_rematchSheet; }

    Q_INVOKABLE void loadPlaylists();
    Q_INVOKABLE void reloadPlaylists();
    Q_INVOKABLE void selectPlaylist(qint64 id);
    Q_INVOKABLE void clearSelection();
    // The context menu's delete: selects the playlist, then asks.
    Q_INVOKABLE void requestDelete(qint64 id);
    Q_INVOKABLE void deleteSelectedPlaylist();
    Q_INVOKABLE void toggleTrackVisibility(qint64 trackId);
    Q_INVOKABLE bool handleTrackDrop(const QStringList &texts, qint64 targetTrackId);
    Q_INVOKABLE void openExport(qint64 playlistId);
    Q_INVOKABLE void closeExport();
    Q_INVOKABLE void openRematch();
    Q_INVOKABLE void closeRematch();
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void settingsChanged();
    void rematchImportsChanged();
    void stateChanged();
    void listChanged();
    void sheetsChanged();

private:
    QPointer<live::EventRoster> m_roster; // the saved events
    // The handed-in calls; nullptr (logged, and "not available" shown) when none were.
    PlaylistsCalls *api();
    // Outdates every load started so far.
    void outdateLoads();
    QCoro::Task<> runLoad(quint64 generation);
    QCoro::Task<> runOpenExport(qint64 playlistId, quint64 generation);
    QCoro::Task<> runDelete(ServerPlaylist playlist);
    QCoro::Task<> runToggleVisibility(Track track);
    QCoro::Task<> runReorder(qint64 playlistId, QList<qint64> trackIds);
    void showExportFor(const ServerPlaylist &playlist);
    void setError(const QString &message);

    QPointer<SettingsStore> m_settings;
    PlaylistsCalls *m_api = nullptr;
    PlaylistExportTargets *m_exportTargets = nullptr;

    QList<ServerPlaylist> m_playlists;
    std::optional<qint64> m_selectedPlaylistId;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    bool m_isUpdating = false;
    std::optional<QString> m_sourceFilter;
    DJMatchSource m_djMatchSource = DJMatchSource::rekordbox;
    bool m_showDeleteConfirmation = false;
    quint64 m_loadGeneration = 0;
    quint64 m_fullLoadGeneration = 0;

    QPointer<PlaylistExportSheet> m_exportSheet;
    QPointer<RematchSheet> m_rematchSheet;
    ui::ReceivedObject<RematchImports> m_rematchImports {this, [this] { Q_EMIT rematchImportsChanged(); }};
    QPointer<RematchLibraries> m_rematchLibraries;
};

} // namespace jukora::playlists
