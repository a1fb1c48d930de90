#pragma once

// What the console learns from the local music library and the Apple Music
// side of playlist matching.

#include "model/Json.h"

#include <QString>

#include <array>
#include <optional>

namespace jukora {

// Kind of a library playlist. The raw texts double as the group labels of
// the playlist pickers.
enum class AppleMusicPlaylistKind {
    regular, // "Playlists"
    smart,   // "Smart Playlists"
    system,  // "Systemlisten": one of the library's own special lists
    folder,  // "Ordner"
};

inline constexpr std::array kAllAppleMusicPlaylistKinds {AppleMusicPlaylistKind::regular, AppleMusicPlaylistKind::smart,
                                                         AppleMusicPlaylistKind::system, AppleMusicPlaylistKind::folder};

// Exact raw texts only.
bool fromWire(QStringView text, AppleMusicPlaylistKind &out);
QString toWire(AppleMusicPlaylistKind kind);

// How the library service sorts a playlist, tested in this order.
AppleMusicPlaylistKind classifyAppleMusicPlaylist(bool isFolder, bool isSmart, bool hasDistinguishedKind);

// Summary of one library playlist for the pickers.
struct AppleMusicPlaylistInfo {
    QString id; // the library's persistent id as decimal text
    QString name;
    qint64 trackCount = 0;
    std::optional<QString> description;
    AppleMusicPlaylistKind kind = AppleMusicPlaylistKind::regular;

    bool operator==(const AppleMusicPlaylistInfo &) const = default;
};

// One track to be matched against the DJ's libraries.
struct AppleMusicTrack {
    QString id;
    QString title;
    QString artist;
    QString album; // may be empty
    qint64 durationMs = 0;
    std::optional<QString> genre;
    std::optional<QString> isrc;

    bool operator==(const AppleMusicTrack &) const = default;
    static AppleMusicTrack decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
