/*
 * Declares the object through which QML reaches the screens' services, each as a constant property
 * whose pointer stays the same for the object's life. Ownership comes in four kinds: the client,
 * the secrets and the CDJ source are borrowed references, most services are held by unique_ptr,
 * the match services are a QObject child, and Spotify and the story exports are shared instances
 * fetched on demand. The getters hand out plain pointers, so a caller never owns what it receives.
 * Service types are only forward-declared, which keeps their headers out of the files that include
 * this one.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The code moc generates needs the complete types behind the pointer properties. These lines put
// the headers into that generated code alone, so a property of a new service type needs its header
// named here too.
Q_MOC_INCLUDE("webservice/APIClient.h")
Q_MOC_INCLUDE("matching/StreamingSecrets.h")
Q_MOC_INCLUDE("matching/SpotifyService.h")
Q_MOC_INCLUDE("screens/events/EventManagementCalls.h")
Q_MOC_INCLUDE("screens/profiles/ProfilesCalls.h")
Q_MOC_INCLUDE("screens/library/LibraryCalls.h")
Q_MOC_INCLUDE("screens/playlists/PlaylistsCalls.h")
Q_MOC_INCLUDE("screens/playlists/PlaylistExportTargets.h")
Q_MOC_INCLUDE("screens/playlists/RematchSheet.h")
Q_MOC_INCLUDE("cdjlink/CDJSourceState.h")
Q_MOC_INCLUDE("screens/matching/MatchScreen.h")
Q_MOC_INCLUDE("screens/media/DesignerDrafts.h")
Q_MOC_INCLUDE("screens/media/SharingService.h")
Q_MOC_INCLUDE("screens/media/StoryExport.h")

namespace jukora::webservice {
// Forward declarations are enough in this header because the class holds these types only by
// reference, pointer or unique_ptr and calls nothing on them inline.
class APIClient;
}

namespace jukora::matching {
class SpotifyService;
class StreamingSecrets;
}

namespace jukora::events {
class EventManagementCalls;
}

namespace jukora::profiles {
class ProfilesCalls;
}

namespace jukora::library {
class LibraryCalls;
class LocalSources;
}

namespace jukora::playlists {
class PlaylistsCalls;
class PlaylistExportTargets;
class RematchLibraries;
}

namespace jukora::cdjlink {
class CDJSourceState;
}

namespace jukora::platform {
// Only a constructor parameter: it has neither a property nor a member here.
class PreferencesStore;
}

namespace jukora::matchscreens {
// MatchImportCalls and StreamingPlaylists serve private members alone. QML reaches them only by
// way of MatchServices, the one type of the three with a property.
class MatchImportCalls;
class MatchServices;
class StreamingPlaylists;
}

namespace jukora::media {
class DesignerDrafts;
class SharingService;
class StoryExports;
}

namespace jukora::app {

// The web-service calls and services the screens use, built once by the
// application over its client and handed to each screen through the screen's
// own typed properties (MainView: `SomeScreen { api: root.services.libraryCalls }`).
// A test gives a screen its fakes through the same properties.
class ScreenServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application builds the screens' services once.")
    Q_PROPERTY(jukora::webservice::APIClient *client READ client CONSTANT)
    Q_PROPERTY(jukora::matching::StreamingSecrets *streamingSecrets READ streamingSecrets CONSTANT)
    Q_PROPERTY(jukora::matching::SpotifyService *spotify READ spotify CONSTANT)
    Q_PROPERTY(jukora::events::EventManagementCalls *eventCalls READ eventCalls CONSTANT)
    Q_PROPERTY(jukora::profiles::ProfilesCalls *profilesCalls READ profilesCalls CONSTANT)
    Q_PROPERTY(jukora::library::LibraryCalls *libraryCalls READ libraryCalls CONSTANT)
    Q_PROPERTY(jukora::library::LocalSources *localSources READ localSources CONSTANT)
    Q_PROPERTY(jukora::playlists::PlaylistsCalls *playlistsCalls READ playlistsCalls CONSTANT)
    Q_PROPERTY(jukora::playlists::PlaylistExportTargets *exportTargets READ exportTargets CONSTANT)
    Q_PROPERTY(jukora::playlists::RematchLibraries *rematchLibraries READ rematchLibraries CONSTANT)
    Q_PROPERTY(jukora::matchscreens::MatchServices *matchServices READ matchServices CONSTANT)
    Q_PROPERTY(jukora::media::SharingService *sharing READ sharing CONSTANT)
    Q_PROPERTY(jukora::media::StoryExports *storyExports READ storyExports CONSTANT)
    Q_PROPERTY(jukora::media::DesignerDrafts *designerDrafts READ designerDrafts CONSTANT)
    // The Pro DJ Link source the settings screen's section shows.
    Q_PROPERTY(jukora::cdjlink::CDJSourceState *cdjSource READ cdjSource CONSTANT)

public:
    // `client`, `secrets`, `preferences` and `cdjSource` outlive the object.
    ScreenServices(webservice::APIClient &client, matching::StreamingSecrets &secrets,
                   platform::PreferencesStore &preferences, cdjlink::CDJSourceState &cdjSource,
                   QObject *parent = nullptr);
    // Has to stay out of line: a body here would make the compiler delete incomplete types through
    // the unique_ptr members.
    ~ScreenServices() override;

    // Taken from a reference, so never null; the same goes for streamingSecrets() and cdjSource().
    webservice::APIClient *client() const { return &m_client; }
    matching::StreamingSecrets *streamingSecrets() const { return &m_secrets; }
    // Defined in the .cpp file, as storyExports() is, because calling shared() needs the complete
    // class.
    matching::SpotifyService *spotify() const;
    // The pointer stays owned by this object and is valid only while it lives, as with the other
    // getters that use get().
    events::EventManagementCalls *eventCalls() const { return m_events.get(); }
    profiles::ProfilesCalls *profilesCalls() const { return m_profiles.get(); }
    library::LibraryCalls *libraryCalls() const { return m_library.get(); }
    library::LocalSources *localSources() const { return m_localSources.get(); }
    playlists::PlaylistsCalls *playlistsCalls() const { return m_playlists.get(); }
    playlists::PlaylistExportTargets *exportTargets() const { return m_exportTargets.get(); }
    playlists::RematchLibraries *rematchLibraries() const { return m_rematchLibraries.get(); }
    matchscreens::MatchServices *matchServices() const { return m_matchServices; }
    media::SharingService *sharing() const { return m_sharing.get(); }
    media::StoryExports *storyExports() const;
    media::DesignerDrafts *designerDrafts() const { return m_designerDrafts.get(); }
    cdjlink::CDJSourceState *cdjSource() const { return &m_cdjSource; }

private:
    // References bound at construction; they cannot be pointed at another client, so a different
    // one means a new ScreenServices.
    webservice::APIClient &m_client;
    matching::StreamingSecrets &m_secrets;
    cdjlink::CDJSourceState &m_cdjSource;
    // Several of these members hold an interface while the constructor picks the concrete class,
    // here APIClientEventManagement. Deletion then goes through the interface, which relies on its
    // virtual destructor.
    std::unique_ptr<events::EventManagementCalls> m_events;
    std::unique_ptr<profiles::ProfilesCalls> m_profiles;
    std::unique_ptr<library::LibraryCalls> m_library;
    std::unique_ptr<library::LocalSources> m_localSources;
    std::unique_ptr<playlists::PlaylistsCalls> m_playlists;
    std::unique_ptr<playlists::PlaylistExportTargets> m_exportTargets;
    std::unique_ptr<playlists::RematchLibraries> m_rematchLibraries;
    // This and m_streamingPlaylists have no getter; they are kept alive here because the match
    // services are given their addresses. Keep both above m_matchServices, which is built from
    // them.
    std::unique_ptr<matchscreens::MatchImportCalls> m_matchImport;
    std::unique_ptr<matchscreens::StreamingPlaylists> m_streamingPlaylists;
    std::unique_ptr<media::SharingService> m_sharing;
    std::unique_ptr<media::DesignerDrafts> m_designerDrafts;
    // Deleted by the QObject base after the unique_ptr members are already gone, so its destructor
    // runs later than those of the import calls and the playlist fetcher.
    matchscreens::MatchServices *m_matchServices; // a child
};

} // namespace jukora::app
