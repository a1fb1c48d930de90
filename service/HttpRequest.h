#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// One parsed HTTP/1.1 request. Header names are kept in lower case.
struct HttpRequest
{
    QByteArray method;
    QString path;             // percent-decoded path, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;
    QHostAddress local;       // the address the client connected to
    QStringList params;       // path parameters filled in by the router
    bool signedIn = false;    // the head carried a valid DJ bearer (checked before the body)

    QByteArray header(const QByteArray &lowerName) const
    {
        for (const auto &h : headers) {
            if (h.first == lowerName)
                return h.second;
        }
        return {};
    }

    bool hasHeader(const QByteArray &lowerName) const
    {
        for (const auto &h : headers) {
            if (h.first == lowerName)
                return true;
        }
        return false;
    }

    QString queryValue(const QString &key) const
    {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }

    QString param(int index) const { return index < params.size() ? params.at(index) : QString(); }
};
