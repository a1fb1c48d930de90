/*
 * Keeps playlists in memory, keyed by id, and answers the bridge's coroutines from fields a test
 * sets. A method that logs does so before it waits on the clock, so calls shows the order of
 * asking rather than of finishing. The answering fields are read after the wait, so a test can
 * still change them while a call is pending. HeldAnswer is the other way to delay: its wait()
 * suspends until release() stores a value and resumes it.
 */
#include "FakeRekordboxBridge.h"

#include "live/SchedulerDelay.h"

namespace jukora::djsoftware::test {

QCoro::Task<bool> FakeRekordboxBridge::isAvailable()
{
    if (clock && checkDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, checkDelay);
    co_return available;
}

QCoro::Task<DJResult<std::optional<DJNowPlaying>>> FakeRekordboxBridge::getCurrentlyPlaying()
{
    calls.append(QStringLiteral("getCurrentlyPlaying"));
    // Calling an empty std::function would throw, so an unset nowPlaying answers success with no
    // track.
    if (!nowPlaying)
        co_return std::optional<DJNowPlaying>();
    co_return co_await nowPlaying();
}

QCoro::Task<DJResult<QString>> FakeRekordboxBridge::createPlaylist(QString name)
{
    calls.append(QStringLiteral("createPlaylist ") + name);
    if (clock && createDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, createDelay);
    if (!available)
        co_return DJBridgeError::softwareNotAvailable(DJSoftwareType::rekordbox);
    // Ids follow the number of lists held: "1", then "2". They stay unique only while nothing is
    // erased from playlists, because insert() replaces an entry with the same key.
    const QString id = QString::number(playlists.size() + 1);
    playlists.insert(id, {});
    co_return id;
}

QCoro::Task<DJStatus> FakeRekordboxBridge::addTrack(QString trackId, QString playlistId, qint64 position)
{
    calls.append(QStringLiteral("addTrack %1 %2 %3").arg(trackId, playlistId).arg(position));
    if (clock && editDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, editDelay);
    if (failingTracks.contains(trackId))
        co_return DJBridgeError::trackNotFound(trackId);
    if (!playlists.contains(playlistId))
        co_return DJBridgeError::playlistNotFound(playlistId);
    QStringList &list = playlists[playlistId];
    // Taken out first, so adding a present track moves it, and the clamp uses the shortened list:
    // with a, b, adding a at 5 leaves b, clamps to 1 and gives b, a.
    list.removeAll(trackId);
    list.insert(std::clamp<qint64>(position, 0, list.size()), trackId);
    co_return DJDone {};
}

QCoro::Task<DJStatus> FakeRekordboxBridge::removeTrack(QString trackId, QString playlistId)
{
    calls.append(QStringLiteral("removeTrack %1 %2").arg(trackId, playlistId));
    if (clock && editDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, editDelay);
    // operator[] makes an empty list for an unknown id, so unlike addTrack this never reports
    // playlistNotFound.
    playlists[playlistId].removeAll(trackId);
    co_return DJDone {};
}

QCoro::Task<DJStatus> FakeRekordboxBridge::reorderPlaylist(QStringList trackIds, QString playlistId)
{
    calls.append(QStringLiteral("reorderPlaylist %1 %2").arg(trackIds.join(QLatin1Char(',')), playlistId));
    if (clock && editDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, editDelay);
    playlists[playlistId] = trackIds;
    co_return DJDone {};
}

QCoro::Task<DJResult<bool>> FakeRekordboxBridge::playlistExists(QString playlistId)
{
    if (clock && checkDelay.count() > 0)
        co_await live::SchedulerDelay(*clock, checkDelay);
    co_return playlists.contains(playlistId);
}

QCoro::Task<DJResult<QList<RekordboxPlaylist>>> FakeRekordboxBridge::listPlaylists(QString dbLocation, QString)
{
    calls.append(QStringLiteral("listPlaylists ") + dbLocation);
    if (listFailure) {
        const DJBridgeError failure = *listFailure; // a member named in co_return would be moved out
        co_return failure;
    }
    QList<RekordboxPlaylist> out;
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it)
        out.append(RekordboxPlaylist {it.key(), it.key(), it.value().size(), {}, {}, {}, false});
    co_return out;
}

QCoro::Task<DJResult<std::optional<QString>>> FakeRekordboxBridge::getOrCreateContentId(Track track)
{
    const std::optional<QString> file = track.localFilePath();
    if (!file)
        co_return std::optional<QString>();
    if (*file == QLatin1String("/broken.mp3"))
        co_return DJBridgeError::writeAccessDenied(QStringLiteral("Python-Fehler: broken"));
    // A path without an entry answers success with no id; nothing is created for it.
    co_return contentIds.contains(*file) ? std::optional<QString>(contentIds.value(*file)) : std::nullopt;
}

QCoro::Task<DJResult<std::optional<DJNowPlaying>>> HeldAnswer::wait()
{
    struct Awaiter {
        HeldAnswer *held;
        // Suspends even if release() ran earlier, so wait() has to be started first.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { held->m_waiting = h; }
        void await_resume() const noexcept {}
    };
    co_await Awaiter {this};
    const std::optional<DJNowPlaying> answer = m_answer;
    co_return answer;
}

void HeldAnswer::release(std::optional<DJNowPlaying> answer)
{
    m_answer = std::move(answer);
    // The handle is cleared before resuming, so waiting() is already false in the resumed code,
    // and a new wait() started from there is not overwritten.
    if (m_waiting)
        std::exchange(m_waiting, {}).resume();
}

} // namespace jukora::djsoftware::test
