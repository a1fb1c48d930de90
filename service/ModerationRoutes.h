/*
 * Declares a group of request handlers that share one ServiceContext, held by reference and not
 * owned, so the context must outlive this object. Router and ServiceContext are only
 * forward-declared, which suffices because the header uses them by reference alone.
 */
#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <optional>

class Router;
class ServiceContext;

// Bans of guest devices, the automatic-ban settings and the devices seen
// at an event.
class ModerationRoutes
{
public:
    explicit ModerationRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse bans(HttpRequest &request);
    HttpResponse createBan(HttpRequest &request);
    HttpResponse deleteBan(HttpRequest &request);
    HttpResponse settings(HttpRequest &request);
    HttpResponse updateSettings(HttpRequest &request);
    HttpResponse guests(HttpRequest &request);
    QString lastGuestName(qint64 djId, const QString &deviceId);
    QString currentGuestName(qint64 djId, const QString &deviceId, const std::optional<QString> &eventId);

    ServiceContext &m_ctx;
};
