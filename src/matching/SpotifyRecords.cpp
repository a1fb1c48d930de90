/*
 * Turns JSON answers of the Spotify accounts service and Web API into plain records, and error
 * values into text for the user. Each decode() pulls its fields from the reader it is given and
 * reads nested records by naming their type, so a bad track deep in a list fails the whole page.
 * SpotifyService uses the token and profile records for its sign-in and returns the SpotifyError
 * kinds described here.
 */
#include "matching/SpotifyRecords.h"

#include "model/LocalizedString.h"

#include <QStringDecoder>

namespace jukora::matching {

// Serves all three token requests of SpotifyService. refresh_token is optional because an answer
// may omit it: the refresh then keeps the token it already has, and the client-credentials request
// does not look at the field.
SpotifyTokenResponse SpotifyTokenResponse::decode(json::Reader &r)
{
    SpotifyTokenResponse out;
    out.access_token = r.required<QString>(u"access_token");
    out.expires_in = r.required<qint64>(u"expires_in");
    out.refresh_token = r.optional<QString>(u"refresh_token");
    return out;
}

SpotifyUserProfile SpotifyUserProfile::decode(json::Reader &r)
{
    SpotifyUserProfile out;
    out.id = r.required<QString>(u"id");
    out.display_name = r.optional<QString>(u"display_name");
    return out;
}

SpotifyPlaylistMeta::Owner SpotifyPlaylistMeta::Owner::decode(json::Reader &r)
{
    return {r.optional<QString>(u"display_name")};
}

// The owner object must be present, but its display name need not be, so a playlist of a nameless
// owner still decodes.
SpotifyPlaylistMeta SpotifyPlaylistMeta::decode(json::Reader &r)
{
    SpotifyPlaylistMeta out;
    out.name = r.required<QString>(u"name");
    out.owner = r.required<Owner>(u"owner");
    return out;
}

SpotifyTracksPage::Artist SpotifyTracksPage::Artist::decode(json::Reader &r)
{
    return {r.required<QString>(u"name")};
}

SpotifyTracksPage::Album SpotifyTracksPage::Album::decode(json::Reader &r)
{
    return {r.required<QString>(u"name")};
}

// A track without external_ids still decodes; one without external_urls fails, and the page with
// it.
SpotifyTracksPage::TrackDTO SpotifyTracksPage::TrackDTO::decode(json::Reader &r)
{
    TrackDTO out;
    out.id = r.required<QString>(u"id");
    out.name = r.required<QString>(u"name");
    out.artists = r.required<QList<Artist>>(u"artists");
    out.album = r.required<Album>(u"album");
    out.duration_ms = r.required<qint64>(u"duration_ms");
    out.external_ids = r.optional<QMap<QString, QString>>(u"external_ids");
    out.external_urls = r.required<QMap<QString, QString>>(u"external_urls");
    return out;
}

// The null id has to be caught before TrackDTO is decoded: TrackDTO requires a string id, so its
// failure would pass through the item to the required items list. A local file leaves with
// localFile set and track empty.
SpotifyTracksPage::Item SpotifyTracksPage::Item::decode(json::Reader &r)
{
    Item out;
    const json::Value track = r.raw(u"track");
    // A local file in the owner's playlist has a track object whose id is
    // null; it cannot be matched, but it must not spoil the page.
    if (track.isObject()) {
        if (track.value(u"id").isNull()) {
            out.localFile = true;
            return out;
        }
    }
    out.track = r.optional<TrackDTO>(u"track");
    return out;
}

SpotifyTracksPage SpotifyTracksPage::decode(json::Reader &r)
{
    SpotifyTracksPage out;
    out.items = r.required<QList<Item>>(u"items");
    out.next = r.optional<QString>(u"next");
    return out;
}

SpotifyUserPlaylistsPage::Owner SpotifyUserPlaylistsPage::Owner::decode(json::Reader &r)
{
    Owner out;
    out.id = r.required<QString>(u"id");
    out.display_name = r.optional<QString>(u"display_name");
    return out;
}

SpotifyUserPlaylistsPage::Tracks SpotifyUserPlaylistsPage::Tracks::decode(json::Reader &r)
{
    return {r.required<qint64>(u"total")};
}

SpotifyUserPlaylistsPage::ImageObj SpotifyUserPlaylistsPage::ImageObj::decode(json::Reader &r)
{
    return {r.required<QString>(u"url")};
}

SpotifyUserPlaylistsPage::Item SpotifyUserPlaylistsPage::Item::decode(json::Reader &r)
{
    Item out;
    out.id = r.required<QString>(u"id");
    out.name = r.required<QString>(u"name");
    out.owner = r.required<Owner>(u"owner");
    out.tracks = r.required<Tracks>(u"tracks");
    out.images = r.optional<QList<ImageObj>>(u"images");
    out.collaborative = r.required<bool>(u"collaborative");
    // Three states: true, false, or unset when the answer does not say. The member cannot share
    // the JSON name because "public" is a C++ keyword.
    out.isPublic = r.optional<bool>(u"public");
    return out;
}

SpotifyUserPlaylistsPage SpotifyUserPlaylistsPage::decode(json::Reader &r)
{
    SpotifyUserPlaylistsPage out;
    out.items = r.required<QList<Item>>(u"items");
    out.next = r.optional<QString>(u"next");
    return out;
}

SpotifyCreatedPlaylist SpotifyCreatedPlaylist::decode(json::Reader &r)
{
    return {r.required<QString>(u"id")};
}

SpotifyAPIError::ErrorBody SpotifyAPIError::ErrorBody::decode(json::Reader &r)
{
    ErrorBody out;
    out.status = r.required<qint64>(u"status");
    out.message = r.required<QString>(u"message");
    return out;
}

// Expects the nested Web API form, such as {"error":{"status":404,"message":"Not found"}}. An
// "error" that is a plain string does not decode.
SpotifyAPIError SpotifyAPIError::decode(json::Reader &r)
{
    return {r.required<ErrorBody>(u"error")};
}

QString SpotifyError::description() const
{
    // There is no default case, so compilers that check enum switches can point out a newly added
    // Kind; the empty return below is reached by no listed one.
    switch (m_kind) {
    case Kind::apiError:
        return QStringLiteral("Spotify API (") + QString::number(m_status) + QStringLiteral("): ") + m_message;
    case Kind::authFailed:
        return systemLocalizedString(QStringLiteral("spotify_error_auth"));
    case Kind::notLoggedIn:
        return systemLocalizedString(QStringLiteral("spotify_error_not_logged_in"));
    case Kind::invalidPlaylistUrl:
        return systemLocalizedString(QStringLiteral("spotify_error_invalid_url"));
    case Kind::playlistNotFound:
        return systemLocalizedString(QStringLiteral("spotify_error_not_found"));
    case Kind::spotifyOwnedPlaylist:
        return systemLocalizedString(QStringLiteral("spotify_error_spotify_owned"));
    case Kind::rateLimited:
        return systemLocalizedString(QStringLiteral("spotify_error_rate_limit"));
    case Kind::configMissing:
        return systemLocalizedString(QStringLiteral("spotify_error_config_missing"));
    case Kind::foreignPageAddress:
        return systemLocalizedString(QStringLiteral("spotify_error_page_address"));
    case Kind::keychainUnreadable:
        return systemLocalizedString(QStringLiteral("spotify_error_keychain_unreadable"));
    }
    return {};
}

// An OAuth answer such as {"error":"invalid_grant"} is not the nested form, so its whole body
// comes back as text. An empty body gives an empty string, not "Unknown error".
QString spotifyErrorMessage(const QByteArray &body)
{
    if (const auto error = json::decode<SpotifyAPIError>(body))
        return error->error.message;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object; storing it as QString runs the conversion. With auto here,
    // hasError() would be asked before any byte was read.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

} // namespace jukora::matching
