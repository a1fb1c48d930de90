/*
 * Runs the announcer, the file service and the database server as one unit that starts and stops
 * together. The owner's calls enter m_queue synchronously, where startOnQueue chooses an
 * interface, builds the services from their factories, starts them and only then publishes them in
 * the members. What the owner may read at any time lies under m_lock, which is released before a
 * factory, a service start or an owner's callback runs. Events travel the other way: a service
 * calls its forwarder, and that calls whichever callback is set at that moment.
 */
#include "CDJLinkServer.h"

#include "CDJLibrary.h"
#include "CDJLog.h"
#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::cdjlink {

QString CDJLinkServerError::description() const
{
    switch (kind) {
    case Kind::noInterface:
        // An empty name means no particular interface was asked for, so the text can't name one;
        // otherwise the missing interface is put into the message.
        return interfaceName.isEmpty() ? localizedString(QStringLiteral("cdj_error_no_interface"))
                                       : localizedString(QStringLiteral("cdj_error_interface_missing")).arg(interfaceName);
    case Kind::alreadyRunning:
        return localizedString(QStringLiteral("cdj_error_already_running"));
    case Kind::socket:
        return socketError.description();
    }
    return {};
}

CDJLinkServer::CDJLinkServer(CDJLinkSettings settings, CDJLinkPorts ports)
    : m_queue(QStringLiteral("jukora.cdjlink"))
    , m_library(std::make_shared<CDJLibrary>())
    , m_ports(ports)
    , m_settings(std::move(settings))
    , m_interfaces(&CDJInterface::all)
{
}

CDJLinkServer::~CDJLinkServer()
{
    // The services belong to the link thread, so they are torn down there while m_queue still
    // runs. stopOnQueue returns early when nothing is running, which makes a destructor call after
    // stop() or after a failed start harmless.
    m_queue.sync([this] {
        stopOnQueue();
        m_nfs.reset();
        m_db.reset();
        QMutexLocker locker(&m_lock);
        m_link.reset();
    });
}

template <typename T>
std::function<void(const T &)> CDJLinkServer::forwarder(std::function<void(const T &)> CDJLinkServer::*callback)
{
    // The closure keeps a pointer to the member, not a copy of the callback, so a callback set
    // after start() is still found.
    return [this, callback](const T &value) {
        std::function<void(const T &)> current;
        {
            // The callback is copied under the lock and called without it. QMutex is not
            // recursive, so a callback that calls decks() or settings() would otherwise block on
            // its own thread. A callback replaced in the meantime can still run once from the
            // copy.
            QMutexLocker locker(&m_lock);
            current = this->*callback;
        }
        if (current)
            current(value);
    };
}

std::optional<CDJLinkServerError> CDJLinkServer::start()
{
    return m_queue.sync([this] { return startOnQueue(); });
}

void CDJLinkServer::update(const CDJLinkSettings &settings)
{
    // Only the database server receives new settings while running. The announcer works on the
    // copy it was built with, so a changed device name or number reaches the network with the next
    // start, which reads m_settings again.
    m_queue.sync([this, settings] {
        {
            QMutexLocker locker(&m_lock);
            m_settings = settings;
        }
        if (m_db)
            m_db->updateSettings(settings);
    });
}

void CDJLinkServer::stop()
{
    m_queue.sync([this] { stopOnQueue(); });
}

