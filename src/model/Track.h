#pragma once

// A track of a server-side library, the form in which an import uploads one,
// and the resolution of a stored track path to a file on this computer.

#include "model/Json.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace jukora {

struct Track {
    qint64 id = 0;
    QString title;
    QString artist;
    QString genre;
    double bpm = 0.0;
    QString keyNotation;
    qint64 durationSeconds = 0;
    QString source;   // origin: "rekordbox", "serato", "virtualdj", ...
    QString sourceId; // identifier or file path within the origin
    qint64 requestCount = 0;
    qint64 voteCount = 0;
    bool hidden = false;
    bool isHotlist = false;
    std::optional<qint64> hotlistPosition;
    std::optional<qint64> position;
    std::optional<QString> folderPath; // the stored file path
    std::optional<QString> streamingService;
    std::optional<QString> streamingServiceId;
    std::optional<QString> isrc;
    std::optional<QString> rekordboxId; // never empty when present; read, never written
    std::optional<QString> externalId;

    bool operator==(const Track &) const = default;

    // The track's file on this computer: the resolved folder path (unless it
    // names an existing folder), else the resolved source id of a Serato or
    // VirtualDJ track, else nothing.
    std::optional<QString> localFilePath() const;

    static Track decode(json::Reader &r);
    QJsonObject toJson() const;
};

size_t qHash(const Track &track, size_t seed = 0) noexcept;

// One track of an upload to a library.
struct TrackInput {
    QString title;
    QString artist;
    std::optional<QString> genre;
    std::optional<double> bpm;
    std::optional<QString> key;
    std::optional<qint64> duration; // seconds
    std::optional<QString> source;
    std::optional<QString> sourceId;
    std::optional<QString> folderPath;
    std::optional<QString> rekordboxId;
    std::optional<QString> externalId;
    std::optional<QString> streamingService;
    std::optional<QString> streamingServiceId;
    std::optional<QString> isrc;

    static TrackInput decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Makes a stored track path usable here: relative paths become absolute
// ("/" in front of Users/, Library/ and Volumes/, the real home folder in
// front of anything else, or "/" where only that names an existing file, as
// a Serato path relative to the root volume does), and a path under one of
// the home folder's two Dropbox roots is moved to its twin under the other
// root where that helps.
// Never fails; only tests whether paths exist.
QString resolveTrackPath(const QString &storedPath);

} // namespace jukora
