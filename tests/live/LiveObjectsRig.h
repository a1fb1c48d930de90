#pragma once

// The small live objects built on fakes of their collaborators, as AppStore
// builds them but without it (and without the live channel's wiring), on a
// fresh preferences store and the manual clock; it hands them to views and to
// screens' layouts. The rig holds the objects behind forward
// declarations: a test includes the headers of the objects it uses, and
// touching one object's header rebuilds only those tests.

#include "FakeDJSoftware.h"
#include "FakeEventService.h"
#include "FakeOverlay.h"
#include "LiveRecords.h"
#include "ManualScheduler.h"
#include "TestPreferences.h"

#include "model/AppSettings.h"

#include <QObject>
#include <QVariantMap>

#include <initializer_list>

#include <memory>
#include <optional>

namespace jukora {
class SettingsStore;
namespace webservice {
class TokenSource;
}
} // namespace jukora

namespace jukora::live {
class CDJLibraryManagerApi;
class DeckHandOff;
class DJSoftwareManagerApi;
class EventServiceApi;
class EventRoster;
class EventSession;
class MessageDesk;
class MessageStore;
class NavigationState;
class OverlayFeed;
class RequestDesk;
class RequestStore;
class Scheduler;
class WebSocketManager;
} // namespace jukora::live

namespace jukora::live::test {

struct LiveObjectsRig {
    // What a test brings instead of the rig's own collaborators; null (empty)
    // keeps the rig's own. A fake of the test's own kind (one whose replies
    // wait, …) takes the place of `api` or `dj`; against a real service,
    // `events` and `tokens` are what the objects call (`api` and `tokens`
    // then stay untouched), `clock` their clock instead of `scheduler`, and
    // `settings` a settings store made on the rig's preferences before the
    // objects (one the test's client chain reads too), which make() then
    // stores the record in instead of making its own.
    struct Given {
        FakeEventService *api = nullptr;
        FakeDJManager *dj = nullptr;
        EventServiceApi *events = nullptr;
        webservice::TokenSource *tokens = nullptr;
        std::shared_ptr<Scheduler> clock {};
        SettingsStore *settings = nullptr;
        // A real DJ programs' manager or players' library in place of the
        // rig's fakes (`dj` and `cdj` then stay untouched); each outlives the
        // objects (drop() them first).
        DJSoftwareManagerApi *djSoftware = nullptr;
        CDJLibraryManagerApi *cdjLibrary = nullptr;
        // The test's fresh preferences, made before the rig (for a client
        // chain made before it); the rig then makes none of its own.
        jukora::test::TestPreferences *preferences = nullptr;
    };

    LiveObjectsRig();
    explicit LiveObjectsRig(Given given);
    LiveObjectsRig(const LiveObjectsRig &) = delete;
    LiveObjectsRig &operator=(const LiveObjectsRig &) = delete;
    ~LiveObjectsRig();

private:
    FakeEventService m_ownApi;
    FakeDJManager m_ownDj;
    Given m_given;
    std::optional<jukora::test::TestPreferences> m_ownPreferences;

public:
    jukora::test::TestPreferences &preferences;
    FakeEventService &api;
    FakeTokens tokens;
    FakeDJManager &dj;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeOverlay overlay;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Made by make() on the preferences as they are then (or the given one).
    std::shared_ptr<SettingsStore> settings;
    std::unique_ptr<RequestStore> requestStore;
    std::unique_ptr<MessageStore> messageStore;
    std::unique_ptr<WebSocketManager> webSocket;
    std::unique_ptr<EventSession> session;
    std::unique_ptr<EventRoster> roster;
    std::unique_ptr<OverlayFeed> overlayFeed;
    std::unique_ptr<RequestDesk> requests;
    std::unique_ptr<MessageDesk> messages;
    std::unique_ptr<DeckHandOff> deck;
    std::unique_ptr<NavigationState> navigation;

    // Stores the settings (active event "evt1" unless the test says
    // otherwise) and builds the settings store and the objects afresh.
    void make(AppSettings settings = defaultSettings());
    static AppSettings defaultSettings();
    platform::PreferencesStore &prefs() { return preferences.store(); }

    // The objects a screen's layout declares, under the names it declares
    // them (settings, session, roster, requests, messages, deck, overlayFeed,
    // navigation, requestStore, messageStore, webSocket, djManager), as the
    // shell hands them in: QmlLoad(url, rig.layoutObjects({"settings", "session"})).
    // An unknown name fails the test.
    QVariantMap layoutObjects(std::initializer_list<const char *> names, QVariantMap more = {});

    // Hands `view` the objects it has a property for, as its layout would:
    // settings, session (or eventSession), roster, requests, messages, deck,
    // overlayFeed, navigation, requestStore, messageStore, webSocket,
    // djSoftware (`djSoftware` when given, else the given manager or the
    // rig's fake) and cdjLibrary.
    void handTo(QObject &view, DJSoftwareManagerApi *djSoftware = nullptr);

    // Destroys the objects, the newest first, before what they refer to goes
    // (a fixture whose given services go before the rig calls it first).
    void drop();

private:
    // The objects under the names a layout declares them by.
    QList<std::pair<QString, QVariant>> liveObjects();
    // The DJ programs' manager and the players' library the objects call.
    DJSoftwareManagerApi *djSoftwareManager();
    CDJLibraryManagerApi *cdjLibraryManager();
};

} // namespace jukora::live::test
