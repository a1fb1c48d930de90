#pragma once

// Fakes shared by the match screen tests: a library of fixed tracks, an
// import API whose replies can wait, and playlist fetches by id.

#include "MatchScreen.h"

#include "SpotifyTestSupport.h"

#include "matching/ITunesLibraryService.h"

#include <QCoroFuture>
#include <QPromise>

#include <functional>
#include <memory>

namespace jukora::matchscreens::test {

inline RekordboxTrack libraryTrack(QString title, QString artist, QString contentId, QString djSource = {})
{
    RekordboxTrack track;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.contentId = contentId;
    track.folderPath = QStringLiteral("/music/") + contentId + QStringLiteral(".mp3");
    track.djSource = std::move(djSource);
    return track;
}

inline SpotifyTrack streamingTrack(QString id, QString title, QString artist, qint64 durationMs = 200000)
{
    SpotifyTrack track;
    track.id = std::move(id);
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.allArtists = {track.artist};
    track.durationMs = durationMs;
    return track;
}

// rekordbox answers with `tracks`, or with `rekordboxFailure` when one is
// set; nothing else is set up.
class FixedLibrary final : public librarysources::LibraryServices {
public:
    QList<RekordboxTrack> tracks;
    std::optional<librarysources::SourceFailure> rekordboxFailure;
    QCoro::Task<std::optional<librarysources::SourceFailure>> prepareRekordbox() override { co_return std::nullopt; }
    QCoro::Task<std::variant<QList<RekordboxTrack>, librarysources::SourceFailure>> rekordboxTracks(QString, QString) override
    {
        if (rekordboxFailure) {
            const librarysources::SourceFailure failure = *rekordboxFailure;
            co_return failure;
        }
        const QList<RekordboxTrack> answer = tracks;
        co_return answer;
    }
    QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, librarysources::SourceFailure>>
    openMusicLibrary(QString) override
    {
        co_return librarysources::SourceFailure {QStringLiteral("notFound"), QStringLiteral("Keine Mediathek")};
    }
};

// A reply the test releases when it wants; until then the caller waits.
template <typename T>
class HeldReply {
public:
    QCoro::Task<T> wait()
    {
        m_promise = std::make_shared<QPromise<T>>();
        m_promise->start();
        QFuture<T> future = m_promise->future();
        co_return co_await future;
    }
    bool waiting() const { return m_promise && !m_promise->future().isFinished(); }
    void release(T value)
    {
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

class FakeImportCalls final : public MatchImportCalls {
public:
    QList<QList<TrackInput>> uploads;
    QList<std::optional<QString>> libraryNames;
    QList<std::pair<QString, QList<qint64>>> createdPlaylists;
    QList<Track> serverTracks;      // what fetchTracks answers
    QList<ServerPlaylist> playlists; // what fetchPlaylists answers
    QList<DJLibrary> libraries;      // what fetchLibraries answers
    qint64 createdId = 77;
    std::optional<webservice::ApiFailure> uploadFailure;
    bool holdUpload = false;
    HeldReply<webservice::ApiResult<ImportTracksResponse>> heldUpload;
    int fetchTracksCalls = 0;

    QCoro::Task<webservice::ApiResult<ImportTracksResponse>> uploadTracksOf(QString, QList<TrackInput> tracks,
                                                                           std::optional<QString> libraryName) override
    {
        uploads.append(tracks);
        libraryNames.append(libraryName);
        if (holdUpload)
            co_return co_await heldUpload.wait();
        if (uploadFailure)
            co_return *uploadFailure;
        ImportTracksResponse reply;
        reply.imported = tracks.size();
        co_return reply;
    }
    QCoro::Task<webservice::ApiResult<TracksResponse>> fetchTracksOf(QString) override
    {
        ++fetchTracksCalls;
        TracksResponse reply;
        reply.tracks = serverTracks;
        co_return reply;
    }
    QCoro::Task<webservice::ApiResult<CreatePlaylistResponse>> createPlaylist(QString name, QString,
                                                                             QList<qint64> trackIds) override
    {
        createdPlaylists.append({name, trackIds});
        CreatePlaylistResponse reply;
        reply.playlist.id = createdId;
        reply.playlist.name = name;
        co_return reply;
    }
    QCoro::Task<webservice::ApiResult<QList<ServerPlaylist>>> fetchPlaylists() override
    {
        const QList<ServerPlaylist> answer = playlists;
        co_return answer;
    }
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> fetchLibraries() override
    {
        const QList<DJLibrary> answer = libraries;
        co_return answer;
    }
};

// Fetches from a table by playlist id, Spotify's and the Music library's
// alike; an unknown id fails.
class PlaylistTable final : public PlaylistFetcher {
public:
    QHash<QString, FetchedPlaylist> playlists;
    QCoro::Task<FetchedPlaylist> spotifyPlaylist(QString id) override { return fetch(std::move(id)); }
    QCoro::Task<FetchedPlaylist> musicLibraryPlaylist(QString id, QString) override { return fetch(std::move(id)); }
    QCoro::Task<FetchedPlaylist> fetch(QString id)
    {
        FetchedPlaylist answer;
        if (playlists.contains(id))
            answer = playlists.value(id);
        else
            answer.error = QStringLiteral("Playlist nicht gefunden");
        co_return answer;
    }
};

// Playlists whose fetch waits until the test releases it.
class HeldPlaylists final : public PlaylistFetcher {
public:
    HeldReply<FetchedPlaylist> held;
    QCoro::Task<FetchedPlaylist> spotifyPlaylist(QString) override { return held.wait(); }
    QCoro::Task<FetchedPlaylist> musicLibraryPlaylist(QString, QString) override { return held.wait(); }
};

using matching::test::waitUntil;

// Services of a screen under test: the fakes, the test's preferences.
inline MatchScreenServices fakeServices(FixedLibrary &library, MatchImportCalls &api, platform::PreferencesStore &preferences,
                                        PlaylistTable &playlists)
{
    MatchScreenServices services;
    services.library = &library;
    services.importCalls = &api;
    services.preferences = &preferences;
    services.playlists = &playlists;
    return services;
}

// The services with the Spotify screen's client, or the Apple Music screen's
// Music library reader.
inline MatchScreenServices withSpotify(MatchScreenServices services, matching::SpotifyService &spotify)
{
    services.spotify = &spotify;
    return services;
}

inline MatchScreenServices withMusicLibrary(MatchScreenServices services, matching::ITunesLibraryService &library)
{
    services.musicLibrary = &library;
    return services;
}

// Hands a screen (also one a layout made) its services through its
// `services` property, in an object the screen owns.
inline void handServices(MatchScreen &view, MatchScreenServices services)
{
    view.setServices(new MatchServices(std::move(services), &view));
}

// The services the screen was handed, to change one of them.
inline MatchScreenServices servicesOf(const MatchScreen &view)
{
    return view.servicesObject() ? view.servicesObject()->services() : MatchScreenServices {};
}

} // namespace jukora::matchscreens::test
