#include "ScreenServices.h"

#include "matching/StreamingSecrets.h"
#include "screens/events/EventManagementCalls.h"
#include "screens/library/LibraryCalls.h"
#include "screens/matching/MatchImportCalls.h"
#include "screens/media/SharingService.h"
#include "screens/playlists/PlaylistExportTargets.h"
#include "screens/playlists/PlaylistsCalls.h"
#include "screens/profiles/ProfilesCalls.h"
#include "webservice/APIClient.h"

namespace jukora::app {

ScreenServices::ScreenServices(webservice::APIClient &client, matching::StreamingSecrets &secrets, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_secrets(secrets)
    , m_events(std::make_unique<events::APIClientEventManagement>(client))
    , m_profiles(std::make_unique<profiles::APIClientProfiles>(client))
    , m_library(std::make_unique<library::APIClientLibrary>(client))
    , m_localSources(std::make_unique<library::ProgramLocalSources>())
    , m_playlists(std::make_unique<playlists::APIClientPlaylists>(client))
    , m_exportTargets(std::make_unique<playlists::ProgramExportTargets>())
    , m_matchImport(std::make_unique<matchscreens::APIClientMatchImport>(client))
    , m_sharing(std::make_unique<media::SharingService>())
{
}

ScreenServices::~ScreenServices() = default;

} // namespace jukora::app

#include "moc_ScreenServices.cpp"
