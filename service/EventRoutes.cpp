/*
 * Answers the HTTP routes of events: creating them, PIN sign-in, tracks, requests, messages,
 * broadcasts, ads, preferences, images and the DJ's own lists. registerRoutes() binds paths to
 * methods. A handler that changes an owned event identifies the DJ, loads the event through
 * ownedEvent(), checks the input, writes in one transaction and commits. Notices to live clients
 * go out after the commit, so nobody is told of a change that was not stored. Errors leave a
 * handler as exceptions, before its commit.
 */
#include "EventRoutes.h"

#include <QTimer>

#include "DiskSync.h"
#include "HttpError.h"
#include "JsonInput.h"
#include "Multipart.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "Wire.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Shared by the filter of getRequests() and the check of updateRequest(). Both error texts spell
// the words out, so a new status must be added there too.
const QStringList kStatuses{QStringLiteral("pending"), QStringLiteral("confirmed"), QStringLiteral("declined"),
                            QStringLiteral("played")};

bool validEventId(const QString &id)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // "/console/" is the web console's page, not an event's guest page.
    return shape.match(id).hasMatch() && id.compare(QLatin1String("console"), Qt::CaseInsensitive) != 0;
}

// Turns a search text into a LIKE pattern that finds it anywhere, with LIKE's own signs taken
// literally: 50%_a becomes %50\%\_a%. The query must say ESCAPE '\' for this to work, as
// getTracks() does.
QString likePattern(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; later, the ones added before % and _ would be doubled and lose their
    // effect.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Compares the first eight bytes with the PNG signature; shorter data does not match. The image
// itself is not decoded.
bool isPng(const QByteArray &data)
{
    return data.startsWith(QByteArray::fromHex("89504e470d0a1a0a"));
}

// Validates one preference key of a PATCH and returns the value to store
// (Undefined removes an optional key). Unknown keys are dropped.
QJsonValue checkPreference(const QString &key, const QJsonValue &value)
{
    // Each key belongs to one of these groups, and the group decides its check. A preference not
    // listed in one of them, nor handled by name below, is dropped without an error.
    static const QStringList texts{"eventName", "djName", "eventType", "tipPaypalLink"};
    static const QStringList optionalTexts{"bannerUrl", "logoUrl", "accentColor", "welcomeMessage",
                                           "activeDjSoftware", "djSoftwarePlaylistId", "startsAt"};
    static const QStringList integers{"maxRequestsPerGuest", "maxVotesPerGuest", "voteOnlyThreshold",
                                      "voteOnlyCustomThreshold", "activityVoteOnlyThreshold",
                                      "activityVoteOnlyWindowMinutes", "messageCooldownSeconds",
                                      "guestMessageCooldownMinutes"};
    static const QStringList optionalIntegers{"djProfileId", "activePlaylistId", "activeLibraryId"};
    static const QStringList booleans{"tipEnabled", "showNowPlaying", "voteOnlyMode", "activityVoteOnlyEnabled"};
    static const QStringList integerLists{"tipAmounts", "libraryIds"};
    static const QStringList templates{"replyTemplates", "guestMessageTemplates", "broadcastTemplates"};

    // The checks below count on this not returning: after a failed check the code goes on to use
    // the value, as with *n for the whole numbers.
    auto bad = [&key](const char *what) {
        JsonInput::fail(QStringLiteral("\"%1\" must be %2").arg(key, QLatin1String(what)));
    };
    if (texts.contains(key) || optionalTexts.contains(key)) {
        // Null removes an optional text. For a required one it falls through to the string check
        // and is refused.
        if (value.isNull() && optionalTexts.contains(key))
            return QJsonValue::Undefined;
        if (!value.isString() || value.toString().size() > 2000)
            bad("a string of at most 2000 characters");
        return value;
    }
    if (integers.contains(key) || optionalIntegers.contains(key)) {
        if (value.isNull() && optionalIntegers.contains(key))
            return QJsonValue::Undefined;
        // The range, both ends included, is wide enough for ids and counts alike. What is stored
        // is the parsed integer, not the value as it was sent.
        const auto n = JsonInput::exactInteger(value);
        if (!n || *n < -1'000'000'000LL || *n > 1'000'000'000'000LL)
            bad("a whole number");
        return QJsonValue(*n);
    }
    if (booleans.contains(key)) {
        if (!value.isBool())
            bad("true or false");
        return value;
    }
    if (integerLists.contains(key)) {
        if (!value.isArray() || value.toArray().size() > 1000)
            bad("an array of whole numbers");
        // Every element is checked here, so updatePreferences() can read libraryIds with
        // toInteger() without meeting its default of 0.
        for (const QJsonValue &v : value.toArray()) {
            if (!JsonInput::exactInteger(v))
                bad("an array of whole numbers");
        }
        return value;
    }
    if (key == QLatin1String("djSoftwarePlaylistIds")) {
        if (!value.isObject())
            bad("an object of strings");
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString())
                bad("an object of strings");
        }
        return value;
    }
    if (templates.contains(key)) {
        if (!value.isArray() || value.toArray().size() > 500)
            bad("an array of {\"text\", \"language\"} objects");
        QJsonArray clean;
        for (const QJsonValue &v : value.toArray()) {
            // toObject() gives an empty object for anything else, so it can be called before the
            // isObject() test.
            const QJsonObject t = v.toObject();
            if (!v.isObject() || !t.value("text").isString() || !t.value("language").isString())
                bad("an array of {\"text\", \"language\"} objects");
            // Built anew from the two known fields, so whatever else a template carried is not
            // stored.
            clean.append(QJsonObject{{"text", t.value("text")}, {"language", t.value("language")}});
        }
        return clean;
    }
    return QJsonValue::Undefined;
}

} // namespace

