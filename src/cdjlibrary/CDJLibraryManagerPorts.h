#pragma once

// What the library manager drives: the link server while active, the standby
// listener while waiting, and rekordbox through the embedded Python module.
// The application hands in the real ones (below); tests hand in fakes.

#include "cdjlink/CDJInterface.h"
#include "cdjlink/CDJLinkService.h"
#include "cdjlink/CDJRecords.h"
#include "djsoftware/rekordbox/RekordboxService.h"
#include "model/CDJLinkSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::djsoftware {
class RekordboxLibraryBridge;
}

namespace jukora::cdjlink {
class CDJLibrary;
}

namespace jukora::cdjlibrary {

using cdjlink::CDJDeckState;
using cdjlink::CDJInterface;
using cdjlink::CDJPeer;

// A link server as the manager drives it. start, update, stop and decks are
// called on the main thread; the callbacks may come from any thread and are
// set before start.
class CDJLinkControl {
public:
    virtual ~CDJLinkControl() = default;
    // The failure's text for the DJ, or nothing when it runs.
    virtual std::optional<QString> start() = 0;
    virtual void update(const CDJLinkSettings &settings) = 0;
    virtual void stop() = 0;
    virtual CDJLinkSettings settings() const = 0;
    virtual std::optional<CDJInterface> chosenInterface() const = 0;
    virtual QMap<qint64, CDJDeckState> decks() const = 0;
    virtual std::shared_ptr<cdjlink::CDJLibrary> library() const = 0;

    std::function<void(const CDJDeckState &)> onDeckChanged;
    std::function<void(const QList<CDJPeer> &)> onPeersChanged;
    std::function<void(const QList<quint32> &)> onTagListChanged;
};

// The listen-only standby listener.
class CDJStandbyControl {
public:
    virtual ~CDJStandbyControl() = default;
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;

    std::function<void(const QList<CDJPeer> &)> onDevicesChanged;
};

struct CDJLinkFactories {
    std::function<std::unique_ptr<CDJLinkControl>(const CDJLinkSettings &)> server;
    std::function<std::unique_ptr<CDJStandbyControl>()> standby;

    // CDJLinkServer with the given services, CDJDiscovery on port 50000.
    static CDJLinkFactories real(cdjlink::CDJServiceFactory fileService, cdjlink::CDJServiceFactory databaseService);
};

using BridgeText = djsoftware::RekordboxResult<QByteArray>;

// rekordbox as the track cache reaches it.
class CDJRekordboxAccess {
public:
    virtual ~CDJRekordboxAccess() = default;
    // Whether rekordbox runs on this computer (it would hold the link ports).
    virtual bool isRekordboxRunning() = 0;
    // The configured master database and application-support folder, each
    // found automatically when not configured; empty when not found.
    virtual QString databasePath() = 0;
    virtual QString appSupportPath() = 0;
    // The module's answers as JSON text ("{}" when a function answers no text).
    virtual QCoro::Task<BridgeText> resolveContentIds(QString databasePath, QString appSupportPath,
                                                      QByteArray requestJson) = 0;
    virtual QCoro::Task<BridgeText> exportTracks(QString databasePath, QString appSupportPath, QByteArray idsJson,
                                                 QString artworkFolder) = 0;
};

// Through the DJ software manager's rekordbox bridge (paths, running check)
// and the rekordbox service's Python thread.
class RekordboxModuleAccess final : public CDJRekordboxAccess {
public:
    RekordboxModuleAccess(djsoftware::RekordboxLibraryBridge &bridge,
                          djsoftware::RekordboxService &service = djsoftware::RekordboxService::shared());

    bool isRekordboxRunning() override;
    QString databasePath() override;
    QString appSupportPath() override;
    QCoro::Task<BridgeText> resolveContentIds(QString databasePath, QString appSupportPath,
                                              QByteArray requestJson) override;
    QCoro::Task<BridgeText> exportTracks(QString databasePath, QString appSupportPath, QByteArray idsJson,
                                         QString artworkFolder) override;

private:
    QCoro::Task<BridgeText> callModule(QString function, QList<djsoftware::PythonArgument> arguments);

    djsoftware::RekordboxLibraryBridge &m_bridge;
    djsoftware::RekordboxService &m_service;
};

} // namespace jukora::cdjlibrary
