#pragma once

// The small live objects the console's views take, built over fakes whose web
// service and DJ software answer after a delay on the manual clock, so tests
// can change state while calls are out.

#include "model/SettingsStore.h"
#include "LiveFakes.h"
#include "StoreStandIn.h"

#include "live/SchedulerDelay.h"

#include <QHash>
#include <QQmlPropertyMap>

#include <chrono>

namespace jukora::console::test {

using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

// Status changes and replies answer after `delay` on the clock (at once when 0).
class WaitingEventService : public FakeEventService {
public:
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds delay {0};
    QHash<qint64, ApiStatus> failures; // request or message id -> answer

    QCoro::Task<ApiStatus> updateRequestStatus(QString eventId, qint64 requestId, RequestStatus value) override
    {
        sentFor << eventId;
        calls << QStringLiteral("updateRequestStatus %1 %2").arg(requestId).arg(toWire(value));
        if (clock && delay.count() > 0)
            co_await SchedulerDelay(*clock, delay);
        co_return failures.value(requestId, ApiStatus(Done {}));
    }
    QCoro::Task<ApiStatus> replyToMessage(QString eventId, qint64 messageId, QString content, QString sessionId) override
    {
        sentFor << eventId;
        calls << QStringLiteral("replyToMessage %1 %2 %3").arg(messageId).arg(content, sessionId);
        if (clock && delay.count() > 0)
            co_await SchedulerDelay(*clock, delay);
        co_return failures.value(messageId, ApiStatus(Done {}));
    }
};

// The event playlist is written after `delay` on the clock.
class WaitingDJManager : public FakeDJManager {
public:
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds delay {0};

    QCoro::Task<std::optional<DJSoftwareError>> syncEventPlaylist(QList<MusicRequest> confirmed, QList<Track>,
                                                                  AppSettings) override
    {
        QList<qint64> ids;
        for (const MusicRequest &r : confirmed)
            ids << r.id;
        confirmedHandedOver << ids;
        calls << QStringLiteral("syncEventPlaylist");
        if (clock && delay.count() > 0)
            co_await SchedulerDelay(*clock, delay);
        co_return syncResult;
    }
};

struct ConsoleRig {
    jukora::test::TestPreferences preferences;
    WaitingEventService api;
    FakeTokens tokens;
    WaitingDJManager dj;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeOverlay overlay;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<SettingsStore> settingsStore;
    std::unique_ptr<RequestStore> requestStore;
    std::unique_ptr<MessageStore> messageStore;
    std::unique_ptr<WebSocketManager> webSocket;
    std::unique_ptr<EventSession> session;
    std::unique_ptr<OverlayFeed> overlayFeed;
    std::unique_ptr<RequestDesk> requests;
    std::unique_ptr<MessageDesk> messages;
    std::unique_ptr<DeckHandOff> deck;
    std::unique_ptr<NavigationState> navigation;

    ConsoleRig() = default;
    ConsoleRig(const ConsoleRig &) = delete;
    ConsoleRig &operator=(const ConsoleRig &) = delete;
    ~ConsoleRig() { drop(); }

    // Stores the settings and builds the objects afresh.
    void make(AppSettings settings = LiveObjectsRig::defaultSettings())
    {
        api.clock = clock.get();
        dj.clock = clock.get();
        drop();
        settings.save(preferences.store());
        settingsStore = std::make_unique<SettingsStore>(preferences.store());
        requestStore = std::make_unique<RequestStore>();
        messageStore = std::make_unique<MessageStore>(preferences.store());
        webSocket = std::make_unique<WebSocketManager>(clock);
        session = std::make_unique<EventSession>(
            EventSessionParts {api, tokens, *settingsStore, *requestStore, *messageStore, *webSocket, *clock});
        overlayFeed = std::make_unique<OverlayFeed>(OverlayFeedParts {overlay, *settingsStore, *session, *messageStore});
        requests = std::make_unique<RequestDesk>(
            RequestDeskParts {api, dj, *settingsStore, *requestStore, *session, *overlayFeed});
        messages = std::make_unique<MessageDesk>(api, *settingsStore, *messageStore);
        deck = std::make_unique<DeckHandOff>(DeckHandOffParts {api, dj, cdj, cdjLog, *settingsStore, *session,
                                                               *overlayFeed, *requests, *requestStore, *messageStore});
        navigation = std::make_unique<NavigationState>();
    }

    // Hands a view every object it takes, as its layout does.
    template <typename View>
    void handTo(View &view) const
    {
        if constexpr (requires { view.setSession(session.get()); })
            view.setSession(session.get());
        if constexpr (requires { view.setRequests(requests.get()); })
            view.setRequests(requests.get());
        if constexpr (requires { view.setMessages(messages.get()); })
            view.setMessages(messages.get());
        if constexpr (requires { view.setDeck(deck.get()); })
            view.setDeck(deck.get());
        if constexpr (requires { view.setNavigation(navigation.get()); })
            view.setNavigation(navigation.get());
        if constexpr (requires { view.setSettings(settingsStore.get()); })
            view.setSettings(settingsStore.get());
        if constexpr (requires { view.setWebSocket(webSocket.get()); })
            view.setWebSocket(webSocket.get());
    }

    // What a layout receives as `store`: the objects under the store's names.
    std::unique_ptr<QQmlPropertyMap> storeStandIn() const
    {
        return jukora::test::storeStandIn({{QStringLiteral("session"), session.get()},
                                           {QStringLiteral("requests"), requests.get()},
                                           {QStringLiteral("messages"), messages.get()},
                                           {QStringLiteral("deck"), deck.get()},
                                           {QStringLiteral("navigation"), navigation.get()},
                                           {QStringLiteral("overlayFeed"), overlayFeed.get()},
                                           {QStringLiteral("settingsStore"), settingsStore.get()},
                                           {QStringLiteral("requestStore"), requestStore.get()},
                                           {QStringLiteral("messageStore"), messageStore.get()},
                                           {QStringLiteral("webSocket"), webSocket.get()}});
    }

    // Saves the active event "evt1" with this DJ software.
    void saveEventWithSoftware(std::optional<QString> software)
    {
        EventPreferences prefs;
        prefs.activeDjSoftware = std::move(software);
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)}, preferences.store());
    }

private:
    // The objects go before what they refer to, the newest first.
    void drop()
    {
        navigation.reset();
        deck.reset();
        messages.reset();
        requests.reset();
        overlayFeed.reset();
        session.reset();
        webSocket.reset();
        messageStore.reset();
        requestStore.reset();
        settingsStore.reset();
    }
};

// Hands a view every object it takes from a whole store, as the layouts do
// (for the tests that run the store against the stand-in service).
template <typename View, typename Store>
void handStoreTo(View &view, Store &store)
{
    if constexpr (requires { view.setSession(store.session()); })
        view.setSession(store.session());
    if constexpr (requires { view.setRequests(store.requests()); })
        view.setRequests(store.requests());
    if constexpr (requires { view.setMessages(store.messages()); })
        view.setMessages(store.messages());
    if constexpr (requires { view.setDeck(store.deck()); })
        view.setDeck(store.deck());
    if constexpr (requires { view.setNavigation(store.navigation()); })
        view.setNavigation(store.navigation());
    if constexpr (requires { view.setSettings(store.settingsStore()); })
        view.setSettings(store.settingsStore());
    if constexpr (requires { view.setWebSocket(store.webSocket()); })
        view.setWebSocket(store.webSocket());
}

} // namespace jukora::console::test
