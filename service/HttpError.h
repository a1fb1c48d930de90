#pragma once

#include <QString>

#include <exception>

// Thrown by route handlers to refuse a request; the server turns it into
// a reply with the status and the body {"error": message}.
struct HttpError : std::exception
{
    HttpError(int status, QString message)
        : status(status)
        , message(std::move(message))
    {
    }

    const char *what() const noexcept override { return "HttpError"; }

    int status = 400;
    QString message;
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
