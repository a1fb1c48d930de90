#pragma once

#include "AuthService.h"
#include "Database.h"
#include "LiveChannel.h"
#include "RequestJournal.h"
#include "Router.h"
#include "ServiceConfig.h"
#include "ServiceContext.h"

#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class AccountRoutes;
class AdRoutes;
class AuthRoutes;
class ContestRoutes;
class EventRoutes;
class GuestRoutes;
class LibraryRoutes;
class ModerationRoutes;
class ProfileRoutes;

// The local web service: HTTP routes and the live channel on one port,
// backed by SQLite. Tests run it in-process on port 0.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(ServiceConfig config, QObject *parent = nullptr);
    ~Service() override;

    bool start(QString *error = nullptr);
    quint16 port() const;
    QUrl baseUrl() const;

    RequestJournal &journal() { return m_journal; }
    LiveChannel &live() { return *m_live; }
    Database &database() { return m_db; }
    const ServiceConfig &config() const { return m_config; }

    // Answers one request; the HTTP connections call it.
    HttpResponse handle(HttpRequest &request);

private:
    void onNewConnection();
    static qint64 bodyLimit(const QByteArray &method, const QString &path);

    ServiceConfig m_config;
    Database m_db;
    AuthService m_auth;
    LiveChannel *m_live = nullptr;
    ServiceContext m_context;
    RequestJournal m_journal;
    Router m_router;
    QTcpServer m_server;
    int m_connections = 0;

    std::unique_ptr<EventRoutes> m_events;
    std::unique_ptr<AuthRoutes> m_authRoutes;
    std::unique_ptr<GuestRoutes> m_guests;
    std::unique_ptr<LibraryRoutes> m_libraries;
    std::unique_ptr<ProfileRoutes> m_profiles;
    std::unique_ptr<AdRoutes> m_ads;
    std::unique_ptr<ContestRoutes> m_contests;
    std::unique_ptr<ModerationRoutes> m_moderation;
    std::unique_ptr<AccountRoutes> m_account;
};