EventRoutes::EventRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void EventRoutes::registerRoutes(Router &router)
{
    // Wraps a method as a handler. The wrapper keeps the plain this pointer, so this object must
    // live as long as the router may call its handlers.
    auto bind = [this](HttpResponse (EventRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    // After a failed sync the store takes no writes until a restart: the
    // health check says so (503), so the app and a venue's monitor see it.
    router.addGuest("GET", "/api/health", [this](HttpRequest &) {
        if (m_ctx.db.disk().failed())
            return HttpResponse::json({{"status", "writes_stopped"},
                                       {"error", "a sync to disk failed; nothing can be stored until the service "
                                                 "is started again"},
                                       {"code", "storage_failed"}},
                                      503);
        return HttpResponse::json({{"status", "ok"}});
    });
    // Only with --dev and only for callers on this machine: what the DJ's
    // lists cost the service so far (tests read it).
    router.addOpen("GET", "/api/dev/lists", [this](HttpRequest &r) {
        // Both conditions must hold. Anyone else gets a plain 404 instead of a refusal that would
        // admit the route exists.
        if (!m_ctx.config.devMode || !r.peer.isLoopback())
            throw HttpError(404, QStringLiteral("not found"));
        return HttpResponse::json({{"requestListReads", qint64(m_ctx.shared.requestListReads)},
                                   {"messageListReads", qint64(m_ctx.shared.messageListReads)},
                                   {"listPushes", qint64(m_ctx.shared.listPushes)},
                                   {"listPushesHeld", qint64(m_ctx.shared.listPushesHeld)},
                                   {"lastListPushCostNs", qint64(m_ctx.shared.lastListPushCostNs)},
                                   {"lastListPushWrites", qint64(m_ctx.shared.lastListPushWrites)},
                                   {"listWritesSincePush", qint64(m_ctx.shared.listWritesSincePush)},
                                   {"listPushCostsCharged", qint64(m_ctx.shared.listPushCostsCharged)}});
    });
    router.addOpen("POST", "/api/events", bind(&EventRoutes::createEvent));
    router.addOpen("POST", "/api/events/{}/dj-auth", bind(&EventRoutes::djAuth));
    router.addOpen("GET", "/api/events/{}", bind(&EventRoutes::getEvent));
    router.addOpen("GET", "/api/events/{}/tracks", bind(&EventRoutes::getTracks));
    router.addOpen("GET", "/api/events/{}/requests", bind(&EventRoutes::getRequests));
    // The full message list names every guest's session and device: it is the owner's only.
    router.add("GET", "/api/events/{}/messages", [this](HttpRequest &r) {
        // The order matters: the DJ is known before ownedEvent() is asked, and the list is read
        // only after that has let the event through.
        const DjIdentity dj = m_ctx.requireDj(r);
        const QString id = m_ctx.ownedEvent(dj, r.param(0)).value("id").toString();
        return HttpResponse::content(m_ctx.messageList(id), "application/json");
    });
    router.addOpen("GET", "/api/events/{}/stats", [this](HttpRequest &r) {
        return HttpResponse::json(m_ctx.stats(m_ctx.event(r.param(0)).value("id").toString()));
    });
    router.addOpen("GET", "/api/events/{}/preferences", [this](HttpRequest &r) {
        return HttpResponse::json({{"preferences", m_ctx.preferences(m_ctx.event(r.param(0)))}});
    });
    router.add("PATCH", "/api/events/{}/active", bind(&EventRoutes::setActive));
    router.add("PATCH", "/api/events/{}/requests/{}", bind(&EventRoutes::updateRequest));
    router.add("DELETE", "/api/events/{}/messages/{}", bind(&EventRoutes::deleteMessage));
    router.add("DELETE", "/api/events/{}/messages", bind(&EventRoutes::deleteMessages));
    router.add("POST", "/api/events/{}/messages/{}/reply", bind(&EventRoutes::replyToMessage));
    router.add("POST", "/api/events/{}/now-playing", bind(&EventRoutes::nowPlaying));
    router.add("POST", "/api/events/{}/broadcast", bind(&EventRoutes::broadcast));
    router.add("POST", "/api/events/{}/ads/active", bind(&EventRoutes::showAd));
    router.add("DELETE", "/api/events/{}/ads/active", bind(&EventRoutes::hideAd));
    router.add("GET", "/api/events/{}/ads/active", bind(&EventRoutes::shownAd));
    router.add("PATCH", "/api/events/{}/preferences", bind(&EventRoutes::updatePreferences));
    router.add("POST", "/api/events/{}/upload", bind(&EventRoutes::uploadImage), 10LL * 1024 * 1024);
    router.addGuest("GET", "/uploads/{}", bind(&EventRoutes::getUpload));
    router.add("GET", "/api/dj/events", bind(&EventRoutes::djEvents));
    router.add("GET", "/api/dj/stats", bind(&EventRoutes::djStats));
    router.add("GET", "/api/dj/profile", bind(&EventRoutes::djProfile));
}

HttpResponse EventRoutes::createEvent(HttpRequest &request)
{
    const JsonInput in = JsonInput::parse(request.body);
    // The presence of the key alone picks the form. A djProfileId of the wrong type is therefore
    // refused there and does not fall back to the form below.
    if (in.object().contains(QStringLiteral("djProfileId")))
        return createEventForProfile(request, in);
    // Signing in is optional at this point: the holder of a known event's PIN may re-create it
    // without a token. A new event demands the token further down.
    const auto dj = m_ctx.auth.optionalDj(request);
    const QString djName = in.string("djName", 200).trimmed();
    const QString eventName = in.string("eventName", 200).trimmed();
    // Unlike the names the PIN is not trimmed: spaces count, here and in djAuth().
    const QString pin = in.string("djPin", 64);
    if (pin.isEmpty())
        JsonInput::fail(QStringLiteral("\"djPin\" must not be empty"));
    const std::optional<QString> givenId = in.optionalString("id", 64);
    if (givenId && !validEventId(*givenId))
        JsonInput::fail(QStringLiteral("\"id\" may hold only letters, digits, '-' and '_' (at most 64)"));

    Database &db = m_ctx.db;
    // Opened before the lookup, so the test whether the id exists and the write that depends on it
    // belong to one transaction.
    Database::Transaction tx(db);
    QString id;
    if (givenId) {
        id = *givenId;
        if (const auto existing = db.row(QStringLiteral("SELECT * FROM events WHERE id = ?"), {id})) {
            // Re-creation of a known event: only its owner or the holder of its PIN may do it.
            const bool owner = dj && existing->value("dj_id").toLongLong() == dj->id;
            const bool pinMatches = Wire::constantTimeEquals(existing->value("dj_pin").toString().toUtf8(), pin.toUtf8());
            if (!owner && !pinMatches)
                throw HttpError(409, QStringLiteral("an event with this id already exists"));
            // COALESCE keeps an owner the event already has; an event without one goes to the
            // signed-in caller, or stays without when there is no token. An owner may set a new
            // PIN this way without knowing the old one. is_active and created_at stay as they
            // were, and the answer is 200, where a new event gives 201.
            db.exec(QStringLiteral("UPDATE events SET dj_name = ?, event_name = ?, dj_pin = ?, "
                                   "dj_id = COALESCE(dj_id, ?) WHERE id = ?"),
                    {djName, eventName, pin, dj ? QVariant(dj->id) : QVariant(), id});
            tx.commit();
            ServiceLog::info(QStringLiteral("event %1 re-created"), id);
            return HttpResponse::json({{"id", id}, {"djName", djName}, {"eventName", eventName}});
        }
    } else {
        // Drawn inside the transaction that inserts the event, so the id found free is used before
        // the transaction ends.
        id = newEventId(db);
    }
    // A new event always has an owner: one made without a token would vanish
    // from its DJ's list and stay open for anyone to claim.
    if (!dj)
        throw HttpError::tokenRefused(QStringLiteral("a new event needs the DJ's bearer token"), false);
    // dj holds a value from here on, as the case without one has just thrown. The event starts
    // active.
    db.exec(QStringLiteral("INSERT INTO events (id, dj_id, dj_name, event_name, dj_pin, is_active, created_at) "
                           "VALUES (?, ?, ?, ?, ?, 1, ?)"),
            {id, dj->id, djName, eventName, pin, Wire::isoNow()});
    tx.commit();
    ServiceLog::info(QStringLiteral("event %1 created (%2)"), id, eventName);
    return HttpResponse::json({{"id", id}, {"djName", djName}, {"eventName", eventName}}, 201);
}

HttpResponse EventRoutes::createEventForProfile(HttpRequest &request, const JsonInput &in)
{
    // The signed-in DJ's form: the event belongs to one of the DJ's profiles,
    // whose name it takes.
    const DjIdentity dj = m_ctx.requireDj(request);
    // Refused rather than ignored, so a caller that sends a name learns that it would have no
    // effect.
    if (in.object().contains(QStringLiteral("djName")))
        JsonInput::fail(QStringLiteral("\"djName\" comes from the profile"));
    const QString eventName = in.string("eventName", 200).trimmed();
    const QString pin = in.string("djPin", 64);
    if (pin.isEmpty())
        JsonInput::fail(QStringLiteral("\"djPin\" must not be empty"));
    const qint64 profileId = in.integer("djProfileId", 1, std::numeric_limits<qint64>::max());
    const std::optional<QString> startsAt = in.optionalString("startsAt", 64);
    // The pattern demands seconds and a zone, which Qt's ISO parser would let pass when absent.
    // The parser then checks the calendar: 2026-02-30T20:00:00Z fits the pattern but is no valid
    // date.
    static const QRegularExpression strictIso(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (startsAt && (!strictIso.match(*startsAt).hasMatch() || !QDateTime::fromString(*startsAt, Qt::ISODate).isValid()))
        JsonInput::fail(QStringLiteral("\"startsAt\" must be a date-time such as 2026-05-01T20:00:00Z"));

    Database &db = m_ctx.db;
    Database::Transaction tx(db);
    // The DJ's id is part of the condition, so another DJ's profile gives the same 404 as one that
    // does not exist.
    const auto profile = db.row(QStringLiteral("SELECT profile_name FROM profiles WHERE id = ? AND dj_id = ?"),
                                {profileId, dj.id});
    if (!profile)
        throw HttpError(404, QStringLiteral("profile not found"));
    const QString djName = profile->value("profile_name").toString();
    const QString id = newEventId(db);
    // The profile's name is copied into the event's own row. Without a start time starts_at is
    // NULL, which djEvents() leaves out of its answer.
    db.exec(QStringLiteral("INSERT INTO events (id, dj_id, dj_name, event_name, dj_pin, is_active, created_at, starts_at) "
                           "VALUES (?, ?, ?, ?, ?, 1, ?, ?)"),
            {id, dj.id, djName, eventName, pin, Wire::isoNow(), startsAt ? QVariant(*startsAt) : QVariant()});
    tx.commit();
    ServiceLog::info(QStringLiteral("event %1 created for profile %2 (%3)"), id, profileId, eventName);
    return HttpResponse::json({{"id", id}, {"djName", djName}, {"eventName", eventName}}, 201);
}

HttpResponse EventRoutes::djAuth(HttpRequest &request)
{
    const QString eventId = request.param(0);
    // Wrong PINs are counted per event and caller address, so failures at one event do not lock
    // the same caller out of another, nor other addresses out of this one.
    const QString key = eventId + QLatin1Char('|') + request.peer.toString();
    const qint64 now = Wire::nowMs();
    // Asked before the event is loaded and the PIN compared: while the limit holds, even the right
    // PIN gets 429.
    if (m_ctx.pinLimiter.exhausted(key, now)) {
        // Rounded up to whole seconds, so the caller is not sent back too early: 1500 ms gives 2
        // and 1 ms gives 1, where plain division would give 0.
        const qint64 wait = (m_ctx.pinLimiter.retryAfterMs(key, now) + 999) / 1000;
        HttpResponse r = HttpResponse::error(429, QStringLiteral("too many wrong PINs; try again in %1 s").arg(wait));
        r.addHeader("Retry-After", QByteArray::number(wait));
        return r;
    }
    const QSqlRecord event = m_ctx.event(eventId);
    const JsonInput in = JsonInput::parse(request.body);
    const QString pin = in.string("pin", 64);
    if (!Wire::constantTimeEquals(event.value("dj_pin").toString().toUtf8(), pin.toUtf8())) {
        // Only a PIN that was compared and found wrong is counted; an empty or mistyped one counts
        // like any other.
        m_ctx.pinLimiter.record(key, now);
        ServiceLog::info(QStringLiteral("wrong PIN for event %1 from %2"), eventId, request.peer);
        return HttpResponse::json({{"success", false}, {"error", "wrong PIN"}}, 401);
    }
    // The right PIN wipes the count, so earlier slips do not add up with later ones.
    m_ctx.pinLimiter.clear(key);
    return HttpResponse::json({{"success", true},
                               {"eventName", event.value("event_name").toString()},
                               {"djName", event.value("dj_name").toString()}});
}

HttpResponse EventRoutes::getEvent(HttpRequest &request)
{
    return HttpResponse::json(m_ctx.eventJson(m_ctx.event(request.param(0))));
}

HttpResponse EventRoutes::getTracks(HttpRequest &request)
{
    const QSqlRecord event = m_ctx.event(request.param(0));
    const QList<qint64> libraries = m_ctx.eventTrackLibraries(event);

    // Written straight to JSON text: the app reads a whole library of tens
    // of thousands of tracks at once, on the thread every guest waits for.
    QByteArray body("{");
    // Named only when exactly one library serves the event; with none or several the key is left
    // out and readers must do without it.
    if (libraries.size() == 1)
        body.append("\"library_id\":").append(QByteArray::number(libraries.first())).append(',');
    body.append("\"tracks\":[");
    // Without libraries the query would hold an empty IN list, so it is skipped and the answer is
    // an empty tracks array.
    if (!libraries.isEmpty()) {
        QString sql = QStringLiteral("SELECT %1 FROM tracks WHERE library_id IN (").arg(QLatin1String(Wire::kTrackColumns));
        QVariantList binds;
        // One placeholder for each library, in step with binds. Libraries 4 and 9 with q=abba give
        // IN (?, ?) and two LIKE placeholders, bound to 4, 9, %abba%, %abba%.
        for (int i = 0; i < libraries.size(); ++i) {
            sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
            binds.append(libraries.at(i));
        }
        sql += QLatin1Char(')');
        const QString q = request.queryValue(QStringLiteral("q")).trimmed();
        if (!q.isEmpty()) {
            // The brackets keep the library condition in force for both halves of the OR; without
            // them an artist match from any library would come through.
            sql += QStringLiteral(" AND (title LIKE ? ESCAPE '\\' OR artist LIKE ? ESCAPE '\\')");
            binds << likePattern(q) << likePattern(q);
        }
        // Tested by presence, unlike q: an empty source asks for tracks whose source is empty,
        // while an empty q does not filter at all.
        if (request.query.hasQueryItem(QStringLiteral("source"))) {
            sql += QStringLiteral(" AND source = ?");
            binds << request.queryValue(QStringLiteral("source"));
        }
        sql += QStringLiteral(" ORDER BY id");
        QSqlQuery rows = m_ctx.db.exec(sql, binds);
        bool first = true;
        // Rows are written as they are read, without a JSON object for each track in between. The
        // comma goes before every row but the first.
        while (rows.next()) {
            if (!first)
                body.append(',');
            first = false;
            Wire::appendTrack(body, rows);
        }
    }
    body.append("]}");
    return HttpResponse::content(std::move(body), "application/json");
}

HttpResponse EventRoutes::getRequests(HttpRequest &request)
{
    const QString eventId = m_ctx.event(request.param(0)).value("id").toString();
    const QString status = request.queryValue(QStringLiteral("status"));
    // A status that is given must be a known one, so "status=" with nothing after it is refused.
    // When it is absent, requestList() gets an empty string.
    if (request.query.hasQueryItem(QStringLiteral("status")) && !kStatuses.contains(status))
        throw HttpError(400, QStringLiteral("status must be pending, confirmed, declined or played"));
    return HttpResponse::content(m_ctx.requestList(eventId, status), "application/json");
}

HttpResponse EventRoutes::setActive(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const bool active = JsonInput::parse(request.body).boolean("active");
    Database::Transaction tx(m_ctx.db);
    // The id comes from the loaded row, and ownedEvent() has already tied it to this DJ, so the
    // update needs no further condition.
    m_ctx.db.exec(QStringLiteral("UPDATE events SET is_active = ? WHERE id = ?"), {active ? 1 : 0, eventId});
    tx.commit();
    ServiceLog::info(QStringLiteral("event %1 is %2"), eventId, active ? "online" : "offline");
    // Guests get a hint without any data; what changed is theirs to fetch.
    m_ctx.live.hintGuests(eventId, QStringLiteral("event-changed"));
    return HttpResponse::ok();
}

HttpResponse EventRoutes::updateRequest(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const qint64 requestId = ServiceContext::idParam(request, 1);
    const QString status = JsonInput::parse(request.body).string("status", 20);
    if (!kStatuses.contains(status))
        JsonInput::fail(QStringLiteral("\"status\" must be pending, confirmed, declined or played"));
    Database::Transaction tx(m_ctx.db);
    // The status is bound twice, as the new value and for the CASE. confirmed_at keeps the first
    // confirmation: a request confirmed at 20:00, then played, then confirmed again at 21:00 still
    // says 20:00. The event's id in the condition keeps a DJ from changing another event's request
    // through an event of their own.
    const int changed = m_ctx.db.changes(
        QStringLiteral("UPDATE requests SET status = ?, confirmed_at = CASE WHEN ? = 'confirmed' "
                       "THEN COALESCE(confirmed_at, ?) ELSE confirmed_at END WHERE id = ? AND event_id = ?"),
        {status, status, Wire::isoNow(), requestId, eventId});
    // No row fits both ids: the request is unknown or belongs to another event, and the answer
    // does not tell which. The throw comes before the commit and the notice.
    if (changed == 0)
        throw HttpError(404, QStringLiteral("request not found"));
    tx.commit();
    m_ctx.publishRequests(eventId, false, requestId);
    return HttpResponse::ok();
}

HttpResponse EventRoutes::deleteMessage(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const qint64 messageId = ServiceContext::idParam(request, 1);
    Database::Transaction tx(m_ctx.db);
    // Deleting and testing are one statement, so there is no gap between them. As in
    // updateRequest(), the event's id must match too.
    if (m_ctx.db.changes(QStringLiteral("DELETE FROM messages WHERE id = ? AND event_id = ?"), {messageId, eventId}) == 0)
        throw HttpError(404, QStringLiteral("message not found"), QStringLiteral("message_not_found"));
    tx.commit();
    m_ctx.publishMessages(eventId, {messageId});
    return HttpResponse::ok();
}

HttpResponse EventRoutes::deleteMessages(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    // "upTo": the newest message of the list the DJ was shown; what came
    // later (ids only grow) stays. Without it every message goes.
    std::optional<qint64> upTo;
    // Tested by presence, so an empty or malformed upTo is refused. Taking it as absent would
    // delete every message of the event.
    if (request.query.hasQueryItem(QStringLiteral("upTo"))) {
        // At most 18 digits, which a 64-bit integer holds in full (it takes any 18-digit number),
        // so toLongLong() cannot overflow.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        const QString text = request.queryValue(QStringLiteral("upTo"));
        if (!digits.match(text).hasMatch())
            throw HttpError(400, QStringLiteral("\"upTo\" must be a message id"), QStringLiteral("invalid_input"));
        upTo = text.toLongLong();
    }
    Database::Transaction tx(m_ctx.db);
    if (upTo)
        m_ctx.db.exec(QStringLiteral("DELETE FROM messages WHERE event_id = ? AND id <= ?"), {eventId, *upTo});
    else
        m_ctx.db.exec(QStringLiteral("DELETE FROM messages WHERE event_id = ?"), {eventId});
    tx.commit();
    // Many ids may be gone at once, so the whole list is announced instead of single messages.
    // This happens even when nothing matched.
    m_ctx.publishMessages(eventId, {ServiceContext::kWholeList});
    return HttpResponse::ok();
}

HttpResponse EventRoutes::replyToMessage(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord event = m_ctx.ownedEvent(dj, request.param(0));
    const QString eventId = event.value("id").toString();
    const qint64 messageId = ServiceContext::idParam(request, 1);
    const JsonInput in = JsonInput::parse(request.body);
    const QString content = in.string("content", 2000).trimmed();
    in.string("sessionId", 128); // sent by the app; the answered message names the session
    if (content.isEmpty())
        JsonInput::fail(QStringLiteral("\"content\" must not be empty"));

    Database::Transaction tx(m_ctx.db);
    // The reply goes to the guest who wrote the message, whatever session
    // text came with it.
    const auto answered = m_ctx.db.row(QStringLiteral("SELECT session_id FROM messages WHERE id = ? AND event_id = ?"),
                                       {messageId, eventId});
    if (!answered)
        throw HttpError(404, QStringLiteral("message not found"), QStringLiteral("message_not_found"));
    // May differ from the session the app sent; from here on only this one is used.
    const QString sessionId = answered->value(0).toString();
    // Answering a message marks it read. The id alone is enough, since the row was just found
    // under this event in the same transaction.
    m_ctx.db.exec(QStringLiteral("UPDATE messages SET is_read = 1 WHERE id = ?"), {messageId});
    // One time text for the stored reply and the live notice, so a guest sees the same created_at
    // in both.
    const QString now = Wire::isoNow();
    // The reply is a message row of its own in the guest's session: already read, marked as the
    // DJ's, without a device and under the event's DJ name.
    const qint64 replyId = m_ctx.db.insert(
        QStringLiteral("INSERT INTO messages (event_id, content, is_read, created_at, guest_name, session_id, "
                       "device_id, is_dj_reply, message_type, created_ms) VALUES (?, ?, 1, ?, ?, ?, '', 1, 'message', ?)"),
        {eventId, content, now, event.value("dj_name").toString(), sessionId, Wire::nowMs()});
    tx.commit();
    // Two entries changed: the answered message is now read and the reply is new.
    m_ctx.publishMessages(eventId, {messageId, replyId});
    // Goes to the one session that wrote the message, not to all guests of the event.
    m_ctx.live.emitToSession(eventId, sessionId, QStringLiteral("dj-reply"),
                             QJsonObject{{"content", content}, {"created_at", now}});
    return HttpResponse::ok();
}

HttpResponse EventRoutes::nowPlaying(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const JsonInput in = JsonInput::parse(request.body);
    const QString title = in.string("title", 500);
    const QString artist = in.string("artist", 500);
    // Taken once, so the stored row and the payload sent below carry the same time.
    const QString now = Wire::isoNow();
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("UPDATE events SET now_title = ?, now_artist = ?, now_updated_at = ? WHERE id = ?"),
                  {title, artist, now, eventId});
    tx.commit();
    // The DJ's side and the guests get the same payload, though on different ways: the DJ's as an
    // event, the guests' as a hint that carries it.
    const QJsonObject payload{{"track_title", title}, {"track_artist", artist}, {"updated_at", now}};
    m_ctx.live.emitToDj(eventId, QStringLiteral("now-playing"), payload);
    m_ctx.live.hintGuests(eventId, QStringLiteral("now-playing"), payload);
    return HttpResponse::ok();
}

HttpResponse EventRoutes::broadcast(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const JsonInput in = JsonInput::parse(request.body);
    const QString content = in.string("content", 2000);
    const std::optional<QString> adHtml = in.optionalString("ad_html", 256 * 1024);
    const std::optional<QString> imageUrl = in.optionalString("imageUrl", 2000);
    // Text may be blank only when ad markup comes with it. An image alone is not enough.
    if (content.trimmed().isEmpty() && !adHtml)
        JsonInput::fail(QStringLiteral("\"content\" must not be empty"));
    Database::Transaction tx(m_ctx.db);
    // The text is stored and sent as it came; trimming above served the test only. Absent options
    // become NULL.
    m_ctx.db.exec(QStringLiteral("INSERT INTO broadcasts (event_id, content, image_url, ad_html, created_at) VALUES (?, ?, ?, ?, ?)"),
                  {eventId, content, imageUrl ? QVariant(*imageUrl) : QVariant(),
                   adHtml ? QVariant(*adHtml) : QVariant(), Wire::isoNow()});
    tx.commit();
    // Options that were not given are left out of the payload rather than sent as null. Note the
    // two spellings: ad_html comes in, adHtml goes out.
    QJsonObject payload{{"content", content}};
    if (imageUrl)
        payload.insert("imageUrl", *imageUrl);
    if (adHtml)
        payload.insert("adHtml", *adHtml);
    m_ctx.live.emitToGuests(eventId, QStringLiteral("broadcast"), payload);
    ServiceLog::info(QStringLiteral("broadcast to event %1"), eventId);
    return HttpResponse::ok();
}

HttpResponse EventRoutes::showAd(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    const JsonInput in = JsonInput::parse(request.body);
    const QString html = in.string("html", 256 * 1024);
    const QString type = in.string("type", 64);
    if (type != QLatin1String("banner") && type != QLatin1String("interstitial"))
        JsonInput::fail(QStringLiteral("\"type\" must be \"banner\" or \"interstitial\""));
    // From one second to a day (86400). Required for a banner as well, although only an
    // interstitial ends by it.
    const qint64 duration = in.integer("durationSeconds", 1, 24 * 3600);
    // The DJ's ad it shows, so the app finds its active ad again after a restart.
    const std::optional<QString> adId = in.optionalString("adId", 64);
    // The length test leaves only the 36-character form without braces, which the parser alone
    // would not insist on. Text that is no UUID parses to the null one and is refused, as is the
    // null UUID itself.
    const QUuid adUuid = adId ? QUuid::fromString(*adId) : QUuid();
    if (adId && (adUuid.isNull() || adId->size() != 36))
        JsonInput::fail(QStringLiteral("\"adId\" must be a UUID"));
    QJsonObject ad{{"html", html}, {"type", type}, {"durationSeconds", duration}};
    // A full-screen ad ends by itself; a banner stays until the next ad or DELETE.
    QString expiresAt;
    if (type == QLatin1String("interstitial")) {
        // For 30 seconds this is now plus 30000 ms. The text is stored with the ad and given to
        // the timer below, so both speak of the same moment.
        expiresAt = Wire::isoFromMs(Wire::nowMs() + duration * 1000);
        ad.insert("expiresAt", expiresAt);
    }
    Database::Transaction tx(m_ctx.db);
    // A copy: the adId goes into the stored ad only, and the ad-show notices to the DJ and the
    // guests go without it. It is kept in upper case without braces, however it was written.
    QJsonObject stored = ad;
    if (adId)
        stored.insert("adId", adUuid.toString(QUuid::WithoutBraces).toUpper());
    m_ctx.db.exec(QStringLiteral("UPDATE events SET active_ad = ? WHERE id = ?"), {Wire::toText(stored), eventId});
    tx.commit();
    m_ctx.live.emitToDj(eventId, QStringLiteral("ad-show"), ad);
    m_ctx.live.emitToGuests(eventId, QStringLiteral("ad-show"), ad);
    // Only an interstitial has an end. The time text names the showing this timer was set for, as
    // another ad may have taken its place by the time it fires.
    if (!expiresAt.isEmpty()) {
        ServiceContext *ctx = &m_ctx;
        // m_ctx.live is the timer's context object, so a pending timer does not fire once it is
        // gone. The timer exists in memory only; the expiresAt stored with the ad outlives it.
        QTimer::singleShot(std::chrono::seconds(duration), &m_ctx.live,
                           [ctx, eventId, expiresAt] { ctx->expireAd(eventId, expiresAt); });
    }
    return HttpResponse::ok();
}

HttpResponse EventRoutes::shownAd(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonObject ad = m_ctx.activeAd(m_ctx.ownedEvent(dj, request.param(0)), true);
    // The markup may be up to 256 KiB and the caller needs only to know which ad is shown, so it
    // is taken out. No ad gives null, not an empty object.
    ad.remove("html");
    return HttpResponse::json({{"ad", ad.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ad)}});
}

HttpResponse EventRoutes::hideAd(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString eventId = m_ctx.ownedEvent(dj, request.param(0)).value("id").toString();
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("UPDATE events SET active_ad = NULL WHERE id = ?"), {eventId});
    tx.commit();
    // Sent whether or not an ad was showing, so hiding twice does no more than repeat the notice.
    m_ctx.live.emitToDj(eventId, QStringLiteral("ad-hide"));
    m_ctx.live.emitToGuests(eventId, QStringLiteral("ad-hide"));
    return HttpResponse::ok();
}

