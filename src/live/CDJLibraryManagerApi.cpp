/*
 * Stands in for the CDJ library and the player log by turning calls into one log line each and
 * dropping their arguments. The exception is the rekordbox id lookup, which logs nothing because
 * the track records it is handed are enough: the member forwards to the lookup by track id, which
 * finds the record and passes it to the overload for one track.
 */
#include "CDJLibraryManagerApi.h"

#include "NotAvailable.h"

namespace jukora::live {

namespace {

void cdjLibraryNotAvailable(const char *call)
{
    logNotAvailable(QStringLiteral("CDJLibrary"), QString::fromLatin1(call));
}

} // namespace

void UnavailableCDJLibraryManager::scheduleSync(QList<MusicRequest>, QList<Track>)
{
    cdjLibraryNotAvailable("scheduleSync");
}

void UnavailableCDJLibraryManager::setEventOnline(bool)
{
    cdjLibraryNotAvailable("setEventOnline");
}

void UnavailableCDJLibraryManager::applySettings(AppSettings)
{
    cdjLibraryNotAvailable("applySettings");
}

void UnavailableCDJLibraryManager::updateMessages(QList<CDJMessageEntry>)
{
    cdjLibraryNotAvailable("updateMessages");
}

std::optional<QString> UnavailableCDJLibraryManager::rekordboxIdText(qint64 trackId, const QList<Track> &tracks) const
{
    return rekordboxIdOfTrack(trackId, tracks);
}

void UnavailableCDJLibraryManager::setCallbacks(CDJLibraryCallbacks)
{
    cdjLibraryNotAvailable("setCallbacks");
}

std::optional<QString> rekordboxIdOfTrack(qint64 trackId, const QList<Track> &tracks)
{
    // The first record with the id decides: if it carries no rekordbox id, the result is nothing
    // and later records are not tried.
    for (const Track &track : tracks) {
        if (track.id == trackId)
            return rekordboxIdOfTrack(track);
    }
    return std::nullopt;
}

std::optional<QString> rekordboxIdOfTrack(const Track &track)
{
    // An empty rekordboxId counts as missing, so a record with rekordboxId "", source "rekordbox"
    // and sourceId "42" still yields "42" below.
    if (track.rekordboxId && !track.rekordboxId->isEmpty())
        return track.rekordboxId;
    if (track.source == QLatin1String("rekordbox") && !track.sourceId.isEmpty())
        return track.sourceId;
    return std::nullopt;
}

void UnavailableCDJLog::log(QString tag, QString message)
{
    // Passing both values to one arg call fills them in a single pass, so a "%2" inside the tag is
    // not replaced by the message.
    logNotAvailable(QStringLiteral("CDJLog"), QStringLiteral("log %1 %2").arg(tag, message));
}

} // namespace jukora::live