std::optional<CDJLinkServerError> CDJLinkServer::startOnQueue()
{
    CDJLinkSettings settings;
    CDJServiceFactory fileFactory;
    CDJServiceFactory dbFactory;
    std::function<QList<CDJInterface>()> interfaces;
    {
        // Everything the start needs is copied in one go, so a setter called during the start
        // affects the next start and not half of this one.
        QMutexLocker locker(&m_lock);
        if (m_running)
            return CDJLinkServerError {CDJLinkServerError::Kind::alreadyRunning, {}, {}};
        settings = m_settings;
        fileFactory = m_fileFactory;
        dbFactory = m_dbFactory;
        interfaces = m_interfaces;
    }
    // Runs without the lock, as the source is the owner's code or a system query. An empty
    // function counts as an empty list and ends in noInterface.
    const QList<CDJInterface> list = interfaces ? interfaces() : QList<CDJInterface>();
    std::optional<CDJInterface> chosen;
    for (const CDJInterface &candidate : list) {
        // An empty name takes the first entry; a given name must match exactly. With eth0 and
        // wlan0 in the list, "wlan0" picks the second, while "eth1" picks none and fails instead
        // of falling back to another interface.
        if (settings.interfaceName.isEmpty() || candidate.name == settings.interfaceName) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen)
        return CDJLinkServerError {CDJLinkServerError::Kind::noInterface, settings.interfaceName, {}};
    {
        QMutexLocker locker(&m_lock);
        // Stored before the services start, so chosenInterface() still names the interface after a
        // socket failure and after stop().
        m_iface = chosen;
    }
    const CDJInterface iface = *chosen;
    CDJLog::log(QStringLiteral("INFO"), QStringLiteral("CDJ-Library \"%1\" startet auf %2 %3/%4 → %5")
                                            .arg(settings.deviceName, iface.name, iface.address, iface.netmask,
                                                 iface.broadcast()));
    if (list.size() > 1) {
        QStringList sameSubnet;
        for (const CDJInterface &other : list) {
            // Equal broadcast addresses serve as the test for a shared subnet. Interfaces of other
            // subnets are not mentioned, since their traffic does not mix with this one.
            if (other.name != iface.name && other.broadcast() == iface.broadcast())
                sameSubnet.append(other.name + QLatin1Char(' ') + other.address);
        }
        if (!sameSubnet.isEmpty())
            CDJLog::log(QStringLiteral("WARN"),
                        QStringLiteral("Weitere Interfaces im selben Subnetz: %1 – CDJ-Antworten können über das falsche "
                                       "Interface eintreffen (WLAN aus oder anderes Netz empfohlen)")
                            .arg(sameSubnet.join(QStringLiteral(", "))));
    }

    CDJServiceContext context {&m_queue, iface, m_library, settings, {}};
    // The announcer is looked up at each call because it does not exist yet when the context is
    // built. Until m_link is published, and again once stopOnQueue has moved it out, every address
    // counts as undiscovered. The call takes m_lock, so it must not be made with that lock held.
    context.isDiscoveredPlayer = [this](const QString &address) {
        QMutexLocker locker(&m_lock);
        return m_link && m_link->isDiscoveredPlayer(address);
    };
    // A factory may be unset or may return null; both leave the pointer empty, and the steps below
    // skip that service.
    std::unique_ptr<CDJLinkService> nfs = fileFactory ? fileFactory(context) : nullptr;
    std::unique_ptr<CDJLinkService> db = dbFactory ? dbFactory(context) : nullptr;
    auto link = std::make_unique<CDJProDJLink>(iface, settings, m_library, m_ports);

    // The forwarding closures read the callback when the event happens.
    if (db)
        db->onTagListChanged = forwarder(&CDJLinkServer::m_onTagListChanged);
    link->onDeckChanged = forwarder(&CDJLinkServer::m_onDeckChanged);
    link->onPeersChanged = forwarder(&CDJLinkServer::m_onPeersChanged);

    if (!nfs)
        CDJLog::log(QStringLiteral("WARN"), QStringLiteral("NFS-Dienst in diesem Build nicht verfügbar – CDJs können "
                                                           "keine Tracks von diesem Rechner laden"));
    if (!db)
        CDJLog::log(QStringLiteral("WARN"), QStringLiteral("Datenbank-Server in diesem Build nicht verfügbar – CDJs "
                                                           "sehen keine Playlists dieses Rechners"));

    std::optional<CDJSocketError> failure;
    // The announcer comes last, so players hear of this source only once the services they will
    // ask are open. The first failure skips the remaining starts.
    if (nfs)
        failure = nfs->start();
    if (!failure && db)
        failure = db->start();
    if (!failure)
        failure = link->start();
    if (failure) {
        // This also reaches services that failed to start or were never started, so their stop()
        // has to cope with that. The members were not touched yet, and the local pointers destroy
        // the services on return.
        stopServices(link, nfs, db);
        return CDJLinkServerError {CDJLinkServerError::Kind::socket, {}, *failure};
    }
    m_nfs = std::move(nfs);
    m_db = std::move(db);
    // From here on decks() and isRunning() see the new state; m_link and m_running change under
    // one lock, so neither is visible without the other.
    QMutexLocker locker(&m_lock);
    m_link = std::move(link);
    m_running = true;
    return std::nullopt;
}

