// The Web API operations of SpotifyService: playlists by link, the DJ's own
// playlists, ISRC look-up and playlist creation.

#include "matching/SpotifyService.h"
#include "model/Json.h"
#include "platform/LogText.h"

#include "webservice/UrlEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace jukora::matching {

namespace {

// playlistId values that begin with one of these make fetchPlaylistOnce report a 404 as
// spotifyOwnedPlaylist instead of playlistNotFound. They are not consulted before the request, so
// such a playlist is still returned if the API delivers it.
const QString kSpotifyOwnedPrefixes[] = {QStringLiteral("37i9dQZEVXb"), QStringLiteral("37i9dQZF1DX")};
constexpr qsizetype kBarePlaylistIdLength = 22;
// Limits each page to the fields the copy loop reads. "next" has to stay in the list: without it
// every page would look like the last one and a long playlist would stop after the first request.
const QString kTrackFields =
    QStringLiteral("next,items(track(id,name,artists,album,duration_ms,external_ids,external_urls))");

// Decodes strictly: a single invalid byte sequence gives an empty string instead of text with
// replacement characters.
QString utf8OrEmpty(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

// An empty optional compares unequal to any number, so a missing status counts as not successful.
bool isSuccess(std::optional<int> status)
{
    return status == 200 || status == 201;
}

} // namespace

bool SpotifyService::isValidSpotifyId(const QString &id)
{
    // Built once and reused. The + needs at least one character, so an empty id fails, and so does
    // "a/b" or "..", which would change the meaning of an API path.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]+$"));
    return pattern.match(id).hasMatch();
}

QUrl SpotifyService::apiUrl(const QString &pathAndQuery) const
{
    QString base = m_endpoints.api.toString(QUrl::StripTrailingSlash);
    return QUrl(base + pathAndQuery);
}

bool SpotifyService::isOnApiHost(const QUrl &url) const
{
    const QUrl &api = m_endpoints.api;
    return url.isValid() && url.scheme() == api.scheme() && url.host() == api.host()
        && url.port(api.scheme() == QLatin1String("https") ? 443 : 80)
        == api.port(api.scheme() == QLatin1String("https") ? 443 : 80)
        && url.userInfo().isEmpty();
}

// Takes the address and token by value, so the coroutine frame owns both while the request is
// suspended and callers may pass temporaries.
QCoro::Task<SpotifyService::Reply> SpotifyService::apiGet(QUrl url, QString token)
{
    const QList<QPair<QByteArray, QByteArray>> headers {
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    const std::optional<QByteArray> noBody;
    co_return co_await send(kGetMethod, url, headers, noBody);
}

std::optional<QString> SpotifyService::playlistIdFromURL(const QString &text) const
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.host().contains(QLatin1String("spotify")))
        return std::nullopt;
    const QStringList components = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype at = components.indexOf(QStringLiteral("playlist"));
    // Covers both a path without "playlist" (indexOf gives -1) and one that ends right after it,
    // where at + 1 would read past the list.
    if (at < 0 || at + 1 >= components.size())
        return std::nullopt;
    const QString id = components.at(at + 1);
    // Only plain ids may reach an API path.
    if (!isValidSpotifyId(id))
        return std::nullopt;
    return id;
}

