/*
 * Keeps the DJ's event list in the preferences store and merges the service's events into it.
 * Changes follow one path: loadAll reads the list, the change is made in memory, and saveAll
 * writes the whole list back. The ids deleted here are stored under a separate key, which
 * removeLocally extends and mergeServerEvents consults.
 */
#include "SavedEvent.h"

#include "model/StoredDocument.h"

#include <QHash>
#include <QSet>

namespace jukora {

namespace {

// Must stay the same decode as in loadAll, so that a list which loadAll gives as empty because it
// fails to decode is one that saveAll keeps a copy of.
bool decodesAsList(const QByteArray &bytes)
{
    return json::decode<QList<SavedEvent>>(bytes).ok();
}

} // namespace

QList<SavedEvent> SavedEvent::loadAll(platform::PreferencesStore &store)
{
    const auto stored = store.bytes(QString::fromLatin1(kStoreKey));
    if (!stored)
        return {};
    auto events = json::decode<QList<SavedEvent>>(*stored);
    if (!events)
        return {};
    return *std::move(events);
}

void SavedEvent::saveAll(const QList<SavedEvent> &events, platform::PreferencesStore &store)
{
    replaceStoredDocument(store, QString::fromLatin1(kStoreKey), QString::fromLatin1(kUnreadableStoreKey),
                          json::encodeToBytes(events), decodesAsList, QStringLiteral("[SavedEvent] "));
}

// If the stored list does not decode, the event becomes the only entry and saveAll keeps the old
// bytes first.
void SavedEvent::upsert(const SavedEvent &event, platform::PreferencesStore &store)
{
    QList<SavedEvent> events = loadAll(store);
    auto it = std::find_if(events.begin(), events.end(), [&](const SavedEvent &e) { return e.id == event.id; });
    if (it != events.end())
        *it = event;
    else
        events.append(event);
    saveAll(events, store);
}

void SavedEvent::remove(const QString &id, platform::PreferencesStore &store)
{
    QList<SavedEvent> events = loadAll(store);
    events.removeIf([&](const SavedEvent &e) { return e.id == id; });
    saveAll(events, store);
}

QStringList SavedEvent::removedIds(platform::PreferencesStore &store)
{
    const auto stored = store.bytes(QString::fromLatin1(kRemovedIdsKey));
    if (!stored)
        return {};
    auto ids = json::decode<QList<QString>>(*stored);
    return ids ? QStringList(*ids) : QStringList();
}

void SavedEvent::removeLocally(const QString &id, platform::PreferencesStore &store)
{
    QStringList ids = removedIds(store);
    // The id is noted before the entry goes, and only once. The removal below runs even for an id
    // already noted, since an entry may have been saved under it since.
    if (!ids.contains(id)) {
        ids.append(id);
        store.setBytes(QString::fromLatin1(kRemovedIdsKey), json::encodeToBytes(QList<QString>(ids)));
    }
    remove(id, store);
}

QList<SavedEvent> SavedEvent::mergeServerEvents(const QList<DJOwnedEvent> &serverEvents, const QString &now,
                                                platform::PreferencesStore &store)
{
    const QStringList removed = removedIds(store);
    QList<SavedEvent> events = loadAll(store);
    QHash<QString, qsizetype> indexById;
    // Walks backwards because a later insert overwrites an earlier one: for ids a, b, a the index
    // of a is first 2, then 0.
    for (qsizetype i = events.size() - 1; i >= 0; --i)
        indexById.insert(events.at(i).id, i); // the first entry of an id is the one replaced

    QSet<QString> listed;
    bool changed = false;
    for (const DJOwnedEvent &server : serverEvents) {
        if (removed.contains(server.id))
            continue;
        listed.insert(server.id);
        const auto found = indexById.constFind(server.id);
        // Looked up anew for each server event, because the append below may move the list's
        // storage and leave an older pointer dangling.
        const SavedEvent *existing = found != indexById.cend() ? &events.at(*found) : nullptr;
        SavedEvent entry;
        entry.id = server.id;
        entry.eventName = server.eventName;
        entry.djName = server.djName;
        entry.createdAt = server.createdAt.value_or(existing ? existing->createdAt : now);
        if (entry.createdAt.isEmpty())
            entry.createdAt = now;
        entry.startsAt = server.startsAt;
        // The use time and preferences exist only in the stored entry. They must be carried over
        // before the comparison below, or every merge would see a difference and drop them.
        if (existing) {
            entry.lastUsedAt = existing->lastUsedAt;
            entry.preferences = existing->preferences;
            if (!entry.startsAt)
                entry.startsAt = existing->startsAt;
        }
        if (existing) {
            // Comparing whole entries keeps a merge that brings nothing new from rewriting the
            // store.
            if (*existing != entry) {
                events[*found] = entry;
                changed = true;
            }
        } else {
            // The size before the append is the new entry's position: with 3 entries it gets index
            // 3. An id that the service lists twice then updates this entry instead of adding
            // another.
            indexById.insert(entry.id, events.size());
            events.append(entry);
            changed = true;
        }
    }
    if (changed)
        saveAll(events, store);

    // Going through the stored list, not the service's, gives stored order. Entries the service
    // does not list stay stored but are not returned.
    QList<SavedEvent> shown;
    for (const SavedEvent &event : std::as_const(events)) {
        if (listed.contains(event.id))
            shown.append(event);
    }
    return shown;
}

EventPreferences SavedEvent::effectivePreferences() const
{
    EventPreferences out = preferences ? *preferences : EventPreferences::defaults();
    // The entry's own names win, because a merge renames the entry but leaves the names inside its
    // preferences as they were.
    out.eventName = eventName;
    out.djName = djName;
    return out;
}

SavedEvent SavedEvent::copyAsNew(const QString &newEventName, const QString &newId) const
{
    SavedEvent copy = *this;
    copy.id = newId;
    copy.eventName = newEventName;
    copy.createdAt = json::nowIso8601();
    copy.lastUsedAt.reset();
    copy.startsAt.reset();
    // Keeps the name inside the copied preferences in step with the copy's own; the DJ name and
    // other preferences carry over.
    if (copy.preferences)
        copy.preferences->eventName = newEventName;
    return copy;
}

SavedEvent SavedEvent::decode(json::Reader &r)
{
    SavedEvent e;
    e.id = r.required<QString>(u"id");
    e.eventName = r.required<QString>(u"eventName");
    e.djName = r.required<QString>(u"djName");
    e.createdAt = r.required<QString>(u"createdAt");
    e.lastUsedAt = r.optional<QString>(u"lastUsedAt");
    e.startsAt = r.optional<QString>(u"startsAt");
    e.preferences = r.optional<EventPreferences>(u"preferences");
    return e;
}

QJsonObject SavedEvent::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("eventName"), eventName)
        .set(QStringLiteral("djName"), djName)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("lastUsedAt"), lastUsedAt)
        .set(QStringLiteral("startsAt"), startsAt)
        .set(QStringLiteral("preferences"), preferences);
}

} // namespace jukora