HttpResponse EventRoutes::updatePreferences(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord event = m_ctx.ownedEvent(dj, request.param(0));
    const QString eventId = event.value("id").toString();
    const JsonInput in = JsonInput::parse(request.body);
    const QJsonObject body = in.object();

    Database::Transaction tx(m_ctx.db);
    // A PIN change is a body of its own. Next to other keys djPin is an unknown preference, which
    // checkPreference() drops, and the PIN stays as it is. Nothing is published for a new PIN.
    if (body.size() == 1 && body.contains("djPin")) {
        const QString pin = in.string("djPin", 64);
        if (pin.isEmpty())
            JsonInput::fail(QStringLiteral("\"djPin\" must not be empty"));
        m_ctx.db.exec(QStringLiteral("UPDATE events SET dj_pin = ? WHERE id = ?"), {pin, eventId});
        tx.commit();
        ServiceLog::info(QStringLiteral("PIN of event %1 changed"), eventId);
        return HttpResponse::ok();
    }

    // The patch is laid over what is stored, so keys the body does not name keep their values.
    QJsonObject stored = Wire::objectFromText(event.value("preferences").toString());
    // One bad key throws here, before anything was written, so a patch is taken as a whole or not
    // at all. Undefined removes the key: that is how null clears an optional preference.
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QJsonValue value = checkPreference(it.key(), it.value());
        if (value.isUndefined())
            stored.remove(it.key());
        else
            stored.insert(it.key(), value);
    }
    // Names and start time live on the event itself.
    QString eventName = event.value("event_name").toString();
    // These start as the row's present values and are written back at the end, so a patch without
    // names leaves them alone.
    QString djName = event.value("dj_name").toString();
    // Three cases follow. A body with startsAt sets it, or clears it when it is null. One with
    // eventName but no startsAt clears it. One with neither, such as {"tipEnabled": true}, keeps
    // it.
    QVariant startsAt = event.value("starts_at");
    // take() reads the name and removes it from the preferences in one step, so it is not stored
    // twice. A blank name is ignored, and a long one is cut to 200 characters, the limit
    // createEvent() sets.
    if (const QString n = stored.take("eventName").toString(); !n.trimmed().isEmpty())
        eventName = n.trimmed().left(200);
    if (const QString n = stored.take("djName").toString(); !n.trimmed().isEmpty())
        djName = n.trimmed().left(200);
    // The app sends the whole record: with the names present and no start,
    // the start was removed.
    if (body.contains("startsAt"))
        startsAt = body.value("startsAt").isString() ? QVariant(body.value("startsAt").toString()) : QVariant();
    else if (body.contains("eventName"))
        startsAt = QVariant();
    // The column holds the start time, so the copy the loop put into the preferences goes.
    stored.remove("startsAt");
    // A list naming libraries makes the DJ's libraries among them the ones
    // that serve the event; an empty list keeps the links the imports made.
    if (const QJsonArray named = body.value("libraryIds").toArray(); !named.isEmpty()) {
        // Libraries of other DJs, or unknown ones, are left out silently. If 3 and 8 are named and
        // only 3 is this DJ's, the event is served by 3.
        QVariantList owned;
        for (const QJsonValue &v : named) {
            if (m_ctx.db.row(QStringLiteral("SELECT id FROM libraries WHERE id = ? AND dj_id = ?"), {v.toInteger(), dj.id}))
                owned.append(v.toInteger());
        }
        // When none of the named libraries is the DJ's, the present links stay, so a wrong list
        // does not leave the event without tracks.
        if (!owned.isEmpty()) {
            m_ctx.db.exec(QStringLiteral("DELETE FROM event_libraries WHERE event_id = ?"), {eventId});
            // OR IGNORE lets a library named twice in the list pass instead of failing the whole
            // update.
            for (const QVariant &libraryId : owned)
                m_ctx.db.exec(QStringLiteral("INSERT OR IGNORE INTO event_libraries (event_id, library_id) VALUES (?, ?)"),
                              {eventId, libraryId});
        }
    }
    // Preferences, names, start time and the library links above are stored by one commit, so no
    // reader finds half of the patch.
    m_ctx.db.exec(QStringLiteral("UPDATE events SET preferences = ?, event_name = ?, dj_name = ?, starts_at = ? WHERE id = ?"),
                  {Wire::toText(stored), eventName, djName, startsAt, eventId});
    tx.commit();
    m_ctx.publishPreferences(eventId);
    return HttpResponse::ok();
}

