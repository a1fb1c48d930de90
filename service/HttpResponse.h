#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent only once the store's writes up to this DiskSync mark are on
    // disk (0: at once). Set for every request that wrote.
    quint64 durableMark = 0;
    // Charged to a phone's address besides the thread time its request
    // took: what the request makes another lane spend, and what the
    // shared work it made stale will cost (ServiceContext).
    qint64 causedCostNs = 0;
    // Not charged to the phone: the part of its thread time spent on work
    // done once for every guest (the shared event page read again after a
    // write, which that write paid for).
    qint64 sharedWorkNs = 0;

    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append({name, value}); }

    static HttpResponse json(const QJsonObject &object, int status = 200)
    {
        HttpResponse r;
        r.status = status;
        r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return r;
    }

    // A refusal: {"error": message}, with "code" beside it when given.
    static HttpResponse error(int status, const QString &message, const QString &code = {})
    {
        QJsonObject body{{"error", message}};
        if (!code.isEmpty())
            body.insert("code", code);
        return json(body, status);
    }

    // The reply of a write whose answer the client discards.
    static HttpResponse ok() { return json(QJsonObject{{"success", true}}); }

    static HttpResponse content(QByteArray body, QByteArray contentType, int status = 200)
    {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = std::move(contentType);
        return r;
    }
};
