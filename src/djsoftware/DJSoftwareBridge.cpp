/*
 * Answers the rekordbox interface without a database behind it, so callers can use the same calls
 * whether or not rekordbox can be read. Each coroutine finishes at once with a fixed answer:
 * either softwareNotAvailable or an empty success that callers treat as "nothing there". Only the
 * check for a running rekordbox does real work, through the function given to the constructor.
 */
#include "DJSoftwareBridge.h"

namespace jukora::djsoftware {

QStringList rekordboxProgramNames()
{
    return {QStringLiteral("rekordbox"), QStringLiteral("rekordbox.exe")};
}

UnavailableRekordboxBridge::UnavailableRekordboxBridge(platform::RunningProgramCheck running)
    : m_running(std::move(running))
{
}

QCoro::Task<bool> UnavailableRekordboxBridge::isAvailable()
{
    co_return false;
}

QCoro::Task<DJResult<std::optional<DJNowPlaying>>> UnavailableRekordboxBridge::getCurrentlyPlaying()
{
    // An empty optional is a success: callers see nothing playing, not an error to report.
    co_return std::optional<DJNowPlaying>();
}

QCoro::Task<DJResult<QString>> UnavailableRekordboxBridge::createPlaylist(QString)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJStatus> UnavailableRekordboxBridge::addTrack(QString, QString, qint64)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJStatus> UnavailableRekordboxBridge::removeTrack(QString, QString)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJStatus> UnavailableRekordboxBridge::reorderPlaylist(QStringList, QString)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJResult<bool>> UnavailableRekordboxBridge::playlistExists(QString)
{
    co_return false;
}

QCoro::Task<DJResult<RekordboxAccessValidation>> RekordboxLibraryBridge::validateAccess(QString, QString)
{
    // Defined on RekordboxLibraryBridge itself, as are the two key functions below, so a bridge
    // that can read the database has to override them.
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJResult<RekordboxAccessValidation>> RekordboxLibraryBridge::checkDatabaseKey(QString, QString)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<> RekordboxLibraryBridge::useDatabaseKey(QString)
{
    co_return;
}

QCoro::Task<DJResult<QList<RekordboxPlaylist>>> UnavailableRekordboxBridge::listPlaylists(QString, QString)
{
    co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
}

QCoro::Task<DJResult<std::optional<QString>>> UnavailableRekordboxBridge::getOrCreateContentId(Track)
{
    co_return std::optional<QString>();
}

bool UnavailableRekordboxBridge::isRekordboxRunning() const
{
    // An empty check function counts as "not running".
    return m_running && m_running(rekordboxProgramNames());
}

} // namespace jukora::djsoftware
