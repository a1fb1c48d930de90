#pragma once

// Bodies and answers of the sign-in and token requests.

#include "model/Json.h"

#include <QString>

namespace jukora::webservice {

// {"refreshToken"}: the token exchange and the sign-out revocation.
struct RefreshTokenBody {
    QString refreshToken;
    QJsonObject toJson() const;
};

// {"email"}: the request for a one-time code.
struct EmailBody {
    QString email;
    QJsonObject toJson() const;
};

// {"email", "code"}: the check of a one-time code.
struct EmailCodeBody {
    QString email;
    QString code;
    QJsonObject toJson() const;
};

// {"accessToken"}: the answer of the token exchange.
struct AccessTokenAnswer {
    QString accessToken;
    bool operator==(const AccessTokenAnswer &) const = default;
    static AccessTokenAnswer decode(json::Reader &r);
};

// {"success"}: the answer of the code request and of the revocation.
struct SuccessAnswer {
    bool success = false;
    bool operator==(const SuccessAnswer &) const = default;
    static SuccessAnswer decode(json::Reader &r);
};

// The answer of a code check; every key is required.
struct OTPVerifyResponse {
    bool success = false;
    QString djUuid;
    QString accessToken;
    QString refreshToken;

    bool operator==(const OTPVerifyResponse &) const = default;
    static OTPVerifyResponse decode(json::Reader &r);
};

} // namespace jukora::webservice
