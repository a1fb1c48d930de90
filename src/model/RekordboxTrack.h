#pragma once

// The common local track and playlist records of every import source
// (rekordbox, Serato, VirtualDJ, the local music library, M3U files and
// folders), and the two answers of the rekordbox library module that carry
// records of their own. The JSON keys are those of the module's answers.

#include "model/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace jukora {

struct RekordboxTrack {
    QUuid id = QUuid::createUuid(); // identity of this value; new for every track made; not coded
    QString title;
    QString artist;
    QString genre;
    qint64 duration = 0; // whole seconds; 0 when unknown
    std::optional<double> bpm;
    std::optional<QString> key; // in the source's own notation
    std::optional<QString> contentId; // the source's own identifier of the track
    std::optional<QString> folderPath; // absolute path of the audio file
    std::optional<QString> streamingService;
    std::optional<QString> streamingServiceId;
    std::optional<QString> isrc;
    QString djSource; // library the track was gathered from; may be changed later; not coded
    // The module found no Linux file for the recorded path (a Windows drive
    // that rekordbox's Wine prefix does not have, a name that two entries
    // differing only in letter case share); read only, not written.
    bool pathUnresolved = false;
    std::optional<QString> pathProblem; // why, in words for the log

    bool operator==(const RekordboxTrack &) const = default;

    // Every key may be missing or null; a present value of the wrong type fails.
    static RekordboxTrack decode(json::Reader &r);
    QJsonObject toJson() const;
};

// A playlist or folder node of a local library.
struct RekordboxPlaylist {
    QString id;
    QString name;
    qint64 trackCount = 0;
    std::optional<QString> path;      // carried, not interpreted
    std::optional<qint64> sequence;   // carried, not interpreted
    std::optional<QString> parentId;  // the folder holding this node; none at the top
    bool isFolder = false;

    bool operator==(const RekordboxPlaylist &) const = default;

    static RekordboxPlaylist decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Whether the library module could open and read the database.
struct RekordboxAccessValidation {
    bool ok = false; // a missing or null "ok" reads as false
    // The module answers a failure's code; the rekordbox service puts its
    // text in the interface language here.
    std::optional<QString> error;
    std::optional<QString> type; // label of the database found
    std::optional<qint64> trackCount;
    // Key checks only: the key did not open the database; the database is encrypted.
    bool wrongKey = false;
    bool encrypted = false;
    std::optional<QString> detail; // the failure's technical detail, when there is one

    bool operator==(const RekordboxAccessValidation &) const = default;

    static RekordboxAccessValidation decode(json::Reader &r);
    QJsonObject toJson() const;
};

// What the library module reads as playing now.
struct RekordboxNowPlaying {
    QString title;
    QString artist;

    bool operator==(const RekordboxNowPlaying &) const = default;

    static RekordboxNowPlaying decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
