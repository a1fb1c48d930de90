#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {

// What the web-service client needs of the sign-in session: the bearer token
// for each request, and the refresh token to renew it once after a 401. The
// session store implements it, so the client does not depend on the store.
class TokenSource {
public:
    virtual ~TokenSource() = default;

    // The bearer token for the next request; nothing leaves "Authorization"
    // out. A token issued by another server than the one requests go to now is
    // not handed out.
    virtual std::optional<QString> bearerTokenForCurrentServer() const = 0;
    // The refresh token that may be sent to the server requests go to now;
    // nothing when none is stored or the stored one was issued by another server.
    // A coroutine: it is read from the secret store, which may keep it waiting.
    virtual QCoro::Task<std::optional<QString>> refreshTokenForCurrentServer() = 0;
    // Takes the access token that a renewal produced.
    virtual void setAccessToken(const QString &token) = 0;
};

} // namespace jukora::webservice
