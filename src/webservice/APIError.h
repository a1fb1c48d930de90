#pragma once

#include <QMetaType>
#include <QString>

namespace jukora::webservice {

// The error values of the web-service client. What the DJ reads is
// ApiFailure::localizedDescription; logText() is for the log.
class APIError {
public:
    enum class Kind {
        ServerError,     // a status outside 2xx without a readable "error" text
        ServerMessage,   // the service's own "error" text (or a refusal of the client)
        InvalidResponse, // the reply is not an HTTP reply
        Unauthorized,    // 401 without a readable "error" text
        NotFound,        // 404
        NoActiveEvent,   // the operation needs the active event and none is set
        NotAuthenticated,
        InvalidURL,        // base URL and path do not form an http(s) URL
        WrongCode,         // a wrong e-mail confirmation code; attemptsLeft() tries remain
        CodeExpired,       // no valid e-mail code (expired, used up or never sent)
        TokenRefusedAgain, // a 401 to the repeat with a token renewed for it: the sign-in stands
        UnknownError,
    };

    static APIError serverError(int status) { return APIError(Kind::ServerError, status); }
    static APIError serverMessage(int status, QString message) { return APIError(Kind::ServerMessage, status, std::move(message)); }
    static APIError invalidResponse() { return APIError(Kind::InvalidResponse); }
    static APIError unauthorized() { return APIError(Kind::Unauthorized); }
    static APIError notFound() { return APIError(Kind::NotFound); }
    static APIError noActiveEvent() { return APIError(Kind::NoActiveEvent); }
    static APIError notAuthenticated() { return APIError(Kind::NotAuthenticated); }
    static APIError invalidURL() { return APIError(Kind::InvalidURL); }
    static APIError unknownError() { return APIError(Kind::UnknownError); }
    static APIError wrongCode(int attemptsLeft) { return APIError(Kind::WrongCode, 0, {}, attemptsLeft); }
    static APIError codeExpired() { return APIError(Kind::CodeExpired); }
    static APIError tokenRefusedAgain() { return APIError(Kind::TokenRefusedAgain); }

    Kind kind() const { return m_kind; }
    // The HTTP status of ServerError and ServerMessage; 0 for the others.
    int status() const { return m_status; }
    // The text of ServerMessage; empty for the others.
    const QString &message() const { return m_message; }
    // Tries left with the code of WrongCode; 0 for the others.
    int attemptsLeft() const { return m_attemptsLeft; }

    // For the log: fixed English texts, the service's own text for
    // ServerMessage.
    QString logText() const;

    bool operator==(const APIError &) const = default;

private:
    explicit APIError(Kind kind, int status = 0, QString message = {}, int attemptsLeft = 0)
        : m_kind(kind), m_status(status), m_message(std::move(message)), m_attemptsLeft(attemptsLeft) {}

    Kind m_kind = Kind::UnknownError;
    int m_status = 0;
    QString m_message;
    int m_attemptsLeft = 0;
};

} // namespace jukora::webservice
