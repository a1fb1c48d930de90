#pragma once

// The local copy of the DJ's rekordbox track data that the players are served
// from, and the map from the web service's track ids to rekordbox content ids:
// tracks.json, idmap.json and the artwork folder in
// $XDG_DATA_HOME/Jukora/CDJLibrary. Also the two answers of the rekordbox
// module that fill them.

#include "CDJLibraryContent.h"

#include "cdjlink/CDJRecords.h"
#include "model/Json.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace jukora::cdjlibrary {

class CDJTrackCache {
public:
    // An empty folder means the default one.
    explicit CDJTrackCache(QString folder = {});

    // $XDG_DATA_HOME/Jukora/CDJLibrary (~/.local/share when unset).
    static QString defaultFolder();

    // Each is created with its parents when asked for; a failure is ignored.
    QString folder() const;
    QString artworkFolder() const;

    // Missing or unreadable files give empty tables. Of several tracks with
    // one id the first stays; id-map keys that are not decimal integers and
    // values that are not content ids are skipped.
    QHash<quint32, CDJTrack> loadTracks() const;
    QHash<qint64, quint32> loadIdMap() const;

    // Whole-file atomic writes; false when the file could not be written (the
    // old one stays).
    bool saveTracks(const QHash<quint32, CDJTrack> &tracks) const;
    bool saveIdMap(const QHash<qint64, quint32> &idMap) const;

private:
    QString m_folder;
};

// The answer of "resolve_cdj_content_ids".
struct ResolveReply {
    bool ok = false;
    QMap<QString, QString> map;  // track id text → content id text
    QStringList unresolved;
    std::optional<QString> error; // the failure's code
    QString detail;               // and its technical detail
    static ResolveReply decode(json::Reader &r);
};

// A track whose recorded file path names no drive of rekordbox's Wine prefix.
struct UnresolvedTrackPath {
    QString id;   // content id text
    QString path; // as rekordbox recorded it
    QString reason; // why it leads to no file
    static UnresolvedTrackPath decode(json::Reader &r);
};

// The answer of "export_cdj_tracks".
struct ExportReply {
    bool ok = false;
    QList<CDJTrack> tracks;
    QStringList missing;
    QList<UnresolvedTrackPath> unresolved;
    std::optional<QString> error; // the failure's code
    QString detail;               // and its technical detail
    static ExportReply decode(json::Reader &r);
};

// The request of "resolve_cdj_content_ids": one object per entry with the
// track id, the local file of the track (or "") and title and artist.
QByteArray resolveRequestJson(const QList<Wanted> &wanted,
                              const std::function<std::optional<QString>(qint64 trackId)> &localPath);
// The request of "export_cdj_tracks": the content ids as a JSON array of numbers.
QByteArray exportRequestJson(const QList<quint32> &ids);

} // namespace jukora::cdjlibrary
