/*
 * Turns the web client's ad calls into replies for the ad screens: a fetch gives the list or an
 * error text, and the other calls give a failure that is empty on success. Each method waits for
 * at most one client request and passes its outcome on through the same mapping, without retrying.
 * Arguments come in by value because the coroutine's frame must own them across the wait.
 */
#include "AdsApi.h"

#include "webservice/APIClient.h"
#include "webservice/JsonBody.h"

namespace jukora::ads {

namespace {

template <typename T>
AdsFailure failureOf(const webservice::ApiResult<T> &result)
{
    return result ? AdsFailure() : AdsFailure(result.failure().description());
}

} // namespace

QCoro::Task<AdsListReply> APIClientAdsApi::fetchAds()
{
    webservice::ApiResult<QList<EventAd>> result = co_await m_client.fetchAds();
    if (!result)
        co_return AdsListReply {{}, result.failure().description()};
    co_return AdsListReply {std::move(*result), std::nullopt};
}

QCoro::Task<AdsFailure> APIClientAdsApi::createAd(EventAd ad)
{
    const auto result = co_await m_client.createAd(std::move(ad));
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::updateAd(EventAd ad)
{
    // The ad becomes JSON before anything is sent, so an ad that cannot be written as JSON ends
    // here with its error text and no request goes out.
    const webservice::ApiResult<QByteArray> body = webservice::jsonBody(webservice::APIClient::adServerDictionary(ad));
    if (!body)
        co_return body.failure().description();
    const auto result = co_await m_client.authorizedPatch(webservice::APIClient::adPath(ad.id), *body);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::deleteAd(QUuid id)
{
    const auto result = co_await m_client.authorizedDelete(webservice::APIClient::adPath(id));
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::duplicateAd(QUuid id)
{
    const auto result = co_await m_client.duplicateAd(id);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::activateAd(QString eventId, QString html, QString type,
                                                    qint64 durationSeconds)
{
    const auto result = co_await m_client.activateAd(std::move(eventId), std::move(html), std::move(type),
                                                     durationSeconds);
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::deactivateAd(QString eventId)
{
    const auto result = co_await m_client.deactivateAd(std::move(eventId));
    co_return failureOf(result);
}

QCoro::Task<AdsFailure> APIClientAdsApi::broadcastAd(QString eventId, QString content, QString adHtml)
{
    // The optional holds a value even when adHtml is empty, so the client gets an empty text here,
    // not an absent one.
    std::optional<QString> html = std::move(adHtml);
    const auto result = co_await m_client.broadcastAd(std::move(eventId), std::move(content), std::move(html));
    co_return failureOf(result);
}

} // namespace jukora::ads
