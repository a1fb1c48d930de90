#pragma once

#include "CDJInterface.h"
#include "CDJLinkService.h"
#include "CDJProDJLink.h"
#include "CDJQueue.h"
#include "CDJRecords.h"
#include "CDJSockets.h"
#include "model/CDJLinkSettings.h"

#include <QMap>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::cdjlink {

class CDJLibrary;

// Why the link server did not start; description() is the text the DJ sees.
struct CDJLinkServerError {
    enum class Kind { noInterface, alreadyRunning, socket };
    Kind kind = Kind::noInterface;
    QString interfaceName;  // noInterface: the name asked for (empty: automatic choice)
    CDJSocketError socketError;

    QString description() const;
};

// The active source on one interface: the announcer, the file service and the
// database server on one link thread ("jukora.cdjlink"), and the library they
// show. The owner calls start, update, stop and the destructor on its own
// thread; each enters the link thread synchronously. The callbacks run on the
// link thread.
class CDJLinkServer final {
public:
    explicit CDJLinkServer(CDJLinkSettings settings, CDJLinkPorts ports = {});
    ~CDJLinkServer();
    CDJLinkServer(const CDJLinkServer &) = delete;
    CDJLinkServer &operator=(const CDJLinkServer &) = delete;

    std::optional<CDJLinkServerError> start();
    void update(const CDJLinkSettings &settings);
    void stop();

    // The players' deck states, read without waiting on the link thread;
    // empty before the first start and after stop.
    QMap<qint64, CDJDeckState> decks() const;
    bool isRunning() const;
    std::optional<CDJInterface> chosenInterface() const;
    CDJLinkSettings settings() const;
    const std::shared_ptr<CDJLibrary> &library() const { return m_library; }
    CDJQueue &queue() { return m_queue; }

    // The services composed with the announcer. Without a factory the service
    // is reported as not available in the log and the source runs without it.
    void setFileServiceFactory(CDJServiceFactory factory);
    void setDatabaseServiceFactory(CDJServiceFactory factory);
    bool hasFileService() const;
    bool hasDatabaseService() const;

    // The interfaces to choose from (tests hand in their own list).
    void setInterfaceSource(std::function<QList<CDJInterface>()> source);

    // Called on the link thread; may be set at any time.
    void setOnDeckChanged(std::function<void(const CDJDeckState &)> callback);
    void setOnPeersChanged(std::function<void(const QList<CDJPeer> &)> callback);
    void setOnTagListChanged(std::function<void(const QList<quint32> &)> callback);

private:
    std::optional<CDJLinkServerError> startOnQueue();
    void stopOnQueue();
    // A closure for a service's event that calls the owner's callback of the moment.
    template <typename T>
    std::function<void(const T &)> forwarder(std::function<void(const T &)> CDJLinkServer::*callback);
    void stopServices(std::unique_ptr<CDJProDJLink> &link, std::unique_ptr<CDJLinkService> &nfs,
                      std::unique_ptr<CDJLinkService> &db);

    CDJQueue m_queue;  // first: destroyed last, after everything that lives on it
    const std::shared_ptr<CDJLibrary> m_library;
    const CDJLinkPorts m_ports;

    mutable QMutex m_lock;  // guards what the owner reads without entering the link thread
    CDJLinkSettings m_settings;
    std::optional<CDJInterface> m_iface;
    bool m_running = false;
    std::unique_ptr<CDJProDJLink> m_link;
    CDJServiceFactory m_fileFactory;
    CDJServiceFactory m_dbFactory;
    std::function<QList<CDJInterface>()> m_interfaces;
    std::function<void(const CDJDeckState &)> m_onDeckChanged;
    std::function<void(const QList<CDJPeer> &)> m_onPeersChanged;
    std::function<void(const QList<quint32> &)> m_onTagListChanged;

    // Touched only on the link thread.
    std::unique_ptr<CDJLinkService> m_nfs;
    std::unique_ptr<CDJLinkService> m_db;
};

} // namespace jukora::cdjlink
