// Image uploads and the DJ's public profiles.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

#include <QRegularExpression>
#include <QUuid>

namespace jukora::webservice {

using detail::activeEventId;
using detail::discardBody;
using detail::eventPath;

namespace {

// Multipart headers and delimiters must end in CR LF; a bare line feed would not be a valid line
// end there.
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QString profilePath(qint64 profileId, const QString &suffix = QString())
{
    return QStringLiteral("/api/dj/profiles/") + pathSegment(profileId) + suffix;
}

// The PNG part "image" and the closing boundary.
void appendImagePart(QByteArray &body, const QByteArray &boundary, const QString &fileName, const QByteArray &image)
{
    // Each delimiter line is the boundary with two more hyphens in front. The Content-Type header
    // carries the boundary without them.
    body += "--" + boundary + kCrLf;
    // The file name is put between the quotes without escaping, so callers must pass one that
    // contains no quote or line break.
    body += "Content-Disposition: form-data; name=\"image\"; filename=\"" + fileName.toUtf8() + "\"" + kCrLf;
    // The second line end makes the empty line that closes the part's headers. Without it the
    // image bytes would be read as more headers.
    body += "Content-Type: image/png" + kCrLf + kCrLf;
    body += image;
    // The line end before the hyphens belongs to the delimiter, not to the image. The two hyphens
    // after the boundary end the whole body, so this part has to be appended last.
    body += kCrLf + "--" + boundary + "--" + kCrLf;
}

} // namespace

// A fresh UUID makes it practically impossible for the boundary to occur inside the image data.
// The result has 9 + 36 = 45 characters, below the limit of 70 for multipart boundaries, and is
// plain ASCII, so toLatin1 loses nothing.
QString APIClient::makeBoundary()
{
    return QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The boundary must be the very one the body was built with, since the receiver splits the body by
// the value in the header. Both upload methods therefore create it once and pass it along with the
// body.
QCoro::Task<ApiResult<QString>> APIClient::uploadMultipart(QString path, QString boundary, QByteArray body)
{
    const QByteArray contentType = QByteArrayLiteral("multipart/form-data; boundary=") + boundary.toLatin1();
    // Goes to perform directly because the content type has to be set for each call: it contains
    // the boundary.
    const ApiResult<QByteArray> reply = co_await perform(path, QByteArrayLiteral("POST"), body, true, false, contentType);
    if (!reply)
        co_return reply.failure();
    const ApiResult<UploadImageResponse> uploaded = decodeReply<UploadImageResponse>(*reply);
    if (!uploaded)
        co_return uploaded.failure();
    co_return uploaded->url;
}

QCoro::Task<ApiResult<QString>> APIClient::uploadImage(QByteArray image, QString type, std::optional<QString> eventId)
{
    // Only an unset id falls back on the active event. One that is set but empty is kept and makes
    // uploadImageOf report that no event is active.
    const QString event = eventId ? *eventId : activeEventId();
    co_return co_await uploadImageOf(event, std::move(image), std::move(type));
}

QCoro::Task<ApiResult<QString>> APIClient::uploadImageOf(QString eventId, QByteArray image, QString type)
{
    // The type goes into a part header and the file name: a plain word only.
    static const QRegularExpression plainWord(QStringLiteral("^[a-z]+$"));
    if (!plainWord.match(type).hasMatch()) {
        // A refused type comes back as an encoding error, ahead of the event check and before any
        // of the body is built.
        const EncodeError refused {QStringLiteral("image type: only lowercase letters a-z are allowed")};
        co_return refused;
    }
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    const QString path = eventPath(eventId, QStringLiteral("/upload"));
    const QString boundary = makeBoundary();
    const QByteArray b = boundary.toLatin1();

    // The type part must come first, because appendImagePart also writes the closing boundary. For
    // the type "banner" the image part gets the file name "banner.png".
    QByteArray body;
    body += "--" + b + kCrLf;
    body += "Content-Disposition: form-data; name=\"type\"" + kCrLf + kCrLf;
    body += type.toUtf8() + kCrLf;
    appendImagePart(body, b, type + QStringLiteral(".png"), image);
    co_return co_await uploadMultipart(path, boundary, body);
}

// The path already says what the image is and whose it is, so the body has no type part and no
// active event is needed.
QCoro::Task<ApiResult<QString>> APIClient::uploadProfileLogo(qint64 profileId, QByteArray image)
{
    const QString boundary = makeBoundary();
    QByteArray body;
    appendImagePart(body, boundary.toLatin1(), QStringLiteral("logo.png"), image);
    co_return co_await uploadMultipart(profilePath(profileId, QStringLiteral("/upload-logo")), boundary, body);
}

// The shared body of create and update. The profile's id is not in it: on update it is in the
// path, and on create the service has yet to assign one.
QJsonObject APIClient::profileBody(const DJProfileEntry &profile, bool withLogoUrl)
{
    const DJProfileSocials &s = profile.socials;
    const DJProfileTipSettings &t = profile.tipSettings;
    QJsonObject object {
        {QStringLiteral("profileName"), profile.profileName},
        {QStringLiteral("djPin"), profile.djPin},
        {QStringLiteral("website"), profile.website},
        {QStringLiteral("bio"), profile.bio},
        {QStringLiteral("socials"),
         QJsonObject {
             {QStringLiteral("instagram"), s.instagram},
             {QStringLiteral("tiktok"), s.tiktok},
             {QStringLiteral("soundcloud"), s.soundcloud},
             {QStringLiteral("youtube"), s.youtube},
             {QStringLiteral("mixcloud"), s.mixcloud},
             {QStringLiteral("facebook"), s.facebook},
             {QStringLiteral("whatsappGroup"), s.whatsappGroup},
         }},
        {QStringLiteral("tipSettings"),
         QJsonObject {
             {QStringLiteral("paypal"), t.paypal},
             {QStringLiteral("venmo"), t.venmo},
             {QStringLiteral("cashapp"), t.cashapp},
             {QStringLiteral("revolut"), t.revolut},
             {QStringLiteral("customLabel"), t.customLabel},
             {QStringLiteral("customUrl"), t.customUrl},
         }},
    };
    // updateProfile sends the logo address as it stands in the record, so after uploadProfileLogo
    // the returned address should be put into the record first. createProfile leaves the key out.
    if (withLogoUrl)
        object.insert(QStringLiteral("logoUrl"), profile.logoUrl);
    return object;
}

QCoro::Task<ApiResult<QList<DJProfileEntry>>> APIClient::fetchProfiles()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/dj/profiles"));
    if (!reply)
        co_return reply.failure();
    ApiResult<DJProfilesResponse> profiles = decodeReply<DJProfilesResponse>(*reply);
    if (!profiles)
        co_return profiles.failure();
    co_return std::move(profiles->profiles);
}

// Returns the profile from the service's reply, not the argument. Callers should go on with that
// one, as its id is what update, delete and logo upload need.
QCoro::Task<ApiResult<DJProfileEntry>> APIClient::createProfile(DJProfileEntry profile)
{
    const ApiResult<QByteArray> body = jsonBody(profileBody(profile, false));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/dj/profiles"), *body);
    if (!reply)
        co_return reply.failure();
    ApiResult<DJProfileResponse> created = decodeReply<DJProfileResponse>(*reply);
    if (!created)
        co_return created.failure();
    co_return std::move(created->profile);
}

// profile.id selects the profile, and the body carries all the other fields. Fields the caller
// left empty are sent empty, so start from a complete record.
QCoro::Task<ApiResult<DJProfileEntry>> APIClient::updateProfile(DJProfileEntry profile)
{
    const ApiResult<QByteArray> body = jsonBody(profileBody(profile, true));
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPatch(profilePath(profile.id), *body);
    if (!reply)
        co_return reply.failure();
    ApiResult<DJProfileResponse> updated = decodeReply<DJProfileResponse>(*reply);
    if (!updated)
        co_return updated.failure();
    co_return std::move(updated->profile);
}

QCoro::Task<ApiStatus> APIClient::deleteProfile(qint64 profileId)
{
    const QStringList gone {QStringLiteral("profile_not_found")};
    co_return discardBody(co_await authorizedDelete(profilePath(profileId), gone));
}

} // namespace jukora::webservice
