/*
 * Builds a catalogue address from a track id, sends one GET and walks the JSON answer down to the
 * ISRC. An id that cannot be used becomes an empty QUrl, which the fetch methods test before
 * anything is sent; after that, an empty optional carries each failure up to the caller. Beatport
 * and Tidal share the same request method and differ in address, authorization and JSON walk.
 * Apple Music lookups skip the network code here and ask the platform object instead.
 */
#include "matching/StreamingEnrichmentService.h"
#include "model/Json.h"

#include "webservice/UrlEncoding.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>

#include <memory>

namespace jukora::matching {

namespace {

// A track id as one path segment; nothing for ids the network layer would
// resolve as a path step.
std::optional<QString> catalogueSegment(const QString &trackId)
{
    // Dots survive percent-encoding, so ".." would still be a path step: "/v4/catalog/tracks/../"
    // resolves to "/v4/catalog/".
    if (trackId.isEmpty() || trackId == QLatin1String(".") || trackId == QLatin1String(".."))
        return std::nullopt;
    return webservice::pathSegment(trackId);
}

// Gives an empty QUrl for anything strict parsing refuses, so callers need only the isEmpty()
// test.
QUrl underBase(const QUrl &base, const QString &pathAndQuery)
{
    const QUrl url(base.toString(QUrl::StripTrailingSlash) + pathAndQuery, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

// The platform is held by reference and must outlive the service.
StreamingEnrichmentService::StreamingEnrichmentService(Hosts hosts, AppleMusicPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_hosts(std::move(hosts))
    , m_platform(platform)
{
    // The Tidal token must not follow a redirect to another host.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

// Created on the first call and never deleted, so its network manager is not torn down during
// static destruction at exit. It is bound to the default hosts and the platform that has no Apple
// Music.
StreamingEnrichmentService &StreamingEnrichmentService::shared()
{
    static StreamingEnrichmentService *service =
        new StreamingEnrichmentService(Hosts {}, UnavailableAppleMusicPlatform::shared());
    return *service;
}

QUrl StreamingEnrichmentService::beatportTrackUrl(const QString &trackId) const
{
    const std::optional<QString> segment = catalogueSegment(trackId);
    if (!segment)
        return {};
    return underBase(m_hosts.beatport, QStringLiteral("/v4/catalog/tracks/") + *segment + QStringLiteral("/"));
}

QUrl StreamingEnrichmentService::tidalTrackUrl(const QString &trackId) const
{
    const std::optional<QString> segment = catalogueSegment(trackId);
    if (!segment)
        return {};
    return underBase(m_hosts.tidal, QStringLiteral("/v2/tracks/") + *segment + QStringLiteral("?countryCode=US"));
}

QCoro::Task<std::optional<QByteArray>> StreamingEnrichmentService::get(QUrl url, QByteArray authorization)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    if (!authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    // The coroutine may resume from within the reply's own finished signal, where deleting the
    // reply directly is not allowed. deleteLater postpones that to the event loop, on every way
    // out of this method.
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(m_network.get(request));
    co_await reply.get();
    // The attribute is invalid when no HTTP answer arrived, as after a timeout or a failed
    // connection. Any status other than 200 is treated the same way, other 2xx codes included.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

std::optional<QString> StreamingEnrichmentService::beatportIsrcOf(const QByteArray &body)
{
    const QJsonDocument document = json::parseOrNull(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue isrc = document.object().value(QLatin1String("isrc"));
    if (!isrc.isString())
        return std::nullopt;
    return isrc.toString();
}

// Follows data[0].attributes.externalIds.isrc and checks the type at each step, so an unexpected
// shape ends in no answer.
std::optional<QString> StreamingEnrichmentService::tidalIsrcOf(const QByteArray &body)
{
    const QJsonDocument document = json::parseOrNull(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!data.isArray() || data.toArray().isEmpty() || !data.toArray().first().isObject())
        return std::nullopt;
    const QJsonValue attributes = data.toArray().first().toObject().value(QLatin1String("attributes"));
    if (!attributes.isObject())
        return std::nullopt;
    const QJsonValue externalIds = attributes.toObject().value(QLatin1String("externalIds"));
    if (!externalIds.isObject())
        return std::nullopt;
    const QJsonValue isrc = externalIds.toObject().value(QLatin1String("isrc"));
    // The value may be a list or a single text. ["A1","B2"] gives "A1"; ["A1",5] gives nothing,
    // because one entry that is not text rejects the whole list; an empty list gives nothing,
    // because allText starts as false and first() is not reached.
    if (isrc.isArray()) {
        const QJsonArray list = isrc.toArray();
        bool allText = !list.isEmpty();
        for (const QJsonValue &v : list)
            allText = allText && v.isString();
        if (allText)
            return list.first().toString();
        return std::nullopt;
    }
    if (isrc.isString())
        return isrc.toString();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> StreamingEnrichmentService::fetchBeatportISRC(QString trackId)
{
    const QUrl url = beatportTrackUrl(trackId);
    if (url.isEmpty())
        co_return std::nullopt;
    // An empty value makes get() leave out the Authorization header.
    const QByteArray noAuthorization;
    const std::optional<QByteArray> body = co_await get(url, noAuthorization);
    if (!body)
        co_return std::nullopt;
    co_return beatportIsrcOf(*body);
}

QCoro::Task<std::optional<QString>> StreamingEnrichmentService::fetchTidalISRC(QString trackId, QString token)
{
    const QUrl url = tidalTrackUrl(trackId);
    if (url.isEmpty())
        co_return std::nullopt;
    // Without a token the header is omitted altogether instead of being sent as a bare "Bearer ".
    const QByteArray authorization = token.isEmpty() ? QByteArray() : QByteArrayLiteral("Bearer ") + token.toUtf8();
    const std::optional<QByteArray> body = co_await get(url, authorization);
    if (!body)
        co_return std::nullopt;
    co_return tidalIsrcOf(*body);
}

QCoro::Task<std::optional<QString>> StreamingEnrichmentService::fetchAppleMusicISRC(QString songId)
{
    const auto songs = co_await m_platform.songsWithId(songId);
    if (!songs || songs->isEmpty())
        co_return std::nullopt;
    // The song's own ISRC is optional, so a song that was found can still give no answer.
    co_return songs->first().isrc;
}

QCoro::Task<AppleMusicIsrcMatch> StreamingEnrichmentService::searchAppleMusicByISRC(QString isrc)
{
    const auto songs = co_await m_platform.searchSongs(isrc, kAppleSearchLimit);
    if (!songs)
        co_return AppleMusicIsrcMatch {};
    for (const AppleMusicCatalogSong &song : *songs) {
        // The search may return songs that merely resemble the query, so only an exact,
        // case-sensitive match counts, and the first one wins. If none of the results carries the
        // ISRC, the match comes back with all fields unset.
        if (song.isrc && *song.isrc == isrc)
            co_return AppleMusicIsrcMatch {song.id, song.artworkUrl, song.previewUrl};
    }
    co_return AppleMusicIsrcMatch {};
}

} // namespace jukora::matching

#include "moc_StreamingEnrichmentService.cpp"
