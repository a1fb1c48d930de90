#pragma once

// What the web service says about events and their statistics.

#include "model/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace jukora {

// The track an event shows as playing; also the payload of the live
// channel's "now-playing" event.
struct NowPlayingInfo {
    QString trackTitle;
    QString trackArtist;
    QString updatedAt; // as the service writes it

    bool operator==(const NowPlayingInfo &) const = default;
    static NowPlayingInfo decode(json::Reader &r);
    QJsonObject toJson() const;
};

// The service's public record of one event.
struct DJEvent {
    QString id;
    QString djName;
    QString eventName;
    bool isActive = false; // online; a boolean or an integer on the wire
    std::optional<NowPlayingInfo> nowPlaying;
    qint64 guestCount = 0;

    bool operator==(const DJEvent &) const = default;
    static DJEvent decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Live counters of one event; every counter is 0 when its key is missing.
struct EventStats {
    qint64 pendingCount = 0;
    qint64 confirmedCount = 0;
    qint64 declinedCount = 0;
    qint64 playedCount = 0;
    qint64 totalVotes = 0;
    qint64 messageCount = 0;
    qint64 uniqueGuests = 0;
    qint64 guestCount = 0;
    qint64 guestActive = 0;
    qint64 guestIdle = 0;
    qint64 guestHidden = 0;

    // All counters at 0: the state before the first statistics arrive.
    static const EventStats &empty();

    bool operator==(const EventStats &) const = default;
    static EventStats decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Answer of the DJ PIN check.
struct DJAuthResponse {
    bool success = false;
    std::optional<QString> eventName;
    std::optional<QString> djName;

    bool operator==(const DJAuthResponse &) const = default;
    static DJAuthResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

// Answer to creating an event.
struct CreateEventResponse {
    QString id;
    QString djName;
    QString eventName;

    bool operator==(const CreateEventResponse &) const = default;
    static CreateEventResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

// One event owned by the signed-in DJ. Decoded only.
struct DJOwnedEvent {
    QString id;
    QString eventName;
    QString djName;
    QString djPin;
    bool isActive = false; // a boolean or an integer on the wire
    std::optional<QString> createdAt;
    std::optional<QString> startsAt;

    bool operator==(const DJOwnedEvent &) const = default;
    static DJOwnedEvent decode(json::Reader &r);
};

struct DJEventsResponse {
    QList<DJOwnedEvent> events;

    bool operator==(const DJEventsResponse &) const = default;
    static DJEventsResponse decode(json::Reader &r);
};

// Statistics of one of the DJ's events in the overview; identified by eventId.
struct SingleEventStats {
    QString eventId;
    QString eventName;
    QString djName;
    std::optional<QString> createdAt;
    qint64 pendingCount = 0;
    qint64 confirmedCount = 0;
    qint64 playedCount = 0;
    qint64 declinedCount = 0;
    qint64 totalVotes = 0;
    qint64 messageCount = 0;
    qint64 uniqueGuests = 0;
    qint64 guestCount = 0;

    bool operator==(const SingleEventStats &) const = default;
    static SingleEventStats decode(json::Reader &r);
    QJsonObject toJson() const;
};

struct AllEventStatsResponse {
    QList<SingleEventStats> events;

    bool operator==(const AllEventStatsResponse &) const = default;
    static AllEventStatsResponse decode(json::Reader &r);
    QJsonObject toJson() const;
};

} // namespace jukora
