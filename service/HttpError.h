#pragma once

#include <QString>

#include <exception>

// Thrown by route handlers to refuse a request; the server turns it into
// a reply with the status and the body {"error": message, "code": code}.
// The message is for people reading a log or a client that shows it as it
// is; the code is a stable word a page maps to a text of its own language
// (left out when empty).
struct HttpError : std::exception
{
    HttpError(int status, QString message, QString code = {})
        : status(status)
        , message(std::move(message))
        , code(std::move(code))
    {
    }

    const char *what() const noexcept override { return "HttpError"; }

    int status = 400;
    QString message;
    QString code;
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
