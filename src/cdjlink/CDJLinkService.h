#pragma once

#include "CDJInterface.h"
#include "CDJSockets.h"
#include "model/CDJLinkSettings.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::cdjlink {

class CDJLibrary;
class CDJQueue;

// What a service of the link server gets when the link server starts it: the
// link thread it runs on, the chosen interface (its subnet is the only one it
// answers), the library shown to the players and the settings.
struct CDJServiceContext {
    CDJQueue *queue = nullptr;
    CDJInterface iface;
    std::shared_ptr<CDJLibrary> library;
    CDJLinkSettings settings;
    // True for the address of a player the announcer has discovered on this
    // interface; called on the link thread.
    std::function<bool(const QString &host)> isDiscoveredPlayer;
};

// A service the link server composes (the NFS file service, the database
// server). Created, started, stopped and destroyed on the link thread.
class CDJLinkService {
public:
    virtual ~CDJLinkService() = default;
    // Opens the service's sockets; on failure everything opened is closed again.
    virtual std::optional<CDJSocketError> start() = 0;
    virtual void stop() = 0;
    // New settings for the next request (the database server's display options).
    virtual void updateSettings(const CDJLinkSettings &settings) {}
    // The players' tag list changed (database server); called on the link thread.
    std::function<void(const QList<quint32> &)> onTagListChanged;
};

using CDJServiceFactory = std::function<std::unique_ptr<CDJLinkService>(const CDJServiceContext &)>;

} // namespace jukora::cdjlink
