/*
 * Connects the two interfaces of the library screens to the program's services: one class forwards
 * to the web client, the other to shared local services. Replies are narrowed on the way to what
 * the screens use, and failures travel as values rather than exceptions. The web client is held by
 * reference, so it has to outlive its wrapper and each call still being awaited.
 */
#include "LibraryCalls.h"

#include "djsoftware/rekordbox/RekordboxService.h"
#include "matching/ITunesLibraryService.h"
#include "matching/TrackEnrichmentManager.h"
#include "platform/PreferencesStore.h"
#include "webservice/APIClient.h"


namespace jukora::library {

using webservice::ApiResult;
using webservice::ApiStatus;

// The parameters are taken by value so that they live in the coroutine's frame; a reference to a
// caller's temporary could dangle once the call suspends.
QCoro::Task<ApiResult<QList<Track>>> APIClientLibrary::fetchTracksOf(QString eventId, std::optional<QString> source)
{
    ApiResult<TracksResponse> reply = co_await m_client.fetchTracksOf(std::move(eventId), std::nullopt, source);
    if (!reply)
        co_return reply.failure();
    // Only the track list leaves the response; it is moved out because the reply ends with this
    // coroutine.
    co_return std::move(reply->tracks);
}

QCoro::Task<ApiResult<ImportTracksResponse>> APIClientLibrary::uploadTracksOf(QString eventId, QList<TrackInput> tracks,
                                                                              std::optional<QString> libraryName,
                                                                              std::optional<QString> playlistName)
{
    co_return co_await m_client.uploadTracksOf(std::move(eventId), std::move(tracks), std::move(libraryName),
                                               std::move(playlistName));
}

QCoro::Task<ApiStatus> APIClientLibrary::createPlaylist(QString name, QString source, QString sourcePlaylistId,
                                                       QList<qint64> trackIds)
{
    ApiResult<CreatePlaylistResponse> reply =
        co_await m_client.createPlaylist(std::move(name), std::move(source), std::move(sourcePlaylistId), std::move(trackIds));
    // Only success or failure matters to the caller, so the response's content is dropped and Done
    // stands for success.
    if (!reply)
        co_return reply.failure();
    co_return webservice::Done {};
}

QCoro::Task<ApiResult<QList<DJLibrary>>> APIClientLibrary::fetchLibraries()
{
    co_return co_await m_client.fetchLibraries();
}

QCoro::Task<ApiResult<QList<Track>>> APIClientLibrary::fetchLibraryTracks(qint64 libraryId)
{
    co_return co_await m_client.fetchLibraryTracks(libraryId);
}

QCoro::Task<ApiStatus> APIClientLibrary::renameLibrary(qint64 libraryId, QString name)
{
    co_return co_await m_client.renameLibrary(libraryId, std::move(name));
}

QCoro::Task<ApiStatus> APIClientLibrary::deleteLibrary(qint64 libraryId)
{
    co_return co_await m_client.deleteLibrary(libraryId);
}

QCoro::Task<ApiStatus> APIClientLibrary::deleteTracksOf(QString eventId, QString source)
{
    // The number in the reply is dropped in the same way; a reply of 0 therefore still counts as
    // success.
    ApiResult<qint64> reply = co_await m_client.deleteTracksOf(std::move(eventId), std::move(source));
    if (!reply)
        co_return reply.failure();
    co_return webservice::Done {};
}

QCoro::Task<ApiStatus> APIClientLibrary::setTrackHiddenOf(QString eventId, qint64 trackId, bool hidden)
{
    co_return co_await m_client.setTrackHiddenOf(std::move(eventId), trackId, hidden);
}

QCoro::Task<ApiResult<EventPreferences>> APIClientLibrary::fetchPreferencesOf(QString eventId)
{
    co_return co_await m_client.fetchPreferencesOf(std::move(eventId));
}

ProgramLocalSources::ProgramLocalSources(QObject *parent)
    : LocalSources(parent)
{
    // Relays the manager's signal as this object's own, so screens need not know the manager. With
    // `this` as receiver, Qt drops the connection when this object is destroyed.
    connect(&matching::TrackEnrichmentManager::shared(), &matching::TrackEnrichmentManager::cacheChanged, this,
            &LocalSources::artworkChanged);
}

std::optional<QString> ProgramLocalSources::findMasterDatabase() { return djsoftware::RekordboxService::findMasterDatabase(); }
std::optional<QString> ProgramLocalSources::findAppSupportPath() { return djsoftware::RekordboxService::findAppSupportPath(); }

QCoro::Task<SourceResult<QList<RekordboxPlaylist>>> ProgramLocalSources::rekordboxPlaylists(QString dbPath, QString appSupportPath)
{
    djsoftware::RekordboxService &service = djsoftware::RekordboxService::shared();
    // Initialization is awaited before the listing, and its failure ends the call early. The
    // description is a QString, so it fills the text alternative of the SourceResult, while a list
    // fills the other.
    const auto ready = co_await service.ensureInitialized();
    if (!ready)
        co_return ready.error().description();
    auto listed = co_await service.listPlaylists(dbPath, appSupportPath);
    if (!listed)
        co_return listed.error().description();
    // Moves the list out of the result instead of copying it; `listed` is not used afterwards.
    co_return std::move(listed).value();
}

QCoro::Task<SourceResult<QList<RekordboxTrack>>> ProgramLocalSources::rekordboxTracks(QString dbPath, QString appSupportPath,
                                                                 QString playlistId)
{
    djsoftware::RekordboxService &service = djsoftware::RekordboxService::shared();
    // Repeated here because tracks may be asked for without a playlist listing before; neither
    // method relies on the other having run.
    const auto ready = co_await service.ensureInitialized();
    if (!ready)
        co_return ready.error().description();
    auto listed = co_await service.listTracks(dbPath, appSupportPath, playlistId);
    if (!listed)
        co_return listed.error().description();
    co_return std::move(listed).value();
}

QCoro::Task<std::optional<QString>> ProgramLocalSources::connectMusicLibrary()
{
    // The result is reversed against the usual optional: a value is the error, nullopt means
    // connected. The path is looked up at each call, so one chosen through setMusicLibraryPath is
    // passed on by the next connect.
    const std::optional<matching::ITunesLibraryError> error =
        co_await matching::ITunesLibraryService::shared().connect(musicLibraryPath());
    if (error)
        co_return error->description();
    co_return std::nullopt;
}

QList<RekordboxPlaylist> ProgramLocalSources::musicLibraryPlaylists()
{
    QList<RekordboxPlaylist> out;
    // The music library's playlists are recast as rekordbox nodes so that both sources give the
    // screens one type. Only these four fields are filled, the rest keep their defaults, and each
    // kind other than folder counts as a plain playlist.
    for (const AppleMusicPlaylistInfo &info : matching::ITunesLibraryService::shared().playlists()) {
        RekordboxPlaylist node;
        node.id = info.id;
        node.name = info.name;
        node.trackCount = info.trackCount;
        node.isFolder = info.kind == AppleMusicPlaylistKind::folder;
        out.append(node);
    }
    return out;
}

QList<RekordboxTrack> ProgramLocalSources::musicLibraryTracks(const QString &playlistId)
{
    // No recasting is needed here: the service already answers with RekordboxTrack values.
    return matching::ITunesLibraryService::shared().tracks(playlistId);
}

QString ProgramLocalSources::musicLibraryPath()
{
    return matching::musicLibraryExportPath(platform::PreferencesStore::standard());
}

void ProgramLocalSources::setMusicLibraryPath(const QString &path)
{
    // Writes to the same store that musicLibraryPath reads. Nothing here connects again; that is
    // left to a call of connectMusicLibrary.
    matching::setMusicLibraryExportPath(platform::PreferencesStore::standard(), path);
}

QCoro::Task<void> ProgramLocalSources::enrichAllLibraries()
{
    co_await matching::TrackEnrichmentManager::shared().enrichAllLibraries();
}

std::optional<QString> ProgramLocalSources::cachedArtworkUrl(const Track &track)
{
    // Looks only at what is cached and does not start an enrichment. Both a track without an entry
    // and an entry without a cover address give nullopt; after artworkChanged it is worth asking
    // again.
    const std::optional<matching::StreamingEnrichmentData> entry =
        matching::TrackEnrichmentManager::shared().cachedEnrichment(track);
    return entry ? entry->artworkUrl : std::nullopt;
}

} // namespace jukora::library

#include "moc_LibraryCalls.cpp"
