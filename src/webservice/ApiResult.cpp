/*
 * Turns an ApiFailure into words and into a judgement on its outcome. Each method asks the typed
 * getters in turn; they read one variant, so at most one returns a pointer and the order of the
 * tests does not change the result. logText gives the detail for the log and outcomeLogText wraps
 * it according to mayHaveActed, while localizedDescription and unsureDescription look up the
 * screen texts by key in the given preferences store.
 */
#include "ApiResult.h"

#include "model/LocalizedString.h"

namespace jukora::webservice {

QString ApiFailure::logText() const
{
    if (const APIError *error = apiError())
        return error->logText();
    if (const json::DecodeError *error = decodeError())
        return QStringLiteral("The server's reply could not be read (%1)").arg(error->describe());
    if (const TransportError *error = transportError())
        return error->message;
    if (const EncodeError *error = encodeError())
        return QStringLiteral("The request could not be encoded (%1)").arg(error->message);
    // Reached only when no getter returned a pointer; the generic text keeps the log line from
    // being empty.
    return APIError::unknownError().logText();
}

QString ApiFailure::outcomeLogText() const
{
    // A ServerError with status 504 gives the "answer lost" form, one with status 500 gives
    // "failed", each with logText in the parentheses.
    return (mayHaveActed() ? QStringLiteral("answer lost, outcome unsure until the next list (%1)")
                           : QStringLiteral("failed (%1)"))
        .arg(logText());
}

bool ApiFailure::mayHaveActed() const
{
    if (const TransportError *error = transportError()) {
        switch (error->code) {
        // Refused or never reached: the request was not sent.
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return false;
        // Codes not listed above count as unsure, for instance a time-out or a connection closed
        // by the remote host. A new entry in the list is a promise that the service cannot have
        // acted.
        default:
            return true;
        }
    }
    // A reply that failed to decode did arrive, so the request may have been carried out.
    if (decodeError())
        return true;
    if (const APIError *error = apiError()) {
        // A gateway that forwarded the request and got no answer in time.
        if (error->kind() == APIError::Kind::ServerError || error->kind() == APIError::Kind::ServerMessage)
            return error->status() == 502 || error->status() == 504;
        // For the other kinds only a reply that is not HTTP leaves the outcome open; NotFound or
        // Unauthorized, for example, yield false.
        return error->kind() == APIError::Kind::InvalidResponse;
    }
    // An EncodeError ends here: without a body nothing was sent.
    return false;
}

QString ApiFailure::unsureDescription(platform::PreferencesStore &store)
{
    return localizedString(QStringLiteral("error_action_unsure"), store);
}

QString ApiFailure::localizedDescription(platform::PreferencesStore &store) const
{
    // One text covers all transport errors, including those for which mayHaveActed is true. A
    // screen that must tell them apart has to ask mayHaveActed and show unsureDescription.
    if (transportError())
        return localizedString(QStringLiteral("error_action_no_connection"), store);
    if (decodeError())
        return localizedString(QStringLiteral("error_action_unreadable"), store);
    if (encodeError())
        return localizedString(QStringLiteral("error_action_not_sent"), store);
    const APIError *error = apiError();
    if (!error)
        return localizedString(QStringLiteral("error_action_unreadable"), store);
    switch (error->kind()) {
    case APIError::Kind::Unauthorized:
    case APIError::Kind::NotAuthenticated:
        return localizedString(QStringLiteral("error_session_expired"), store);
    case APIError::Kind::ServerMessage:
    case APIError::Kind::ServerError:
        // A 401 with a readable error text arrives as ServerMessage rather than Unauthorized, so
        // the status is tested here to give both the same sign-in text.
        if (error->status() == 401)
            return localizedString(QStringLiteral("error_session_expired"), store);
        // A reply that arrived (2xx) but says no has no error code worth naming.
        if (error->status() >= 200 && error->status() < 300)
            return localizedString(QStringLiteral("error_action_refused_answer"), store);
        // The status fills the placeholder of the text, so a 503 is shown with the number 503.
        return localizedString(QStringLiteral("error_action_refused"), store).arg(error->status());
    case APIError::Kind::NotFound:
        return localizedString(QStringLiteral("error_action_not_found"), store);
    case APIError::Kind::NoActiveEvent:
        return localizedString(QStringLiteral("error_no_active_event"), store);
    case APIError::Kind::InvalidURL:
        return localizedString(QStringLiteral("error_action_no_connection"), store);
    case APIError::Kind::WrongCode:
        // With 2 tries left the counted text is built for 2; with 0 a separate text says that none
        // remain.
        return error->attemptsLeft() > 0 ? localizedCount(QStringLiteral("error_wrong_code"), error->attemptsLeft(), store)
                                         : localizedString(QStringLiteral("error_wrong_code_none_left"), store);
    case APIError::Kind::CodeExpired:
        return localizedString(QStringLiteral("error_code_expired"), store);
    case APIError::Kind::TokenRefusedAgain:
        return localizedString(QStringLiteral("error_token_refused_again"), store);
    case APIError::Kind::InvalidResponse:
    case APIError::Kind::UnknownError:
        return localizedString(QStringLiteral("error_action_unreadable"), store);
    }
    // The switch names every Kind and has no default, so a compiler can warn when a new one is
    // added without a text. This line only serves a value outside the enumeration.
    return localizedString(QStringLiteral("error_action_unreadable"), store);
}

} // namespace jukora::webservice
