// Saving an edited event: its pictures, its stored entry, the service's
// preferences and, while it is the active event, its live settings; and the
// vote-only switch, a save of one preference.

#include "EventActions.h"
#include "ui/HandedIn.h"

#include "live/ActionGuard.h"
#include "live/DeckHandOff.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"

#include <algorithm>

namespace jukora::events {

using webservice::ApiResult;
using webservice::ApiStatus;

namespace {

// Stores the preferences into the saved event; false when it is not saved.
bool storePreferences(live::EventRoster &roster, const QString &eventId, const EventPreferences &preferences)
{
    return roster.change(eventId, [&preferences](SavedEvent &event) { event.preferences = preferences; });
}

} // namespace

QCoro::Task<EventActionOutcome> EventActions::saveEvent(EventSaveInput input, EventManagementCalls *given)
{
    QPointer<EventActions> self(this);
    if (!given)
        co_return EventActionOutcome {false, input.edited.id, ui::notAvailableText(), {}, {}};
    EventManagementCalls &api = *given;
    begin();
    const QString eventId = input.edited.id;
    EventPreferences p = input.preferences;
    QStringList warnings;

    const UploadedPictures pictures = co_await uploadPictures(api, eventId, input.bannerData, input.logoData);
    if (!self)
        co_return EventActionOutcome {};
    warnings << pictures.failures;
    if (pictures.bannerUrl)
        p.bannerUrl = pictures.bannerUrl;
    if (pictures.logoUrl)
        p.logoUrl = pictures.logoUrl;
    else if (input.logoData.isEmpty() && input.profileLogoUrl)
        p.logoUrl = input.profileLogoUrl;

    SavedEvent record = input.edited;
    record.eventName = p.eventName;
    record.djName = p.djName;
    record.startsAt = p.startsAt;
    record.preferences = p;
    m_roster.upsert(record);

    const ApiStatus sent = co_await api.updatePreferencesOf(p, eventId);
    if (!self)
        co_return EventActionOutcome {};
    if (!sent)
        warnings << QStringLiteral("Server: ") + sent.failure().localizedDescription();

    // The live settings follow only while the saved event is the active one.
    const live::EventTicket ticket(m_settings, eventId);
    if (ticket.stillActive()) {
        m_session.applyEventSoftwareSettings(p);
        const EventPreferences old = input.edited.effectivePreferences();
        const bool softwareUnchanged = p.activeDjSoftware == old.activeDjSoftware;
        const bool nameUnchanged = p.eventName == old.eventName;
        const bool playlistKnown = !p.activeDjSoftware
            || (!p.djSoftwarePlaylistIds.isEmpty() && p.djSoftwarePlaylistIds.contains(*p.activeDjSoftware));
        if (!(softwareUnchanged && nameUnchanged && playlistKnown)) {
            co_await m_deck.refreshDJSoftware(p.eventName);
            if (!self)
                co_return EventActionOutcome {};
        }
        if (ticket.stillActive() && (p.showNowPlaying != old.showNowPlaying || !softwareUnchanged)) {
            live::DJSoftwareManagerApi &dj = m_deck.djManager();
            if (!p.showNowPlaying) {
                dj.stopPolling();
                m_deck.setManualNowPlaying();
            } else if (p.activeDjSoftware == std::optional<QString>(QStringLiteral("serato"))) {
                dj.stopPolling();
            } else if (m_session.event() && m_session.event()->isActive) {
                dj.startPolling(m_settings.current(), m_settings.current().pollIntervalSecs);
            } else {
                dj.stopPolling();
            }
        }
    }
    end();
    co_return EventActionOutcome {true, eventId, QString(), warnings, {}};
}

QCoro::Task<EventActionOutcome> EventActions::setVoteOnly(QString eventId, bool on, EventManagementCalls *given)
{
    QPointer<EventActions> self(this);
    if (!given)
        co_return EventActionOutcome {false, eventId, ui::notAvailableText(), {}, {}};
    EventManagementCalls &api = *given;
    const std::optional<SavedEvent> saved = m_roster.savedEvent(eventId);
    if (!saved)
        co_return EventActionOutcome {false, eventId, QString(), {}, {}};

    EventPreferences preferences;
    if (saved->preferences) {
        preferences = saved->effectivePreferences();
        // The whole record is sent: its start is the one the row shows (the
        // service's, merged into the entry), not an older copy kept in the
        // preferences, which the service would take as the new start.
        if (saved->startsAt)
            preferences.startsAt = saved->startsAt;
    } else {
        // Defaults sent in full would overwrite what the service keeps for the
        // event (images, limits, tips): start from the service's record.
        const ApiResult<EventPreferences> fetched = co_await api.fetchPreferencesOf(eventId);
        if (!self)
            co_return EventActionOutcome {};
        if (!fetched)
            co_return EventActionOutcome {false, eventId, fetched.failure().localizedDescription(), {}, {}};
        preferences = *fetched;
        preferences.eventName = saved->eventName;
        preferences.djName = saved->djName;
    }
    const bool previous = preferences.voteOnlyMode;
    preferences.voteOnlyMode = on;
    if (!storePreferences(m_roster, eventId, preferences))
        co_return EventActionOutcome {false, eventId, QString(), {}, {}};
    Q_EMIT savedEventsChanged();

    // The answer is undone here also when the screen that asked is gone.
    const ApiStatus sent = co_await api.updatePreferencesOf(preferences, eventId);
    if (!self)
        co_return EventActionOutcome {};
    if (sent)
        co_return EventActionOutcome {true, eventId, QString(), {}, {}};
    // The service keeps the old mode: so does this computer.
    if (std::optional<SavedEvent> now = m_roster.savedEvent(eventId); now && now->preferences) {
        EventPreferences restored = *now->preferences;
        restored.voteOnlyMode = previous;
        storePreferences(m_roster, eventId, restored);
        Q_EMIT savedEventsChanged();
    }
    co_return EventActionOutcome {false, eventId, sent.failure().localizedDescription(), {}, {}};
}

} // namespace jukora::events
