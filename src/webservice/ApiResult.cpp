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
    return APIError::unknownError().logText();
}

QString ApiFailure::localizedDescription(platform::PreferencesStore &store) const
{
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
        if (error->status() == 401)
            return localizedString(QStringLiteral("error_session_expired"), store);
        // A reply that arrived (2xx) but says no has no error code worth naming.
        if (error->status() >= 200 && error->status() < 300)
            return localizedString(QStringLiteral("error_action_refused_answer"), store);
        return localizedString(QStringLiteral("error_action_refused"), store).arg(error->status());
    case APIError::Kind::NotFound:
        return localizedString(QStringLiteral("error_action_not_found"), store);
    case APIError::Kind::NoActiveEvent:
        return localizedString(QStringLiteral("error_no_active_event"), store);
    case APIError::Kind::InvalidURL:
        return localizedString(QStringLiteral("error_action_no_connection"), store);
    case APIError::Kind::WrongCode:
        return error->attemptsLeft() > 0 ? localizedCount(QStringLiteral("error_wrong_code"), error->attemptsLeft(), store)
                                         : localizedString(QStringLiteral("error_wrong_code_none_left"), store);
    case APIError::Kind::CodeExpired:
        return localizedString(QStringLiteral("error_code_expired"), store);
    case APIError::Kind::InvalidResponse:
    case APIError::Kind::UnknownError:
        return localizedString(QStringLiteral("error_action_unreadable"), store);
    }
    return localizedString(QStringLiteral("error_action_unreadable"), store);
}

} // namespace jukora::webservice
