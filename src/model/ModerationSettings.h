#pragma once

// Guest moderation: the service's automatic-ban settings, bans of guest
// devices and the devices seen at an event.

#include "model/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace jukora {

struct ModerationSettings {
    bool autoBanEnabled = true;
    qint64 requestsPerWindow = 20;
    qint64 messagesPerWindow = 15;
    qint64 windowMinutes = 10;
    qint64 banDurationMinutes = 60;
    QStringList nameBlocklist;

    // The shared starting value of the moderation screen.
    static const ModerationSettings &defaults();

    bool operator==(const ModerationSettings &) const = default;
    static ModerationSettings decode(json::Reader &r); // every key is required
    QJsonObject toJson() const;
};

// One ban of a guest device, read from the service's reply object.
struct GuestBan {
    qint64 id = 0;
    QString deviceId;
    std::optional<QString> eventId; // absent for a ban on all events
    QString reason;
    QString banType = QStringLiteral("temp"); // "temp" or "permanent"
    std::optional<qint64> expiresAt;          // seconds since 1970, for temporary bans
    QString createdBy = QStringLiteral("dj"); // "dj", or "auto"
    qint64 createdAt = 0;
    QString guestName; // the name the guest last used, when the service or the app knows it

    // The reasons the app's own bans are stored with, the same whatever the
    // interface language: a ban list words them when it shows them.
    static QString manualReason() { return QStringLiteral("Manuell gesperrt"); }
    static QString messagesViewReason() { return QStringLiteral("Gesperrt aus Nachrichten-Ansicht"); }

    bool operator==(const GuestBan &) const = default;

    // Nothing unless "id" is an integer and "device_id" a text; every other
    // value of the wrong type takes the field's default.
    static std::optional<GuestBan> fromJson(const QJsonObject &object);
};

// One guest device seen at an event, read from the service's reply object.
struct GuestDevice {
    QString id; // the device id again
    QString deviceId;
    qint64 requestCount = 0;
    QString lastSeen;
    QStringList guestNames;
    bool isBanned = false;
    QList<qint64> openRequestIds; // the device's pending requests at the event

    bool operator==(const GuestDevice &) const = default;

    // Nothing unless "deviceId" is a text.
    static std::optional<GuestDevice> fromJson(const QJsonObject &object);
};

} // namespace jukora
