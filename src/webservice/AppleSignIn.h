#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace jukora::webservice {

// Sign in with Apple, as far as the sign-in needs it: the authorisation that
// yields an Apple user identifier, and the credential state of a stored one.
class AppleSignInProvider {
public:
    // The platform's error code of an authorisation the user cancelled.
    static constexpr int kCancelledCode = 1001;

    enum class CredentialState { Authorized, Revoked, NotFound, Transferred };

    // A completed authorisation. `appleUserId` is nothing when the credential
    // is not an Apple ID credential.
    struct Authorization {
        std::optional<QString> appleUserId;
    };

    // The outcome of an authorisation attempt: an authorisation, or an error
    // with its platform code and description.
    struct AuthorizeResult {
        std::optional<Authorization> authorization;
        int errorCode = 0;
        QString errorDescription;
    };

    virtual ~AppleSignInProvider() = default;

    // Whether this system offers Sign in with Apple at all.
    virtual bool isAvailable() const = 0;
    // The credential state of a user identifier; nothing when the query failed.
    virtual QCoro::Task<std::optional<CredentialState>> credentialState(QString userId) = 0;
    // Asks the DJ to sign in (scopes: full name and e-mail).
    virtual QCoro::Task<AuthorizeResult> authorize() = 0;
};

// This system has no Sign in with Apple: authorisation fails with a short
// explanation, and every credential query fails, so a stored Apple session is
// treated like a revoked one.
class UnavailableAppleSignIn : public AppleSignInProvider {
public:
    // Error code of an authorisation on a system without the service.
    static constexpr int kUnavailableCode = 1004;

    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<CredentialState>> credentialState(QString userId) override;
    QCoro::Task<AuthorizeResult> authorize() override;
};

} // namespace jukora::webservice