// Tries the most specific form first: the whole input as a link, then a link inside other text,
// then a spotify: URI, then a bare id. The bare id comes last because it has no marker of its own
// and is recognised only by its length and characters.
std::optional<QString> SpotifyService::extractPlaylistId(const QString &input) const
{
    const QString trimmed = input.trimmed();
    if (auto id = playlistIdFromURL(trimmed))
        return id;
    const QRegularExpression webLink(QStringLiteral("https://") + QRegularExpression::escape(m_endpoints.webPlayerHost).replace(QStringLiteral("\\."), QStringLiteral("."))
                                     + QStringLiteral("/playlist/[A-Za-z0-9]+"));
    if (const QRegularExpressionMatch m = webLink.match(trimmed); m.hasMatch()) {
        if (auto id = playlistIdFromURL(m.captured()))
            return id;
    }
    static const QRegularExpression uri(QStringLiteral("spotify:playlist:[A-Za-z0-9]+"));
    // "spotify:playlist:" is 17 characters long, so mid(17) leaves just the id:
    // "spotify:playlist:abc" gives "abc".
    if (const QRegularExpressionMatch m = uri.match(trimmed); m.hasMatch())
        return m.captured().mid(17);
    // Without the length test any single word, such as "Party", would be taken for a playlist id.
    if (trimmed.size() == kBarePlaylistIdLength && isValidSpotifyId(trimmed))
        return trimmed;
    qInfo().noquote() << QStringLiteral("[Spotify] extractPlaylistId FAILED for input: '") + log::logSafe(trimmed, 120)
            + QStringLiteral("'");
    return std::nullopt;
}

// Starts the fetch with one restart allowed, which fetchPlaylistOnce spends on a 401.
QCoro::Task<SpotifyResult<SpotifyPlaylistContents>> SpotifyService::fetchPlaylist(QString playlistId)
{
    co_return co_await fetchPlaylistOnce(playlistId, true);
}

