/*
 * Converts moderation data between JSON and the model's structs, with two levels of strictness.
 * The settings go both ways through json::Reader and json::Writer, and each key is required on
 * reading. Bans and devices are only read, straight from a QJsonObject: they need their
 * identifying values, and anything else that is missing or of the wrong type falls back to a
 * default or stays absent.
 */
#include "ModerationSettings.h"

#include <QJsonArray>

namespace jukora {

namespace {

// Loose reads of a reply object: a value of another type counts as missing.
std::optional<QString> looseTextAt(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> integerAt(const QJsonObject &object, QStringView key)
{
    return json::exactInteger(object.value(key));
}

// All or nothing: one element that is not a text discards the whole list, so ["Anna", 5] gives
// nothing rather than "Anna" alone.
std::optional<QStringList> textsAt(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList texts;
    const QJsonArray array = v.toArray();
    texts.reserve(array.size());
    for (const QJsonValue element : array) {
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

} // namespace

const ModerationSettings &ModerationSettings::defaults()
{
    // Built once, on the first call, from the initial values in the struct; all callers share this
    // one constant object.
    static const ModerationSettings kDefaults;
    return kDefaults;
}

// The key names must stay the same as in toJson, or settings written there can no longer be read
// here.
ModerationSettings ModerationSettings::decode(json::Reader &r)
{
    ModerationSettings s;
    s.autoBanEnabled = r.required<bool>(u"autoBanEnabled");
    s.requestsPerWindow = r.required<qint64>(u"requestsPerWindow");
    s.messagesPerWindow = r.required<qint64>(u"messagesPerWindow");
    s.windowMinutes = r.required<qint64>(u"windowMinutes");
    s.banDurationMinutes = r.required<qint64>(u"banDurationMinutes");
    s.nameBlocklist = r.required<QStringList>(u"nameBlocklist");
    return s;
}

QJsonObject ModerationSettings::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("autoBanEnabled"), autoBanEnabled)
        .set(QStringLiteral("requestsPerWindow"), requestsPerWindow)
        .set(QStringLiteral("messagesPerWindow"), messagesPerWindow)
        .set(QStringLiteral("windowMinutes"), windowMinutes)
        .set(QStringLiteral("banDurationMinutes"), banDurationMinutes)
        .set(QStringLiteral("nameBlocklist"), nameBlocklist);
}

std::optional<GuestBan> GuestBan::fromJson(const QJsonObject &object)
{
    const auto id = integerAt(object, u"id");
    const auto deviceId = looseTextAt(object, u"device_id");
    // Tests for presence, not content: an id of 0 or an empty device id still makes a ban.
    if (!id || !deviceId)
        return std::nullopt;
    GuestBan ban;
    ban.id = *id;
    ban.deviceId = *deviceId;
    ban.eventId = looseTextAt(object, u"event_id");
    ban.reason = looseTextAt(object, u"reason").value_or(QString());
    ban.banType = looseTextAt(object, u"ban_type").value_or(QStringLiteral("temp"));
    // Stays optional, unlike created_at, because 0 would read as a real point in time instead of
    // "no expiry given".
    ban.expiresAt = integerAt(object, u"expires_at");
    ban.createdBy = looseTextAt(object, u"created_by").value_or(QStringLiteral("dj"));
    ban.createdAt = integerAt(object, u"created_at").value_or(0);
    ban.guestName = looseTextAt(object, u"guest_name").value_or(QString());
    return ban;
}

std::optional<GuestDevice> GuestDevice::fromJson(const QJsonObject &object)
{
    const auto deviceId = looseTextAt(object, u"deviceId");
    if (!deviceId)
        return std::nullopt;
    GuestDevice device;
    device.id = *deviceId;
    device.deviceId = *deviceId;
    device.requestCount = integerAt(object, u"requestCount").value_or(0);
    device.lastSeen = looseTextAt(object, u"lastSeen").value_or(QString());
    device.guestNames = textsAt(object, u"guestNames").value_or(QStringList());
    const QJsonValue banned = object.value(u"isBanned");
    // Only a JSON true counts as banned; the number 1 or the text "true" reads as false.
    device.isBanned = banned.isBool() && banned.toBool();
    // Unlike guestNames, this list drops single bad elements and keeps the rest in order. A value
    // that is not an array converts to an empty one, so the loop does not run.
    for (const QJsonValue &id : object.value(u"openRequestIds").toArray()) {
        if (const std::optional<qint64> exact = json::exactInteger(id))
            device.openRequestIds.append(*exact);
    }
    return device;
}

} // namespace jukora
