/*
 * Passes the playlist calls on to the one APIClient and cuts the answers down to what the callers
 * use. Three calls forward the client's status and one its list unchanged. The other three receive
 * a whole response record, so they hand on its failure as it is, and on success either the track
 * list or a plain Done.
 */
#include "PlaylistsCalls.h"

#include "webservice/APIClient.h"

namespace jukora::playlists {

using webservice::ApiResult;
using webservice::ApiStatus;

// Only a reference is kept, so the client has to outlive this object and the tasks it has started.
APIClientPlaylists::APIClientPlaylists(webservice::APIClient &client)
    : m_client(client)
{
}

QCoro::Task<ApiResult<QList<ServerPlaylist>>> APIClientPlaylists::fetchPlaylistsWithTracks()
{
    co_return co_await m_client.fetchPlaylists(true);
}

QCoro::Task<ApiStatus> APIClientPlaylists::deletePlaylist(qint64 playlistId)
{
    co_return co_await m_client.deletePlaylist(playlistId);
}

QCoro::Task<ApiStatus> APIClientPlaylists::reorderPlaylist(qint64 playlistId, QList<qint64> trackIds)
{
    co_return co_await m_client.reorderPlaylist(playlistId, std::move(trackIds));
}

QCoro::Task<ApiStatus> APIClientPlaylists::setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden)
{
    co_return co_await m_client.setTrackHiddenOf(std::move(eventId), trackId, hidden);
}

QCoro::Task<ApiStatus> APIClientPlaylists::uploadTracksOf(QString eventId, QList<TrackInput> tracks)
{
    // Whatever the response says about the uploaded tracks ends here; the caller learns only that
    // the upload worked, or why it failed.
    const ApiResult<ImportTracksResponse> uploaded = co_await m_client.uploadTracksOf(std::move(eventId), std::move(tracks),
                                                                                     std::nullopt, std::nullopt);
    if (!uploaded)
        co_return uploaded.failure();
    co_return webservice::Done();
}

QCoro::Task<ApiResult<QList<Track>>> APIClientPlaylists::fetchTracksOf(QString eventId)
{
    const ApiResult<TracksResponse> fetched = co_await m_client.fetchTracksOf(std::move(eventId), std::nullopt,
                                                                              std::nullopt);
    if (!fetched)
        co_return fetched.failure();
    co_return fetched->tracks;
}

QCoro::Task<ApiStatus> APIClientPlaylists::createPlaylist(QString name, QString source, QList<qint64> trackIds)
{
    // The empty third argument stands where the source playlist's id would go.
    const ApiResult<CreatePlaylistResponse> created = co_await m_client.createPlaylist(
        std::move(name), std::move(source), QString(), std::move(trackIds));
    if (!created)
        co_return created.failure();
    co_return webservice::Done();
}

} // namespace jukora::playlists

#include "moc_PlaylistsCalls.cpp"
