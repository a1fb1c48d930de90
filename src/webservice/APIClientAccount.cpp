// Notices to the DJ, server backups and the take-over of another account.

#include "APIClient.h"
#include "model/Json.h"

#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

#include <QJsonDocument>

namespace jukora::webservice {

using detail::discardBody;

namespace {

// Carries out the DJ's account requests against the web service. Calls with a payload build a JSON
// object first, mostly through textObject, encode it with jsonBody and return that failure before
// anything is sent. The authorised reply is then decoded into a typed response, dropped by
// discardBody, or checked by refusedInBody where a success status may still carry a refusal.
// Parameters are taken by value so that they stay alive while a coroutine is suspended.
QJsonObject textObject(std::initializer_list<std::pair<const char *, QString>> entries)
{
    QJsonObject object;
    for (const auto &[key, value] : entries)
        object.insert(QLatin1String(key), value);
    return object;
}

// A reply the service sent with a success status that still says no:
// {"success": false[, "message": …]}. Any other body counts as done.
ApiStatus refusedInBody(const ApiResult<QByteArray> &reply)
{
    // A failure of the request itself passes through unchanged; only a reply that arrived is
    // searched for a refusal.
    if (!reply)
        return reply.failure();
    const QJsonDocument document = json::parseOrNull(*reply);
    // Reading the key before the isObject check is harmless: QJsonDocument::object() gives an
    // empty object for any other document, and the value is then undefined.
    const QJsonValue success = document.object().value(QStringLiteral("success"));
    // Only a real boolean false goes on. {"success": "false"} holds text, so it ends in Done, as
    // does an object without the key.
    if (!document.isObject() || !success.isBool() || success.toBool())
        return Done {};
    const QString message = document.object().value(QStringLiteral("message")).toString();
    // A missing or non-text message reads as an empty string, which brings in the default
    // sentence. The 200 is fixed because the reply holds only body bytes, so a 201 with success
    // false is reported as 200 too.
    return APIError::serverMessage(200, message.isEmpty() ? QStringLiteral("The service refused the request") : message);
}

} // namespace

QCoro::Task<ApiResult<DJNotificationsResponse>> APIClient::fetchNotifications()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/notifications"));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<DJNotificationsResponse>(*reply);
}

QCoro::Task<ApiStatus> APIClient::markNotificationRead(std::optional<qint64> notificationId)
{
    // An id of 0 still counts as an id. Only an absent one sends {"all": true}, so a caller that
    // loses the id asks for every notice to be marked.
    QJsonObject object;
    if (notificationId)
        object.insert(QStringLiteral("notificationId"), *notificationId);
    else
        object.insert(QStringLiteral("all"), true);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPost(QStringLiteral("/api/dj/notifications/mark-read"), *body));
}

QCoro::Task<ApiResult<BackupListResponse>> APIClient::fetchBackups()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/backups"));
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<BackupListResponse>(*reply);
}

QCoro::Task<ApiResult<BackupCreateResponse>> APIClient::createBackup()
{
    const ApiResult<QByteArray> body = jsonBody(textObject({{"action", QStringLiteral("create")}}));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/backups/create"), *body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<BackupCreateResponse>(*reply);
}

QCoro::Task<ApiResult<GenericSuccessResponse>> APIClient::restoreBackup(qint64 backupId, QString otpCode, QString email)
{
    const ApiResult<QByteArray> body = jsonBody(textObject({{"otpCode", otpCode}, {"email", email}}));
    if (!body)
        co_return body.failure();
    // The id goes into the path, for instance /api/backups/42/restore for 42, while the code and
    // the address travel in the body.
    const ApiResult<QByteArray> reply = co_await authorizedPost(
        QStringLiteral("/api/backups/") + pathSegment(backupId) + QStringLiteral("/restore"), *body);
    if (!reply)
        co_return reply.failure();
    // The decoded reply goes back without passing refusedInBody, so the caller has to read the
    // outcome from the response.
    co_return decodeReply<GenericSuccessResponse>(*reply);
}

QCoro::Task<ApiStatus> APIClient::sendSourceOTP(QString email)
{
    const ApiResult<QByteArray> body = jsonBody(textObject({{"email", email}}));
    if (!body)
        co_return body.failure();
    co_return refusedInBody(co_await authorizedPost(QStringLiteral("/api/migrate/send-source-otp"), *body));
}

QCoro::Task<ApiResult<MigrationResponse>> APIClient::importFromEmail(QString sourceEmail, QString otpCode, MigrationMode mode)
{
    const ApiResult<QByteArray> body
        = jsonBody(textObject({{"sourceEmail", sourceEmail}, {"otpCode", otpCode}, {"mode", toWire(mode)}}));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/migrate/import-from-email"), *body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<MigrationResponse>(*reply);
}

QCoro::Task<ApiStatus> APIClient::resetAccount(QString otpCode)
{
    // The confirming word is filled in here, so calling this method is already the confirmation;
    // any question to the user has to come before it.
    const ApiResult<QByteArray> body = jsonBody(textObject({{"confirm", QStringLiteral("RESET")}, {"otpCode", otpCode}}));
    if (!body)
        co_return body.failure();
    co_return refusedInBody(co_await authorizedPost(QStringLiteral("/api/migrate/reset"), *body));
}

} // namespace jukora::webservice
