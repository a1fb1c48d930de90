// AppStore: reloading, switching and copying events; settings; the overlay server.

#include "AppStore.h"

#include "live/AppStoreSupport.h"

#include "model/Json.h"

#include <QPointer>

namespace jukora::live {

using detail::indexOfSavedEvent;
using webservice::ApiResult;

// With no active event nothing is asked. Otherwise the task ends only when all five reloads have
// ended, so a caller that awaits it can count on every reply having been applied or dropped by
// then.
QCoro::Task<> AppStore::refreshAll()
{
    const QString eventId = activeEventId();
    if (eventId.isEmpty())
        co_return;
    QPointer<AppStore> self(this);
    EventServiceApi &api = m_services.api;

    // The five reloads run side by side, each for the event active at the
    // start; each ignores its own failure, and a reply that arrives after
    // another event became active is dropped.
    auto requests = [](QPointer<AppStore> store, QString id,
                       QCoro::Task<ApiResult<QList<MusicRequest>>> call) -> QCoro::Task<> {
        // Store, id and call come in as parameters, not captures: the lambda object is a temporary
        // that is gone when the reply resumes the coroutine, while parameters are kept in the
        // coroutine's own frame. The four reloads below are built the same way for the same
        // reason.
        const ApiResult<QList<MusicRequest>> result = co_await std::move(call);
        if (store && store->activeEventId() == id && result)
            store->m_requestStore->setRequests(*result);
    }(self, eventId, api.fetchRequests(eventId));
    auto messages = [](QPointer<AppStore> store, QString id,
                       QCoro::Task<ApiResult<QList<GuestMessage>>> call) -> QCoro::Task<> {
        const ApiResult<QList<GuestMessage>> result = co_await std::move(call);
        if (store && store->activeEventId() == id && result)
            store->m_messageStore->setMessagesOf(id, *result);
    }(self, eventId, api.fetchMessages(eventId));
    auto tracks = [](QPointer<AppStore> store, QString id,
                     QCoro::Task<ApiResult<QList<Track>>> call) -> QCoro::Task<> {
        const ApiResult<QList<Track>> result = co_await std::move(call);
        if (store && store->activeEventId() == id && result)
            store->setCachedTracks(*result);
    }(self, eventId, api.fetchTracks(eventId));
    auto stats = [](QPointer<AppStore> store, QString id,
                    QCoro::Task<ApiResult<EventStats>> call) -> QCoro::Task<> {
        const ApiResult<EventStats> result = co_await std::move(call);
        if (store && store->activeEventId() == id && result)
            store->setStats(*result);
    }(self, eventId, api.fetchEventStats(eventId));
    auto preferences = [](QPointer<AppStore> store, QString id,
                          QCoro::Task<ApiResult<EventPreferences>> call) -> QCoro::Task<> {
        const ApiResult<EventPreferences> result = co_await std::move(call);
        if (!store || store->activeEventId() != id || !result)
            co_return;
        // Loaded only after the reply is in, so changes saved while it was on its way are part of
        // the list that is written back whole below.
        QList<SavedEvent> events = SavedEvent::loadAll(store->m_services.preferences);
        const qsizetype index = indexOfSavedEvent(events, id);
        if (index < 0)
            co_return;
        // Merged as at connect: the playlist and library choices of this computer stay.
        SavedEvent &saved = events[index];
        // A saved event without preferences of its own is merged onto the defaults.
        saved.preferences = mergeServerPreferences(saved.preferences.value_or(EventPreferences::defaults()), *result);
        SavedEvent::saveAll(events, store->m_services.preferences);
    }(self, eventId, api.fetchPreferences(eventId));

    // The order of these awaits does not order the reloads: the calls have already been started,
    // and each reply is applied as it arrives, even while an earlier one is still awaited.
    co_await std::move(requests);
    co_await std::move(messages);
    co_await std::move(tracks);
    co_await std::move(stats);
    co_await std::move(preferences);
}

// Switches in a fixed order: old event offline, new id into the settings, new event saved and set
// online, then connect. connectToEvent is handed no event, so the settings have to name the new
// one before it runs.
QCoro::Task<> AppStore::setEventActive(SavedEvent event)
{
    QPointer<AppStore> self(this);
    // Read before the settings change below, after which the old id would be lost. Choosing the
    // event that is already active skips the offline call, so it is not taken down just to be
    // brought up again.
    const QString oldId = activeEventId();
    const QString newId = event.id;
    if (!oldId.isEmpty() && oldId != newId) {
        co_await m_services.api.setEventActive(oldId, false); // the old event goes offline; a failure changes nothing here
        if (!self)
            co_return;
    }
    m_services.settings.update([&newId](AppSettings &s) { s.activeEventId = newId; });

    SavedEvent used = event;
    // The time of use is stamped on a copy and stored before the next wait, so it is kept even if
    // the calls that follow fail.
    used.lastUsedAt = json::nowIso8601();
    SavedEvent::upsert(used, m_services.preferences);

    // The outcome is not looked at: the connect follows either way.
    co_await m_services.api.setEventActive(newId, true);
    if (!self)
        co_return;
    co_await connectToEvent();
}

// Creates the event at the service first, because only its answer supplies the id under which the
// copy is saved here. The new event is not made the active one. The result tells of the creation
// alone; how the upload of the preferences went is not part of it.
QCoro::Task<ApiResult<SavedEvent>> AppStore::createEvent(SavedEvent source, QString eventName)
{
    QPointer<AppStore> self(this);
    const ApiResult<CreateEventResponse> created
        = co_await m_services.api.createEvent(m_settings.djName, eventName, m_settings.djPin, std::nullopt);
    // Nothing has been saved at this point, so a refused creation leaves no local entry behind.
    if (!created)
        co_return created.failure();
    // With the store gone the copy cannot be saved, so the caller gets an error although the
    // service did create the event.
    if (!self)
        co_return webservice::APIError::unknownError();

    const SavedEvent copy = source.copyAsNew(eventName, created->id);
    SavedEvent::upsert(copy, m_services.preferences);
    if (copy.preferences) {
        // The copy's preferences belong to the new event, not to the active one.
        co_await m_services.api.updatePreferencesOf(*copy.preferences, copy.id);
    }
    co_return copy;
}

// Writes to this computer's saved entry of the active event and sends nothing to the service.
// Without an active event, or without a saved entry for it, the call does nothing.
void AppStore::applyEventSoftwareSettings(const EventPreferences &preferences)
{
    QList<SavedEvent> events = SavedEvent::loadAll(m_services.preferences);
    const QString eventId = activeEventId();
    const qsizetype index = eventId.isEmpty() ? -1 : indexOfSavedEvent(events, eventId);
    if (index < 0)
        return;
    SavedEvent &saved = events[index];
    saved.preferences = preferences;
    // The two names are held both in the entry and in its preferences, so they are set together to
    // keep them equal.
    saved.eventName = preferences.eventName;
    saved.djName = preferences.djName;
    SavedEvent::saveAll(events, m_services.preferences);
}

void AppStore::saveSettings(const SettingsStore::Change &change)
{
    // Copied before the update, since m_settings is expected to hold the new values as soon as
    // update() returns. A change from 1111 to 2222 is sent on; an unchanged or emptied PIN is not.
    const QString previousPin = m_settings.djPin;
    m_services.settings.update(change);
    const QString pin = m_settings.djPin;
    if (pin.isEmpty() || pin == previousPin)
        return;
    // Every saved event gets the new PIN, one after the other; failures are skipped.
    [](QPointer<AppStore> self, QString pin, QList<SavedEvent> events) -> QCoro::Task<> {
        // The list is the one loaded when the settings were saved. saveSettings itself does not
        // wait for this loop, so the store is checked again before each call.
        for (const SavedEvent &event : events) {
            if (!self)
                co_return;
            co_await self->m_services.api.updateDJPin(pin, event.id);
        }
    }(QPointer<AppStore>(this), pin, SavedEvent::loadAll(m_services.preferences));
}

// Brings the server in line with the settings: enabled and stopped starts it, enabled and running
// passes the new config on, disabled and running stops it, disabled and stopped does nothing.
void AppStore::updateOverlayConfig()
{
    OverlayServerApi &server = m_services.overlayServer;
    const bool running = server.isRunning();
    if (m_overlayConfig.enabled && !running) {
        // Config and state provider are in place before start(), so that an overlay connecting at
        // once already gets the full state.
        server.setOverlayConfig(m_overlayConfig);
        QPointer<AppStore> self(this);
        server.setInitialStateProvider([self] {
            if (!self) {
                // The server may still ask after the store is gone; it then gets an event with
                // nothing but its type.
                OverlayEvent empty;
                empty.type = OverlayEventType::initialState;
                return empty;
            }
            return self->makeOverlayInitialState();
        });
        if (const std::optional<QString> error = server.start(m_overlayConfig.port))
            detail::logLine(QStringLiteral("overlay server did not start: ") + *error);
    } else if (m_overlayConfig.enabled) {
        server.setOverlayConfig(m_overlayConfig);
        OverlayEvent event;
        event.type = OverlayEventType::initialState;
        event.config = m_overlayConfig;
        // This event carries only the config, without guest count or track, so the votes are
        // pushed separately right after it.
        server.broadcast(event, false);
        pushNowPlayingVotes();
    } else if (running) {
        server.stop();
    }
}

// Builds the state handed out through the provider set in updateOverlayConfig. Without a playing
// track, title, artist and votes stay unset; with 40 guests and no track the event holds just the
// config and the count of 40.
OverlayEvent AppStore::makeOverlayInitialState() const
{
    OverlayEvent event;
    event.type = OverlayEventType::initialState;
    event.config = m_overlayConfig;
    event.guestCount = m_guestCount;
    if (m_event && m_event->nowPlaying) {
        event.title = m_event->nowPlaying->trackTitle;
        event.artist = m_event->nowPlaying->trackArtist;
        if (m_overlayConfig.showNowPlayingVotes) {
            const NowPlayingVotes votes = nowPlayingVotes();
            event.upVotes = votes.up;
            event.downVotes = votes.down;
        }
    }
    return event;
}

} // namespace jukora::live
