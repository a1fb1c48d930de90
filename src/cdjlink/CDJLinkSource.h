#pragma once

#include "CDJLinkServer.h"
#include "CDJLinkService.h"
#include "CDJSourceState.h"

#include <memory>

namespace jukora::cdjlink {

// Runs the link server straight from the settings: switched on, it starts on
// the chosen interface; switched off, it stops; a change that needs a restart
// restarts it. Without readiness modes, rekordbox cache or content (the
// application runs the CDJ library manager instead); for tools and tests of
// the settings section. Main thread; events of the link thread arrive as
// queued calls.
class CDJLinkSource final : public CDJSourceState {
    Q_OBJECT

public:
    explicit CDJLinkSource(QObject *parent = nullptr);
    ~CDJLinkSource() override;

    void setFileServiceFactory(CDJServiceFactory factory) { m_fileFactory = std::move(factory); }
    void setDatabaseServiceFactory(CDJServiceFactory factory) { m_dbFactory = std::move(factory); }
    // Ports of the announcer (tests and the headless runner's own network).
    void setPorts(CDJLinkPorts ports) { m_ports = ports; }
    // The interfaces the server chooses from (tests hand in their own).
    void setInterfaceSource(std::function<QList<CDJInterface>()> source) { m_interfaces = std::move(source); }

    void applySettings(const AppSettings &settings) override;
    void scheduleSync() override;
    void rebuildCache() override;

    CDJLinkServer *server() const { return m_server.get(); }

private:
    void start(const CDJLinkSettings &settings);
    void stop();
    void refreshDecks();

    CDJServiceFactory m_fileFactory;
    CDJServiceFactory m_dbFactory;
    CDJLinkPorts m_ports;
    std::function<QList<CDJInterface>()> m_interfaces;
    std::unique_ptr<CDJLinkServer> m_server;
    std::optional<CDJLinkSettings> m_running;
};

} // namespace jukora::cdjlink
