/*
 * Stands in for the event web service in tests and assembles the screen around it. Each service
 * call first records itself, then waits in one shared helper, then asks a replaceable handler for
 * its answer, so a test steers results by assigning handlers and checks behaviour through the
 * recorded lists. The rig builds the live objects first, then the actions on top of them, then the
 * screen that uses both. The roster's event list is routed through the same fake, so its fetches
 * land in the same call list as the screen's own.
 */
#pragma once

// A fake of the event screen's web-service calls and a rig that builds the
// screen on the live objects built over fakes.

#include "LiveObjectsRig.h"

#include "events/EventManagementCalls.h"
#include "events/EventManagementView.h"

#include "live/SchedulerDelay.h"

#include <QStringList>

namespace jukora::events::test {

using namespace jukora::live::test;

// Notes every call ("fetchEvents", "updatePreferencesOf evt1") and answers
// with what its handler returns; with a reply delay, on the test clock.
class FakeEventManagementCalls : public EventManagementCalls {
public:
    // In the order the calls were made, not answered: the note is taken before the wait, so a
    // pending call is already listed.
    QStringList calls;
    QString baseUrl = QStringLiteral("http://127.0.0.1:9/");
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds replyDelay {0};

    // Handlers run after the wait, so one replaced while a call is pending still decides that
    // call's answer.
    std::function<ApiResult<QList<DJOwnedEvent>>()> events = [] { return QList<DJOwnedEvent>(); };
    std::function<ApiResult<QList<DJProfileEntry>>()> profiles = [] { return QList<DJProfileEntry>(); };
    std::function<ApiResult<QList<ServerPlaylist>>()> playlists = [] { return QList<ServerPlaylist>(); };
    std::function<ApiResult<QList<DJLibrary>>()> libraries = [] { return QList<DJLibrary>(); };
    std::function<ApiResult<QString>(QString)> upload = [](QString type) {
        return ApiResult<QString>(QStringLiteral("http://img/") + type);
    };
    std::function<ApiResult<CreateEventResponse>()> create = [] {
        return ApiResult<CreateEventResponse>(CreateEventResponse {QStringLiteral("new-id"), QString(), QString()});
    };
    std::function<ApiResult<EventPreferences>(QString)> preferences = [](QString) { return EventPreferences::defaults(); };
    std::function<ApiStatus()> status = [] { return Done {}; };

    // Filled before the answer is known, so updates that the status handler then fails are kept
    // here too.
    QList<std::pair<QString, EventPreferences>> sentPreferences;
    struct Created {
        QString eventName;
        QString djPin;
        qint64 profileId = 0;
        std::optional<QString> startsAt;
    };
    QList<Created> created;

    QString serverBaseUrl() const override { return baseUrl; }
    QCoro::Task<ApiResult<QList<DJOwnedEvent>>> fetchEvents() override
    {
        calls << QStringLiteral("fetchEvents");
        co_await reply();
        co_return events();
    }
    QCoro::Task<ApiResult<QList<DJProfileEntry>>> fetchProfiles() override
    {
        calls << QStringLiteral("fetchProfiles");
        co_await reply();
        co_return profiles();
    }
    QCoro::Task<ApiResult<QList<ServerPlaylist>>> fetchPlaylists() override
    {
        calls << QStringLiteral("fetchPlaylists");
        co_await reply();
        co_return playlists();
    }
    QCoro::Task<ApiResult<QList<DJLibrary>>> fetchLibraries() override
    {
        calls << QStringLiteral("fetchLibraries");
        co_await reply();
        co_return libraries();
    }
    QCoro::Task<ApiResult<QString>> uploadImage(QByteArray, QString type, QString eventId) override
    {
        calls << QStringLiteral("uploadImage %1 %2").arg(type, eventId);
        co_await reply();
        co_return upload(type);
    }
    QCoro::Task<ApiResult<CreateEventResponse>> createEventForProfile(QString eventName, QString djPin, qint64 profileId,
                                                                    std::optional<QString> startsAt) override
    {
        calls << QStringLiteral("createEventForProfile");
        created.append({eventName, djPin, profileId, startsAt});
        co_await reply();
        co_return create();
    }
    QCoro::Task<ApiResult<EventPreferences>> fetchPreferencesOf(QString eventId) override
    {
        calls << QStringLiteral("fetchPreferencesOf ") + eventId;
        co_await reply();
        co_return preferences(eventId);
    }
    QCoro::Task<ApiStatus> updatePreferencesOf(EventPreferences prefs, QString eventId) override
    {
        calls << QStringLiteral("updatePreferencesOf ") + eventId;
        sentPreferences.append({eventId, prefs});
        co_await reply();
        co_return status();
    }
    QCoro::Task<ApiStatus> setEventActive(QString eventId, bool active) override
    {
        // The flag is written as a number: switching evt1 on notes "setEventActive evt1 1", off
        // ends in 0.
        calls << QStringLiteral("setEventActive %1 %2").arg(eventId).arg(active);
        co_await reply();
        co_return status();
    }

private:
    QCoro::Task<> reply()
    {
        // Without a clock or a positive delay this finishes without suspending, so the caller has
        // its answer as soon as the call returns.
        if (!clock || replyDelay.count() <= 0)
            co_return;
        // The caller stays suspended until the test scheduler has been moved on by the delay.
        co_await live::SchedulerDelay(*clock, replyDelay);
    }
};

// The screen on the live objects over fakes, active event "evt1".
struct EventsRig {
    LiveObjectsRig app;
    FakeEventManagementCalls api;
    // The session's create and save, made with the objects as the application makes them.
    std::unique_ptr<EventActions> actions;
    // Declared last of the objects so that it is destroyed first, while the actions and the fake
    // it points to still exist.
    std::unique_ptr<EventManagementView> view;
    // Read anew on each query, so assigning it later changes the screen's time without another
    // make(). Nothing here ties it to the scheduler that drives reply delays.
    QDateTime clockNow = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

    EventManagementView &make(AppSettings settings = LiveObjectsRig::defaultSettings())
    {
        app.make(settings);
        // Must follow app.make(), which provides the scheduler; the fake keeps only a bare pointer
        // to it.
        api.clock = app.scheduler.get();
        // On a repeated make() the old screen has to go before the actions it points to are
        // replaced below.
        view.reset();
        // The roster reads the DJ's events through the screen's fake, with its waits and notes.
        app.api.eventListCall = [this] { return api.fetchEvents(); };
        actions = std::make_unique<EventActions>(*app.session, *app.roster, *app.deck, *app.settings);
        view = std::make_unique<EventManagementView>();
        app.handTo(*view);
        view->setActions(actions.get());
        view->setApi(&api);
        view->setClock([this] { return clockNow; });
        return *view;
    }
};

} // namespace jukora::events::test
