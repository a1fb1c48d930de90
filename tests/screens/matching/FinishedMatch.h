#pragma once

// A Spotify match screen brought to the end of a session, as a DJ leaves it:
// a playlist matched against a small library (a track found, one to review,
// one not found), imported, the import's playlist found again, and exported
// to Apple Music, whose catalogue lacked two of the tracks. What the screen
// offers only then (the export sheet of the imported playlist, the sheet of
// the tracks Apple Music did not find) can be opened over it.

#include "AppleMusicFakes.h"
#include "MatchFakes.h"

#include "SpotifyMatchView.h"

#include "matching/AppleMusicService.h"
#include "matching/ITunesLibraryService.h"
#include "model/SettingsStore.h"

namespace jukora::matchscreens::test {

// A playlist of three tracks and a library that holds the first twice (a
// choice to review) and the second once; the third is not in it.
inline FetchedPlaylist summerNight(FixedLibrary &library)
{
    library.tracks = {libraryTrack(QStringLiteral("Sunrise"), QStringLiteral("Kora"), QStringLiteral("a"), QStringLiteral("rekordbox")),
                      libraryTrack(QStringLiteral("Sunrise"), QStringLiteral("Kora"), QStringLiteral("b"), QStringLiteral("rekordbox")),
                      libraryTrack(QStringLiteral("Thunder Road"), QStringLiteral("Mtume"), QStringLiteral("c"), QStringLiteral("rekordbox"))};
    FetchedPlaylist playlist;
    playlist.name = QStringLiteral("Summer Night");
    playlist.owner = QStringLiteral("dj.anna");
    playlist.tracks = {streamingTrack(QStringLiteral("s1"), QStringLiteral("Sunrise"), QStringLiteral("Kora")),
                       streamingTrack(QStringLiteral("s2"), QStringLiteral("Thunder Road"), QStringLiteral("Mtume")),
                       streamingTrack(QStringLiteral("s3"), QStringLiteral("Velvet Sky"), QStringLiteral("Zenith"))};
    return playlist;
}

class FinishedMatch {
public:
    FixedLibrary library;
    PlaylistTable playlists;
    FakeImportCalls api;
    matching::test::FakeAppleMusic catalogue;
    matching::ITunesLibraryService musicLibrary;
    matching::AppleMusicService appleMusic {musicLibrary, catalogue};

    FinishedMatch()
    {
        const FetchedPlaylist playlist = summerNight(library);
        playlists.playlists.insert(QStringLiteral("summer"), playlist);
        // Apple Music has only the first track.
        catalogue.songByTerm.insert(QStringLiteral("Sunrise Kora"), QStringLiteral("am1"));
        // The service holds the uploaded tracks afterwards and the playlist made of them.
        for (const SpotifyTrack &track : std::as_const(playlist.tracks)) {
            Track onServer;
            onServer.id = api.serverTracks.size() + 1;
            onServer.title = track.title;
            onServer.artist = track.artist;
            api.serverTracks.append(onServer);
        }
        ServerPlaylist made;
        made.id = api.createdId;
        made.name = playlist.name;
        api.playlists = {made};
    }

    // Runs the session on `view` (a screen a layout made, handed `settings`)
    // to its end, reading rekordbox as `settings` say: nothing, or the step
    // that did not get there.
    QString finish(SpotifyMatchView &view, platform::PreferencesStore &preferences, SettingsStore &settings)
    {
        settings.update([](AppSettings &s) { s.lastRekordboxPath = QStringLiteral("/db/master.db"); });
        MatchScreenServices services = fakeServices(library, api, preferences, playlists);
        services.spotify = servicesOf(view).spotify;
        services.appleMusic = &appleMusic;
        handServices(view, services);
        view.setSelectedMatchSource(MatchSource::rekordbox);
        view.choosePlaylist(QStringLiteral("summer"));
        if (!waitUntil([&] { return view.hasSession() && !view.isLoading(); }))
            return QStringLiteral("the match: ") + view.errorMessage();
        QCoro::waitFor(view.importMatchResultsTask());
        if (!waitUntil([&] { return view.hasImportedPlaylist(); }))
            return QStringLiteral("the import: ") + view.errorMessage() + QLatin1Char(' ') + view.importResult();
        QCoro::waitFor(view.exportToAppleMusicTask());
        if (!view.showMissingTracksButton())
            return QStringLiteral("the Apple Music export: ") + view.appleMusicExportResult();
        return {};
    }
};

} // namespace jukora::matchscreens::test
