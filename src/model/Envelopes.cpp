/*
 * Decodes and writes the small records that wrap one endpoint's reply. Each decode names the keys
 * its reply must have; list elements are decoded by their own types. Request and message lists are
 * only read, the other records can also be written back under the same keys.
 */
#include "Envelopes.h"

namespace jukora {

HealthResponse HealthResponse::decode(json::Reader &r)
{
    return {r.required<QString>(u"status")};
}

QJsonObject HealthResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("status"), status);
}

RequestsResponse RequestsResponse::decode(json::Reader &r)
{
    return {r.required<QList<MusicRequest>>(u"requests")};
}

MessagesResponse MessagesResponse::decode(json::Reader &r)
{
    return {r.required<QList<GuestMessage>>(u"messages")};
}

// The track list must be present, even if empty, while the library id may be missing and then
// stays an empty optional instead of turning into 0.
TracksResponse TracksResponse::decode(json::Reader &r)
{
    TracksResponse t;
    t.tracks = r.required<QList<Track>>(u"tracks");
    t.libraryId = r.optional<qint64>(u"library_id");
    return t;
}

QJsonObject TracksResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("tracks"), tracks).set(QStringLiteral("library_id"), libraryId);
}

UploadImageResponse UploadImageResponse::decode(json::Reader &r)
{
    return {r.required<QString>(u"url")};
}

QJsonObject UploadImageResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("url"), url);
}

DeleteResponse DeleteResponse::decode(json::Reader &r)
{
    return {r.required<qint64>(u"deleted")};
}

QJsonObject DeleteResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("deleted"), deleted);
}

// Only the flag is required. The details are optional whatever the flag says, so hasUpdate being
// true does not promise a version or a download URL; test each before use.
AppVersionResponse AppVersionResponse::decode(json::Reader &r)
{
    AppVersionResponse a;
    a.hasUpdate = r.required<bool>(u"hasUpdate");
    a.version = r.optional<QString>(u"version");
    a.notes = r.optional<QString>(u"notes");
    a.downloadUrl = r.optional<QString>(u"downloadUrl");
    a.publishedAt = r.optional<QString>(u"publishedAt");
    return a;
}

QJsonObject AppVersionResponse::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("hasUpdate"), hasUpdate)
        .set(QStringLiteral("version"), version)
        .set(QStringLiteral("notes"), notes)
        .set(QStringLiteral("downloadUrl"), downloadUrl)
        .set(QStringLiteral("publishedAt"), publishedAt);
}

} // namespace jukora
