/*
 * Translates the web service's records of events, sign-in replies and statistics between JSON and
 * plain structs. Each decode builds a fresh value from a json::Reader; where a type has a toJson,
 * it passes the same keys to a json::Writer. DJEvent nests the playing track, and the two list
 * responses wrap owned events and per-event statistics. Key spelling varies between records and
 * even within one, so each key has to be copied exactly as it stands. The only shared state is the
 * constant behind EventStats::empty.
 */
#include "DJEvent.h"

namespace jukora {

// All three texts are required, so a track without an artist must still carry the key. DJEvent
// makes the whole record optional instead.
NowPlayingInfo NowPlayingInfo::decode(json::Reader &r)
{
    NowPlayingInfo n;
    n.trackTitle = r.required<QString>(u"track_title");
    n.trackArtist = r.required<QString>(u"track_artist");
    n.updatedAt = r.required<QString>(u"updated_at");
    return n;
}

QJsonObject NowPlayingInfo::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("track_title"), trackTitle)
        .set(QStringLiteral("track_artist"), trackArtist)
        .set(QStringLiteral("updated_at"), updatedAt);
}

// Only id is required among the plain fields; missing names become empty texts and a missing guest
// count becomes 0.
DJEvent DJEvent::decode(json::Reader &r)
{
    DJEvent e;
    e.id = r.required<QString>(u"id");
    e.djName = r.value<QString>(u"dj_name", {});
    e.eventName = r.value<QString>(u"event_name", {});
    // Takes either wire form of the flag. toJson writes the bool member, so a flag that arrived as
    // an integer leaves as a boolean.
    e.isActive = r.boolThenInt(u"is_active");
    // "nowPlaying" and "guestCount" are camel case while the keys above use underscores;
    // EventStats spells its counter "guest_count".
    e.nowPlaying = r.optional<NowPlayingInfo>(u"nowPlaying");
    e.guestCount = r.value<qint64>(u"guestCount", 0);
    return e;
}

QJsonObject DJEvent::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("dj_name"), djName)
        .set(QStringLiteral("event_name"), eventName)
        .set(QStringLiteral("is_active"), isActive)
        .set(QStringLiteral("nowPlaying"), nowPlaying)
        .set(QStringLiteral("guestCount"), guestCount);
}

// The function-local static is built once on the first call, even with several threads, and lives
// until the program ends. Callers may therefore keep the reference, and comparing with it tests
// whether every counter is 0.
const EventStats &EventStats::empty()
{
    static const EventStats kEmpty;
    return kEmpty;
}

// No key is required, so a reply with only "pending_count" of 3 gives 3 there and 0 elsewhere. The
// result cannot tell a missing counter from a real 0.
EventStats EventStats::decode(json::Reader &r)
{
    EventStats s;
    s.pendingCount = r.value<qint64>(u"pending_count", 0);
    s.confirmedCount = r.value<qint64>(u"confirmed_count", 0);
    s.declinedCount = r.value<qint64>(u"declined_count", 0);
    s.playedCount = r.value<qint64>(u"played_count", 0);
    s.totalVotes = r.value<qint64>(u"total_votes", 0);
    s.messageCount = r.value<qint64>(u"message_count", 0);
    s.uniqueGuests = r.value<qint64>(u"unique_guests", 0);
    s.guestCount = r.value<qint64>(u"guest_count", 0);
    s.guestActive = r.value<qint64>(u"guest_active", 0);
    s.guestIdle = r.value<qint64>(u"guest_idle", 0);
    s.guestHidden = r.value<qint64>(u"guest_hidden", 0);
    return s;
}

QJsonObject EventStats::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("pending_count"), pendingCount)
        .set(QStringLiteral("confirmed_count"), confirmedCount)
        .set(QStringLiteral("declined_count"), declinedCount)
        .set(QStringLiteral("played_count"), playedCount)
        .set(QStringLiteral("total_votes"), totalVotes)
        .set(QStringLiteral("message_count"), messageCount)
        .set(QStringLiteral("unique_guests"), uniqueGuests)
        .set(QStringLiteral("guest_count"), guestCount)
        .set(QStringLiteral("guest_active"), guestActive)
        .set(QStringLiteral("guest_idle"), guestIdle)
        .set(QStringLiteral("guest_hidden"), guestHidden);
}

