/*
 * Words the bridge statuses for the DJ and supplies the behaviour a DJ software manager has when
 * no bridge stands behind it. The base class looks for folders and database files on disk itself,
 * but answers the rekordbox access checks with a failure. The unavailable manager logs each
 * operation it overrides here; those that return an outcome carry the same localized error, while
 * the plain tasks just finish. Only loading to a deck also changes state, by keeping that error's
 * text as the last error.
 */
#include "DJSoftwareManagerApi.h"

#include "NotAvailable.h"

#include "model/LocalizedString.h"
#include "platform/DJSoftwareFolders.h"
#include "platform/HomeDirectory.h"

#include <QFileInfo>

namespace jukora::live {

namespace {

void djManagerNotAvailable(const char *call)
{
    logNotAvailable(QStringLiteral("DJManager"), QString::fromLatin1(call));
}

} // namespace

// Picks one localization key per kind, then adds the detail in brackets for a connected bridge.
// With 3 playlists and now playing found, the connected text is followed by " (3 playlists · Now
// Playing)" in an English setting.
QString BridgeStatus::displayText(platform::PreferencesStore &store) const
{
    QString key;
    // There is no default case, so a new Kind needs its own case here; without one the key stays
    // empty when it is looked up.
    switch (kind) {
    case Kind::connected:
        key = QStringLiteral("rekordbox_status_connected");
        break;
    case Kind::notConfigured:
        key = QStringLiteral("rekordbox_status_not_configured");
        break;
    case Kind::autoDetected:
        key = QStringLiteral("rekordbox_status_auto_detected");
        break;
    case Kind::configured:
        key = QStringLiteral("rekordbox_status_configured");
        break;
    case Kind::accessDenied:
        key = QStringLiteral("rekordbox_status_access_denied");
        break;
    case Kind::unreachable:
        key = QStringLiteral("rekordbox_status_unreachable");
        break;
    case Kind::dbAccessFailed:
        // Returns directly because this text takes the folder as an argument, unlike the plain
        // keys that share the lookup below.
        if (!missingDatabaseIn.isEmpty())
            return localizedString(QStringLiteral("settings_masterdb_not_found"), store).arg(missingDatabaseIn);
        key = QStringLiteral("rekordbox_status_db_failed");
        break;
    }
    const QString text = localizedString(key, store);
    // The detail is read for connected only, so one left in a status of another kind never reaches
    // the text.
    const QString found = kind == Kind::connected ? detailText(store) : QString();
    if (!found.isEmpty())
        return text + QStringLiteral(" (") + found + QLatin1Char(')');
    return text;
}

QString BridgeStatus::detailText(platform::PreferencesStore &store) const
{
    // The counts are tested for presence, not value: a count of 0 still adds its part, while an
    // unset one adds nothing. The parts keep this fixed order, and with none of them the join
    // gives an empty string, which displayText takes as "no brackets".
    QStringList parts;
    if (detail.playlists)
        parts << localizedCount(QStringLiteral("dj_bridge_playlists"), *detail.playlists, store);
    if (detail.crates)
        parts << localizedCount(QStringLiteral("dj_bridge_crates"), *detail.crates, store);
    if (detail.nowPlaying)
        parts << localizedString(QStringLiteral("dj_bridge_now_playing"), store);
    if (!detail.text.isEmpty())
        parts << detail.text;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The order of the candidate list is the priority: the first file that exists wins, even if
// another database lies further down.
std::optional<QString> DJSoftwareManagerApi::findMasterDatabase() const
{
    return platform::firstExistingFile(platform::rekordboxDatabaseCandidates(platform::realHomeDirectory()));
}

std::optional<QString> DJSoftwareManagerApi::findAppSupportPath() const
{
    return platform::firstReadableFolder(platform::rekordboxAppSupportCandidates(platform::realHomeDirectory()));
}

QCoro::Task<RekordboxAccessOutcome> DJSoftwareManagerApi::validateRekordboxAccess(QString, QString)
{
    djManagerNotAvailable("validateRekordboxAccess");
    // The answer stays empty and the error is set, so a caller can tell "could not check" from a
    // check that ran and said no. The error comes from a static function of the derived class, so
    // no instance of it is needed.
    co_return RekordboxAccessOutcome {std::nullopt, UnavailableDJSoftwareManager::notAvailableError()};
}

QCoro::Task<RekordboxAccessOutcome> DJSoftwareManagerApi::checkRekordboxKey(QString, QString)
{
    djManagerNotAvailable("checkRekordboxKey");
    co_return RekordboxAccessOutcome {std::nullopt, UnavailableDJSoftwareManager::notAvailableError()};
}

// The base has no reader to give the key to, so it drops the key and finishes at once.
QCoro::Task<> DJSoftwareManagerApi::useRekordboxKey(QString)
{
    co_return;
}

// Works without a bridge, since it only looks at the disk. A path that is missing or names a plain
// file gives false; true says that the folder exists, not that the program is running.
QCoro::Task<bool> DJSoftwareManagerApi::isVirtualDJAvailable(QString basePath)
{
    const QString folder = basePath.isEmpty() ? platform::virtualDJFolder(platform::realHomeDirectory()) : basePath;
    co_return QFileInfo(folder).isDir();
}

DJSoftwareError UnavailableDJSoftwareManager::notAvailableError()
{
    return {localizedString(QStringLiteral("djsoftware_not_available"))};
}

void UnavailableDJSoftwareManager::configure(AppSettings)
{
    djManagerNotAvailable("configure");
}

QCoro::Task<> UnavailableDJSoftwareManager::refreshBridgeStatuses(AppSettings)
{
    djManagerNotAvailable("refreshBridgeStatuses");
    // The co_return makes this function a coroutine. Without it the body would have to return a
    // task object itself.
    co_return;
}

QCoro::Task<EventPlaylistCheck> UnavailableDJSoftwareManager::checkEventPlaylist(QString, AppSettings)
{
    djManagerNotAvailable("checkEventPlaylist");
    // The failure is set along with the empty identifier, because an empty identifier alone would
    // mean that no playlist is known.
    co_return EventPlaylistCheck {std::nullopt, notAvailableError()};
}

void UnavailableDJSoftwareManager::startPolling(AppSettings, qint64)
{
    djManagerNotAvailable("startPolling");
}

void UnavailableDJSoftwareManager::stopPolling()
{
    djManagerNotAvailable("stopPolling");
}

QCoro::Task<> UnavailableDJSoftwareManager::addTrackToEventPlaylist(MusicRequest, QList<MusicRequest>, QList<Track>,
                                                                    AppSettings)
{
    djManagerNotAvailable("addTrackToEventPlaylist");
    co_return;
}

QCoro::Task<> UnavailableDJSoftwareManager::removeTrackFromEventPlaylist(MusicRequest, QList<Track>, AppSettings)
{
    djManagerNotAvailable("removeTrackFromEventPlaylist");
    co_return;
}

QCoro::Task<> UnavailableDJSoftwareManager::reorderEventPlaylist(QList<MusicRequest>, QList<Track>, AppSettings)
{
    djManagerNotAvailable("reorderEventPlaylist");
    co_return;
}

QCoro::Task<EventPlaylistSync> UnavailableDJSoftwareManager::syncEventPlaylist(QList<MusicRequest>, QList<Track>,
                                                                               AppSettings)
{
    djManagerNotAvailable("syncEventPlaylist");
    // The values follow the field order of the struct: error, exported, notInLibrary. Both lists
    // are empty because nothing was tried, so callers must look at the error before reading an
    // empty notInLibrary as "every track was found".
    co_return EventPlaylistSync {notAvailableError(), {}, {}};
}

void UnavailableDJSoftwareManager::resetEventPlaylist()
{
    djManagerNotAvailable("resetEventPlaylist");
}

bool UnavailableDJSoftwareManager::isRekordboxRunning() const
{
    djManagerNotAvailable("isRekordboxRunning");
    return false;
}

QCoro::Task<> UnavailableDJSoftwareManager::loadTrackToDeck(MusicRequest, int, QList<Track>, AppSettings)
{
    djManagerNotAvailable("loadTrackToDeck");
    // The task returns no result, so the stored text is how a caller learns of the failure. It
    // stays until setLastError or the next load replaces it.
    m_lastError = notAvailableError().description;
    co_return;
}

} // namespace jukora::live

#include "moc_DJSoftwareManagerApi.cpp"
