/*
 * Keeps routes in the order they were added and picks the first whose segments and method both
 * fit. find() lets a caller learn status, access and body limit from the head alone; route()
 * repeats the lookup and runs the handler. Both go through lookup(), but route() leaves the venue
 * rule off and does not check access itself.
 */
#include "Router.h"

void Router::add(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody)
{
    // The leading slash yields an empty first part, which mid(1) drops: "/a/{}" is stored as "a"
    // and "{}".
    m_routes.append({method, pattern.split('/').mid(1), std::move(handler), Access::Dj, maxBody});
}

void Router::addOpen(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody)
{
    m_routes.append({method, pattern.split('/').mid(1), std::move(handler), Access::Open, maxBody});
}

void Router::addGuest(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody)
{
    m_routes.append({method, pattern.split('/').mid(1), std::move(handler), Access::Guest, maxBody});
}

bool Router::match(const Route &route, const QStringList &segments, QStringList *params)
{
    // A trailing slash counts as one more, empty segment, so "/a/" does not match "/a".
    if (route.segments.size() != segments.size())
        return false;
    QStringList found;
    for (int i = 0; i < segments.size(); ++i) {
        const QString &want = route.segments.at(i);
        if (want == QLatin1String("{}")) {
            if (segments.at(i).isEmpty())
                return false;
            found.append(segments.at(i));
        } else if (want != segments.at(i)) {
            return false;
        }
    }
    *params = found;
    return true;
}

const Router::Route *Router::lookup(const QByteArray &method, const QString &path, QStringList *params,
                                    int *status, bool venueSide) const
{
    const QStringList segments = path.split('/').mid(1);
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        QStringList found;
        if (!match(route, segments, &found))
            continue;
        // The scan goes on after a wrong method, since a later route may fit. On the venue side, a
        // wrong method on a path with just Open routes ends in 404; a Guest or Dj route there
        // makes it 405.
        pathKnown = pathKnown || !venueSide || route.access != Access::Open;
        if (route.method != method)
            continue;
        *params = found;
        *status = 200;
        return &route;
    }
    *status = pathKnown ? 405 : 404;
    return nullptr;
}

Router::Match Router::find(const QByteArray &method, const QString &path, bool venueSide) const
{
    QStringList params;
    Match result;
    if (const Route *route = lookup(method, path, &params, &result.status, venueSide)) {
        result.access = route->access;
        result.maxBody = route->maxBody;
    }
    return result;
}

HttpResponse Router::route(HttpRequest &request) const
{
    QStringList params;
    int status = 404;
    const Route *route = lookup(request.method, request.path, &params, &status);
    if (status == 405)
        return HttpResponse::error(405, QStringLiteral("method not allowed"), QStringLiteral("method_not_allowed"));
    if (!route)
        return HttpResponse::error(404, QStringLiteral("not found"), QStringLiteral("not_found"));
    request.params = params;
    return route->handler(request);
}
