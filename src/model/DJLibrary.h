#pragma once

// Track libraries and playlists kept on the web service.

#include "model/Json.h"
#include "model/Track.h"

#include <QList>
#include <QString>

#include <optional>

namespace jukora {

struct DJLibrary {
    qint64 id = 0;
    QString name;
    qint64 trackCount = 0;
    std::optional<QString> createdAt;
    // The events whose guests this library serves ("event_ids"); absent when
    // the service does not say.
    std::optional<QStringList> eventIds;

    bool operator==(const DJLibrary &) const = default;
    static DJLibrary decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct LibrariesResponse {
    QList<DJLibrary> libraries;

    bool operator==(const LibrariesResponse &) const = default;
    static LibrariesResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct ServerPlaylist {
    qint64 id = 0;
    QString eventId;
    QString name;
    QString source;           // origin, such as "rekordbox"
    QString sourcePlaylistId; // the playlist's identifier in its origin
    qint64 trackCount = 0;
    std::optional<QString> createdAt;
    std::optional<QList<Track>> tracks; // absent differs from an empty list

    bool operator==(const ServerPlaylist &) const = default;
    static ServerPlaylist decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct PlaylistsResponse {
    QList<ServerPlaylist> playlists;

    bool operator==(const PlaylistsResponse &) const = default;
    static PlaylistsResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct CreatePlaylistResponse {
    // The playlist just created.
    struct PlaylistPayload {
        qint64 id = 0;
        QString name;
        std::optional<QString> source;
        std::optional<QString> sourcePlaylistId;
        std::optional<qint64> trackCount;
        std::optional<QString> createdAt;

        bool operator==(const PlaylistPayload &) const = default;
        static PlaylistPayload decode(json::Reader &r);
        QJsonObject toJson() const;
    };

    std::optional<bool> success;
    PlaylistPayload playlist;

    bool operator==(const CreatePlaylistResponse &) const = default;
    static CreatePlaylistResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Reply to a track upload.
struct ImportTracksResponse {
    qint64 imported = 0;
    std::optional<qint64> libraryId;

    bool operator==(const ImportTracksResponse &) const = default;
    static ImportTracksResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
