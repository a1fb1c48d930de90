#pragma once

#include "webservice/APIError.h"

#include "model/Json.h"
#include "platform/PreferencesStore.h"

#include <QNetworkReply>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace jukora::webservice {

// The request never got an HTTP reply: no connection, time-out, TLS failure.
struct TransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
    bool operator==(const TransportError &) const = default;
};

// A body could not be turned into JSON (for instance a number that JSON cannot
// carry); nothing was sent.
struct EncodeError {
    QString message;
    bool operator==(const EncodeError &) const = default;
};

// Why an operation of the client failed. The kinds stay apart: an error value of
// the service or the client, a reply that did not decode, a transport failure,
// or a body that could not be encoded.
class ApiFailure {
public:
    ApiFailure(APIError error) : m_value(std::move(error)) {}
    ApiFailure(json::DecodeError error) : m_value(std::move(error)) {}
    ApiFailure(TransportError error) : m_value(std::move(error)) {}
    ApiFailure(EncodeError error) : m_value(std::move(error)) {}

    const APIError *apiError() const { return std::get_if<APIError>(&m_value); }
    const json::DecodeError *decodeError() const { return std::get_if<json::DecodeError>(&m_value); }
    const TransportError *transportError() const { return std::get_if<TransportError>(&m_value); }
    const EncodeError *encodeError() const { return std::get_if<EncodeError>(&m_value); }

    bool is(APIError::Kind kind) const { return apiError() && apiError()->kind() == kind; }

    // Whether the service may have done what was asked although no answer said
    // so: the request went out and its answer was lost (the connection closed
    // or timed out after sending, a gateway between us and the service gave up
    // waiting, or a 2xx answer could not be read). Only the service's next list
    // tells the outcome. False where nothing can have reached the service (no
    // connection made, nothing sent) and for every answer the service gave.
    bool mayHaveActed() const;
    // The line a screen shows while such an outcome is unsure.
    static QString unsureDescription(platform::PreferencesStore &store = platform::PreferencesStore::standard());

    // The only text a screen shows for a failure, in the interface language:
    // a refused sign-in (a 401 that outlived the token renewal) asks to sign in
    // again, a refusal names its status, a lost connection or an unreadable
    // answer says so. The service's own English text never reaches the DJ.
    QString localizedDescription(platform::PreferencesStore &store = platform::PreferencesStore::standard()) const;
    // For the log only: the client's English words or the service's own text.
    QString logText() const;
    // For the log: what became of the call, in words that agree with what the
    // screen shows: "answer lost, outcome unsure until the next list (…)"
    // where mayHaveActed, else "failed (…)", with logText in the parentheses.
    QString outcomeLogText() const;

private:
    std::variant<APIError, json::DecodeError, TransportError, EncodeError> m_value;
};

// Either the value of a successful operation or its failure.
template <typename T>
class ApiResult {
public:
    // A result that has not been given a value yet counts as an unknown failure.
    ApiResult() : m_failure(APIError::unknownError()) {}
    ApiResult(T value) : m_value(std::move(value)) {}
    ApiResult(ApiFailure failure) : m_failure(std::move(failure)) {}
    ApiResult(APIError error) : m_failure(std::move(error)) {}
    ApiResult(json::DecodeError error) : m_failure(std::move(error)) {}
    ApiResult(TransportError error) : m_failure(std::move(error)) {}
    ApiResult(EncodeError error) : m_failure(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    T &&operator*() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }

    // Only meaningful when !ok().
    const ApiFailure &failure() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<ApiFailure> m_failure;
};

// The result of an operation that returns nothing.
struct Done {
    bool operator==(const Done &) const = default;
};
using ApiStatus = ApiResult<Done>;

} // namespace jukora::webservice
