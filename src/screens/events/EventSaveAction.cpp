// Saving an edited event: its pictures, its stored entry, the service's
// preferences and, while it is the active event, its live settings.

#include "EventActions.h"

#include "live/ActionGuard.h"
#include "live/AppStore.h"

namespace jukora::events {

using webservice::ApiStatus;

QCoro::Task<EventActionOutcome> EventActions::saveEvent(EventSaveInput input, EventManagementApi *given)
{
    QPointer<EventActions> self(this);
    EventManagementApi &api = apiOr(given);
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
    SavedEvent::upsert(record);

    const ApiStatus sent = co_await api.updatePreferencesOf(p, eventId);
    if (!self)
        co_return EventActionOutcome {};
    if (!sent)
        warnings << QStringLiteral("Server: ") + sent.failure().localizedDescription();

    // The live settings follow only while the saved event is the active one.
    const live::EventTicket ticket(m_store, eventId);
    if (ticket.stillActive()) {
        m_store.applyEventSoftwareSettings(p);
        const EventPreferences old = input.edited.effectivePreferences();
        const bool softwareUnchanged = p.activeDjSoftware == old.activeDjSoftware;
        const bool nameUnchanged = p.eventName == old.eventName;
        const bool playlistKnown = !p.activeDjSoftware
            || (!p.djSoftwarePlaylistIds.isEmpty() && p.djSoftwarePlaylistIds.contains(*p.activeDjSoftware));
        if (!(softwareUnchanged && nameUnchanged && playlistKnown)) {
            co_await m_store.refreshDJSoftware(p.eventName);
            if (!self)
                co_return EventActionOutcome {};
        }
        if (ticket.stillActive() && (p.showNowPlaying != old.showNowPlaying || !softwareUnchanged)) {
            live::DJSoftwareManagerApi &dj = m_store.djManager();
            if (!p.showNowPlaying) {
                dj.stopPolling();
                m_store.setManualNowPlaying();
            } else if (p.activeDjSoftware == std::optional<QString>(QStringLiteral("serato"))) {
                dj.stopPolling();
            } else if (m_store.event() && m_store.event()->isActive) {
                dj.startPolling(m_store.settings(), m_store.settings().pollIntervalSecs);
            } else {
                dj.stopPolling();
            }
        }
    }
    end();
    co_return EventActionOutcome {true, eventId, QString(), warnings};
}

} // namespace jukora::events
