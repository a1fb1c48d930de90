#pragma once

#include "djsoftware/PlaylistExportService.h"

#include "model/AppSettings.h"
#include "model/DJLibrary.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace jukora {
class SettingsStore;
}

namespace jukora::playlists {

class PlaylistExportTargets;

// The targets in the order in which the sheet shows and runs them.
inline constexpr djsoftware::DJSoftwareType kExportTargetOrder[] = {
    djsoftware::DJSoftwareType::virtualDJ, djsoftware::DJSoftwareType::serato, djsoftware::DJSoftwareType::rekordbox,
    djsoftware::DJSoftwareType::spotify, djsoftware::DJSoftwareType::appleMusic,
};

// The export of one server playlist to the chosen DJ programs and streaming
// accounts: one checkbox per target with how many tracks it can take, the
// folder texts of the DJ programs (kept in the settings), one run and one
// result line per attempted target.
class PlaylistExportSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaylistExportSheetModel)
    QML_UNCREATABLE("made by the screens that show it")
    Q_PROPERTY(QString playlistName READ playlistName CONSTANT)
    Q_PROPERTY(bool vdjEnabled MEMBER m_vdjEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool seratoEnabled MEMBER m_seratoEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool rbEnabled MEMBER m_rbEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool spotifyEnabled MEMBER m_spotifyEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool appleMusicEnabled MEMBER m_appleMusicEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString vdjFolder MEMBER m_vdjFolder NOTIFY stateChanged)
    Q_PROPERTY(QString seratoFolder MEMBER m_seratoFolder NOTIFY stateChanged)
    Q_PROPERTY(QString rbFolder MEMBER m_rbFolder NOTIFY stateChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY stateChanged)
    Q_PROPERTY(bool showResults READ showResults NOTIFY stateChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY stateChanged)
    Q_PROPERTY(bool rekordboxRunning READ rekordboxRunning NOTIFY stateChanged)
    Q_PROPERTY(bool showStreamingSection READ showStreamingSection NOTIFY stateChanged)
    // One map per shown target row: {key, name, symbol, count, badgeText,
    // badgeGreen, checkable, note, hint, streaming}.
    Q_PROPERTY(QVariantList targetRows READ targetRows NOTIFY stateChanged)
    // The same for the streaming targets that have tracks to take.
    Q_PROPERTY(QVariantList streamingRows READ streamingRows NOTIFY stateChanged)
    // {name, failed, detail} per result, in run order.
    Q_PROPERTY(QVariantList resultRows READ resultRows NOTIFY stateChanged)

public:
    // The sheet for a playlist (its tracks as loaded) over the DJ's settings,
    // exporting to `targets` (the screen's, which outlive every run). The
    // folder texts are filled from the settings at once.
    static PlaylistExportSheet *create(const ServerPlaylist &playlist, SettingsStore *settings,
                                       PlaylistExportTargets &targets, QObject *parent = nullptr);
    PlaylistExportSheet(ServerPlaylist playlist, SettingsStore *settings, PlaylistExportTargets &targets,
                        QObject *parent = nullptr);

    QString playlistName() const { return m_playlist.name; }
    QList<Track> tracks() const { return m_playlist.tracks.value_or(QList<Track>()); }
    bool isExporting() const { return m_isExporting; }
    bool showResults() const { return m_showResults; }
    const QList<djsoftware::ExportResult> &results() const { return m_results; }

    // How many tracks the target can take as the form shows it: rekordbox
    // counts 0 while it runs.
    qint64 shownCount(djsoftware::DJSoftwareType target) const;
    bool rekordboxRunning() const { return m_rekordboxRunning; }
    bool canExport() const;
    bool showStreamingSection() const;
    QVariantList targetRows() const { return rowsOf(false); }
    QVariantList streamingRows() const { return rowsOf(true); }
    QVariantList resultRows() const;
    // A result row's text: the error, or the counts with every replaced file and a warning.
    static QString resultDetail(const djsoftware::ExportResult &result);

    void setChosen(djsoftware::DJSoftwareType target, bool chosen);
    void setFolderText(djsoftware::DJSoftwareType target, const QString &text);

    Q_INVOKABLE void setChosenByKey(const QString &key, bool chosen);
    Q_INVOKABLE void setFolderByKey(const QString &key, const QString &text);
    Q_INVOKABLE void loadFolders();
    Q_INVOKABLE void saveFolders();
    // Draws again: the counts, the rekordbox process and the Spotify sign-in
    // are read anew.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void runExport();

Q_SIGNALS:
    void stateChanged();

private:
    PlaylistExportTargets &targets() const;
    QVariantList rowsOf(bool streaming) const;
    void takeResults(const QList<djsoftware::ExportResult> &results);
    // Every change of the sheet's state redraws it, which reads whether
    // rekordbox runs and Spotify is signed in (neither is watched).
    void changed();

    ServerPlaylist m_playlist;
    QPointer<SettingsStore> m_settings;
    PlaylistExportTargets *m_targets;

    bool m_vdjEnabled = false;
    bool m_seratoEnabled = false;
    bool m_rbEnabled = false;
    QString m_vdjFolder;
    QString m_seratoFolder;
    QString m_rbFolder;
    bool m_spotifyEnabled = false;
    bool m_appleMusicEnabled = false;
    bool m_isExporting = false;
    QList<djsoftware::ExportResult> m_results;
    bool m_showResults = false;
    // Per opening: the file checks of a long playlist are too slow for every redraw.
    std::array<qint64, 5> m_counts {};
    bool m_rekordboxRunning = false;
    bool m_spotifyLoggedIn = false;
};

} // namespace jukora::playlists
