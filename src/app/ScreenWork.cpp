/*
 * Creates the long-running work objects over the live session, roster, deck and settings, and ties
 * their lifetime to this one by making it their parent.
 */
#include "ScreenWork.h"

#include "screens/events/EventActions.h"
#include "screens/library/PlaylistImports.h"
#include "screens/matching/MatchImports.h"
#include "screens/playlists/RematchImports.h"
#include "screens/profiles/ProfileActions.h"
#include "screens/settings/ServerSwitchQueue.h"

namespace jukora::app {

// The two MatchImports are separate instances over the same session, so the Spotify and Apple
// Music screens each have their own.
ScreenWork::ScreenWork(live::EventSession &session, live::EventRoster &roster, live::DeckHandOff &deck,
                       SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_eventActions(new events::EventActions(session, roster, deck, settings, this))
    , m_profileActions(new profiles::ProfileActions(this))
    , m_serverSwitches(new settings::ServerSwitchQueue(session, roster, settings, this))
    , m_playlistImports(new library::PlaylistImports(session, this))
    , m_spotifyImports(new matchscreens::MatchImports(session, this))
    , m_appleMusicImports(new matchscreens::MatchImports(session, this))
    , m_rematchImports(new playlists::RematchImports(settings, this))
{
}

// Nothing to delete by hand: the QObject base destroys the children.
ScreenWork::~ScreenWork() = default;

} // namespace jukora::app

#include "moc_ScreenWork.cpp"
