#pragma once

#include "Database.h"
#include "RateLimiter.h"
#include "ServiceConfig.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

struct HttpRequest;

struct DjIdentity
{
    qint64 id = 0;
    QString uuid;
    QString email;
};

// E-mail one-time codes, access and refresh tokens. Codes and tokens are
// stored only as hashes; there is no mail, so each code goes to the log.
class AuthService
{
public:
    // The last code sent per address (the dev route's), shared by the
    // lanes' AuthServices.
    struct LastCodes
    {
        std::mutex mutex;
        QHash<QString, QString> codes;
    };

    AuthService(const ServiceConfig &config, Database &db,
                std::shared_ptr<LastCodes> lastCodes = std::make_shared<LastCodes>());

    struct SignIn
    {
        QString djUuid;
        QString accessToken;
        QString refreshToken;
    };

    // Normalises the address (trimmed, lower case) or throws 400.
    static QString normaliseEmail(const QString &email);

    // What a code was sent for; a code only serves its own purpose. Sign-in
    // codes also confirm a restore of the DJ's own backup.
    enum class CodePurpose { SignIn, AccountImport };

    // Makes and logs a fresh code; throws 429 when the address asks too often.
    void sendCode(const QString &email, CodePurpose purpose);
    // Checks and consumes a code. A wrong code is counted and refused with
    // 422 {"code": "wrong_code", "attemptsLeft"}; no valid code (none,
    // expired, used up, sent for another purpose) with 422 "code_expired",
    // the try after the last allowed one with 429 "code_expired". Never 401:
    // the caller's token is fine, and a 401 would make the app renew it and
    // send the code again.
    void consumeCode(const QString &email, CodePurpose purpose, const QString &code);
    SignIn verify(const QString &email, const QString &code);
    QString refresh(const QString &refreshToken);
    void logout(const QString &refreshToken);
    // Lets every access token issued so far run out now (in-process tests:
    // an expiry without waiting for the clock). Refresh tokens stay valid.
    void expireAccessTokens();

    // The DJ behind the request's bearer token; throws 401 with the bearer
    // challenge (error="invalid_token" when a token came and was refused).
    DjIdentity authenticate(const HttpRequest &request);
    // The DJ behind an optional bearer token: none without the header, 401 for a bad one.
    std::optional<DjIdentity> optionalDj(const HttpRequest &request);

    // The last code sent to an address; only the dev route reads it.
    QString lastCode(const QString &email) const
    {
        std::lock_guard lock(m_lastCodes->mutex);
        return m_lastCodes->codes.value(email);
    }

    // Addresses the code-sending limiter currently keeps.
    int sendLimiterKeys() const { return m_sendLimiter.keyCount(); }

private:
    QString issueAccessToken(qint64 djId, qint64 refreshId);

    const ServiceConfig &m_config;
    Database &m_db;
    RateLimiter m_sendLimiter;
    std::shared_ptr<LastCodes> m_lastCodes;
};
