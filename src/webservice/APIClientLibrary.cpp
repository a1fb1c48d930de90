// Libraries, tracks and playlists.

#include "APIClient.h"

#include "webservice/EventPaths.h"
#include "webservice/ReplyStatus.h"
#include "webservice/JsonBody.h"
#include "webservice/UrlEncoding.h"

namespace jukora::webservice {

using detail::activeEventId;
using detail::discardBody;
using detail::eventPath;

namespace {

// The suffix is appended as it stands, so a caller passes it with its leading slash and already
// escaped: id 7 with "/tracks" gives "/api/libraries/7/tracks". Without a suffix the path names
// the library itself, as rename and delete need it.
QString libraryPath(qint64 libraryId, const QString &suffix = QString())
{
    return QStringLiteral("/api/libraries/") + pathSegment(libraryId) + suffix;
}

QString playlistPath(qint64 playlistId, const QString &suffix = QString())
{
    return QStringLiteral("/api/playlists/") + pathSegment(playlistId) + suffix;
}

// Keeps the order and any duplicates of the list. reorderPlaylist depends on this, since the
// position in the array is all that tells the service the new order.
QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return array;
}

} // namespace

// Builds the entry for one track in the "tracks" array that uploadTracksOf posts. The keys are the
// service's field names, so renaming a member of TrackInput must not change them.
QJsonObject APIClient::trackUploadObject(const TrackInput &track)
{
    json::Writer out;
    out.set(QStringLiteral("title"), track.title)
        .set(QStringLiteral("artist"), track.artist)
        .set(QStringLiteral("genre"), track.genre)
        .set(QStringLiteral("bpm"), track.bpm)
        .set(QStringLiteral("key"), track.key)
        .set(QStringLiteral("duration"), track.duration)
        .set(QStringLiteral("source"), track.source)
        .set(QStringLiteral("sourceId"), track.sourceId)
        .set(QStringLiteral("folderPath"), track.folderPath);
    // An id that is set but empty is treated like one that is not set: the key stays out of the
    // object instead of carrying an empty string. The same holds for externalId below.
    if (track.rekordboxId && !track.rekordboxId->isEmpty())
        out.set(QStringLiteral("rekordboxId"), *track.rekordboxId);
    if (track.externalId && !track.externalId->isEmpty())
        out.set(QStringLiteral("externalId"), *track.externalId);
    out.set(QStringLiteral("streamingService"), track.streamingService)
        .set(QStringLiteral("streamingServiceId"), track.streamingServiceId)
        .set(QStringLiteral("isrc"), track.isrc);
    return out.object();
}

// Reads the active event once, before the request goes out. fetchTracksOf then works on its own
// copy of the id, so switching events while the reply is pending does not redirect this call.
QCoro::Task<ApiResult<TracksResponse>> APIClient::fetchTracks(std::optional<QString> search, std::optional<QString> source)
{
    co_return co_await fetchTracksOf(activeEventId(), search, source);
}

// The parameters are taken by value because this is a coroutine: they live in its frame and stay
// valid across co_await, where a reference to a caller's temporary could dangle. Keep it that way
// when adding parameters.
QCoro::Task<ApiResult<TracksResponse>> APIClient::fetchTracksOf(QString eventId, std::optional<QString> search,
                                                                std::optional<QString> source)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // Collects only the filters that have a value, so that the separators come out right. Search
    // "abc" with source "x" gives "?q=abc&source=x", the source alone gives "?source=x", and with
    // no filter the path gets no question mark at all.
    QStringList items;
    if (search && !search->isEmpty())
        items.append(QStringLiteral("q=") + queryValue(*search));
    if (source && !source->isEmpty())
        items.append(QStringLiteral("source=") + queryValue(*source));
    QString path = eventPath(eventId, QStringLiteral("/tracks"));
    if (!items.isEmpty())
        path += QLatin1Char('?') + items.join(QLatin1Char('&'));
    // The track list of an event is read without authorization, while the DJ's own libraries below
    // go through authorizedGet.
    const ApiResult<QByteArray> reply = co_await getWithoutAuth(path);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<TracksResponse>(*reply);
}