void CDJLinkServer::stopServices(std::unique_ptr<CDJProDJLink> &link, std::unique_ptr<CDJLinkService> &nfs,
                                 std::unique_ptr<CDJLinkService> &db)
{
    if (link)
        link->stop();
    if (nfs)
        nfs->stop();
    if (db)
        db->stop();
}

void CDJLinkServer::stopOnQueue()
{
    {
        QMutexLocker locker(&m_lock);
        if (!m_running)
            return;
    }
    CDJLog::log(QStringLiteral("INFO"),
                QStringLiteral("CDJ-Library wird beendet (CDJs verlieren die Quelle nach ~5 s Keepalive-Timeout)"));
    std::unique_ptr<CDJProDJLink> link;
    {
        // The announcer is moved out under the lock and stopped outside it. A decks() call from
        // the owner's thread thus finds either the working announcer or none, and services that
        // ask for a discovered player while stopping don't run into a held lock.
        QMutexLocker locker(&m_lock);
        link = std::move(m_link);
        m_running = false;
    }
    stopServices(link, m_nfs, m_db);
    link.reset();
    m_nfs.reset();
    m_db.reset();
}

QMap<qint64, CDJDeckState> CDJLinkServer::decks() const
{
    // Holding m_lock keeps the announcer from being moved out during the call. The lock order is
    // m_lock first, then the announcer's own deck lock.
    QMutexLocker locker(&m_lock);
    return m_link ? m_link->decks() : QMap<qint64, CDJDeckState>();
}

bool CDJLinkServer::isRunning() const
{
    QMutexLocker locker(&m_lock);
    return m_running;
}

std::optional<CDJInterface> CDJLinkServer::chosenInterface() const
{
    QMutexLocker locker(&m_lock);
    return m_iface;
}

CDJLinkSettings CDJLinkServer::settings() const
{
    QMutexLocker locker(&m_lock);
    return m_settings;
}

void CDJLinkServer::setFileServiceFactory(CDJServiceFactory factory)
{
    // Takes effect with the next start, since startOnQueue works on its own copy of the factory.
    QMutexLocker locker(&m_lock);
    m_fileFactory = std::move(factory);
}

void CDJLinkServer::setDatabaseServiceFactory(CDJServiceFactory factory)
{
    QMutexLocker locker(&m_lock);
    m_dbFactory = std::move(factory);
}

bool CDJLinkServer::hasFileService() const
{
    // Tells whether a factory is set, not whether the service runs: it is also true before start()
    // and when the factory returns null.
    QMutexLocker locker(&m_lock);
    return bool(m_fileFactory);
}

bool CDJLinkServer::hasDatabaseService() const
{
    QMutexLocker locker(&m_lock);
    return bool(m_dbFactory);
}

void CDJLinkServer::setInterfaceSource(std::function<QList<CDJInterface>()> source)
{
    // Replaces the default CDJInterface::all. An empty function is not read as a return to that
    // default but as having no interfaces.
    QMutexLocker locker(&m_lock);
    m_interfaces = std::move(source);
}

void CDJLinkServer::setOnDeckChanged(std::function<void(const CDJDeckState &)> callback)
{
    QMutexLocker locker(&m_lock);
    m_onDeckChanged = std::move(callback);
}

void CDJLinkServer::setOnPeersChanged(std::function<void(const QList<CDJPeer> &)> callback)
{
    QMutexLocker locker(&m_lock);
    m_onPeersChanged = std::move(callback);
}

void CDJLinkServer::setOnTagListChanged(std::function<void(const QList<quint32> &)> callback)
{
    QMutexLocker locker(&m_lock);
    m_onTagListChanged = std::move(callback);
}

} // namespace jukora::cdjlink
