// Sponsor ads on the web service.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

namespace jukora::webservice {

using detail::discardBody;
using detail::eventPath;

namespace {

// Converts ads to and from the service's JSON, manages the DJ's stored ads, and shows, removes or
// broadcasts ad content at an event. Calls on stored ads build their address with adPath or post
// the object made by adServerDictionary. Calls on an event take ready-made content instead and
// return noActiveEvent without sending when the event id is empty. The file-wide megaphone stands
// in as the emoji of an ad that has no design.
const QString kMegaphone = QString::fromUtf8("\xF0\x9F\x93\xA3");  // U+1F4E3

QString upperUuid(const QUuid &id)
{
    // QUuid writes lower-case hex, so 67c8770b-44f1-410a-ab9a-f9b5446f13ee becomes
    // 67C8770B-44F1-410A-AB9A-F9B5446F13EE. Bodies and paths both use this helper, which keeps one
    // spelling for an id everywhere.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject designObject(const AdDesign &design)
{
    QJsonObject object;
    object.insert(QStringLiteral("headline"), design.headline);
    object.insert(QStringLiteral("subtext"), design.subtext);
    object.insert(QStringLiteral("emoji"), design.emoji);
    object.insert(QStringLiteral("fontPreset"), toWire(design.fontPreset));
    object.insert(QStringLiteral("textColor"), design.textColor);
    object.insert(QStringLiteral("accentColor"), design.accentColor);
    object.insert(QStringLiteral("showLogo"), design.showLogo);
    // The background is flattened into the same object: bgType names the kind, and a further key
    // appears only where that kind has a value. A dark design therefore carries bgType alone. A
    // new kind needs its own case, or the object goes out without bgType.
    switch (design.backgroundStyle.kind()) {
    case AdBackground::Kind::gradient:
        object.insert(QStringLiteral("bgType"), QStringLiteral("gradient"));
        object.insert(QStringLiteral("gradientPreset"), toWire(design.backgroundStyle.gradientPreset()));
        break;
    case AdBackground::Kind::solidColor:
        object.insert(QStringLiteral("bgType"), QStringLiteral("solidColor"));
        object.insert(QStringLiteral("solidColorHex"), design.backgroundStyle.color());
        break;
    case AdBackground::Kind::dark:
        object.insert(QStringLiteral("bgType"), QStringLiteral("dark"));
        break;
    }
    return object;
}

// The "id" text of an object reply, when there is one.
std::optional<QString> idText(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue id = value.toObject().value(QLatin1String("id"));
    // A numeric id such as 17 counts as no id, while an empty text is returned as it stands.
    if (!id.isString())
        return std::nullopt;
    return id.toString();
}

} // namespace

QJsonObject APIClient::adServerDictionary(const EventAd &ad)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), upperUuid(ad.id));
    object.insert(QStringLiteral("name"), ad.name);
    // Only interstitial is tested, so any other display mode is sent as "banner".
    object.insert(QStringLiteral("displayMode"),
                  ad.displayMode == AdDisplayMode::interstitial ? QStringLiteral("interstitial") : QStringLiteral("banner"));
    object.insert(QStringLiteral("scheduleMode"), toWire(ad.schedule.mode));
    // The emoji is sent twice for a designed ad, here and inside the design. An empty emoji in an
    // existing design stays empty; the megaphone is used only when there is no design at all.
    object.insert(QStringLiteral("emoji"), ad.design ? ad.design->emoji : kMegaphone);
    // Without a design the key is still present and holds {}, not null.
    object.insert(QStringLiteral("design"), ad.design ? designObject(*ad.design) : QJsonObject());
    object.insert(QStringLiteral("showInOverlay"), ad.showInOverlay);
    return object;
}

QString APIClient::adPath(const QUuid &adId)
{
    // The id needs no escaping here, since it consists of hex digits and hyphens.
    return QStringLiteral("/api/dj/ads/") + upperUuid(adId);
}

QCoro::Task<ApiResult<QList<EventAd>>> APIClient::fetchAds()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/ads"));
    if (!reply)
        co_return reply.failure();
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    QList<EventAd> ads;
    const QJsonValue list = document->object().value(QLatin1String("ads"));
    // Valid JSON of another shape gives a successful empty list, which a caller can't tell from
    // having no ads. Only unparsable text is an error.
    if (!document->isObject() || !list.isArray())
        co_return ads;
    const QJsonArray array = list.toArray();
    // This pass runs before any conversion because one element that is not an object voids the
    // whole list: [{…}, 5] gives no ads, not one.
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            co_return QList<EventAd>();
    }
    for (const QJsonValue &element : array) {
        // Here the rule is milder: an object that can't be read as an ad is left out and the rest
        // stay, in the service's order.
        if (std::optional<EventAd> ad = EventAd::fromServerDictionary(element.toObject()))
            ads.append(std::move(*ad));
    }
    co_return ads;
}

QCoro::Task<ApiResult<QString>> APIClient::createAd(EventAd ad)
{
    const ApiResult<QByteArray> body = jsonBody(adServerDictionary(ad));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/dj/ads"), *body);
    if (!reply)
        co_return reply.failure();
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    if (document->isObject()) {
        // The id is looked for one level down, as in {"ad": {"id": "X"}}, which returns X. If it
        // is missing, the id that was sent in the body is returned instead.
        if (const std::optional<QString> id = idText(document->object().value(QLatin1String("ad"))))
            co_return *id;
    }
    co_return upperUuid(ad.id);
}

QCoro::Task<ApiResult<QString>> APIClient::duplicateAd(QUuid adId)
{
    const ApiResult<QByteArray> reply = co_await authorizedPost(adPath(adId) + QStringLiteral("/duplicate"), QByteArrayLiteral("{}"));
    if (!reply)
        co_return reply.failure();
    const json::Result<QJsonDocument> document = json::parse(*reply);
    if (!document)
        co_return document.error();
    // Here the id sits at the top level of the reply, unlike in createAd, where it is inside "ad".
    if (document->isObject()) {
        if (const std::optional<QString> id = idText(document->object()))
            co_return *id;
    }
    co_return upperUuid(QUuid::createUuid());
}

QCoro::Task<ApiStatus> APIClient::activateAd(QString eventId, QString html, QString type, qint64 durationSeconds)
{
    QJsonObject object;
    object.insert(QStringLiteral("html"), html);
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    // The event is checked after encoding, so a body that can't be encoded is reported first even
    // when the event id is empty as well.
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(co_await authorizedPost(eventPath(eventId, QStringLiteral("/ads/active")), *body));
}

QCoro::Task<ApiStatus> APIClient::deactivateAd(QString eventId)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // This is the same address that activateAd posts to; the HTTP method alone makes the
    // difference.
    co_return discardBody(co_await authorizedDelete(eventPath(eventId, QStringLiteral("/ads/active"))));
}

QCoro::Task<ApiStatus> APIClient::broadcastAd(QString eventId, QString content, std::optional<QString> adHtml)
{
    QJsonObject object;
    object.insert(QStringLiteral("content"), content);
    // An absent adHtml leaves the key out, whereas an empty text is still sent as ad_html.
    if (adHtml)
        object.insert(QStringLiteral("ad_html"), *adHtml);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(co_await authorizedPost(eventPath(eventId, QStringLiteral("/broadcast")), *body));
}

} // namespace jukora::webservice
