/*
 * Connects the library manager's control and rekordbox interfaces to the real link server,
 * discovery listener and embedded Python module. Commands go down as direct calls, while events
 * come back through std::function members that are looked up when the event arrives, so an unset
 * one is skipped. A rekordbox request first waits until the service is initialised, then runs one
 * module function through it and comes back as JSON text or as an error.
 */
#include "CDJLibraryManagerPorts.h"

#include "cdjlink/CDJDiscovery.h"
#include "cdjlink/CDJLinkServer.h"
#include "djsoftware/DJSoftwareBridge.h"

namespace jukora::cdjlibrary {

namespace {

// The callbacks read the control's members when the event happens (the
// server calls them on its link thread).
class LinkServerControl final : public CDJLinkControl {
public:
    LinkServerControl(const CDJLinkSettings &settings, const cdjlink::CDJServiceFactory &files,
                      const cdjlink::CDJServiceFactory &database)
        : m_server(settings)
    {
        // The services and handlers are installed here, so they are in place before anyone can
        // call start() on the control.
        m_server.setFileServiceFactory(files);
        m_server.setDatabaseServiceFactory(database);
        // The handlers capture this, so the control must stay at one address for as long as the
        // server can report. The factory below hands it out in a unique_ptr, which keeps the
        // object in place when ownership moves.
        m_server.setOnDeckChanged([this](const CDJDeckState &deck) {
            if (onDeckChanged)
                onDeckChanged(deck);
        });
        m_server.setOnPeersChanged([this](const QList<CDJPeer> &peers) {
            if (onPeersChanged)
                onPeersChanged(peers);
        });
        m_server.setOnTagListChanged([this](const QList<quint32> &ids) {
            if (onTagListChanged)
                onTagListChanged(ids);
        });
    }
    // Stops in the destructor body, while m_server and the base class's callback members, which
    // the handlers read, still exist.
    ~LinkServerControl() override { m_server.stop(); }

    std::optional<QString> start() override
    {
        const std::optional<cdjlink::CDJLinkServerError> error = m_server.start();
        // The result is turned round on the way up: an error becomes its text, and no value means
        // the server is running.
        return error ? std::optional<QString>(error->description()) : std::nullopt;
    }
    void update(const CDJLinkSettings &settings) override { m_server.update(settings); }
    void stop() override { m_server.stop(); }
    CDJLinkSettings settings() const override { return m_server.settings(); }
    std::optional<CDJInterface> chosenInterface() const override { return m_server.chosenInterface(); }
    QMap<qint64, CDJDeckState> decks() const override { return m_server.decks(); }
    std::shared_ptr<cdjlink::CDJLibrary> library() const override { return m_server.library(); }

private:
    cdjlink::CDJLinkServer m_server;
};

class DiscoveryControl final : public CDJStandbyControl {
public:
    DiscoveryControl()
    {
        m_discovery.setOnDevicesChanged([this](const QList<CDJPeer> &devices) {
            if (onDevicesChanged)
                onDevicesChanged(devices);
        });
    }
    // As with the link server, stopping comes before any member that the handler reads is
    // destroyed.
    ~DiscoveryControl() override { m_discovery.stop(); }

    std::optional<QString> start() override
    {
        const std::optional<cdjlink::CDJSocketError> error = m_discovery.start();
        return error ? std::optional<QString>(error->description()) : std::nullopt;
    }
    void stop() override { m_discovery.stop(); }

private:
    cdjlink::CDJDiscovery m_discovery;
};

} // namespace

CDJLinkFactories CDJLinkFactories::real(cdjlink::CDJServiceFactory fileService,
                                        cdjlink::CDJServiceFactory databaseService)
{
    CDJLinkFactories factories;
    // The lambda keeps its own copies of both service factories, so it can build one server after
    // another long after real() has returned.
    factories.server = [fileService, databaseService](const CDJLinkSettings &settings) {
        return std::make_unique<LinkServerControl>(settings, fileService, databaseService);
    };
    factories.standby = [] { return std::make_unique<DiscoveryControl>(); };
    return factories;
}

RekordboxModuleAccess::RekordboxModuleAccess(djsoftware::RekordboxLibraryBridge &bridge,
                                             djsoftware::RekordboxService &service)
    : m_bridge(bridge), m_service(service)
{
}

bool RekordboxModuleAccess::isRekordboxRunning()
{
    return m_bridge.isRekordboxRunning();
}

QString RekordboxModuleAccess::databasePath()
{
    const QString configured = m_bridge.dbPath();
    // A configured path wins and the search runs only without one. A search that finds nothing
    // gives an empty string, which the sync code treats as having no database.
    return configured.isEmpty() ? m_bridge.findMasterDatabase().value_or(QString()) : configured;
}

QString RekordboxModuleAccess::appSupportPath()
{
    const QString configured = m_bridge.appSupportPath();
    return configured.isEmpty() ? m_bridge.findAppSupportPath().value_or(QString()) : configured;
}

// Function and arguments are taken by value because a coroutine's frame must own what it uses
// after a co_await; references could dangle by then.
QCoro::Task<BridgeText> RekordboxModuleAccess::callModule(QString function,
                                                          QList<djsoftware::PythonArgument> arguments)
{
    const djsoftware::RekordboxResult<djsoftware::DJDone> ready = co_await m_service.ensureInitialized();
    if (!ready)
        co_return ready.error();
    // The body captures copies as well, so it does not depend on this frame's variables when the
    // service runs it.
    std::function<BridgeText(djsoftware::PythonSession &)> body =
        [function, arguments](djsoftware::PythonSession &python) -> BridgeText {
        const std::optional<djsoftware::PythonText> answer = python.callBridge(function, arguments);
        if (!answer)
            return djsoftware::RekordboxServiceError::databaseAccessFailed({});  // replaced by the Python error
        return answer->utf8.value_or(QByteArray("{}"));
    };
    co_return co_await m_service.safePythonCall<QByteArray>(std::move(body));
}

QCoro::Task<BridgeText> RekordboxModuleAccess::resolveContentIds(QString databasePath, QString appSupportPath,
                                                                 QByteArray requestJson)
{
    // The arguments carry no names, so their order must match the parameters of the module
    // function. The JSON bytes are passed as text.
    QList<djsoftware::PythonArgument> arguments {databasePath, appSupportPath, QString::fromUtf8(requestJson)};
    co_return co_await callModule(QStringLiteral("resolve_cdj_content_ids"), std::move(arguments));
}

QCoro::Task<BridgeText> RekordboxModuleAccess::exportTracks(QString databasePath, QString appSupportPath,
                                                            QByteArray idsJson, QString artworkFolder)
{
    QList<djsoftware::PythonArgument> arguments {databasePath, appSupportPath, QString::fromUtf8(idsJson),
                                                 artworkFolder};
    co_return co_await callModule(QStringLiteral("export_cdj_tracks"), std::move(arguments));
}

} // namespace jukora::cdjlibrary
