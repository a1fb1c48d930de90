/*
 * Declares the handlers for a DJ's ads, which registerRoutes hands to the router; the context is
 * held by reference and must outlive this object.
 */
#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class JsonInput;
class Router;
class ServiceContext;

// The DJ's sponsor ads as kept on the service.
class AdRoutes
{
public:
    explicit AdRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse list(HttpRequest &request);
    HttpResponse create(HttpRequest &request);
    HttpResponse update(HttpRequest &request);
    HttpResponse duplicate(HttpRequest &request);
    HttpResponse remove(HttpRequest &request);

    // Call this before using an id from the path; ad() does not check the owner.
    QString ownedAd(qint64 djId, const HttpRequest &request);
    QJsonObject ad(const QString &id);

    ServiceContext &m_ctx;
};
