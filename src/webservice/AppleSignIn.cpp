/*
 * Supplies the coroutines of the provider for systems without Sign in with Apple: both finish
 * without waiting, one with no credential state, the other with an error code and a localized
 * text.
 */
#include "AppleSignIn.h"

#include "model/LocalizedString.h"

namespace jukora::webservice {

QCoro::Task<std::optional<AppleSignInProvider::CredentialState>> UnavailableAppleSignIn::credentialState(QString)
{
    co_return std::nullopt;
}

QCoro::Task<AppleSignInProvider::AuthorizeResult> UnavailableAppleSignIn::authorize()
{
    AuthorizeResult result;
    result.errorCode = kUnavailableCode;
    result.errorDescription = localizedString(QStringLiteral("login_apple_unavailable"));
    co_return result;
}

} // namespace jukora::webservice
