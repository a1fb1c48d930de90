#pragma once

#include "djsoftware/PlaylistExportService.h"

#include "model/AppSettings.h"
#include "model/DJLibrary.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace jukora::playlists {

class PlaylistExportTargets;

// What one run is asked to do, taken when it starts.
struct ExportRunInput {
    QList<Track> tracks;
    QString playlistName;
    bool vdj = false;
    bool serato = false;
    bool rekordbox = false;
    bool spotify = false;
    bool appleMusic = false;
    QString vdjFolder;
    QString seratoFolder;
    AppSettings settings; // one copy for the DJ programs' own folders
};

// Runs the chosen exports one after the other. It belongs to nobody's screen:
// closing the sheet lets it finish, and only a sheet that still exists takes
// its results.
class PlaylistExportRun : public QObject {
    Q_OBJECT

public:
    explicit PlaylistExportRun(PlaylistExportTargets &targets);
    // Runs the exports; the object deletes itself after `finished`.
    void begin(ExportRunInput input) { run(std::move(input)); }

    // The folder of a DJ program: the stored bookmark's folder when it still
    // resolves, else the stored path.
    static QString resolvedFolder(const QByteArray &bookmark, const QString &path);

Q_SIGNALS:
    void finished(QList<jukora::djsoftware::ExportResult> results);

private:
    QCoro::Task<> run(ExportRunInput input);

    PlaylistExportTargets &m_targets;
};

} // namespace jukora::playlists
