#include "DJSoftwareManagerApi.h"

#include "NotAvailable.h"

#include "model/LocalizedString.h"

namespace jukora::live {

namespace {

void notAvailable(const char *call)
{
    logNotAvailable(QStringLiteral("DJManager"), QString::fromLatin1(call));
}

} // namespace

DJSoftwareError UnavailableDJSoftwareManager::notAvailableError()
{
    return {localizedString(QStringLiteral("djsoftware_not_available"))};
}

void UnavailableDJSoftwareManager::configure(AppSettings)
{
    notAvailable("configure");
}

QCoro::Task<> UnavailableDJSoftwareManager::refreshBridgeStatuses(AppSettings)
{
    notAvailable("refreshBridgeStatuses");
    co_return;
}

QCoro::Task<EventPlaylistCheck> UnavailableDJSoftwareManager::checkEventPlaylist(QString, AppSettings)
{
    notAvailable("checkEventPlaylist");
    co_return EventPlaylistCheck {std::nullopt, notAvailableError()};
}

void UnavailableDJSoftwareManager::startPolling(AppSettings, qint64)
{
    notAvailable("startPolling");
}

void UnavailableDJSoftwareManager::stopPolling()
{
    notAvailable("stopPolling");
}

QCoro::Task<> UnavailableDJSoftwareManager::addTrackToEventPlaylist(MusicRequest, QList<MusicRequest>, QList<Track>,
                                                                    AppSettings)
{
    notAvailable("addTrackToEventPlaylist");
    co_return;
}

QCoro::Task<> UnavailableDJSoftwareManager::removeTrackFromEventPlaylist(MusicRequest, QList<Track>, AppSettings)
{
    notAvailable("removeTrackFromEventPlaylist");
    co_return;
}

QCoro::Task<> UnavailableDJSoftwareManager::reorderEventPlaylist(QList<MusicRequest>, QList<Track>, AppSettings)
{
    notAvailable("reorderEventPlaylist");
    co_return;
}

QCoro::Task<std::optional<DJSoftwareError>> UnavailableDJSoftwareManager::syncEventPlaylist(QList<MusicRequest>,
                                                                                            QList<Track>, AppSettings)
{
    notAvailable("syncEventPlaylist");
    co_return notAvailableError();
}

void UnavailableDJSoftwareManager::resetEventPlaylist()
{
    notAvailable("resetEventPlaylist");
}

bool UnavailableDJSoftwareManager::isRekordboxRunning() const
{
    notAvailable("isRekordboxRunning");
    return false;
}

QCoro::Task<> UnavailableDJSoftwareManager::loadTrackToDeck(MusicRequest, int, QList<Track>, AppSettings)
{
    notAvailable("loadTrackToDeck");
    m_lastError = notAvailableError().description;
    co_return;
}

} // namespace jukora::live
