/*
 * Serves the DJ's moderation endpoints: listing, creating and deleting bans, reading and writing
 * the automatic ban settings, and listing an event's recent guest devices. Each handler starts
 * with requireDj() and puts the id it gets into its queries, so a DJ works on their own rows only.
 * Bans are tied to a device id; the guest name stored beside one is there for display, found
 * through currentGuestName() and lastGuestName(). Writes go through a transaction that is
 * committed before the response is built. Ban times are whole seconds, while a device's last_seen
 * is ISO text.
 */
#include "ModerationRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "Wire.h"

#include <QDebug>

ModerationRoutes::ModerationRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void ModerationRoutes::registerRoutes(Router &router)
{
    // Turns a member function into a callable the router can keep. The callable captures `this`,
    // so this object must outlive every use of the routes. The "{}" in a path is what the handlers
    // read as parameter 0.
    auto bind = [this](HttpResponse (ModerationRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/moderation/bans", bind(&ModerationRoutes::bans));
    router.add("POST", "/api/moderation/bans", bind(&ModerationRoutes::createBan));
    router.add("DELETE", "/api/moderation/bans/{}", bind(&ModerationRoutes::deleteBan));
    router.add("GET", "/api/moderation/settings", bind(&ModerationRoutes::settings));
    router.add("PATCH", "/api/moderation/settings", bind(&ModerationRoutes::updateSettings));
    router.add("GET", "/api/events/{}/moderation/guests", bind(&ModerationRoutes::guests));
}

HttpResponse ModerationRoutes::bans(HttpRequest &request)
{
    // A ban counts as running while expires_at is greater than the current second, so one that
    // expires in this very second is already left out. A null expires_at never lapses.
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray list;
    // Lapsed temporary bans are no longer listed.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM bans WHERE dj_id = ? AND (expires_at IS NULL OR "
                                                            "expires_at > ?) ORDER BY id"),
                                             {dj.id, Wire::nowMs() / 1000})) {
        QJsonObject ban = Wire::ban(r);
        // The name the guest was banned as, so the list names a person rather
        // than a device; for a ban from before names were kept, the name the
        // guest last used at one of the DJ's events.
        QString name = r.value("guest_name").toString();
        if (name.isEmpty())
            name = lastGuestName(dj.id, r.value("device_id").toString());
        // With no name found in either place, nothing is inserted here, and the client has only
        // the ban's own fields to show.
        if (!name.isEmpty())
            ban.insert("guest_name", name);
        list.append(ban);
    }
    return HttpResponse::json({{"bans", list}});
}

// Merges the device's named messages and requests at this DJ's events and takes the newest; equal
// times are settled by the higher id. Rows marked as DJ replies are skipped, since their name
// would not be the guest's. The device id and DJ id are bound twice, once for each half of the
// union. Returns an empty string when there is no such row.
QString ModerationRoutes::lastGuestName(qint64 djId, const QString &deviceId)
{
    const QVariant name = m_ctx.db.scalar(
        QStringLiteral("SELECT guest_name FROM (SELECT m.guest_name, m.created_at AS t, m.id AS n FROM messages m JOIN events e ON "
                       "e.id = m.event_id WHERE e.dj_id = ? AND m.device_id = ? AND m.guest_name <> '' AND m.is_dj_reply = 0 "
                       "UNION ALL SELECT q.guest_name, q.created_at AS t, q.id AS n FROM requests q JOIN events e ON e.id = q.event_id "
                       "WHERE e.dj_id = ? AND q.device_id = ? AND q.guest_name <> '') "
                       "ORDER BY t DESC, n DESC LIMIT 1"),
        {djId, deviceId, djId, deviceId});
    return name.isValid() ? name.toString() : QString();
}

