// AppStore: construction of the small live objects and the wiring between them.

#include "AppStore.h"

#include "live/LiveChannelRouter.h"

#include <utility>

namespace jukora::live {

namespace {

// Fills in a real clock when none was handed in, so the constructor can dereference the scheduler
// without checking it.
AppStoreServices withScheduler(AppStoreServices services)
{
    if (!services.scheduler)
        services.scheduler = std::make_shared<QtScheduler>();
    return services;
}

} // namespace

// The services are declared before the settings reference in the class and are therefore
// initialised first; the reference is bound through them. Swapping the two members would read the
// services before they exist.
AppStore::AppStore(AppStoreServices services, QObject *parent)
    : QObject(parent)
    , m_services(withScheduler(std::move(services)))
    , m_settings(m_services.settings.current())
{
    // The settings store has to live in the same preferences that the message store and the router
    // are given. This is checked only in builds with assertions enabled.
    Q_ASSERT(&m_services.settings.preferences() == &m_services.preferences);
    // From here on the order follows the dependencies: each object takes references to ones made
    // earlier, so a new object goes after everything it is given. The session needs both stores
    // and the socket, the request desk needs the session and the overlay feed, and the deck needs
    // the request desk.
    m_requestStore = new RequestStore(this);
    m_messageStore = new MessageStore(m_services.preferences, this);
    m_webSocket = new WebSocketManager(m_services.scheduler, this);
    m_session = new EventSession({m_services.api, m_services.tokens, m_services.settings, *m_requestStore, *m_messageStore,
                                  *m_webSocket, *m_services.scheduler},
                                 this);
    m_roster = new EventRoster({m_services.api, m_services.settings, *m_session, *m_services.scheduler}, this);
    m_overlayFeed = new OverlayFeed({m_services.overlayServer, m_services.settings, *m_session, *m_messageStore}, this);
    m_requests = new RequestDesk({m_services.api, m_services.djManager, m_services.settings, *m_requestStore,
                                  *m_session, *m_overlayFeed, *m_services.scheduler},
                                 this);
    // Besides the store, this takes the message lists held by the session, so it depends on the
    // session too and must be destroyed before it.
    m_messages = new MessageDesk(m_services.api, m_services.settings, *m_messageStore, *m_services.scheduler,
                                 m_session->messageLists(), this);
    m_deck = new DeckHandOff({m_services.api, m_services.djManager, m_services.cdjLibrary, m_services.cdjLog,
                              m_services.settings, *m_session, *m_overlayFeed, *m_requests, *m_requestStore,
                              *m_messageStore},
                             this);
    m_navigation = new NavigationState(this);
    // What the live channel pushes goes to the objects.
    m_liveChannel = new LiveChannelRouter({m_services.api, m_services.tokens, m_services.notifier, m_services.djManager,
                                           m_services.contestService, m_services.adService, m_services.preferences,
                                           m_services.settings, *m_requestStore, *m_messageStore, *m_webSocket,
                                           *m_session, *m_overlayFeed, *m_requests, *m_messages,
                                           *m_services.scheduler},
                                          this);
    // The guests of an event left live beside the active one are announced too.
    connect(m_roster, &EventRoster::otherEventLists, m_liveChannel, &LiveChannelRouter::announceOtherEvent);
    // The settings store is a collaborator and not a child, so its signal is connected here, apart
    // from those of the store's own objects.
    connect(&m_services.settings, &SettingsStore::changed, this, &AppStore::settingsChanged);
    forwardSignals();
}

AppStore::~AppStore()
{
    // The objects made above hold references into m_services, the clock
    // above all, which this store owns when it was handed none (as the
    // application's is). Left to QObject's destructor they would go after
    // the members: the live channel's router, cancelling a message window
    // still open, would reach a clock already destroyed. They go now, each
    // before what it depends on, and nobody outside hears of it.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    // Exactly the reverse of the order of construction; an object added there needs its line at
    // the mirrored place here. Each pointer is cleared before its object is destroyed, so code run
    // by a destructor finds null in the member and not a half-destroyed object. Deleting a child
    // also takes it off its parent's list, so QObject does not delete it again.
    delete std::exchange(m_liveChannel, nullptr);
    delete std::exchange(m_navigation, nullptr);
    delete std::exchange(m_deck, nullptr);
    delete std::exchange(m_messages, nullptr);
    delete std::exchange(m_requests, nullptr);
    delete std::exchange(m_overlayFeed, nullptr);
    delete std::exchange(m_roster, nullptr);
    delete std::exchange(m_session, nullptr);
    delete std::exchange(m_webSocket, nullptr);
    delete std::exchange(m_messageStore, nullptr);
    delete std::exchange(m_requestStore, nullptr);
}

// Connects signal to signal, so the store emits its own change whenever the holder of the value
// does. The store keeps no copy: a handler that reads the property gets the holder's value at that
// time. A new observed property needs a line here, or bindings to it will not update. All the
// objects must exist before this runs.
void AppStore::forwardSignals()
{
    connect(m_session, &EventSession::eventChanged, this, &AppStore::eventChanged);
    connect(m_session, &EventSession::statsChanged, this, &AppStore::statsChanged);
    connect(m_session, &EventSession::guestCountChanged, this, &AppStore::guestCountChanged);
    connect(m_session, &EventSession::isAuthenticatedChanged, this, &AppStore::isAuthenticatedChanged);
    connect(m_session, &EventSession::isConnectingChanged, this, &AppStore::isConnectingChanged);
    connect(m_session, &EventSession::connectionErrorChanged, this, &AppStore::connectionErrorChanged);
    connect(m_session, &EventSession::cachedTracksChanged, this, &AppStore::cachedTracksChanged);
    connect(m_session, &EventSession::availableUpdateChanged, this, &AppStore::availableUpdateChanged);
    connect(m_requests, &RequestDesk::knownRequestIdsChanged, this, &AppStore::knownRequestIdsChanged);
    connect(m_requests, &RequestDesk::exportedRequestIdsChanged, this, &AppStore::exportedRequestIdsChanged);
    connect(m_messages, &MessageDesk::knownMessageIdsChanged, this, &AppStore::knownMessageIdsChanged);
    connect(m_deck, &DeckHandOff::cdjLibrarySetupDoneChanged, this, &AppStore::cdjLibrarySetupDoneChanged);
    connect(m_overlayFeed, &OverlayFeed::overlayConfigChanged, this, &AppStore::overlayConfigChanged);
    connect(m_navigation, &NavigationState::selectedNavigationChanged, this, &AppStore::selectedNavigationChanged);
}

// An absent value becomes an invalid QVariant, since a property cannot expose std::optional to QML
// directly.
QVariant AppStore::eventValue() const
{
    return event() ? QVariant::fromValue(*event()) : QVariant();
}

QVariant AppStore::connectionErrorValue() const
{
    // An error with an empty text still gives a valid QVariant holding an empty string; only a
    // missing error gives an invalid one.
    return connectionError() ? QVariant(*connectionError()) : QVariant();
}

QVariant AppStore::availableUpdateValue() const
{
    return availableUpdate() ? QVariant::fromValue(*availableUpdate()) : QVariant();
}

} // namespace jukora::live

#include "moc_AppStore.cpp"
