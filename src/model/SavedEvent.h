#pragma once

#include "model/DJEvent.h"
#include "model/EventPreferences.h"
#include "model/Json.h"
#include "platform/PreferencesStore.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

namespace jukora {

// One entry of the locally kept list of the DJ's events, stored as one JSON
// array under "savedEvents". Every operation reads the stored list afresh and
// every change rewrites all of it.
struct SavedEvent {
    static constexpr auto kStoreKey = "savedEvents";
    // Where a stored list that cannot be read is kept before a write replaces it.
    static constexpr auto kUnreadableStoreKey = "savedEvents.unreadable";
    // The ids of events the DJ deleted here; merges with the service's list skip them.
    static constexpr auto kRemovedIdsKey = "removedEventIds";

    QString id;
    QString eventName;
    QString djName;
    QString createdAt;   // ISO 8601, UTC, "Z", no fractional seconds
    std::optional<QString> lastUsedAt;
    std::optional<QString> startsAt;
    std::optional<EventPreferences> preferences;

    bool operator==(const SavedEvent &) const = default;

    // The stored list in stored order; empty when nothing is stored or it does not decode.
    static QList<SavedEvent> loadAll(platform::PreferencesStore &store = platform::PreferencesStore::standard());
    // Replaces the stored list. An unreadable stored list is kept under kUnreadableStoreKey first.
    static void saveAll(const QList<SavedEvent> &events,
                        platform::PreferencesStore &store = platform::PreferencesStore::standard());
    // Replaces the first entry with the same id as a whole, or appends the event.
    static void upsert(const SavedEvent &event, platform::PreferencesStore &store = platform::PreferencesStore::standard());
    // Removes every entry with this id (and writes the list back even when none had it).
    static void remove(const QString &id, platform::PreferencesStore &store = platform::PreferencesStore::standard());

    // Deletes the event on this computer only: removes it from the list and
    // remembers its id, so that the service's list does not bring it back.
    static void removeLocally(const QString &id,
                              platform::PreferencesStore &store = platform::PreferencesStore::standard());
    static QStringList removedIds(platform::PreferencesStore &store = platform::PreferencesStore::standard());

    // Merges the service's events into the stored list, loading and storing it
    // once: each listed event replaces the entry with its id in place or is
    // appended, with the service's names, its creation and start times (the
    // stored ones where the service gives none, `now` for a creation time
    // neither has), and the stored use time and preferences. Events deleted
    // here are skipped. Returns the stored entries the service lists, in
    // stored order.
    static QList<SavedEvent> mergeServerEvents(const QList<DJOwnedEvent> &serverEvents, const QString &now,
                                               platform::PreferencesStore &store = platform::PreferencesStore::standard());

    // The preferences to use for this event: the stored ones or the defaults,
    // with this entry's event and DJ names.
    EventPreferences effectivePreferences() const;
    // A copy under a new name and id, created now, with no use or start time.
    // Stores nothing.
    SavedEvent copyAsNew(const QString &newEventName, const QString &newId) const;

    static SavedEvent decode(json::Reader &reader);
    QJsonObject toJson() const;
};

// The position of the first saved event with this id; -1 when none has it.
inline qsizetype indexOfSavedEvent(const QList<SavedEvent> &events, const QString &id)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace jukora
