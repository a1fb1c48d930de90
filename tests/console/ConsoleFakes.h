#pragma once

// The small live objects the console's views take (LiveObjectsRig), over a web
// service whose status changes and replies answer after a delay on the manual
// clock, so tests can change state while calls are out.

#include "LiveObjectsRig.h"

#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "live/SchedulerDelay.h"

#include <QHash>

#include <chrono>

namespace jukora::console::test {

using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

// Status changes and replies answer after `delay` on the clock, each the
// delay after its own call (at once when 0).
class WaitingEventService : public FakeEventService {
public:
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

// The waiting service, held before the rig that is handed it.
struct WaitingService {
    WaitingEventService waitingApi;
};

// The rig over the waiting service; `api` names it with its delay and
// failures (the rig's own `api` is the same object).
struct ConsoleRig : WaitingService, LiveObjectsRig {
    ConsoleRig()
        : LiveObjectsRig(Given {.api = &waitingApi})
    {
        // The service holds what the stores show: a list read after a lost
        // answer brings the same back.
        waitingApi.requests = [this](QString) { return ApiResult<QList<MusicRequest>>(requestStore->requests()); };
        waitingApi.messages = [this](QString) { return ApiResult<QList<GuestMessage>>(messageStore->messages()); };
    }

    WaitingEventService &api = waitingApi;

    // Saves the active event "evt1" with this DJ software.
    void saveEventWithSoftware(std::optional<QString> software)
    {
        EventPreferences prefs;
        prefs.activeDjSoftware = std::move(software);
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)}, preferences.store());
    }
};

} // namespace jukora::console::test
