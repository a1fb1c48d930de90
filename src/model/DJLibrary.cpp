/*
 * Translates the track libraries and playlists held by the web service between JSON and plain
 * structs. Lists arrive wrapped in a response object under a single required key, while creating a
 * playlist or importing tracks has a reply type of its own. Decode and toJson use the same keys
 * except in ServerPlaylist, which also reads an older key and folds it into the current pair.
 */
#include "DJLibrary.h"

namespace jukora {

DJLibrary DJLibrary::decode(json::Reader &r)
{
    DJLibrary l;
    l.id = r.required<qint64>(u"id");
    l.name = r.required<QString>(u"name");
    l.trackCount = r.required<qint64>(u"track_count");
    l.createdAt = r.optional<QString>(u"created_at");
    // In Qt 6 QStringList is QList<QString>, so this result fits the member directly. No value
    // means the service said nothing; an empty list means it named no events.
    l.eventIds = r.optional<QList<QString>>(u"event_ids");
    return l;
}

QJsonObject DJLibrary::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("track_count"), trackCount)
        .set(QStringLiteral("created_at"), createdAt)
        .set(QStringLiteral("event_ids"), eventIds);
}

LibrariesResponse LibrariesResponse::decode(json::Reader &r)
{
    return {r.required<QList<DJLibrary>>(u"libraries")};
}

QJsonObject LibrariesResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("libraries"), libraries);
}

// Brings two record forms to one pair, source and sourcePlaylistId, so other code need not know
// the older key.
ServerPlaylist ServerPlaylist::decode(json::Reader &r)
{
    ServerPlaylist p;
    p.id = r.required<qint64>(u"id");
    p.eventId = r.value<QString>(u"event_id", {});
    p.name = r.value<QString>(u"name", {});
    QString source = r.value<QString>(u"source", {});
    QString sourcePlaylistId = r.value<QString>(u"source_playlist_id", {});
    QString rekordboxPlaylistId = r.value<QString>(u"rekordbox_playlist_id", {}); // older records only

    // A non-empty source wins and the older key is ignored. With no source and an older id of
    // "42", the pair becomes "rekordbox" and "42". With neither, both members stay empty, even if
    // "source_playlist_id" was sent.
    if (!source.isEmpty()) {
        p.source = std::move(source);
        p.sourcePlaylistId = std::move(sourcePlaylistId);
    } else if (!rekordboxPlaylistId.isEmpty()) {
        p.source = QStringLiteral("rekordbox");
        p.sourcePlaylistId = std::move(rekordboxPlaylistId);
    }

    p.trackCount = r.value<qint64>(u"track_count", 0);
    p.createdAt = r.optional<QString>(u"created_at");
    p.tracks = r.optional<QList<Track>>(u"tracks");
    return p;
}

// Writes only the current keys, so a record read in the older form goes out in the newer one and
// decodes to the same pair.
QJsonObject ServerPlaylist::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("event_id"), eventId)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("source"), source)
        .set(QStringLiteral("source_playlist_id"), sourcePlaylistId)
        .set(QStringLiteral("track_count"), trackCount)
        .set(QStringLiteral("created_at"), createdAt)
        .set(QStringLiteral("tracks"), tracks);
}

PlaylistsResponse PlaylistsResponse::decode(json::Reader &r)
{
    return {r.required<QList<ServerPlaylist>>(u"playlists")};
}

QJsonObject PlaylistsResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("playlists"), playlists);
}

// The return type needs its full name because it stands before the scope of CreatePlaylistResponse
// begins. Unlike ServerPlaylist, this form leaves source and track count unset when they are
// missing.
CreatePlaylistResponse::PlaylistPayload CreatePlaylistResponse::PlaylistPayload::decode(json::Reader &r)
{
    PlaylistPayload p;
    p.id = r.required<qint64>(u"id");
    p.name = r.required<QString>(u"name");
    p.source = r.optional<QString>(u"source");
    p.sourcePlaylistId = r.optional<QString>(u"source_playlist_id");
    p.trackCount = r.optional<qint64>(u"track_count");
    p.createdAt = r.optional<QString>(u"created_at");
    return p;
}

QJsonObject CreatePlaylistResponse::PlaylistPayload::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("source"), source)
        .set(QStringLiteral("source_playlist_id"), sourcePlaylistId)
        .set(QStringLiteral("track_count"), trackCount)
        .set(QStringLiteral("created_at"), createdAt);
}

// success may be absent, so an unset value is not a refusal; the playlist is the part that must be
// there.
CreatePlaylistResponse CreatePlaylistResponse::decode(json::Reader &r)
{
    CreatePlaylistResponse c;
    c.success = r.optional<bool>(u"success");
    c.playlist = r.required<PlaylistPayload>(u"playlist");
    return c;
}

QJsonObject CreatePlaylistResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("success"), success).set(QStringLiteral("playlist"), playlist);
}

// imported is required, so a reply that stored nothing has to say 0 explicitly.
ImportTracksResponse ImportTracksResponse::decode(json::Reader &r)
{
    ImportTracksResponse i;
    i.imported = r.required<qint64>(u"imported");
    i.libraryId = r.optional<qint64>(u"library_id");
    return i;
}

QJsonObject ImportTracksResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("imported"), imported).set(QStringLiteral("library_id"), libraryId);
}

} // namespace jukora
