#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class Router;
class ServiceContext;

// The DJ's notices, backups, taking over another account's data and
// resetting the account's data.
class AccountRoutes
{
public:
    explicit AccountRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    HttpResponse notifications(HttpRequest &request);
    HttpResponse markRead(HttpRequest &request);
    HttpResponse backups(HttpRequest &request);
    HttpResponse createBackup(HttpRequest &request);
    HttpResponse restoreBackup(HttpRequest &request);
    HttpResponse sendSourceCode(HttpRequest &request);
    HttpResponse importFromEmail(HttpRequest &request);
    HttpResponse reset(HttpRequest &request);

    // Stores a backup of the DJ's data now, keeping at most maxBackups.
    QJsonObject storeBackup(qint64 djId, const QString &reason);
    // Its two halves, for callers that must prune only once their own change
    // committed: adding the backup (inside the caller's transaction) and
    // deleting the expired ones and those beyond maxBackups.
    QJsonObject insertBackup(qint64 djId, const QString &reason);
    void pruneBackups(qint64 djId);

    ServiceContext &m_ctx;
};
