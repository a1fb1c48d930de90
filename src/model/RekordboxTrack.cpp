/*
 * Converts the local library records to and from JSON. Each decode takes its fields by key from
 * the reader, and each toJson chains the same key names into a writer. The two directions are not
 * mirror images everywhere: the track and the access answer read keys that they do not write back.
 */
#include "RekordboxTrack.h"

namespace jukora {

// The id comes from the default member initializer, so decoding the same object twice gives two
// tracks that compare unequal.
RekordboxTrack RekordboxTrack::decode(json::Reader &r)
{
    RekordboxTrack t;
    t.title = r.value<QString>(u"title", QString());
    t.artist = r.value<QString>(u"artist", QString());
    t.genre = r.value<QString>(u"genre", QString());
    // A missing duration becomes 0, the value for unknown, while a missing bpm below stays an
    // empty optional.
    t.duration = r.value<qint64>(u"duration", 0);
    t.bpm = r.optional<double>(u"bpm");
    t.key = r.optional<QString>(u"key");
    t.contentId = r.optional<QString>(u"content_id");
    t.folderPath = r.optional<QString>(u"folder_path");
    t.streamingService = r.optional<QString>(u"streaming_service");
    t.streamingServiceId = r.optional<QString>(u"streaming_service_id");
    t.isrc = r.optional<QString>(u"isrc");
    t.pathUnresolved = r.value<bool>(u"path_unresolved", false);
    t.pathProblem = r.optional<QString>(u"path_problem");
    return t;
}

// Leaves out id, djSource and both path problem fields. A track written and decoded again
// therefore has a new id, an empty djSource and pathUnresolved false.
QJsonObject RekordboxTrack::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("artist"), artist)
        .set(QStringLiteral("genre"), genre)
        .set(QStringLiteral("duration"), duration)
        .set(QStringLiteral("bpm"), bpm)
        .set(QStringLiteral("key"), key)
        .set(QStringLiteral("content_id"), contentId)
        .set(QStringLiteral("folder_path"), folderPath)
        .set(QStringLiteral("streaming_service"), streamingService)
        .set(QStringLiteral("streaming_service_id"), streamingServiceId)
        .set(QStringLiteral("isrc"), isrc);
}

// Stricter than the track: a node without id, name, track count or folder flag is an error, not a
// record filled with defaults.
RekordboxPlaylist RekordboxPlaylist::decode(json::Reader &r)
{
    RekordboxPlaylist p;
    p.id = r.required<QString>(u"id");
    p.name = r.required<QString>(u"name");
    p.trackCount = r.required<qint64>(u"track_count");
    p.path = r.optional<QString>(u"path");
    p.sequence = r.optional<qint64>(u"sequence");
    p.parentId = r.optional<QString>(u"parent_id");
    p.isFolder = r.required<bool>(u"is_folder");
    return p;
}

QJsonObject RekordboxPlaylist::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("track_count"), trackCount)
        .set(QStringLiteral("path"), path)
        .set(QStringLiteral("sequence"), sequence)
        .set(QStringLiteral("parent_id"), parentId)
        .set(QStringLiteral("is_folder"), isFolder);
}

// An empty object decodes to a failed check without an error text, because ok falls back to false.
RekordboxAccessValidation RekordboxAccessValidation::decode(json::Reader &r)
{
    RekordboxAccessValidation v;
    v.ok = r.value<bool>(u"ok", false);
    v.error = r.optional<QString>(u"error");
    v.type = r.optional<QString>(u"type");
    v.trackCount = r.optional<qint64>(u"track_count");
    v.wrongKey = r.value<bool>(u"wrong_key", false);
    v.encrypted = r.value<bool>(u"encrypted", false);
    v.detail = r.optional<QString>(u"detail");
    return v;
}

// The key check's flags and the detail are not written, so they read back as false and none.
QJsonObject RekordboxAccessValidation::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("ok"), ok)
        .set(QStringLiteral("error"), error)
        .set(QStringLiteral("type"), type)
        .set(QStringLiteral("track_count"), trackCount);
}

RekordboxNowPlaying RekordboxNowPlaying::decode(json::Reader &r)
{
    // The values fill the fields by position, so this order must follow the struct's declaration;
    // both are strings and a swap would still compile.
    return {r.required<QString>(u"title"), r.required<QString>(u"artist")};
}

QJsonObject RekordboxNowPlaying::toJson() const
{
    return json::Writer().set(QStringLiteral("title"), title).set(QStringLiteral("artist"), artist);
}

} // namespace jukora