QString ModerationRoutes::currentGuestName(qint64 djId, const QString &deviceId, const std::optional<QString> &eventId)
{
    // The name of the device's latest action: at the ban's event, else at the
    // DJ's event where the device was seen last.
    const QVariant name = eventId
        ? m_ctx.db.scalar(QStringLiteral("SELECT last_name FROM guest_devices WHERE event_id = ? AND device_id = ?"),
                          {*eventId, deviceId})
        : m_ctx.db.scalar(QStringLiteral("SELECT g.last_name FROM guest_devices g JOIN events e ON e.id = g.event_id "
                                         "WHERE e.dj_id = ? AND g.device_id = ? AND g.last_name <> '' "
                                         "ORDER BY g.last_seen DESC LIMIT 1"),
                          {djId, deviceId});
    // A device with no row and a row with an empty last_name both end up as empty text here, and
    // both fall back to lastGuestName(). That search covers all of the DJ's events, even when the
    // ban names one event.
    const QString text = name.isValid() ? name.toString() : QString();
    return text.isEmpty() ? lastGuestName(djId, deviceId) : text;
}

// Stores a ban on a device, for one event or, without "eventId", with a null event_id, which
// guests() treats as covering each of the DJ's events. Input is checked before the transaction
// opens, and the new id is returned with status 201.
HttpResponse ModerationRoutes::createBan(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString deviceId = in.string("deviceId", 128);
    const QString reason = in.string("reason", 500);
    const QString type = in.string("banType", 16);
    const auto eventId = in.optionalString("eventId", 64);
    auto minutes = in.optionalInteger("durationMinutes", 1, 525'600);
    if (deviceId.isEmpty())
        JsonInput::fail(QStringLiteral("\"deviceId\" must not be empty"));
    if (type != QLatin1String("temp") && type != QLatin1String("permanent"))
        JsonInput::fail(QStringLiteral("\"banType\" must be temp or permanent"));
    // The returned event is not needed; the call is here so that a ban is tied to an event only
    // after it was looked up for this DJ.
    if (eventId)
        m_ctx.ownedEvent(dj, *eventId);
    // The DJ's configured duration stands in only for a temporary ban that came without one. A
    // permanent ban ignores "durationMinutes" even when it was sent.
    if (type == QLatin1String("temp") && !minutes)
        minutes = m_ctx.moderationSettings(dj.id).value("banDurationMinutes").toInteger();
    const qint64 nowS = Wire::nowMs() / 1000;
    // The name lookup and the insert share one transaction, so the stored name belongs to the same
    // state of the database as the ban.
    Database::Transaction tx(m_ctx.db);
    const QString guestName = currentGuestName(dj.id, deviceId, eventId);
    // Minutes become seconds for expires_at: 90 minutes from second 1,000 gives 1,000 + 90 * 60 =
    // 6,400. For a permanent ban the column stays null, which the ban queries read as no end.
    const qint64 id = m_ctx.db.insert(QStringLiteral("INSERT INTO bans (dj_id, device_id, event_id, reason, ban_type, expires_at, "
                                                     "created_by, created_at, guest_name) VALUES (?, ?, ?, ?, ?, ?, 'dj', ?, ?)"),
                                      {dj.id, deviceId, eventId ? QVariant(*eventId) : QVariant(), reason, type,
                                       type == QLatin1String("temp") ? QVariant(nowS + *minutes * 60) : QVariant(), nowS,
                                       guestName});
    tx.commit();
    ServiceLog::info(QStringLiteral("ban %1 created"), id);
    return HttpResponse::json({{"id", id}}, 201);
}

HttpResponse ModerationRoutes::deleteBan(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ServiceContext::idParam(request, 0);
    Database::Transaction tx(m_ctx.db);
    // Matching on dj_id as well means another DJ's ban gives the same 404 as an id that does not
    // exist, and so does deleting a ban twice.
    if (m_ctx.db.changes(QStringLiteral("DELETE FROM bans WHERE id = ? AND dj_id = ?"), {id, dj.id}) == 0)
        throw HttpError(404, QStringLiteral("ban not found"), QStringLiteral("ban_not_found"));
    tx.commit();
    return HttpResponse::ok();
}

HttpResponse ModerationRoutes::settings(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    return HttpResponse::json(m_ctx.moderationSettings(dj.id));
}

HttpResponse ModerationRoutes::updateSettings(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const bool enabled = in.boolean("autoBanEnabled");
    const qint64 requests = in.integer("requestsPerWindow", 0, 100'000);
    const qint64 messages = in.integer("messagesPerWindow", 0, 100'000);
    const qint64 window = in.integer("windowMinutes", 0, 10'080);
    const qint64 duration = in.integer("banDurationMinutes", 0, 525'600);
    const QJsonArray blocklist = in.array("nameBlocklist", 1000);
    // Checks the elements one by one before anything is written. The length is QString's, in
    // UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
    for (const QJsonValue &v : blocklist) {
        if (!v.isString() || v.toString().size() > 100)
            JsonInput::fail(QStringLiteral("\"nameBlocklist\" must hold strings of at most 100 characters"));
    }
    Database::Transaction tx(m_ctx.db);
    // Creates the DJ's row on the first save and overwrites it later, which relies on dj_id being
    // unique. Each setting column is replaced from the request, so the update is not a merge with
    // the stored values.
    m_ctx.db.exec(QStringLiteral("INSERT INTO moderation_settings (dj_id, auto_ban_enabled, requests_per_window, "
                                 "messages_per_window, window_minutes, ban_duration_minutes, name_blocklist) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(dj_id) DO UPDATE SET "
                                 "auto_ban_enabled = excluded.auto_ban_enabled, requests_per_window = excluded.requests_per_window, "
                                 "messages_per_window = excluded.messages_per_window, window_minutes = excluded.window_minutes, "
                                 "ban_duration_minutes = excluded.ban_duration_minutes, name_blocklist = excluded.name_blocklist"),
                  {dj.id, enabled ? 1 : 0, requests, messages, window, duration, Wire::toText(blocklist)});
    tx.commit();
    return HttpResponse::ok();
}

// The devices list shows guests seen in the last 24 hours; every "last_seen"
// is written by Wire::isoNow() in one fixed-width form, so texts compare as times.
static constexpr qint64 kGuestDeviceWindowMs = 24LL * 60 * 60 * 1000;

HttpResponse ModerationRoutes::guests(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const qint64 nowS = Wire::nowMs() / 1000;
    QJsonArray devices;
    // The placeholders are bound in text order: the DJ and current second for the ban check, then
    // the event and the cutoff. A device is marked banned by a running ban for this event or for
    // no particular event; a ban tied to another event does not count.
    for (const QSqlRecord &r : m_ctx.db.rows(
             QStringLiteral("SELECT g.device_id, g.last_seen, g.guest_names, "
                            "(SELECT COUNT(*) FROM requests q WHERE q.event_id = g.event_id AND q.device_id = g.device_id) AS n, "
                            "EXISTS(SELECT 1 FROM bans b WHERE b.dj_id = ? AND b.device_id = g.device_id AND "
                            "(b.event_id IS NULL OR b.event_id = g.event_id) AND (b.expires_at IS NULL OR b.expires_at > ?)) "
                            "AS banned FROM guest_devices g WHERE g.event_id = ? AND g.last_seen >= ? ORDER BY g.last_seen DESC"),
             {dj.id, nowS, eventId, Wire::isoFromMs(Wire::nowMs() - kGuestDeviceWindowMs)})) {
        // The ids of the device's requests that are still pending, oldest id first. "requestCount"
        // covers every status, so a device with five requests, two of them pending, reports 5 and
        // a list of two ids.
        QJsonArray open;
        for (const QSqlRecord &q : m_ctx.db.rows(QStringLiteral("SELECT id FROM requests WHERE event_id = ? AND device_id = ? "
                                                                "AND status = 'pending' ORDER BY id"),
                                                 {eventId, r.value("device_id").toString()}))
            open.append(q.value(0).toLongLong());
        devices.append(QJsonObject{{"deviceId", r.value("device_id").toString()},
                                   {"requestCount", r.value("n").toLongLong()},
                                   {"lastSeen", r.value("last_seen").toString()},
                                   {"guestNames", Wire::arrayFromText(r.value("guest_names").toString())},
                                   {"isBanned", r.value("banned").toInt() != 0},
                                   {"openRequestIds", open}});
    }
    return HttpResponse::json({{"devices", devices}});
}
