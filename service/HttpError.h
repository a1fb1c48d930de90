#pragma once

#include "HttpResponse.h"

#include <QJsonObject>
#include <QString>

#include <exception>

// Thrown by route handlers to refuse a request; the server turns it into
// a reply (response()) with the status and the body {"error": message,
// "code": code}, plus the refusal's own keys and headers when it has any.
// The message is for people reading a log or a client that shows it as it
// is; the code is a stable word a page or the app maps to a text of its own
// language (left out when empty).
struct HttpError : std::exception
{
    HttpError(int status, QString message, QString code = {}, QJsonObject details = {})
        : status(status)
        , message(std::move(message))
        , code(std::move(code))
        , details(std::move(details))
    {
    }

    // A refused bearer token (RFC 6750): 401 with the challenge that tells
    // the client whether renewing its token can help. `tokenSent` false:
    // the request carried no token at all.
    static HttpError tokenRefused(QString message, bool tokenSent = true)
    {
        HttpError e(401, std::move(message));
        e.headers.append({"WWW-Authenticate", tokenSent ? QByteArray(R"(Bearer realm="jukora", error="invalid_token")")
                                                        : QByteArray(R"(Bearer realm="jukora")")});
        return e;
    }

    HttpResponse response() const
    {
        QJsonObject body = details;
        body.insert(QStringLiteral("error"), message);
        if (!code.isEmpty())
            body.insert(QStringLiteral("code"), code);
        HttpResponse r = HttpResponse::json(body, status);
        for (const auto &[name, value] : headers)
            r.addHeader(name, value);
        return r;
    }

    const char *what() const noexcept override { return "HttpError"; }

    int status = 400;
    QString message;
    QString code;
    QJsonObject details;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A storage failure: the write was rolled back and nothing was acknowledged.
struct StorageError : std::exception
{
    explicit StorageError(QString detail)
        : detail(std::move(detail))
    {
    }

    const char *what() const noexcept override { return "StorageError"; }

    QString detail;
};