HttpResponse EventRoutes::uploadImage(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QSqlRecord event = m_ctx.ownedEvent(dj, request.param(0));
    const QString eventId = event.value("id").toString();
    const auto parts = Multipart::parse(request.header("content-type"), request.body);
    const Multipart::Part *type = Multipart::find(parts, QStringLiteral("type"));
    const Multipart::Part *image = Multipart::find(parts, QStringLiteral("image"));
    // Checked before use: find() may come back with null, and the type decides which preference is
    // replaced below.
    if (!type || (type->data != "banner" && type->data != "logo"))
        throw HttpError(400, QStringLiteral("part \"type\" must be banner or logo"));
    if (!image || !isPng(image->data))
        throw HttpError(400, QStringLiteral("part \"image\" must hold a PNG image"));

    // A fresh random name for every upload, so a new banner has a new address and a browser does
    // not go on showing a cached older one.
    const QString name = Wire::randomToken(16) + QStringLiteral(".png");
    const QString url = m_ctx.baseUrl(request) + QStringLiteral("/uploads/") + name;
    // The same keys a PATCH of the preferences takes, so an uploaded image can later be removed
    // there with null.
    const QString key = type->data == "banner" ? QStringLiteral("bannerUrl") : QStringLiteral("logoUrl");
    QJsonObject stored = Wire::objectFromText(event.value("preferences").toString());
    stored.insert(key, url);
    Database::Transaction tx(m_ctx.db);
    // The image and the preference that points to it are stored by one commit, so the address
    // guests are given has its image behind it.
    m_ctx.db.exec(QStringLiteral("INSERT INTO uploads (name, dj_id, data, created_at) VALUES (?, ?, ?, ?)"),
                  {name, dj.id, image->data, Wire::isoNow()});
    m_ctx.db.exec(QStringLiteral("UPDATE events SET preferences = ? WHERE id = ?"), {Wire::toText(stored), eventId});
    tx.commit();
    m_ctx.publishPreferences(eventId);
    return HttpResponse::json({{"url", url}});
}

