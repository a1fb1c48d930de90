#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QList>

#include <functional>

// Maps method and path to a handler. A pattern segment "{}" matches one
// non-empty path segment, which the handler finds in HttpRequest::params.
class Router
{
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);

    // 404 for an unknown path, 405 for a known path with another method.
    HttpResponse route(HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };

    static bool match(const Route &route, const QStringList &segments, QStringList *params);

    QList<Route> m_routes;
};
