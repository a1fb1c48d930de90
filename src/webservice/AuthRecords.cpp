/*
 * Maps the sign-in and token records to and from JSON, with the key names written out here. The
 * toJson methods build request bodies through json::Writer, and the decode methods read answers
 * through json::Reader, asking for each field as required.
 */
#include "AuthRecords.h"

namespace jukora::webservice {

QJsonObject RefreshTokenBody::toJson() const
{
    return json::Writer().set(QStringLiteral("refreshToken"), refreshToken);
}

QJsonObject EmailBody::toJson() const
{
    return json::Writer().set(QStringLiteral("email"), email);
}

QJsonObject EmailCodeBody::toJson() const
{
    return json::Writer().set(QStringLiteral("email"), email).set(QStringLiteral("code"), code);
}

AccessTokenAnswer AccessTokenAnswer::decode(json::Reader &r)
{
    return {r.required<QString>(u"accessToken")};
}

SuccessAnswer SuccessAnswer::decode(json::Reader &r)
{
    return {r.required<bool>(u"success")};
}

OTPVerifyResponse OTPVerifyResponse::decode(json::Reader &r)
{
    // Filled field by field, in the order the keys are read.
    OTPVerifyResponse out;
    out.success = r.required<bool>(u"success");
    out.djUuid = r.required<QString>(u"djUuid");
    out.accessToken = r.required<QString>(u"accessToken");
    out.refreshToken = r.required<QString>(u"refreshToken");
    return out;
}

} // namespace jukora::webservice