// Chooses a token, reads the playlist's name and owner, then follows the track pages until one has
// no next address. An error on any page discards the tracks gathered so far; a partial playlist is
// never returned. With mayRestart set, a 401 on the first request leads to a token refresh and one
// complete new pass.
QCoro::Task<SpotifyResult<SpotifyPlaylistContents>> SpotifyService::fetchPlaylistOnce(QString playlistId, bool mayRestart)
{
    // The id is appended to the API path below without encoding, so this check has to come before
    // any address is built.
    if (!isValidSpotifyId(playlistId))
        co_return SpotifyError::of(SpotifyError::Kind::invalidPlaylistUrl);
    QString token;
    // The service can be destroyed while the stored sign-in is being read. The QPointer lives in
    // the coroutine frame and turns null in that case, so it must be tested before any member is
    // touched again.
    QPointer<SpotifyService> self(this);
    co_await readStoredSignIn();
    if (!self)
        co_return SpotifyError::of(SpotifyError::Kind::notLoggedIn);
    // A signed-in user's own token is used when there is one; otherwise the client credentials
    // token allows a fetch without a sign-in. m_isLoggedIn is read only after readStoredSignIn has
    // finished.
    if (m_isLoggedIn) {
        const SpotifyStatus valid = co_await ensureValidToken();
        if (!valid)
            co_return valid.failure();
        if (!m_accessToken)
            co_return SpotifyError::of(SpotifyError::Kind::authFailed);
        token = *m_accessToken;
    } else {
        const SpotifyResult<QString> cc = co_await clientCredentialsToken();
        if (!cc)
            co_return cc.failure();
        token = cc.value();
    }

    const QUrl metaUrl = apiUrl(QStringLiteral("/v1/playlists/") + playlistId);
    const Reply meta = co_await apiGet(metaUrl, token);
    if (meta.transport)
        co_return *meta.transport;
    if (meta.status != 200) {
        const int status = *meta.status;
        qInfo().noquote() << QStringLiteral("[Spotify] Playlist-Meta Status: ") + QString::number(status);
        qInfo().noquote() << QStringLiteral("[Spotify] Response: ") + log::logSafe(utf8OrEmpty(meta.body), 500);
        // The new pass picks up the refreshed token from the start. It runs with mayRestart false,
        // so a sequence of 401, refresh, 401 ends in apiError(401) below instead of looping.
        if (status == 401 && mayRestart) {
            const SpotifyStatus refreshed = co_await refreshAccessToken();
            if (!refreshed)
                co_return refreshed.failure();
            co_return co_await fetchPlaylistOnce(playlistId, false);
        }
        if (status == 404) {
            for (const QString &prefix : kSpotifyOwnedPrefixes) {
                if (playlistId.startsWith(prefix))
                    co_return SpotifyError::of(SpotifyError::Kind::spotifyOwnedPlaylist);
            }
            co_return SpotifyError::of(SpotifyError::Kind::playlistNotFound);
        }
        co_return SpotifyError::apiError(status, spotifyErrorMessage(meta.body));
    }
    const auto decodedMeta = json::decode<SpotifyPlaylistMeta>(meta.body);
    if (!decodedMeta)
        co_return decodedMeta.error();

    SpotifyPlaylistContents contents;
    contents.name = decodedMeta->name;
    // The owner's display name is optional in the answer; "Spotify" stands in when it is absent.
    contents.ownerName = decodedMeta->owner.display_name.value_or(QStringLiteral("Spotify"));
    // Only the first address is built here; later ones come from the answers. At 100 entries per
    // page, a playlist of 250 tracks takes three requests: 100, 100 and 50.
    QUrl page = apiUrl(QStringLiteral("/v1/playlists/") + playlistId + QStringLiteral("/tracks?limit=100&fields=")
                       + kTrackFields);
    while (true) {
        const Reply reply = co_await apiGet(page, token);
        if (reply.transport)
            co_return *reply.transport;
        const auto decoded = json::decode<SpotifyTracksPage>(reply.body);
        if (!decoded)
            co_return decoded.error();
        for (const SpotifyTracksPage::Item &item : decoded->items) {
            if (item.localFile) {
                ++contents.skippedLocalFiles;
                continue;
            }
            // Entries without a track, or with an empty track id, are dropped without being
            // counted.
            if (!item.track || item.track->id.isEmpty())
                continue;
            const SpotifyTracksPage::TrackDTO &t = *item.track;
            SpotifyTrack track;
            track.id = t.id;
            track.title = t.name;
            // The first artist listed becomes the main one and allArtists keeps the full list in
            // the same order. The empty check is needed because first() must not be called on an
            // empty list.
            track.artist = t.artists.isEmpty() ? QString() : t.artists.first().name;
            for (const auto &artist : t.artists)
                track.allArtists.append(artist.name);
            track.album = t.album.name;
            track.durationMs = t.duration_ms;
            if (t.external_ids && t.external_ids->contains(QStringLiteral("isrc")))
                track.isrc = t.external_ids->value(QStringLiteral("isrc"));
            track.spotifyUrl = t.external_urls.value(QStringLiteral("spotify"));
            contents.tracks.append(std::move(track));
        }
        if (!decoded->next)
            break;
        // Strict parsing turns a malformed address into an invalid QUrl, which isOnApiHost
        // refuses. A relative address fails there as well, since it has neither scheme nor host.
        const QUrl next(*decoded->next, QUrl::StrictMode);
        // The token goes with every page: only to the configured API host.
        if (!isOnApiHost(next))
            co_return SpotifyError::of(SpotifyError::Kind::foreignPageAddress);
        page = next;
    }
    co_return contents;
}

QCoro::Task<SpotifyResult<QList<SpotifyPlaylistInfo>>> SpotifyService::fetchUserPlaylists()
{
    co_return co_await fetchUserPlaylistsOnce(true);
}