// Can fail at two points, the request and the decoding of its reply, and each failure is handed on
// unchanged. On success the caller gets the bare list, not the response object around it.
QCoro::Task<ApiResult<QList<DJLibrary>>> APIClient::fetchLibraries()
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(QStringLiteral("/api/libraries"));
    if (!reply)
        co_return reply.failure();
    ApiResult<LibrariesResponse> libraries = decodeReply<LibrariesResponse>(*reply);
    if (!libraries)
        co_return libraries.failure();
    // The decoded result is deliberately not const: std::move on a const object would quietly copy
    // the list.
    co_return std::move(libraries->libraries);
}

// Returns the same TracksResponse content as fetchTracksOf, but for a library of the DJ, so it
// needs no active event.
QCoro::Task<ApiResult<QList<Track>>> APIClient::fetchLibraryTracks(qint64 libraryId)
{
    const ApiResult<QByteArray> reply = co_await authorizedGet(libraryPath(libraryId, QStringLiteral("/tracks")));
    if (!reply)
        co_return reply.failure();
    ApiResult<TracksResponse> tracks = decodeReply<TracksResponse>(*reply);
    if (!tracks)
        co_return tracks.failure();
    co_return std::move(tracks->tracks);
}

// The name is encoded before anything is sent. If it cannot be written as JSON, the call ends with
// that failure and the library keeps its name.
QCoro::Task<ApiStatus> APIClient::renameLibrary(qint64 libraryId, QString name)
{
    const ApiResult<QByteArray> body = jsonBody(json::Writer().set(QStringLiteral("name"), name).object());
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPatch(libraryPath(libraryId), *body));
}

QCoro::Task<ApiStatus> APIClient::deleteLibrary(qint64 libraryId)
{
    // The error code that belongs to this kind of object goes along with the delete. Each delete
    // of a single object by id names its own code, whereas the bulk deletes pass none.
    const QStringList gone {QStringLiteral("library_not_found")};
    co_return discardBody(co_await authorizedDelete(libraryPath(libraryId), gone));
}

// Fills in the active event and moves the arguments on, so that a large track list is not copied
// again.
QCoro::Task<ApiResult<ImportTracksResponse>> APIClient::uploadTracks(QList<TrackInput> tracks,
                                                                     std::optional<QString> libraryName,
                                                                     std::optional<QString> playlistName)
{
    co_return co_await uploadTracksOf(activeEventId(), std::move(tracks), std::move(libraryName), std::move(playlistName));
}

// Sends all tracks in a single request, in list order and without splitting. An empty list is not
// stopped here: it is posted as an empty "tracks" array.
QCoro::Task<ApiResult<ImportTracksResponse>> APIClient::uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                       std::optional<QString> libraryName,
                                                                       std::optional<QString> playlistName)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    QJsonArray array;
    // std::as_const keeps the loop from calling the non-const begin(), which would detach the list
    // and copy it if its data is shared.
    for (const TrackInput &track : std::as_const(tracks))
        array.append(trackUploadObject(track));
    QJsonObject object;
    object.insert(QStringLiteral("tracks"), array);
    // Unset and empty names are treated alike: the key is left out. The same goes for the playlist
    // name.
    if (libraryName && !libraryName->isEmpty())
        object.insert(QStringLiteral("libraryName"), *libraryName);
    if (playlistName && !playlistName->isEmpty())
        object.insert(QStringLiteral("playlistName"), *playlistName);
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();

    const ApiResult<QByteArray> reply = co_await authorizedPost(eventPath(eventId, QStringLiteral("/tracks")), *body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<ImportTracksResponse>(*reply);
}

