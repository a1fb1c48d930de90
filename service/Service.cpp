#include "Service.h"

#include "AccountRoutes.h"
#include "AdRoutes.h"
#include "AuthRoutes.h"
#include "ContestRoutes.h"
#include "EventRoutes.h"
#include "GuestRoutes.h"
#include "HttpConnection.h"
#include "HttpError.h"
#include "LibraryRoutes.h"
#include "ModerationRoutes.h"
#include "ProfileRoutes.h"

#include <QDebug>
#include <QRegularExpression>

Service::Service(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_db(m_config.databasePath)
    , m_auth(m_config, m_db)
    , m_live(new LiveChannel(m_config, this))
    , m_context(m_config, m_db, m_auth, *m_live)
{
    m_journal.setEnabled(m_config.journalEnabled);

    m_events = std::make_unique<EventRoutes>(m_context);
    m_authRoutes = std::make_unique<AuthRoutes>(m_context);
    m_guests = std::make_unique<GuestRoutes>(m_context);
    m_libraries = std::make_unique<LibraryRoutes>(m_context);
    m_profiles = std::make_unique<ProfileRoutes>(m_context);
    m_ads = std::make_unique<AdRoutes>(m_context);
    m_contests = std::make_unique<ContestRoutes>(m_context);
    m_moderation = std::make_unique<ModerationRoutes>(m_context);
    m_account = std::make_unique<AccountRoutes>(m_context);

    m_events->registerRoutes(m_router);
    m_authRoutes->registerRoutes(m_router);
    m_libraries->registerRoutes(m_router);
    m_profiles->registerRoutes(m_router);
    m_ads->registerRoutes(m_router);
    m_contests->registerRoutes(m_router);
    m_moderation->registerRoutes(m_router);
    m_account->registerRoutes(m_router);
    m_guests->registerRoutes(m_router); // last: its "/{}" page route is the catch-all

    m_live->setEventExists([this](const QString &id) {
        try {
            return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM events WHERE id = ?"), {id}).toInt() > 0;
        } catch (const StorageError &) {
            return false;
        }
    });
    connect(m_live, &LiveChannel::guestsChanged, this, [this](const QString &eventId) {
        m_context.publishGuestCount(eventId);
    });
    connect(&m_server, &QTcpServer::newConnection, this, &Service::onNewConnection);
}

Service::~Service()
{
    m_server.close();
    m_live->closeAll();
}

bool Service::start(QString *error)
{
    QString dbError;
    if (!m_db.open(&dbError)) {
        if (error)
            *error = QStringLiteral("cannot open the database: ") + dbError;
        return false;
    }
    if (!m_server.listen(m_config.bindAddress, m_config.port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    m_config.port = m_server.serverPort();
    qInfo().noquote() << QStringLiteral("[Service] listening on %1 (data: %2%3)")
                             .arg(baseUrl().toString(), m_config.databasePath,
                                  m_config.devMode ? QStringLiteral(", dev mode") : QString());
    return true;
}

quint16 Service::port() const
{
    return m_server.serverPort();
}

QUrl Service::baseUrl() const
{
    QHostAddress host = m_config.bindAddress;
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress(QHostAddress::LocalHost);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(port());
    return url;
}

qint64 Service::bodyLimit(const QByteArray &method, const QString &path)
{
    static const QRegularExpression trackImport(QStringLiteral("^/api/events/[^/]+/tracks$"));
    static const QRegularExpression upload(QStringLiteral("^/api/(events/[^/]+/upload|dj/profiles/[^/]+/upload-logo)$"));
    if (method == "POST" && trackImport.match(path).hasMatch())
        return 64LL * 1024 * 1024;
    if (method == "POST" && upload.match(path).hasMatch())
        return 10LL * 1024 * 1024;
    return 1024 * 1024;
}

void Service::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_connections >= m_config.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        auto *connection = new HttpConnection(
            socket, [this](HttpRequest &r) { return handle(r); }, &Service::bodyLimit,
            [this](QTcpSocket *s, const HttpRequest &r) { return m_live->accept(s, r); }, this);
        connect(connection, &HttpConnection::closed, this, [this] { --m_connections; });
    }
}

HttpResponse Service::handle(HttpRequest &request)
{
    m_journal.record(request);
    try {
        return m_router.route(request);
    } catch (const HttpError &e) {
        return HttpResponse::error(e.status, e.message);
    } catch (const StorageError &e) {
        qWarning().noquote() << "[Service] storage failure:" << e.detail;
        return HttpResponse::error(500, QStringLiteral("the service could not store this; nothing was changed"));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Service] unexpected failure:" << e.what();
        return HttpResponse::error(500, QStringLiteral("internal error"));
    }
}
