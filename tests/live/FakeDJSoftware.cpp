/*
 * Coroutine bodies that write each call down as a line of text and answer from fields the test
 * fills in beforehand. The methods handed the confirmed requests also record their ids, so a test
 * can check which requests arrived and in what order. With a clock and a positive delay, a status
 * refresh, a playlist check or a sync suspends on test time after noting its call; otherwise they
 * finish without suspending.
 */
#include "FakeDJSoftware.h"

#include "ManualScheduler.h"

#include "live/SchedulerDelay.h"

namespace jukora::live::test {

namespace {

QList<qint64> idsOf(const QList<MusicRequest> &requests)
{
    QList<qint64> ids;
    for (const MusicRequest &request : requests)
        ids << request.id;
    return ids;
}

} // namespace

QCoro::Task<> FakeDJManager::loadTrackToDeck(MusicRequest request, int deck, QList<Track>, AppSettings)
{
    calls << QStringLiteral("loadTrackToDeck %1 %2").arg(request.id).arg(deck);
    co_return;
}

QCoro::Task<> FakeDJManager::refreshBridgeStatuses(AppSettings)
{
    calls << QStringLiteral("refreshBridgeStatuses");
    if (clock && checkDelay.count() > 0)
        co_await SchedulerDelay(*clock, checkDelay);
}

QCoro::Task<EventPlaylistCheck> FakeDJManager::checkEventPlaylist(QString name, AppSettings)
{
    calls << QStringLiteral("checkEventPlaylist ") + name;
    if (clock && checkDelay.count() > 0)
        co_await SchedulerDelay(*clock, checkDelay);
    // Read after the wait, so a result the test sets while the check is pending is the one
    // returned.
    const EventPlaylistCheck answer = checkResult; // a member named in co_return would be moved out
    co_return answer;
}

QCoro::Task<> FakeDJManager::addTrackToEventPlaylist(MusicRequest request, QList<MusicRequest> confirmed, QList<Track>,
                                                     AppSettings)
{
    calls << QStringLiteral("addTrackToEventPlaylist %1").arg(request.id);
    confirmedHandedOver << idsOf(confirmed);
    co_return;
}

QCoro::Task<> FakeDJManager::removeTrackFromEventPlaylist(MusicRequest request, QList<Track>, AppSettings)
{
    calls << QStringLiteral("removeTrackFromEventPlaylist %1").arg(request.id);
    co_return;
}

QCoro::Task<> FakeDJManager::reorderEventPlaylist(QList<MusicRequest> confirmed, QList<Track>, AppSettings)
{
    calls << QStringLiteral("reorderEventPlaylist");
    confirmedHandedOver << idsOf(confirmed);
    co_return;
}

QCoro::Task<EventPlaylistSync> FakeDJManager::syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track>,
                                                                AppSettings)
{
    calls << QStringLiteral("syncEventPlaylist");
    confirmedHandedOver << idsOf(confirmed);
    if (clock && syncDelay.count() > 0)
        co_await SchedulerDelay(*clock, syncDelay);
    // An error set by the test wins: the sync then reports neither exported nor left-out requests,
    // whatever notInLibrary holds.
    if (syncResult)
        co_return EventPlaylistSync {syncResult, {}, {}};
    EventPlaylistSync sync;
    // Each confirmed request lands in exactly one list and keeps its order. Confirmed 1, 2, 3 with
    // notInLibrary {2} gives exported [1, 3] and leaves request 2 in sync.notInLibrary.
    for (const MusicRequest &request : std::as_const(confirmed)) {
        if (notInLibrary.contains(request.id))
            sync.notInLibrary.append(request);
        else
            sync.exported.append(request.id);
    }
    co_return sync;
}

} // namespace jukora::live::test