// Collects all pages of the signed-in user's playlists with the token read at the start. Unlike
// fetchPlaylistOnce it has no client credentials path: without a user token it fails.
QCoro::Task<SpotifyResult<QList<SpotifyPlaylistInfo>>> SpotifyService::fetchUserPlaylistsOnce(bool mayRestart)
{
    const SpotifyStatus valid = co_await ensureValidToken();
    if (!valid)
        co_return valid.failure();
    if (!m_accessToken)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    const QString token = *m_accessToken;

    QList<SpotifyPlaylistInfo> playlists;
    QUrl page = apiUrl(QStringLiteral("/v1/me/playlists?limit=50"));
    while (true) {
        const Reply reply = co_await apiGet(page, token);
        if (reply.transport)
            co_return *reply.transport;
        // A 401 can arrive on any page, for instance when the token expires midway. The restart
        // begins again at the first page with a new, empty list, so playlists already collected do
        // not appear twice.
        if (reply.status == 401) {
            if (!mayRestart)
                co_return SpotifyError::apiError(401, spotifyErrorMessage(reply.body));
            const SpotifyStatus refreshed = co_await refreshAccessToken();
            if (!refreshed)
                co_return refreshed.failure();
            co_return co_await fetchUserPlaylistsOnce(false);
        }
        const auto decoded = json::decode<SpotifyUserPlaylistsPage>(reply.body);
        if (!decoded)
            co_return decoded.error();
        for (const SpotifyUserPlaylistsPage::Item &item : decoded->items) {
            SpotifyPlaylistInfo info;
            info.id = item.id;
            info.name = item.name;
            // The owner's id replaces a missing display name, so the owner is still identifiable.
            info.ownerName = item.owner.display_name.value_or(item.owner.id);
            info.trackCount = item.tracks.total;
            if (item.images && !item.images->isEmpty())
                info.imageUrl = item.images->first().url;
            info.isCollaborative = item.collaborative;
            // A missing visibility value counts as public.
            info.isPublic = item.isPublic.value_or(true);
            playlists.append(std::move(info));
        }
        if (!decoded->next)
            break;
        const QUrl next(*decoded->next, QUrl::StrictMode);
        if (!isOnApiHost(next))
            co_return SpotifyError::of(SpotifyError::Kind::foreignPageAddress);
        page = next;
    }
    co_return playlists;
}

// Looks up one track with the client credentials token, so it needs no user sign-in. A failed
// token, request or JSON step gives nothing, without saying which one failed.
QCoro::Task<std::optional<SpotifyIsrcHit>> SpotifyService::searchTrackByISRC(QString isrc)
{
    const SpotifyResult<QString> token = co_await clientCredentialsToken();
    if (!token)
        co_return std::nullopt;
    // Everything reserved except the colon is encoded, so the text stays one q value: "US&X"
    // becomes "isrc:US%26X" and cannot add a parameter of its own. The result is plain ASCII, so
    // fromLatin1 loses nothing.
    const QString query = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("isrc:") + isrc, ":"));
    const QUrl url = apiUrl(QStringLiteral("/v1/search?q=") + query + QStringLiteral("&type=track&limit=1"));
    if (!url.isValid())
        co_return std::nullopt;
    const QString ccToken = token.value();
    const Reply reply = co_await apiGet(url, ccToken);
    if (reply.transport)
        co_return std::nullopt;
    const QJsonDocument document = json::parseOrNull(reply.body);
    if (!document.isObject())
        co_return std::nullopt;
    const QJsonValue tracks = document.object().value(QLatin1String("tracks"));
    if (!tracks.isObject())
        co_return std::nullopt;
    const QJsonValue items = tracks.toObject().value(QLatin1String("items"));
    // The order matters: first() may only be called once the array is known to have an element.
    if (!items.isArray() || items.toArray().isEmpty() || !items.toArray().first().isObject())
        co_return std::nullopt;
    const QJsonObject first = items.toArray().first().toObject();
    SpotifyIsrcHit hit;
    // A result without a text id still counts as a hit, with an empty trackId. Artwork and preview
    // are likewise optional extras that do not decide whether there is a hit.
    hit.trackId = first.value(QLatin1String("id")).isString() ? first.value(QLatin1String("id")).toString() : QString();
    const QJsonValue album = first.value(QLatin1String("album"));
    if (album.isObject()) {
        const QJsonValue images = album.toObject().value(QLatin1String("images"));
        if (images.isArray() && !images.toArray().isEmpty() && images.toArray().first().isObject()) {
            const QJsonValue imageUrl = images.toArray().first().toObject().value(QLatin1String("url"));
            if (imageUrl.isString())
                hit.imageUrl = imageUrl.toString();
        }
    }
    const QJsonValue preview = first.value(QLatin1String("preview_url"));
    if (preview.isString())
        hit.previewUrl = preview.toString();
    co_return hit;
}