QCoro::Task<ApiResult<qint64>> APIClient::deleteTracks(QString source)
{
    co_return co_await deleteTracksOf(activeEventId(), std::move(source));
}

// The result is the count the service reports in its reply, not one worked out here.
QCoro::Task<ApiResult<qint64>> APIClient::deleteTracksOf(QString eventId, QString source)
{
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    // The query is part of the suffix given to eventPath, so the source has to be escaped with
    // queryValue before it is joined on.
    const ApiResult<QByteArray> reply
        = co_await authorizedDelete(eventPath(eventId, QStringLiteral("/tracks?source=") + queryValue(source)));
    if (!reply)
        co_return reply.failure();
    const ApiResult<DeleteResponse> deleted = decodeReply<DeleteResponse>(*reply);
    if (!deleted)
        co_return deleted.failure();
    co_return deleted->deleted;
}

QCoro::Task<ApiStatus> APIClient::setTrackHidden(qint64 trackId, bool hidden)
{
    co_return co_await setTrackHiddenOf(activeEventId(), trackId, hidden);
}

// The body is encoded before the event id is checked, so an encoding failure is reported ahead of
// a missing event. Either one ends the call before a request is made.
QCoro::Task<ApiStatus> APIClient::setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden)
{
    const ApiResult<QByteArray> body = jsonBody(json::Writer().set(QStringLiteral("hidden"), hidden).object());
    if (!body)
        co_return body.failure();
    if (eventId.isEmpty())
        co_return APIError::noActiveEvent();
    co_return discardBody(co_await authorizedPatch(eventPath(eventId, QStringLiteral("/tracks/") + pathSegment(trackId)), *body));
}

// Playlists belong to no event here: the path has no event id, and the call works with none
// active.
QCoro::Task<ApiResult<CreatePlaylistResponse>> APIClient::createPlaylist(QString name, QString source,
                                                                         QString sourcePlaylistId, QList<qint64> trackIds)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("sourcePlaylistId"), sourcePlaylistId);
    // With no tracks the key is left out, unlike in reorderPlaylist, which always writes it.
    if (!trackIds.isEmpty())
        object.insert(QStringLiteral("trackIds"), idArray(trackIds));
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    const ApiResult<QByteArray> reply = co_await authorizedPost(QStringLiteral("/api/playlists"), *body);
    if (!reply)
        co_return reply.failure();
    co_return decodeReply<CreatePlaylistResponse>(*reply);
}

// The query is added only to ask for tracks; false is expressed by its absence, not by
// "includeTracks=false".
QCoro::Task<ApiResult<QList<ServerPlaylist>>> APIClient::fetchPlaylists(bool includeTracks)
{
    const QString path = includeTracks ? QStringLiteral("/api/playlists?includeTracks=true") : QStringLiteral("/api/playlists");
    const ApiResult<QByteArray> reply = co_await authorizedGet(path);
    if (!reply)
        co_return reply.failure();
    ApiResult<PlaylistsResponse> playlists = decodeReply<PlaylistsResponse>(*reply);
    if (!playlists)
        co_return playlists.failure();
    co_return std::move(playlists->playlists);
}

QCoro::Task<ApiStatus> APIClient::deletePlaylist(qint64 playlistId)
{
    const QStringList gone {QStringLiteral("playlist_not_found")};
    co_return discardBody(co_await authorizedDelete(playlistPath(playlistId), gone));
}

// Sends the ids in their new order as one PUT. The list is passed on as given and is not compared
// with what the playlist holds.
QCoro::Task<ApiStatus> APIClient::reorderPlaylist(qint64 playlistId, QList<qint64> trackIds)
{
    QJsonObject object;
    object.insert(QStringLiteral("trackIds"), idArray(trackIds));
    const ApiResult<QByteArray> body = jsonBody(object);
    if (!body)
        co_return body.failure();
    co_return discardBody(co_await authorizedPut(playlistPath(playlistId, QStringLiteral("/reorder")), *body));
}

} // namespace jukora::webservice
