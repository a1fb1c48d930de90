// Creating an event from one of the DJ's profiles and switching to it.

#include "EventActions.h"
#include "ui/HandedIn.h"

#include "live/ActionGuard.h"
#include "live/DeckHandOff.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "model/IsoDateTime.h"

#include <QDateTime>

namespace jukora::events {

using webservice::ApiResult;

QCoro::Task<EventActionOutcome> EventActions::createEvent(EventCreateInput input, EventManagementCalls *given)
{
    QPointer<EventActions> self(this);
    if (!given)
        co_return EventActionOutcome {false, QString(), ui::notAvailableText(), {}, {}};
    EventManagementCalls &api = *given;
    begin();
    // The event active when Create was pressed: the new one replaces it only
    // while the DJ has not switched to another one meanwhile.
    const QString previous = m_settings.current().activeEventId;
    const QString eventName = input.preferences.eventName;
    const ApiResult<CreateEventResponse> created
        = co_await api.createEventForProfile(eventName, input.profile.djPin, input.profile.id, input.preferences.startsAt);
    if (!self)
        co_return EventActionOutcome {};
    if (!created) {
        end();
        co_return EventActionOutcome {false, QString(), created.failure().localizedDescription(), {}, {}};
    }
    const QString newId = created->id;
    QStringList warnings;

    if (!input.switchTo) {
        // The service makes a new event live: this one waits offline, and
        // the event active here stays as it is.
        const webservice::ApiStatus offline = co_await api.setEventActive(newId, false);
        if (!self)
            co_return EventActionOutcome {};
        if (!offline)
            warnings << QStringLiteral("Server: ") + offline.failure().localizedDescription();
    }

    // The event active so far goes offline first, as going online does; its
    // failure stops nothing and is told with the switch's outcome.
    bool takesOver = input.switchTo && m_settings.current().activeEventId == previous;
    live::EventSwitchOutcome switched;
    if (takesOver && !previous.isEmpty() && previous != newId) {
        m_roster.noteSwitchBegins(newId);
        switched.previousEventId = previous;
        switched.previousOffline = co_await api.setEventActive(previous, false);
        if (!self)
            co_return EventActionOutcome {};
        takesOver = m_settings.current().activeEventId == previous;
    }
    if (takesOver) {
        const DJProfileEntry profile = input.profile;
        m_session.saveSettings([&profile, &newId](AppSettings &s) {
            s.djName = profile.profileName;
            s.activeEventId = newId;
        });
    }
    // From here on the new event is the one to connect, while it stays active.
    const live::EventTicket ticket(m_settings, newId);

    // The pictures and preferences belong to the new event, whatever is
    // active by the time they are sent.
    EventPreferences preferences = input.preferences;
    // A failed picture is left out; the event is made all the same.
    const UploadedPictures pictures = co_await uploadPictures(api, newId, input.bannerData, input.logoData);
    if (!self)
        co_return EventActionOutcome {};
    if (pictures.bannerUrl)
        preferences.bannerUrl = pictures.bannerUrl;
    if (pictures.logoUrl)
        preferences.logoUrl = pictures.logoUrl;
    if (!preferences.logoUrl && !input.profile.logoUrl.isEmpty())
        preferences.logoUrl = input.profile.logoUrl;

    SavedEvent event;
    event.id = newId;
    event.eventName = eventName;
    event.djName = input.profile.profileName;
    event.createdAt = isoDateTimeText(QDateTime::currentDateTimeUtc());
    event.lastUsedAt = event.createdAt;
    event.startsAt = preferences.startsAt;
    event.preferences = preferences;
    m_roster.upsert(event);

    // Sent before the connect, which merges the service's preferences into
    // the saved event: sent after it, the banner, logo and limits kept here
    // would be replaced by the new event's empty ones. A failure leaves them
    // stored here only.
    co_await api.updatePreferencesOf(preferences, newId);
    if (!self)
        co_return EventActionOutcome {};
    // Settings and console end on the same event: the new one is connected
    // only while it is still the active one.
    std::optional<live::EventSwitchOutcome> outcome;
    if (input.switchTo && ticket.stillActive()) {
        const live::EventSwitchOutcome online = co_await m_session.setEventActive(event);
        if (!self)
            co_return EventActionOutcome {};
        switched.superseded = online.superseded;
        switched.online = online.online;
        outcome = switched;
        // What it left undone is retried as a switch's is, whatever screen shows.
        m_roster.noteSwitchEnded(event, switched);
        if (preferences.activeDjSoftware && ticket.stillActive()) {
            co_await m_deck.refreshDJSoftware(eventName);
            if (!self)
                co_return EventActionOutcome {};
        }
    }
    end();
    co_return EventActionOutcome {true, newId, QString(), warnings, outcome};
}

} // namespace jukora::events
