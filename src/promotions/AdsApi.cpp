/*
 * Passes ad calls to the web-service client and reduces each outcome to an empty AdsFailure on
 * success or the failure's localized text. The two reads return small structs that carry the same
 * failure field beside their data. The class keeps no state besides its reference to the client,
 * which must outlive it and its running calls. Activating and reading the shown ad use the same
 * event path and refuse an empty event id before anything is sent.
 */
#include "AdsApi.h"

#include "model/Json.h"
#include "model/LocalizedString.h"
#include "webservice/APIClient.h"
#include "webservice/EventPaths.h"
#include "webservice/JsonBody.h"

#include <QJsonObject>

namespace jukora::ads {

namespace {

// Success maps to an empty optional, so testing the returned AdsFailure as a bool gives true when
// the call failed.
template <typename T>
AdsFailure failureOf(const webservice::ApiResult<T> &result)
{
    return result ? AdsFailure() : AdsFailure(result.failure().localizedDescription());
}

} // namespace

QCoro::Task<AdsListReply> APIClientAdsApi::fetchAds()
{
    webservice::ApiResult<QList<EventAd>> result = co_await m_client.fetchAds();
    if (!result)
        co_return AdsListReply {{}, result.failure().localizedDescription()};
    co_return AdsListReply {std::move(*result), std::nullopt};
}

QCoro::Task<AdsFailure> APIClientAdsApi::createAd(EventAd ad)
{
    const auto result = co_await m_client.createAd(std::move(ad));
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::updateAd(EventAd ad)
{
    const webservice::ApiResult<QByteArray> body = webservice::jsonBody(webservice::APIClient::adServerDictionary(ad));
    // A body that cannot be built ends the call here with its own text, and no PATCH goes out.
    if (!body)
        co_return body.failure().localizedDescription();
    const auto result = co_await m_client.authorizedPatch(webservice::APIClient::adPath(ad.id), *body);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::deleteAd(QUuid id)
{
    const QStringList gone {QStringLiteral("ad_not_found")};
    const auto result = co_await m_client.authorizedDelete(webservice::APIClient::adPath(id), gone);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::duplicateAd(QUuid id)
{
    const auto result = co_await m_client.duplicateAd(id);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::activateAd(QString eventId, QUuid adId, QString html, QString type,
                                                    qint64 durationSeconds)
{
    // The ad's id travels with it, so the service can name the shown ad
    // after a restart of the app.
    QJsonObject object;
    object.insert(QStringLiteral("html"), html);
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    object.insert(QStringLiteral("adId"), adIdText(adId));
    const webservice::ApiResult<QByteArray> body = webservice::jsonBody(object);
    if (!body)
        co_return body.failure().localizedDescription();
    // The event id becomes part of the path, so an empty one is answered with the no-active-event
    // text instead of a request.
    if (eventId.isEmpty())
        co_return webservice::ApiFailure(webservice::APIError::noActiveEvent()).localizedDescription();
    const QString path = webservice::detail::eventPath(eventId, QStringLiteral("/ads/active"));
    const auto result = co_await m_client.authorizedPost(path, *body);
    co_return failureOf(result);
}

QCoro::Task<ShownAdReply> APIClientAdsApi::fetchShownAd(QString eventId)
{
    if (eventId.isEmpty())
        co_return ShownAdReply {false, std::nullopt, webservice::ApiFailure(webservice::APIError::noActiveEvent()).localizedDescription()};
    const QString path = webservice::detail::eventPath(eventId, QStringLiteral("/ads/active"));
    const webservice::ApiResult<QByteArray> result = co_await m_client.authorizedGet(path);
    if (!result)
        co_return ShownAdReply {false, std::nullopt, result.failure().localizedDescription()};
    const QJsonObject reply = json::parseOrNull(*result).object();
    const QJsonValue ad = reply.value(QStringLiteral("ad"));
    // Three answers are kept apart: an "ad" of null means nothing is shown, an object means an ad
    // is shown, and a missing key or another type is a failure. A reply that is not a JSON object
    // lands in the last group, because object() then gives an empty object.
    if (!reply.contains(QStringLiteral("ad")) || !(ad.isNull() || ad.isObject()))
        co_return ShownAdReply {false, std::nullopt, localizedString(QStringLiteral("ad_shown_unreadable"))};
    if (ad.isNull())
        co_return ShownAdReply {};
    const QUuid id = QUuid::fromString(ad.toObject().value(QStringLiteral("adId")).toString());
    // An adId that is missing or no UUID parses to the null id. The reply then still says an ad is
    // showing, but leaves adId empty.
    co_return ShownAdReply {true, id.isNull() ? std::nullopt : std::optional<QUuid>(id), std::nullopt};
}

QCoro::Task<AdsFailure> APIClientAdsApi::deactivateAd(QString eventId)
{
    const auto result = co_await m_client.deactivateAd(std::move(eventId));
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::broadcastAd(QString eventId, QString content, QString adHtml)
{
    // The optional is always filled, so an empty adHtml is passed on as an empty string and not as
    // an absent one.
    std::optional<QString> html = std::move(adHtml);
    const auto result = co_await m_client.broadcastAd(std::move(eventId), std::move(content), std::move(html));
    co_return failureOf(result);
}

} // namespace jukora::ads
