/*
 * Turns an error's kind into one line of text for the log, adding the status or the number of
 * tries left where the kind has one.
 */
#include "APIError.h"

namespace jukora::webservice {

QString APIError::logText() const
{
    switch (m_kind) {
    case Kind::ServerError:
        return QStringLiteral("Server error (%1)").arg(m_status);
    case Kind::ServerMessage:
        // The text is passed on exactly as stored, without the status, so it may be in another
        // language than the fixed texts around it.
        return m_message;
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid server response");
    case Kind::Unauthorized:
        return QStringLiteral("Authentication failed \u2013 check your DJ PIN");
    case Kind::NotFound:
        return QStringLiteral("Event not found");
    case Kind::NoActiveEvent:
        return QStringLiteral("No active event selected");
    case Kind::NotAuthenticated:
        return QStringLiteral("Not authenticated");
    case Kind::InvalidURL:
        return QStringLiteral("Invalid server URL");
    case Kind::WrongCode:
        return QStringLiteral("Wrong code (%1 tries left)").arg(m_attemptsLeft);
    case Kind::CodeExpired:
        return QStringLiteral("The code has expired or was used up");
    case Kind::TokenRefusedAgain:
        return QStringLiteral("The access token renewed for the repeat was refused too");
    case Kind::UnknownError:
        return QStringLiteral("An unknown error occurred");
    }
    // Reached only if m_kind holds a value that no case names. The switch has no default, so a
    // compiler can warn when a new kind is left out.
    return QStringLiteral("An unknown error occurred");
}

} // namespace jukora::webservice
