#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QList>

#include <functional>

// Maps method and path to a handler. A pattern segment "{}" matches one
// non-empty path segment, which the handler finds in HttpRequest::params.
//
// Each route also says, before any body is read, who may call it and how
// large its body may be: routes need a DJ's bearer token unless they are
// added as open, so a new route is closed until someone opens it.
class Router
{
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;

    static constexpr qint64 kDefaultMaxBody = 1024 * 1024;

    // Dj: needs the bearer. Open: anyone on this machine (sign-in, the web
    // console, the app's open reads). Guest: open, and also answered on the
    // venue network when the service listens there.
    enum class Access { Dj, Open, Guest };

    // A route for signed-in DJs: the bearer token is checked from the head.
    void add(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody = kDefaultMaxBody);
    // A route anyone may call (guests, sign-in, the open reads).
    void addOpen(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody = kDefaultMaxBody);
    // A route for guests' phones: open on every address the service listens on.
    void addGuest(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody = kDefaultMaxBody);

    struct Match
    {
        int status = 404;      // 200 when found, else 404 or 405
        Access access = Access::Dj;
        qint64 maxBody = kDefaultMaxBody;
    };
    // What the head of a request addresses, without running anything. On
    // the venue side a path that only open routes have is unknown (404)
    // whatever the method: a guest does not learn that it exists.
    Match find(const QByteArray &method, const QString &path, bool venueSide = false) const;

    // 404 for an unknown path, 405 for a known path with another method.
    HttpResponse route(HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
        Access access = Access::Dj;
        qint64 maxBody = kDefaultMaxBody;
    };

    static bool match(const Route &route, const QStringList &segments, QStringList *params);
    // The route for the request, or nullptr with *status set to 404 or 405.
    const Route *lookup(const QByteArray &method, const QString &path, QStringList *params, int *status,
                        bool venueSide = false) const;

    QList<Route> m_routes;
};