HttpResponse EventRoutes::getUpload(HttpRequest &request)
{
    const auto row = m_ctx.db.row(QStringLiteral("SELECT data FROM uploads WHERE name = ?"), {request.param(0)});
    if (!row)
        throw HttpError(404, QStringLiteral("image not found"));
    // A fixed type, as uploadImage() takes nothing but data that begins as a PNG.
    HttpResponse r = HttpResponse::content(row->value("data").toByteArray(), "image/png");
    // Tells browsers to keep to the declared type and not to guess another from the content.
    r.addHeader("X-Content-Type-Options", "nosniff");
    return r;
}

HttpResponse EventRoutes::djEvents(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray events;
    // Newest first, with the id to settle events created at the same time, so the order does not
    // change between two calls.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM events WHERE dj_id = ? ORDER BY created_at DESC, id"),
                                             {dj.id})) {
        QJsonObject o{
            {"id", r.value("id").toString()},
            {"event_name", r.value("event_name").toString()},
            {"dj_name", r.value("dj_name").toString()},
            {"dj_pin", r.value("dj_pin").toString()},
            {"is_active", r.value("is_active").toInt() != 0},
            {"created_at", r.value("created_at").toString()},
        };
        // Left out rather than sent as null or an empty text when the event has no start time.
        if (!r.value("starts_at").isNull())
            o.insert("starts_at", r.value("starts_at").toString());
        events.append(o);
    }
    return HttpResponse::json({{"events", events}});
}

