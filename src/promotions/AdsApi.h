#pragma once

#include "model/EventAd.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace jukora::webservice {
class APIClient;
}

namespace jukora::ads {

// The outcome of one web-service call: nothing, or the failure's text for
// the DJ.
using AdsFailure = std::optional<QString>;

// A list reply: the ads, or the failure's text.
struct AdsListReply {
    QList<EventAd> ads;
    AdsFailure failure;
};

// What the guest page of an event shows: nothing, or an ad, named by the id
// of the DJ's ad when the service knows it; or the failure's text.
struct ShownAdReply {
    bool showing = false;
    std::optional<QUuid> adId;
    AdsFailure failure;
};

// The web-service calls of the ad service and the editor. The application's
// client unless a test hands in its own.
class AdsApi {
public:
    virtual ~AdsApi() = default;

    virtual QCoro::Task<AdsListReply> fetchAds() = 0;
    virtual QCoro::Task<AdsFailure> createAd(EventAd ad) = 0;
    virtual QCoro::Task<AdsFailure> updateAd(EventAd ad) = 0;
    virtual QCoro::Task<AdsFailure> deleteAd(QUuid id) = 0;
    virtual QCoro::Task<AdsFailure> duplicateAd(QUuid id) = 0;
    virtual QCoro::Task<AdsFailure> activateAd(QString eventId, QUuid adId, QString html, QString type,
                                               qint64 durationSeconds) = 0;
    virtual QCoro::Task<AdsFailure> deactivateAd(QString eventId) = 0;
    virtual QCoro::Task<ShownAdReply> fetchShownAd(QString eventId) = 0;
    virtual QCoro::Task<AdsFailure> broadcastAd(QString eventId, QString content, QString adHtml) = 0;
};

// Through the web-service client.
class APIClientAdsApi final : public AdsApi {
public:
    explicit APIClientAdsApi(webservice::APIClient &client) : m_client(client) {}

    QCoro::Task<AdsListReply> fetchAds() override;
    QCoro::Task<AdsFailure> createAd(EventAd ad) override;
    QCoro::Task<AdsFailure> updateAd(EventAd ad) override;
    QCoro::Task<AdsFailure> deleteAd(QUuid id) override;
    QCoro::Task<AdsFailure> duplicateAd(QUuid id) override;
    QCoro::Task<AdsFailure> activateAd(QString eventId, QUuid adId, QString html, QString type,
                                       qint64 durationSeconds) override;
    QCoro::Task<AdsFailure> deactivateAd(QString eventId) override;
    QCoro::Task<ShownAdReply> fetchShownAd(QString eventId) override;
    QCoro::Task<AdsFailure> broadcastAd(QString eventId, QString content, QString adHtml) override;

private:
    webservice::APIClient &m_client;
};

} // namespace jukora::ads