// Creates a non-public playlist for the signed-in user, adds the tracks in chunks and returns how
// many were in accepted chunks. Zero is a valid result: with no usable ids the playlist is still
// created, just empty.
QCoro::Task<SpotifyResult<qint64>> SpotifyService::createPlaylist(QString name, QStringList trackIds)
{
    const SpotifyStatus valid = co_await ensureValidToken();
    if (!valid)
        co_return valid.failure();
    if (!m_accessToken)
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);
    const QString token = *m_accessToken;
    // The create address contains the user id, so it is fetched first if not yet known. The second
    // check turns a failed profile fetch into authFailed before the id is dereferenced.
    if (!m_userId || m_userId->isEmpty())
        co_await fetchUserProfile();
    if (!m_userId || m_userId->isEmpty())
        co_return SpotifyError::of(SpotifyError::Kind::authFailed);

    const QList<QPair<QByteArray, QByteArray>> headers {
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    QJsonObject create;
    create.insert(QStringLiteral("name"), name);
    create.insert(QStringLiteral("public"), false);
    create.insert(QStringLiteral("description"), QString::fromLatin1(kPlaylistDescription));
    // User ids are not held to the letters-and-digits rule of playlist ids, so this one is encoded
    // as a path segment.
    const QUrl createUrl = apiUrl(QStringLiteral("/v1/users/") + webservice::pathSegment(*m_userId) + QStringLiteral("/playlists"));
    const QByteArray createBody = QJsonDocument(create).toJson(QJsonDocument::Compact);
    const Reply created = co_await send(kPostMethod, createUrl, headers, createBody);
    if (created.transport)
        co_return *created.transport;
    if (!isSuccess(created.status))
        co_return SpotifyError::apiError(*created.status, spotifyErrorMessage(created.body));
    const auto playlist = json::decode<SpotifyCreatedPlaylist>(created.body);
    if (!playlist)
        co_return playlist.error();
    // This id came from the answer and goes unencoded into addUrl, so it passes the same check as
    // one typed by the user.
    if (!isValidSpotifyId(playlist->id))
        co_return json::DecodeError {QStringLiteral("id"), QStringLiteral("unexpected characters in the playlist id")};

    QStringList uris;
    // Ids that fail the check are left out, and so are not part of the returned count.
    for (const QString &id : std::as_const(trackIds)) {
        if (isValidSpotifyId(id))
            uris.append(QStringLiteral("spotify:track:") + id);
    }
    qint64 added = 0;
    const QUrl addUrl = apiUrl(QStringLiteral("/v1/playlists/") + playlist->id + QStringLiteral("/tracks"));
    // mid() returns a shorter list at the end, so the remainder needs no special case: with a
    // chunk size of 100, 250 uris would go out as 100, 100 and 50. The chunks are sent one after
    // another, which keeps the order of trackIds.
    for (qsizetype start = 0; start < uris.size(); start += kTracksPerAddRequest) {
        const QStringList chunk = uris.mid(start, kTracksPerAddRequest);
        QJsonObject body;
        body.insert(QStringLiteral("uris"), QJsonArray::fromStringList(chunk));
        const QByteArray addBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const Reply reply = co_await send(kPostMethod, addUrl, headers, addBody);
        if (reply.transport)
            co_return *reply.transport;
        // A refused chunk is logged and the loop goes on, so the result can be smaller than the
        // number of uris. A transport failure instead ends the call with an error, although the
        // playlist and earlier chunks already exist on the server.
        if (isSuccess(reply.status))
            added += chunk.size();
        else
            qInfo().noquote() << QStringLiteral("[Spotify] Tracks hinzufügen fehlgeschlagen: HTTP ") + QString::number(*reply.status);
    }
    co_return added;
}

} // namespace jukora::matching
