/*
 * Forwards each import call to the API client and returns its result unchanged, failures included.
 * Arguments the import has no use for are fixed here, so the interface leaves them out.
 */
#include "MatchImportCalls.h"

#include "webservice/APIClient.h"

namespace jukora::matchscreens {

// The by-value parameters live in the coroutine frame, so they stay valid however long the call
// takes, and each is moved on because it is used once.
QCoro::Task<webservice::ApiResult<ImportTracksResponse>>
APIClientMatchImport::uploadTracksOf(QString eventId, QList<TrackInput> tracks, std::optional<QString> libraryName)
{
    const std::optional<QString> noPlaylist;
    co_return co_await m_client.uploadTracksOf(std::move(eventId), std::move(tracks), std::move(libraryName), noPlaylist);
}

QCoro::Task<webservice::ApiResult<TracksResponse>> APIClientMatchImport::fetchTracksOf(QString eventId)
{
    // One named empty optional fills both extra arguments and outlives the await.
    const std::optional<QString> none;
    co_return co_await m_client.fetchTracksOf(std::move(eventId), none, none);
}

QCoro::Task<webservice::ApiResult<CreatePlaylistResponse>> APIClientMatchImport::createPlaylist(QString name, QString source,
                                                                                               QList<qint64> trackIds)
{
    const QString noSourcePlaylist = QString(QLatin1String(""));
    co_return co_await m_client.createPlaylist(std::move(name), std::move(source), noSourcePlaylist, std::move(trackIds));
}

QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> APIClientMatchImport::fetchPlaylists()
{
    co_return co_await m_client.fetchPlaylists(true);
}

QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> APIClientMatchImport::fetchLibraries()
{
    co_return co_await m_client.fetchLibraries();
}

} // namespace jukora::matchscreens

#include "moc_MatchImportCalls.cpp"
