#include "Router.h"

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.append({method, pattern.split('/').mid(1), std::move(handler)});
}

bool Router::match(const Route &route, const QStringList &segments, QStringList *params)
{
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

HttpResponse Router::route(HttpRequest &request) const
{
    const QStringList segments = request.path.split('/').mid(1);
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        QStringList params;
        if (!match(route, segments, &params))
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.params = params;
        return route.handler(request);
    }
    if (pathKnown)
        return HttpResponse::error(405, QStringLiteral("method not allowed"));
    return HttpResponse::error(404, QStringLiteral("not found"));
}
