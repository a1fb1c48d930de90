/*
 * Turns application settings into a running or stopped CDJLinkServer and mirrors its state for the
 * main thread. applySettings compares the wanted settings with m_running and does nothing, updates
 * the server in place, or stops and starts it. m_running holds a value only while m_server exists
 * and has started. Events from the link thread are posted as queued calls, so the state setters
 * run on the main thread.
 */
#include "CDJLinkSource.h"

#include "CDJLibrary.h"
#include "model/LocalizedString.h"

#include <QMetaObject>
#include <QPointer>

namespace jukora::cdjlink {

CDJLinkSource::CDJLinkSource(QObject *parent) : CDJSourceState(parent)
{
    setStatus(QStringLiteral("cdj_status_off"));
    // Lines logged before this object existed are taken over first; the observer set below only
    // hears later ones.
    for (const CDJLogEntry &entry : CDJLog::shared().entries())
        appendLogEntry(entry);
    QPointer<CDJLinkSource> self(this);
    CDJLog::shared().setOnEntry([self](const CDJLogEntry &entry) {
        // Any thread: the line reaches the list on the main thread.
        QMetaObject::invokeMethod(
            self.data(), [self, entry] {
                if (self)
                    self->appendLogEntry(entry);
            },
            Qt::QueuedConnection);
    });
}

CDJLinkSource::~CDJLinkSource()
{
    // Cleared before stop(), so the lines logged during shutdown are no longer posted to an object
    // being destroyed. The log holds a single observer, and this removes whichever one is set.
    CDJLog::shared().setOnEntry({});
    stop();
}

void CDJLinkSource::applySettings(const AppSettings &settings)
{
    if (!settings.cdjLibraryEnabled) {
        stop();
        return;
    }
    const CDJLinkSettings &link = settings.cdjLinkSettings;
    // Equal settings leave a running server alone, so players don't lose the source. After a
    // failed start m_running is empty, and the same settings lead to a new attempt.
    if (m_running && *m_running == link)
        return;
    if (m_running && !m_running->requiresRestart(link)) {
        m_server->update(link);
        // Remembered so that the next call compares with what the server has now, not with what it
        // was started with.
        m_running = link;
        return;
    }
    stop();
    start(link);
}

void CDJLinkSource::start(const CDJLinkSettings &settings)
{
    m_server = std::make_unique<CDJLinkServer>(settings, m_ports);
    m_server->setFileServiceFactory(m_fileFactory);
    m_server->setDatabaseServiceFactory(m_dbFactory);
    // Passed on only when set, because an empty function would replace the server's default source
    // and leave it without interfaces.
    if (m_interfaces)
        m_server->setInterfaceSource(m_interfaces);
    QPointer<CDJLinkSource> self(this);
    m_server->setOnPeersChanged([self](const QList<CDJPeer> &peers) {
        QMetaObject::invokeMethod(
            self.data(), [self, peers] {
                if (self)
                    self->setPeers(peers);
            },
            Qt::QueuedConnection);
    });
    // The reported deck is ignored; the queued call reads the whole deck map instead. Several
    // events waiting in the queue therefore all show the latest state, and one arriving after
    // stop() finds no server and changes nothing.
    m_server->setOnDeckChanged([self](const CDJDeckState &) {
        QMetaObject::invokeMethod(
            self.data(), [self] {
                if (self)
                    self->refreshDecks();
            },
            Qt::QueuedConnection);
    });
    const std::optional<CDJLinkServerError> error = m_server->start();
    if (error) {
        // The failed server is dropped at once, which keeps m_server and m_running empty together;
        // the error is a separate value and outlives it.
        m_server.reset();
        m_running.reset();
        setRunning(false);
        setLastError(error->description());
        setStatus(QStringLiteral("cdj_status_start_failed"));
        return;
    }
    m_running = settings;
    const CDJInterface iface = m_server->chosenInterface().value_or(CDJInterface {});
    setLastError(std::nullopt);
    setRunning(true);
    // Read once here, from the library this server has just created for itself.
    setServedTrackCount(m_server->library()->trackCount());
    setStatus(QStringLiteral("cdj_status_active_on"),
              {iface.name, iface.address, QString::number(settings.deviceNumber)});
}

void CDJLinkSource::stop()
{
    // The server's stop() returns only after the link thread has closed its services. Without a
    // server the remaining lines simply set the idle state again, so the call may be repeated.
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
    m_running.reset();
    setRunning(false);
    setPeers({});
    setDecks({});
    setStatus(QStringLiteral("cdj_status_off"));
}

void CDJLinkSource::refreshDecks()
{
    if (m_server)
        setDecks(m_server->decks());
}

void CDJLinkSource::scheduleSync()
{
    CDJLog::log(QStringLiteral("WARN"),
                QStringLiteral("Abgleich der Playlists mit den Wünschen ist in diesem Build nicht verfügbar"));
}

void CDJLinkSource::rebuildCache()
{
    CDJLog::log(QStringLiteral("WARN"), QStringLiteral("rekordbox-Cache ist in diesem Build nicht verfügbar"));
}

} // namespace jukora::cdjlink

#include "moc_CDJLinkSource.cpp"
