/*
 * Implements the overlay server used where none can run: the operations here log their name
 * through one helper and otherwise do nothing. Since isRunning() stays false, OverlayFeed takes
 * its start path on each update with the overlay enabled, and logs the text that start() returns.
 */
#include "OverlayServerApi.h"

#include "NotAvailable.h"

namespace jukora::live {

namespace {

void notAvailable(const QString &call)
{
    logNotAvailable(QStringLiteral("Overlay"), call);
}

QString typeName(OverlayEventType type)
{
    switch (type) {
    case OverlayEventType::config: return QStringLiteral("config");
    case OverlayEventType::initialState: return QStringLiteral("initialState");
    case OverlayEventType::nowPlaying: return QStringLiteral("nowPlaying");
    case OverlayEventType::nowPlayingVotes: return QStringLiteral("nowPlayingVotes");
    case OverlayEventType::guestCount: return QStringLiteral("guestCount");
    case OverlayEventType::requestAccepted: return QStringLiteral("requestAccepted");
    case OverlayEventType::adShow: return QStringLiteral("adShow");
    case OverlayEventType::broadcast: return QStringLiteral("broadcast");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new one is not handled.
    return QString();
}

} // namespace

void UnavailableOverlayServer::setInitialStateProvider(std::function<OverlayEvent()>)
{
    notAvailable(QStringLiteral("setInitialStateProvider"));
}

std::optional<QString> UnavailableOverlayServer::start(qint64)
{
    notAvailable(QStringLiteral("start"));
    return QStringLiteral("The overlay server is not available in this build.");
}

void UnavailableOverlayServer::stop()
{
    notAvailable(QStringLiteral("stop"));
}

void UnavailableOverlayServer::broadcast(OverlayEvent event, bool)
{
    notAvailable(QStringLiteral("broadcast ") + typeName(event.type));
}

} // namespace jukora::live