// Only success is required, so a reply without the two names still decodes. Callers must check
// that the optionals hold a value before reading them.
DJAuthResponse DJAuthResponse::decode(json::Reader &r)
{
    DJAuthResponse a;
    a.success = r.required<bool>(u"success");
    a.eventName = r.optional<QString>(u"eventName");
    a.djName = r.optional<QString>(u"djName");
    return a;
}

QJsonObject DJAuthResponse::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("success"), success)
        .set(QStringLiteral("eventName"), eventName)
        .set(QStringLiteral("djName"), djName);
}

// Its names are camel case, unlike the "dj_name" and "event_name" of DJEvent and DJOwnedEvent, so
// this reply cannot be read with their decoders.
CreateEventResponse CreateEventResponse::decode(json::Reader &r)
{
    CreateEventResponse c;
    c.id = r.required<QString>(u"id");
    c.djName = r.required<QString>(u"djName");
    c.eventName = r.required<QString>(u"eventName");
    return c;
}

QJsonObject CreateEventResponse::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("djName"), djName)
        .set(QStringLiteral("eventName"), eventName);
}

// Creation and start times stay optional texts, which lets a caller tell an event without a start
// time from one that has it.
DJOwnedEvent DJOwnedEvent::decode(json::Reader &r)
{
    DJOwnedEvent e;
    e.id = r.required<QString>(u"id");
    e.eventName = r.value<QString>(u"event_name", {});
    e.djName = r.value<QString>(u"dj_name", {});
    // Kept as text, which preserves leading zeros: "0042" would become 42 as a number.
    e.djPin = r.value<QString>(u"dj_pin", {});
    e.isActive = r.boolThenInt(u"is_active");
    e.createdAt = r.optional<QString>(u"created_at");
    e.startsAt = r.optional<QString>(u"starts_at");
    return e;
}

DJEventsResponse DJEventsResponse::decode(json::Reader &r)
{
    return {r.required<QList<DJOwnedEvent>>(u"events")};
}

// Identity and names use camel case but the counters use underscores. It has no active, idle or
// hidden guest counts, so it cannot replace EventStats for those.
SingleEventStats SingleEventStats::decode(json::Reader &r)
{
    SingleEventStats s;
    // The one required key, since the statistics are matched to their event by it.
    s.eventId = r.required<QString>(u"eventId");
    s.eventName = r.value<QString>(u"eventName", {});
    s.djName = r.value<QString>(u"djName", {});
    s.createdAt = r.optional<QString>(u"createdAt");
    s.pendingCount = r.value<qint64>(u"pending_count", 0);
    s.confirmedCount = r.value<qint64>(u"confirmed_count", 0);
    s.playedCount = r.value<qint64>(u"played_count", 0);
    s.declinedCount = r.value<qint64>(u"declined_count", 0);
    s.totalVotes = r.value<qint64>(u"total_votes", 0);
    s.messageCount = r.value<qint64>(u"message_count", 0);
    s.uniqueGuests = r.value<qint64>(u"unique_guests", 0);
    s.guestCount = r.value<qint64>(u"guest_count", 0);
    return s;
}

QJsonObject SingleEventStats::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("eventId"), eventId)
        .set(QStringLiteral("eventName"), eventName)
        .set(QStringLiteral("djName"), djName)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("pending_count"), pendingCount)
        .set(QStringLiteral("confirmed_count"), confirmedCount)
        .set(QStringLiteral("played_count"), playedCount)
        .set(QStringLiteral("declined_count"), declinedCount)
        .set(QStringLiteral("total_votes"), totalVotes)
        .set(QStringLiteral("message_count"), messageCount)
        .set(QStringLiteral("unique_guests"), uniqueGuests)
        .set(QStringLiteral("guest_count"), guestCount);
}

// The list itself is required: a DJ without events needs an empty "events" array, not a missing
// key.
AllEventStatsResponse AllEventStatsResponse::decode(json::Reader &r)
{
    return {r.required<QList<SingleEventStats>>(u"events")};
}

QJsonObject AllEventStatsResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("events"), events);
}

} // namespace jukora
