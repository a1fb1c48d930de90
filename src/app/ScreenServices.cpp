/*
 * Creates the objects the screens call and wires those of the match screens together. The
 * constructor builds the calls for events, profiles, the library, playlists and match imports over
 * the same client. The import calls and the playlist fetcher then go, with application-wide
 * instances, into one bundle for MatchServices. The story exports and the Spotify service are
 * looked up through shared() on each call and not held here.
 */
#include "ScreenServices.h"

#include "librarysources/LocalLibraryLoader.h"
#include "matching/AppleMusicService.h"
#include "matching/ITunesLibraryService.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "screens/events/EventManagementCalls.h"
#include "screens/library/LibraryCalls.h"
#include "screens/matching/MatchImportCalls.h"
#include "screens/matching/MatchScreen.h"
#include "screens/media/DesignerDrafts.h"
#include "screens/media/SharingService.h"
#include "screens/media/StoryExport.h"
#include "screens/playlists/PlaylistExportTargets.h"
#include "screens/playlists/PlaylistsCalls.h"
#include "screens/playlists/RematchSheet.h"
#include "screens/profiles/ProfilesCalls.h"
#include "webservice/APIClient.h"

namespace jukora::app {

namespace {

// Collects addresses and creates nothing, so whatever the three references name has to stay alive
// as long as the bundle is used. The caller passes its StreamingPlaylists as the PlaylistFetcher.
matchscreens::MatchScreenServices matchServicesOf(matchscreens::MatchImportCalls &calls,
                                                  platform::PreferencesStore &preferences,
                                                  matchscreens::PlaylistFetcher &playlists)
{
    matchscreens::MatchScreenServices services;
    services.importCalls = &calls;
    // The same library instance the constructor gives to LocalRematchLibraries.
    services.library = &librarysources::LibraryServices::application();
    services.preferences = &preferences;
    services.spotify = &matching::SpotifyService::shared();
    services.appleMusic = &matching::AppleMusicService::shared();
    services.musicLibrary = &matching::ITunesLibraryService::shared();
    services.playlists = &playlists;
    return services;
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// The last initialiser dereferences m_matchImport and m_streamingPlaylists, so both have to be
// declared above m_matchServices. `preferences` is not kept as a member, only passed on to the
// rematch libraries and the match services.
ScreenServices::ScreenServices(webservice::APIClient &client, matching::StreamingSecrets &secrets,
                               platform::PreferencesStore &preferences, cdjlink::CDJSourceState &cdjSource,
                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_secrets(secrets)
    , m_cdjSource(cdjSource)
    , m_events(std::make_unique<events::APIClientEventManagement>(client))
    , m_profiles(std::make_unique<profiles::APIClientProfiles>(client))
    , m_library(std::make_unique<library::APIClientLibrary>(client))
    , m_localSources(std::make_unique<library::ProgramLocalSources>())
    , m_playlists(std::make_unique<playlists::APIClientPlaylists>(client))
    , m_exportTargets(std::make_unique<playlists::ProgramExportTargets>())
    , m_rematchLibraries(std::make_unique<playlists::LocalRematchLibraries>(
          librarysources::LibraryServices::application(), preferences))
    , m_matchImport(std::make_unique<matchscreens::APIClientMatchImport>(client))
    , m_streamingPlaylists(std::make_unique<matchscreens::StreamingPlaylists>(matching::SpotifyService::shared(),
                                                                              matching::AppleMusicService::shared()))
    , m_sharing(std::make_unique<media::SharingService>())
    , m_designerDrafts(std::make_unique<media::DesignerDrafts>())
    , m_matchServices(
          new matchscreens::MatchServices(matchServicesOf(*m_matchImport, preferences, *m_streamingPlaylists), this))
{
}

// Defaulted here and not in the header because the unique_ptr members need the complete types to
// delete their objects, and only this file's includes supply them.
ScreenServices::~ScreenServices() = default;

media::StoryExports *ScreenServices::storyExports() const
{
    return &media::StoryExports::shared();
}

// The instance returned here is also the one the match services and the playlist fetcher were
// given.
matching::SpotifyService *ScreenServices::spotify() const
{
    return &matching::SpotifyService::shared();
}

} // namespace jukora::app

#include "moc_ScreenServices.cpp"
