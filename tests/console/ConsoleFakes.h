#pragma once

// A rig like AppStoreRig whose web service and DJ software answer after a
// delay on the manual clock, so tests can change state while calls are out.

#include "model/SettingsStore.h"
#include "AppStoreFakes.h"

#include "live/SchedulerDelay.h"

#include <QHash>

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
    FakeNotifier notifier;
    WaitingDJManager dj;
    FakeCDJLibrary cdj;
    FakeCDJLog cdjLog;
    FakeContests contests;
    FakeAds ads;
    FakeOverlay overlay;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<SettingsStore> settingsStore;
    std::unique_ptr<AppStore> store;

    AppStore &make(AppSettings settings = AppStoreRig::defaultSettings())
    {
        api.clock = clock.get();
        dj.clock = clock.get();
        settings.save(preferences.store());
        settingsStore = std::make_unique<SettingsStore>(preferences.store());
        store = std::make_unique<AppStore>(AppStoreServices {api, tokens, notifier, dj, cdj, cdjLog, contests, ads,
                                                             overlay, preferences.store(), *settingsStore, clock});
        return *store;
    }
    // Saves the active event "evt1" with this DJ software.
    void saveEventWithSoftware(std::optional<QString> software)
    {
        EventPreferences prefs;
        prefs.activeDjSoftware = std::move(software);
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)}, preferences.store());
    }
};

} // namespace jukora::console::test
