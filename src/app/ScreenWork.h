#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("screens/events/EventActions.h")
Q_MOC_INCLUDE("screens/profiles/ProfileActions.h")
Q_MOC_INCLUDE("screens/settings/ServerSwitchQueue.h")
Q_MOC_INCLUDE("screens/library/PlaylistImports.h")
Q_MOC_INCLUDE("screens/matching/MatchImports.h")
Q_MOC_INCLUDE("screens/playlists/RematchImports.h")

namespace jukora {
class SettingsStore;
}

namespace jukora::live {
class DeckHandOff;
class EventRoster;
class EventSession;
}

namespace jukora::events {
class EventActions;
}

namespace jukora::profiles {
class ProfileActions;
}

namespace jukora::settings {
class ServerSwitchQueue;
}

namespace jukora::library {
class PlaylistImports;
}

namespace jukora::matchscreens {
class MatchImports;
}

namespace jukora::playlists {
class RematchImports;
}

namespace jukora::app {

// The work a screen starts that outlives the screen: an event's create and
// save, a profile's save, the server switches, the music import, a match's
// import (one per kind of match screen) and the rematch's replacement. Built
// once by the application over the live objects and handed to each screen
// through the screen's own typed property (MainView: `SomeScreen { imports:
// root.work.playlistImports }`), so a screen shown again finds the work its
// earlier showing started, and takes its outcome. Its objects go with it;
// work still running then stops at its next step.
class ScreenWork : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the screens' work once.")
    // Create, save and vote-only of an event.
    Q_PROPERTY(jukora::events::EventActions *eventActions READ eventActions CONSTANT)
    // A profile's save.
    Q_PROPERTY(jukora::profiles::ProfileActions *profileActions READ profileActions CONSTANT)
    // The server switches.
    Q_PROPERTY(jukora::settings::ServerSwitchQueue *serverSwitches READ serverSwitches CONSTANT)
    // The music import.
    Q_PROPERTY(jukora::library::PlaylistImports *playlistImports READ playlistImports CONSTANT)
    // The imports of the Spotify match and of the Apple Music match.
    Q_PROPERTY(jukora::matchscreens::MatchImports *spotifyImports READ spotifyImports CONSTANT)
    Q_PROPERTY(jukora::matchscreens::MatchImports *appleMusicImports READ appleMusicImports CONSTANT)
    // The rematch's replacement.
    Q_PROPERTY(jukora::playlists::RematchImports *rematchImports READ rematchImports CONSTANT)

public:
    // `session`, `roster`, `deck` and `settings` outlive the object.
    ScreenWork(live::EventSession &session, live::EventRoster &roster, live::DeckHandOff &deck, SettingsStore &settings,
               QObject *parent = nullptr);
    ~ScreenWork() override;

    events::EventActions *eventActions() const { return m_eventActions; }
    profiles::ProfileActions *profileActions() const { return m_profileActions; }
    settings::ServerSwitchQueue *serverSwitches() const { return m_serverSwitches; }
    library::PlaylistImports *playlistImports() const { return m_playlistImports; }
    matchscreens::MatchImports *spotifyImports() const { return m_spotifyImports; }
    matchscreens::MatchImports *appleMusicImports() const { return m_appleMusicImports; }
    playlists::RematchImports *rematchImports() const { return m_rematchImports; }

private:
    // Children of this object.
    events::EventActions *m_eventActions;
    profiles::ProfileActions *m_profileActions;
    settings::ServerSwitchQueue *m_serverSwitches;
    library::PlaylistImports *m_playlistImports;
    matchscreens::MatchImports *m_spotifyImports;
    matchscreens::MatchImports *m_appleMusicImports;
    playlists::RematchImports *m_rematchImports;
};

} // namespace jukora::app
