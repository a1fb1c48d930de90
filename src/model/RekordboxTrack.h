#pragma once

// The common local track record of every import source (rekordbox, Serato,
// VirtualDJ, the local music library, M3U files and folders). The match
// records hold it by value; its JSON form comes with the DJ software readers.

#include <QString>
#include <QUuid>

#include <optional>

namespace jukora {

struct RekordboxTrack {
    QUuid id = QUuid::createUuid(); // identity of this value; new for every track made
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
    QString djSource; // library the track was gathered from; may be changed later

    bool operator==(const RekordboxTrack &) const = default;
};

} // namespace jukora
