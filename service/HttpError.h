#pragma once

#include "HttpResponse.h"

#include <QJsonObject>
#include <QString>

#include <exception>

// Thrown by route handlers to refuse a request; the server turns it into
// a reply (response()) with the status and the body {"error": message},
// plus the refusal's own keys and headers when it has any.
struct HttpError : std::exception
{
    HttpError(int status, QString message, QJsonObject details = {})
        : status(status)
        , message(std::move(message))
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
        HttpResponse r = HttpResponse::json(body, status);
        for (const auto &[name, value] : headers)
            r.addHeader(name, value);
        return r;
    }

    const char *what() const noexcept override { return "HttpError"; }

    int status = 400;
    QString message;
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