HttpResponse EventRoutes::djStats(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray events;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM events WHERE dj_id = ? ORDER BY created_at DESC, id"),
                                             {dj.id})) {
        const QString id = r.value("id").toString();
        // Counted anew for every event of the DJ, so the cost of this route grows with the number
        // of events.
        const QJsonObject counters = m_ctx.stats(id);
        QJsonObject o{
            {"eventId", id},
            {"eventName", r.value("event_name").toString()},
            {"djName", r.value("dj_name").toString()},
            {"createdAt", r.value("created_at").toString()},
        };
        // Only the counters named here are passed on; one added to stats() does not show up in
        // this answer until it is listed.
        for (const char *key : {"pending_count", "confirmed_count", "played_count", "declined_count", "total_votes",
                                "message_count", "unique_guests", "guest_count"})
            o.insert(QLatin1String(key), counters.value(QLatin1String(key)));
        events.append(o);
    }
    return HttpResponse::json({{"events", events}});
}

HttpResponse EventRoutes::djProfile(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // The token may outlive the account. Then it is refused like a bad token, not answered with
    // 404.
    const auto row = m_ctx.db.row(QStringLiteral("SELECT * FROM djs WHERE id = ?"), {dj.id});
    if (!row)
        throw HttpError::tokenRefused(QStringLiteral("account no longer exists"));
    // A role the configuration gives for this email wins over the one in the account's row, which
    // serves as the default.
    QJsonObject o{
        {"uuid", row->value("uuid").toString()},
        {"email", row->value("email").toString()},
        {"role", m_ctx.config.roleByEmail.value(row->value("email").toString(), row->value("role").toString())},
        {"createdAt", row->value("created_at").toString()},
    };
    if (!row->value("display_name").isNull())
        o.insert("displayName", row->value("display_name").toString());
    if (!row->value("last_login").isNull())
        o.insert("lastLogin", row->value("last_login").toString());
    return HttpResponse::json(o);
}

// Draws random ids until one is not taken. Both ways of creating an event call it inside their
// transaction, before the insert. With 31 signs in 8 places there are about 850 thousand million
// ids, so a second draw is rare.
QString newEventId(Database &db)
{
    // Without i, l, o, 0 and 1, which are easily mistaken for one another when an id is read out
    // or typed. All signs are ones validEventId() accepts.
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    for (;;) {
        QString id;
        // sizeof counts the closing zero byte, hence the minus one: 31 signs, and bounded(31)
        // gives 0 to 30. Without it an id could hold that byte.
        for (int i = 0; i < 8; ++i)
            id.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM events WHERE id = ?"), {id}).toInt() == 0)
            return id;
    }
}
