/*
 * Declares the profile handlers and two helpers they share: one checks that a profile belongs to
 * the DJ, the other builds its JSON. The ServiceContext is borrowed and must outlive the object.
 */
#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class Router;
class ServiceContext;

// The DJ's public profiles that guests see, with their logos.
class ProfileRoutes
{
public:
    explicit ProfileRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse list(HttpRequest &request);
    HttpResponse create(HttpRequest &request);
    HttpResponse update(HttpRequest &request);
    HttpResponse remove(HttpRequest &request);
    HttpResponse uploadLogo(HttpRequest &request);

    qint64 ownedProfile(qint64 djId, const HttpRequest &request);
    QJsonObject profile(qint64 id);

    ServiceContext &m_ctx;
};
