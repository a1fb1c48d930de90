/*
 * Answers the guests' side of an event: its pages and scripts, the event's state, song requests,
 * votes, messages, library search and contest entries. An action that writes goes through admit()
 * first, which finds the event and turns away closed events, banned devices, blocked names and too
 * many new devices. It then checks its own limits, writes its rows and the device's in one
 * transaction, and announces the change after the commit. The event's state is put together from
 * an EventPage kept per event and store version, to which each read adds what belongs to the
 * reading guest.
 */
#include "GuestRoutes.h"

#include "AddressCosts.h"
#include "ConnectionLimits.h"
#include "ContestDraw.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "PageLanguage.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "SongKey.h"
#include "Wire.h"

#include <algorithm>
#include <limits>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// How names and block-list words are compared: canonically composed and
// case-folded, so a word typed decomposed or in other capitals still matches.
QString blocklistForm(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
}

// Compared with QString::size(), which counts UTF-16 units: a character outside the basic plane,
// such as U+1F600, counts as two.
constexpr int kMaxNameLength = 60;
// Also cuts a search's text before songKey() folds it, so the folding costs little however long
// the query is.
constexpr int kMaxTitleLength = 200;
// Bounds the answer sent with a contest entry as well as a message.
constexpr int kMaxMessageLength = 500;
// Tracks one search of the guest page's library lists at most.
constexpr int kMaxLibraryResults = 25;
// A guest's search costs little whatever it is given. Its text is cut to
// the first words and characters (a title and an artist fit); each of its
// three steps reads at most kMaxSearchRowsRead rows (of every library, the
// event's or not, hidden or not, duplicates of songs already listed
// included); the index of the substring step is asked for the text's first
// kSearchPhraseChars characters only (a long phrase of common trigrams
// costs the index a hundred milliseconds), the rest is compared per row;
// and the search stops when it took kSearchBudgetMs of the thread's time.
// A search cut short by any of these answers what it found with
// "partial": true.
constexpr int kMaxSearchWords = 8;
constexpr int kMaxSearchChars = 64;
constexpr int kSearchPhraseChars = 24;
constexpr int kMaxSearchRowsRead = 500;
constexpr qint64 kSearchBudgetMs = 20;

// Takes an id from the body and throws unless it is a string of the expected shape. The shape has
// no '.', while a credential's device id starts with "dev."; admit() builds on that when it reads
// equal device and page ids as "no valid credential came".
QString checkedId(const QJsonObject &body, const QString &key)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{8,128}$"));
    const QJsonValue v = body.value(key);
    if (!v.isString() || !shape.match(v.toString()).hasMatch())
        JsonInput::fail(QStringLiteral("\"%1\" must be 8 to 128 letters, digits, '-' or '_'").arg(key));
    // "dj-reply" names the DJ's own replies in the message list; the app
    // leaves a guest's message under it out of every conversation.
    if (v.toString().compare(QLatin1String("dj-reply"), Qt::CaseInsensitive) == 0)
        JsonInput::fail(QStringLiteral("\"%1\" is reserved").arg(key));
    return v.toString();
}

HttpResponse resource(const QString &path, const QByteArray &type)
{
    // The pages are built into the program (compressed): each is unpacked
    // once, not at every phone's load.
    static QMutex mutex;
    // Entries are not dropped, so the map stays small because the callers pass fixed resource
    // paths. A path taken from a request would let it grow with each new address.
    static QHash<QString, QByteArray> unpacked;
    QByteArray bytes;
    {
        // Held while the file is unpacked too, so two threads asking for the same page at once do
        // not both unpack it. The response itself is built after the lock is released.
        QMutexLocker lock(&mutex);
        auto it = unpacked.constFind(path);
        if (it == unpacked.cend()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw HttpError(404, QStringLiteral("not found"), QStringLiteral("not_found"));
            it = unpacked.insert(path, file.readAll());
        }
        // This copy shares the kept bytes. A caller that edits the body, as languagePage() does,
        // detaches its own copy and leaves the kept page as it was.
        bytes = it.value();
    }
    HttpResponse r = HttpResponse::content(std::move(bytes), type);
    r.addHeader("X-Content-Type-Options", "nosniff");
    return r;
}

// The faces the ads' designs use (the app's model/WebFonts.h names them),
// served from Debian's font packages: a venue may have no internet, and a
// guest's phone is sent to no third party. Space Grotesk is not packaged by
// Debian; the nearest face it has (Manrope) is served under its name.
struct AdFont
{
    // Compared whole with the last part of the /fonts/ address.
    const char *name;
    const char *path;
    const char *type;
};
constexpr AdFont kAdFonts[] = {
    {"inter-300.otf", "/usr/share/fonts/opentype/inter/Inter-Light.otf", "font/otf"},
    {"inter-400.otf", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "font/otf"},
    {"inter-700.otf", "/usr/share/fonts/opentype/inter/Inter-Bold.otf", "font/otf"},
    {"space-grotesk-400.ttf", "/usr/share/fonts/truetype/manrope/Manrope-Regular.ttf", "font/ttf"},
    {"space-grotesk-700.ttf", "/usr/share/fonts/truetype/manrope/Manrope-Bold.ttf", "font/ttf"},
};

// The name from the address is compared with the table and does not become part of a file path, so
// nothing outside kAdFonts can be read through this route.
HttpResponse adFont(const QString &name)
{
    for (const AdFont &font : kAdFonts) {
        if (name != QLatin1String(font.name))
            continue;
        QFile file(QString::fromLatin1(font.path));
        if (!file.open(QIODevice::ReadOnly)) {
            // A listed font whose package is not installed ends in the same 404 as an unknown
            // name; this log line is what tells the two apart.
            ServiceLog::info(QStringLiteral("cannot read the font %1"), file.fileName());
            break;
        }
        HttpResponse r = HttpResponse::content(file.readAll(), font.type);
        r.addHeader("X-Content-Type-Options", "nosniff");
        // 86400 seconds are one day: after a font package is updated, a phone may go on showing
        // the older face for that long.
        r.addHeader("Cache-Control", "max-age=86400");
        return r;
    }
    throw HttpError(404, QStringLiteral("not found"), QStringLiteral("not_found"));
}

// A page of this service in the browser's language: the language is set on
// its root element (`<html lang="de">` in the file), where the page's
// script reads which of its texts to show.
HttpResponse languagePage(const QString &path, const HttpRequest &request)
{
    HttpResponse r = resource(path, "text/html; charset=utf-8");
    const QString tag = languageTag(pageLanguage(request));
    // The search text must match the page's root tag to the letter. If the tag in the file gets
    // another attribute or other spacing, nothing is replaced and the page stays in the language
    // of the file, while the header below names the other one.
    r.body.replace(QByteArrayLiteral("<html lang=\"de\">"), "<html lang=\"" + tag.toLatin1() + "\">");
    r.addHeader("Content-Language", tag.toLatin1());
    // The same address gives different bodies by language, so a cache must keep the answers for
    // different Accept-Language values apart.
    r.addHeader("Vary", "Accept-Language");
    return r;
}

} // namespace

// New devices and searches are counted by two separate limiters, so a guest who searches a lot
// uses up none of the new devices of the address. Each limiter is given the same bound on the
// addresses it tracks.
GuestRoutes::GuestRoutes(ServiceContext &context)
    : m_ctx(context)
    , m_devices(context.shared.deviceKey, context.config.newGuestDevicesPerAddress, context.config.newGuestDeviceWindowMs,
                context.config.rateLimiterKeys)
    , m_searches(context.config.guestSearchesPerWindow, context.config.guestSearchWindowMs, context.config.rateLimiterKeys)
{
}

// A valid credential wins over the id the page sent; without one the page's id is taken as it
// came. overview() passes a query value that went through no checkedId() and may be empty, so
// nothing here may count on the id's shape.
QString GuestRoutes::deviceOf(const HttpRequest &request, const QString &pageDeviceId) const
{
    return m_devices.credentialDevice(request).value_or(pageDeviceId);
}

void GuestRoutes::registerRoutes(Router &router)
{
    // Wraps a member function as a handler. The handler holds a bare pointer to this object, so
    // the router must not call these routes once the GuestRoutes is gone.
    auto bind = [this](HttpResponse (GuestRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.addGuest("GET", "/guest/app.js", [](HttpRequest &) {
        return resource(QStringLiteral(":/service/guest.js"), "text/javascript; charset=utf-8");
    });
    router.addGuest("GET", "/guest/style.css", [](HttpRequest &) {
        return resource(QStringLiteral(":/service/guest.css"), "text/css; charset=utf-8");
    });
    router.addGuest("GET", "/fonts/{}", [](HttpRequest &request) { return adFont(request.param(0)); });
    router.addOpen("GET", "/console/app.js", [](HttpRequest &) {
        return resource(QStringLiteral(":/service/console.js"), "text/javascript; charset=utf-8");
    });
    // The address as the app shows it, without the slash: the page lives
    // under "/console/" (its script is "/console/app.js"). A browser keeps the
    // fragment, which holds the session, across the redirect.
    router.addOpen("GET", "/console", [](HttpRequest &request) {
        HttpResponse r = HttpResponse::content({}, "text/plain; charset=utf-8", 308);
        const QString query = request.query.toString(QUrl::FullyEncoded);
        // A redirect does not carry the query over by itself, so it is written into the new
        // address in its encoded form: "/console?a=b" leads to "/console/?a=b".
        r.addHeader("Location", query.isEmpty() ? QByteArray("/console/") : "/console/?" + query.toLatin1());
        r.addHeader("Cache-Control", "no-store");
        return r;
    });
    router.addOpen("GET", "/console/", [](HttpRequest &request) {
        // Static: the script takes the session from the address's fragment,
        // which never reaches the server.
        HttpResponse r = languagePage(QStringLiteral(":/service/console.html"), request);
        r.addHeader("Content-Security-Policy",
                    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
                    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        r.addHeader("Referrer-Policy", "no-referrer");
        r.addHeader("Cache-Control", "no-store");
        return r;
    });
    router.addGuest("GET", "/guest/dj.js", [](HttpRequest &) {
        return resource(QStringLiteral(":/service/dj.js"), "text/javascript; charset=utf-8");
    });
    router.addGuest("GET", "/guest/verify.js", [](HttpRequest &) {
        return resource(QStringLiteral(":/service/verify.js"), "text/javascript; charset=utf-8");
    });
    router.addGuest("GET", "/dj/{}", bind(&GuestRoutes::djPage));
    // An event's page lives directly under the root: the one path segment is read as the event id,
    // and page() answers an id it does not find with a readable 404 page.
    router.addGuest("GET", "/{}", bind(&GuestRoutes::page));
    router.addGuest("GET", "/api/guest/events/{}/dj", bind(&GuestRoutes::djPageData));
    router.addGuest("GET", "/api/guest/events/{}/tracks", bind(&GuestRoutes::libraryTracks));
    router.addGuest("GET", "/api/guest/events/{}", bind(&GuestRoutes::overview));
    router.addGuest("POST", "/api/guest/events/{}/requests", bind(&GuestRoutes::postRequest));
    router.addGuest("POST", "/api/guest/events/{}/requests/{}/vote", bind(&GuestRoutes::vote));
    router.addGuest("POST", "/api/guest/events/{}/messages", bind(&GuestRoutes::postMessage));
    router.addGuest("GET", "/api/guest/events/{}/conversation", bind(&GuestRoutes::conversation));
    router.addGuest("GET", "/api/guest/events/{}/ad", bind(&GuestRoutes::adPage));
    router.addGuest("GET", "/api/guest/events/{}/broadcasts/{}/ad", bind(&GuestRoutes::broadcastAdPage));
    router.addGuest("POST", "/api/guest/events/{}/contests/{}/enter", bind(&GuestRoutes::enterContest));
}

namespace {

// The page of an address that names no event.
HttpResponse missingEventPage(const HttpRequest &request)
{
    const PageLanguage language = pageLanguage(request);
    const QByteArray text = language == PageLanguage::English
        ? QByteArrayLiteral("<title>Not found</title><p>This event does not exist.</p>")
        : QByteArrayLiteral("<title>Nicht gefunden</title><p>Dieses Event gibt es nicht.</p>");
    HttpResponse r = HttpResponse::content("<!doctype html><html lang=\"" + languageTag(language).toLatin1()
                                               + "\"><meta charset=\"utf-8\">" + text,
                                           "text/html; charset=utf-8", 404);
    r.addHeader("Vary", "Accept-Language");
    return r;
}

} // namespace

HttpResponse GuestRoutes::page(HttpRequest &request)
{
    // Asks the store directly instead of calling m_ctx.event(), whose 404 is an exception: a
    // person opened this address in a browser and gets missingEventPage() in their language.
    const auto event = m_ctx.db.row(QStringLiteral("SELECT id FROM events WHERE id = ?"), {request.param(0)});
    if (!event)
        return missingEventPage(request);
    HttpResponse r = languagePage(QStringLiteral(":/service/guest.html"), request);
    // A browser that already shows a valid credential gets no new one, so reloading the page uses
    // up nothing of the address's allowance. Its cookie is not renewed either: it ends kCookieDays
    // after it was issued.
    if (!m_devices.credentialDevice(request)) {
        if (const auto cookie = m_devices.issue(request.peer, Wire::nowMs()))
            r.addHeader("Set-Cookie", *cookie);
        else
            ServiceLog::info(QStringLiteral("no new guest device for %1 this hour"), request.peer);
    }
    // The page is static: the script reads the event id from the address.
    r.addHeader("Content-Security-Policy",
                      "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: http: https:; "
                      "connect-src 'self' ws: wss:; frame-src 'self'; base-uri 'none'; form-action 'none'");
    r.addHeader("Referrer-Policy", "no-referrer");
    return r;
}

// The common entrance of requests, votes, messages and contest entries; it returns the filled
// Guest or throws the refusal. The order matters: the count of new devices comes last because
// admitNew() records the device, so a request refused here for a malformed id, a closed event, a
// ban or a blocked name costs the address nothing.
GuestRoutes::Guest GuestRoutes::admit(const HttpRequest &request, const QJsonObject &body, bool needsName)
{
    Guest guest;
    guest.event = m_ctx.event(request.param(0));
    guest.eventId = guest.event.value("id").toString();
    guest.djId = guest.event.value("dj_id").toLongLong();
    guest.prefs = m_ctx.preferences(guest.event);
    // Both ids are kept. Quotas and stored rows use deviceId, while pageDeviceId is needed again
    // for bans that were made under the page's own id.
    guest.pageDeviceId = checkedId(body, QStringLiteral("deviceId"));
    guest.deviceId = deviceOf(request, guest.pageDeviceId);
    guest.sessionId = checkedId(body, QStringLiteral("sessionId"));
    // vote() passes false: the name then stays empty, which seen() takes as "leave the last known
    // name alone".
    if (needsName) {
        const QJsonValue name = body.value(QStringLiteral("guestName"));
        if (!name.isUndefined() && !name.isNull() && !name.isString())
            JsonInput::fail(QStringLiteral("\"guestName\" must be a string"));
        // A name that is missing or null becomes an empty one and is let through here;
        // enterContest() is the action that insists on a name.
        guest.name = name.toString().trimmed();
        if (guest.name.size() > kMaxNameLength)
            JsonInput::fail(QStringLiteral("\"guestName\" is longer than %1 characters").arg(kMaxNameLength));
    }
    if (guest.event.value("is_active").toInt() == 0)
        throw HttpError(403, QStringLiteral("this event is not taking requests right now"), QStringLiteral("event_closed"));
    // Bans and the name block list belong to a DJ. An event whose dj_id is 0 (a null column reads
    // as 0 too) has neither, so both checks are skipped.
    if (guest.djId != 0) {
        if (std::optional<HttpError> ban = banOf(guest.djId, guest.eventId, guest.deviceId, guest.pageDeviceId))
            throw *ban;
        if (!guest.name.isEmpty()) {
            const QJsonArray blocked = m_ctx.moderationSettings(guest.djId).value("nameBlocklist").toArray();
            const QString name = blocklistForm(guest.name);
            for (const QJsonValue &word : blocked) {
                // A word matches anywhere in the name: "ann" refuses "Hannah" as well. Blank
                // entries have to be skipped, because every string contains the empty one and each
                // guest with a name would be refused.
                const QString w = blocklistForm(word.toString().trimmed());
                if (!w.isEmpty() && name.contains(w))
                    throw HttpError(400, QStringLiteral("please choose another name"), QStringLiteral("name_blocked"));
            }
        }
    }
    // A device without a credential that the event has not seen yet is a new
    // device of its address (a credential was counted when it was handed out).
    if (guest.deviceId == guest.pageDeviceId
        && !m_ctx.db.row(QStringLiteral("SELECT 1 FROM guest_devices WHERE event_id = ? AND device_id = ?"),
                         {guest.eventId, guest.deviceId})
        && !m_devices.admitNew(request.peer, Wire::nowMs())) {
        // Rounded up twice, so that nobody is told to come back too early: 61500 ms left give a
        // Retry-After of 62 seconds, and the text says 2 minutes.
        const qint64 wait = (m_devices.retryAfterMs(request.peer, Wire::nowMs()) + 999) / 1000;
        HttpError refusal(429, QStringLiteral("too many new guests from your network; please try again in %1 minutes")
                                   .arg((wait + 59) / 60),
                          QStringLiteral("new_device_limit"));
        refusal.headers.append({"Retry-After", QByteArray::number(wait)});
        throw refusal;
    }
    return guest;
}

// Sums up the bans in force in a single row: how many there are, how many of them have no end or
// were not made by the flood check, and the latest end. It returns the refusal instead of throwing
// it, since admit() throws it but overview() only reports it to the page.
std::optional<HttpError> GuestRoutes::banOf(qint64 djId, const QString &eventId, const QString &deviceId,
                                             const QString &pageDeviceId)
{
    // The ends of bans are stored in seconds, unlike the created_ms columns, so the clock is
    // brought to seconds before it is compared.
    const qint64 nowS = Wire::nowMs() / 1000;
    // A ban holds for the device and for the id its page shows (bans
    // made before the device had a credential name that one).
    // Any ban in force refuses; one made only by the flood check says for
    // how long (the page's own text for it, Retry-After in seconds).
    const auto ban = m_ctx.db.row(QStringLiteral("SELECT COUNT(*), SUM(expires_at IS NULL OR created_by <> 'auto'), "
                                                 "MAX(expires_at) FROM bans WHERE dj_id = ? AND device_id IN (?, ?) "
                                                 "AND (event_id IS NULL OR event_id = ?) "
                                                 "AND (expires_at IS NULL OR expires_at > ?)"),
                                  {djId, deviceId, pageDeviceId, eventId, nowS});
    // An aggregate without GROUP BY gives a row even when no ban matches, so it is the count that
    // tells; SUM and MAX are null in that case.
    if (!ban || ban->value(0).toLongLong() == 0)
        return std::nullopt;
    // One such ban outweighs any timed ones beside it: the guest is told no waiting time, because
    // the end of a flood ban would not be the end of the refusal.
    if (ban->value(1).toLongLong() > 0)
        return HttpError(403, QStringLiteral("you cannot take part in this event"), QStringLiteral("banned"));
    // Each ban left at this point has an end, and the guest is free when the last one has run out:
    // bans ending in 120 and 600 seconds give a wait of 600.
    return floodBanned(ban->value(2).toLongLong() - nowS);
}

HttpError GuestRoutes::floodBanned(qint64 seconds)
{
    // A time of zero or less is raised to one second, so the header and the text name a wait of at
    // least 1. Minutes are rounded up: 90 seconds read as 2 minutes.
    seconds = qMax<qint64>(1, seconds);
    HttpError refusal(403, QStringLiteral("you are paused for %1 minutes").arg((seconds + 59) / 60),
                      QStringLiteral("flood_banned"));
    refusal.headers.append({"Retry-After", QByteArray::number(seconds)});
    return refusal;
}

// Counts the device's recent rows in `table` and, once the limit is reached, stores a ban,
// notifies the DJ and throws. The action now being checked has no row yet: with a limit of 5, five
// rows in the window are accepted and the sixth attempt brings the ban. `table` becomes part of
// the SQL text, so callers must pass a fixed table name.
void GuestRoutes::checkFlood(const Guest &guest, const QString &table, const QString &limitKey, const QString &what)
{
    const QJsonObject settings = m_ctx.moderationSettings(guest.djId);
    const qint64 windowMs = settings.value("windowMinutes").toInteger() * 60'000;
    const qint64 limit = settings.value(limitKey).toInteger();
    // A limit or window of zero, or one missing from the settings, switches the check off. Without
    // this a limit of 0 would ban each guest at the first action.
    if (guest.djId == 0 || !settings.value("autoBanEnabled").toBool() || limit <= 0 || windowMs <= 0)
        return;
    const qint64 now = Wire::nowMs();
    const qint64 recent = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE event_id = ? AND device_id = ? "
                                                         "AND created_ms > ?").arg(table),
                                          {guest.eventId, guest.deviceId, now - windowMs}).toLongLong();
    if (recent < limit)
        return;
    // A missing or zero duration becomes one minute, so an automatic ban ends later than it
    // starts.
    const qint64 minutes = qMax<qint64>(1, settings.value("banDurationMinutes").toInteger());
    // The notification is made before the commit: if it throws, the ban is not committed either,
    // and no guest is banned without the DJ hearing of it.
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("INSERT INTO bans (dj_id, device_id, event_id, reason, ban_type, expires_at, created_by, "
                                 "created_at, guest_name) VALUES (?, ?, ?, ?, 'temp', ?, 'auto', ?, ?)"),
                  {guest.djId, guest.deviceId, guest.eventId, QStringLiteral("Automatic: too many %1").arg(what),
                   now / 1000 + minutes * 60, now / 1000, guest.name});
    m_ctx.notify(guest.djId, QStringLiteral("auto_ban"), QStringLiteral("Guest banned automatically"),
                 QStringLiteral("A guest device sent too many %1 and is banned for %2 minutes.").arg(what).arg(minutes),
                 QStringLiteral("warning"));
    tx.commit();
    ServiceLog::info(QStringLiteral("guest device banned automatically at event %1"), guest.eventId);
    m_ctx.republishMessages(guest.eventId);
    // Carries the same code and Retry-After as the refusal banOf() gives to later attempts; the
    // text alone differs, as it names what was too many.
    HttpError refusal = floodBanned(minutes * 60);
    refusal.message = QStringLiteral("too many %1; please wait %2 minutes").arg(what).arg(minutes);
    throw refusal;
}

// Inserts or updates the device's row for this event. The callers run it inside the transaction of
// their action, so a device counts as seen once an action of it was stored; from then on admit()
// finds the row and no longer counts the device as new for its address.
void GuestRoutes::seen(const Guest &guest)
{
    const auto row = m_ctx.db.row(QStringLiteral("SELECT guest_names FROM guest_devices WHERE event_id = ? AND device_id = ?"),
                                  {guest.eventId, guest.deviceId});
    QJsonArray names = row ? Wire::arrayFromText(row->value(0).toString()) : QJsonArray{};
    // Up to 20 different names are kept, in the order they first came. A further name is not added
    // to the list but still becomes last_name below.
    if (!guest.name.isEmpty() && !names.contains(guest.name) && names.size() < 20)
        names.append(guest.name);
    // last_name: the name of the device's latest action that carried one.
    m_ctx.db.exec(QStringLiteral("INSERT INTO guest_devices (event_id, device_id, last_seen, guest_names, last_name) "
                                 "VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT(event_id, device_id) DO UPDATE SET last_seen = excluded.last_seen, "
                                 "guest_names = excluded.guest_names, "
                                 "last_name = CASE WHEN excluded.last_name <> '' THEN excluded.last_name ELSE last_name END"),
                  {guest.eventId, guest.deviceId, Wire::isoNow(), Wire::toText(names), guest.name});
}

// The DJ's own switch decides first and needs no counting; otherwise the event's recent activity
// is measured against the threshold.
bool GuestRoutes::voteOnlyNow(const Guest &guest)
{
    if (guest.prefs.value("voteOnlyMode").toBool())
        return true;
    if (!guest.prefs.value("activityVoteOnlyEnabled").toBool())
        return false;
    const qint64 threshold = guest.prefs.value("activityVoteOnlyThreshold").toInteger();
    // A threshold of zero or below means the mode does not start by itself, and the count is then
    // not even read. With a threshold of 40, the 40th action within the window turns it on, and it
    // goes off again as actions grow older than the window.
    return threshold > 0 && recentActions(guest) >= threshold;
}

// Measures the whole event, not the one guest: 30 requests, 8 votes and 2 guest messages within
// the window make 40 actions, whoever sent them. Replies of the DJ are left out.
qint64 GuestRoutes::recentActions(const Guest &guest)
{
    const qint64 windowMs = guest.prefs.value("activityVoteOnlyWindowMinutes").toInteger() * 60'000;
    // Without a window nothing counts as recent, so neither voteOnlyNow() nor the slow stage in
    // postMessage() takes the event as busy.
    if (windowMs <= 0)
        return 0;
    const qint64 since = Wire::nowMs() - windowMs;
    return m_ctx.db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM requests WHERE event_id = ? AND created_ms > ?) "
                                          "+ (SELECT COUNT(*) FROM votes WHERE event_id = ? AND created_ms > ?) "
                                          "+ (SELECT COUNT(*) FROM messages WHERE event_id = ? AND is_dj_reply = 0 "
                                          "AND created_ms > ?)"),
                           {guest.eventId, since, guest.eventId, since, guest.eventId, since})
        .toLongLong();
}

namespace {

// A compact JSON object's text with `key` and its value put first: `object`
// is "{" + its other members + "}" (or "{}"), as eventPage() keeps it.
void appendWithFirst(QByteArray &out, const QByteArray &object, const char *key, const QByteArray &value)
{
    // The object's own opening brace is skipped and its closing one reused: key "guestCount",
    // value 12 and {"id":"a"} give {"guestCount":12,"id":"a"}. The key is written without
    // escaping, so it must be a plain name, and the value must already be JSON.
    out.append("{\"").append(key).append("\":").append(value);
    // "{}" is two bytes long and has no member to follow, so no comma may be written.
    if (object.size() > 2)
        out.append(',').append(object.constData() + 1, object.size() - 1);
    else
        out.append('}');
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Joins JSON text that eventPage() has already written, so a read does not serialise the shared
// parts again. The braces and commas added here must fit the way those parts are kept: eventJson,
// pageJson and confirmedJson are complete, while contestJson and the json of each request lack
// their closing brace.
HttpResponse GuestRoutes::overview(HttpRequest &request)
{
    // The reference points into m_pages, where the next call of eventPage() may insert or clear,
    // so nothing further down in this method may call it again.
    const EventPage &shared = eventPage(request.param(0));
    const QString eventId = shared.event.value("id").toString();
    const QString deviceId = deviceOf(request, request.queryValue(QStringLiteral("deviceId")));
    const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
    // Only the event id and the preferences are filled in, as voteOnlyNow() and recentActions()
    // read nothing else of the Guest.
    Guest probe;
    probe.eventId = eventId;
    probe.prefs = shared.prefs;
    const bool voteOnly = voteOnlyNow(probe);
    const qint64 guestCount = m_ctx.guestStates(eventId).total();

    // The open requests are the same for every guest but for their own
    // votes: built once per state of the store, the guest's votes added per read.
    QSet<qint64> voted;
    // The guest's votes are fetched in one query and looked up by request id below, instead of
    // asking the store once for each of up to 200 listed requests.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT request_id FROM votes WHERE event_id = ? AND device_id = ?"),
                                             {eventId, deviceId}))
        voted.insert(r.value(0).toLongLong());
    const qint64 myRequests = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests WHERE event_id = ? AND device_id = ?"),
                                              {eventId, deviceId}).toLongLong();
    const qint64 myVotes = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM votes WHERE event_id = ? AND device_id = ?"),
                                           {eventId, deviceId}).toLongLong();
    // A ban in force for the reading device: the page says so as it loads,
    // before the guest types anything its actions would be refused.
    QByteArray myBan("null");
    if (const qint64 djId = shared.event.value("dj_id").toLongLong(); djId != 0) {
        if (const std::optional<HttpError> ban
            = banOf(djId, eventId, deviceId, request.queryValue(QStringLiteral("deviceId")))) {
            // The wait is read back from the refusal's header. A flood ban gives the page
            // {"code":"flood_banned","retryAfter":600}; a ban without a Retry-After gives the code
            // alone.
            QJsonObject view{{"code", ban->code}};
            for (const auto &[name, value] : ban->headers) {
                if (name == "Retry-After")
                    view.insert(QStringLiteral("retryAfter"), value.toLongLong());
            }
            myBan = compact(view);
        }
    }

    // An event taken offline is closed: its guests see neither the ad nor
    // the contest (both come back with the event); their own wins stay. A
    // full-screen ad whose time is up is gone without a write.
    const bool adShown = !shared.ad.isEmpty() && (shared.adExpiresMs < 0 || shared.adExpiresMs > Wire::nowMs());
    QByteArray body("{\"ad\":");
    body.append(adShown ? compact(shared.ad) : QByteArray("null"));
    body.append(",\"contest\":");
    if (shared.contestId.isEmpty()) {
        body.append("{}");
    } else {
        QJsonObject entry;
        addEntry(entry, shared.contestId, shared.contestRound, sessionId);
        // addEntry() sets "entered" in either case, so this text is not "{}" and the comma is
        // followed by a member. The entry's first brace is skipped and its last one closes the
        // contest: {"id":"a" and {"entered":false} become {"id":"a","entered":false}.
        QByteArray entryJson = compact(entry);
        body.append(shared.contestJson).append(',').append(entryJson.constData() + 1, entryJson.size() - 1);
    }
    body.append(",\"event\":");
    // eventPage() took guestCount out of the event it keeps; the count is asked for at each read
    // and put back here.
    appendWithFirst(body, shared.eventJson, "guestCount", QByteArray::number(guestCount));
    body.append(",\"mine\":{\"requests\":").append(QByteArray::number(myRequests));
    body.append(",\"votes\":").append(QByteArray::number(myVotes));
    body.append(",\"ban\":").append(myBan).append("},\"page\":");
    // Worked out per read because it depends on the clock: the mode can end as actions leave the
    // window, without a write that would renew the kept page.
    appendWithFirst(body, shared.pageJson, "voteOnly", voteOnly ? "true" : "false");
    body.append(",\"requests\":[");
    bool first = true;
    for (const PendingRequest &r : shared.requests) {
        if (!first)
            body.append(',');
        first = false;
        // The kept text ends in "voted": and waits for its value, so this completes the object,
        // for example with "vote_count":3,"voted":true} at its end.
        body.append(r.json).append(voted.contains(r.id) ? "true}" : "false}");
    }
    body.append("],\"anyRequests\":").append(shared.anyRequests ? "true" : "false");
    body.append(",\"confirmed\":").append(shared.confirmedJson);
    body.append(",\"wins\":");
    body.append(QJsonDocument(sessionWins(eventId, sessionId, m_ctx.baseUrl(request))).toJson(QJsonDocument::Compact));
    body.append('}');
    return HttpResponse::content(std::move(body), "application/json");
}

// Returns the kept page of the event, or builds it anew when the store's version differs from the
// one it was built at. A write for one event also makes the pages of the others stale; that costs
// some rebuilding, but no change can be missed by forgetting to name the event it concerns.
const GuestRoutes::EventPage &GuestRoutes::eventPage(const QString &eventId)
{
    // Every write to the store, by either lane's connection, moves its
    // version, so page data read at the same version is the store's current one.
    const qint64 changes = qint64(m_ctx.db.storeVersion());
    auto it = m_pages.find(eventId);
    if (it != m_pages.end() && it->changes == changes)
        return *it;

    ++m_eventPageReads;
    const qint64 cpuBefore = AddressCosts::threadCpuNs();
    EventPage page;
    page.changes = changes;
    page.event = m_ctx.event(eventId); // 404 for an unknown event, which is not kept
    page.prefs = m_ctx.preferences(page.event);
    const QString id = page.event.value("id").toString();

    QJsonObject ev = m_ctx.eventJson(page.event);
    // overview() adds this key with the current count, so leaving it in would put it into the
    // object twice.
    ev.remove("guestCount");
    // Set to null instead of being removed, so the key is in the answer whether or not the DJ
    // shows what is playing.
    if (!page.prefs.value("showNowPlaying").toBool())
        ev.insert("nowPlaying", QJsonValue::Null);
    page.eventJson = compact(ev);

    QJsonObject view{{"maxRequestsPerGuest", page.prefs.value("maxRequestsPerGuest")},
                     {"maxVotesPerGuest", page.prefs.value("maxVotesPerGuest")}};
    // A preference that is not set is left out of the view instead of being sent as null.
    for (const char *key : {"welcomeMessage", "accentColor"}) {
        if (page.prefs.contains(QLatin1String(key)))
            view.insert(QLatin1String(key), page.prefs.value(QLatin1String(key)));
    }
    // Only a string can be an address and is rewritten for the page. A null or other value is
    // passed on as it is, and a missing one stays missing.
    for (const char *key : {"bannerUrl", "logoUrl"}) {
        const QJsonValue picture = page.prefs.value(QLatin1String(key));
        if (picture.isString())
            view.insert(QLatin1String(key), pictureForPage(picture.toString()));
        else if (!picture.isUndefined())
            view.insert(QLatin1String(key), picture);
    }
    page.pageJson = compact(view);

    // For a closed event the ad and contestId stay empty, which overview() reads as no ad and no
    // contest.
    page.open = page.event.value("is_active").toInt() != 0;
    if (page.open) {
        // Kept with its end, if it has one: the read checks it each time.
        page.ad = Wire::objectFromText(page.event.value("active_ad").toString());
        // An ad that holds nothing but its adId is empty after this and counts as no ad.
        page.ad.remove("adId");
        page.adExpiresMs = ServiceContext::adEndMs(page.ad);
        const QJsonObject contest = contestView(id, &page.contestId, &page.contestRound);
        if (!contest.isEmpty()) {
            page.contestJson = compact(contest);
            // The closing brace is cut off so that overview() can append the guest's own entry.
            // When no contest is running, contestView() returns before it sets contestId, and
            // overview() writes "{}" instead.
            page.contestJson.chop(1);
        }
    }

    // The id as second sort key puts the older of two requests with equal votes first and keeps
    // their order the same from one rebuild to the next.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT id, title, artist, guest_name, vote_count FROM requests "
                                                            "WHERE event_id = ? AND status = 'pending' "
                                                            "ORDER BY vote_count DESC, id LIMIT 200"),
                                             {id})) {
        const qint64 requestId = r.value(0).toLongLong();
        QByteArray json = compact(QJsonObject{{"id", requestId},
                                              {"title", r.value(1).toString()},
                                              {"artist", r.value(2).toString()},
                                              {"guest_name", r.value(3).toString()},
                                              {"vote_count", r.value(4).toLongLong()}});
        // Only the closing brace may go: the rest is completed by overview() once for each reading
        // guest.
        json.chop(1);
        json.append(",\"voted\":"); // "voted" is the last key; the read adds the value
        page.requests.append({requestId, json});
    }

    // The requests the DJ confirmed: the guests see that theirs got through.
    QJsonArray confirmed;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT id, title, artist, guest_name FROM requests "
                                                            "WHERE event_id = ? AND status = 'confirmed' "
                                                            "ORDER BY confirmed_at DESC, id DESC LIMIT 50"),
                                             {id})) {
        confirmed.append(QJsonObject{{"id", r.value(0).toLongLong()},
                                     {"title", r.value(1).toString()},
                                     {"artist", r.value(2).toString()},
                                     {"guest_name", r.value(3).toString()}});
    }
    page.confirmedJson = QJsonDocument(confirmed).toJson(QJsonDocument::Compact);
    // The extra query runs only if both lists are empty. It tells an event where nothing was asked
    // yet from one whose requests have all left the pending and confirmed states.
    page.anyRequests = !page.requests.isEmpty() || !confirmed.isEmpty()
        || m_ctx.db.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM requests WHERE event_id = ?)"), {id}).toBool();

    // The store of pages is emptied as a whole when an event that has no entry would exceed the
    // bound; the others are rebuilt when they are next read. Renewing a stale page replaces its
    // entry and clears nothing. `it` must not be used after this, as clearing ends its validity.
    if (it == m_pages.end() && m_pages.size() >= kMaxCachedEvents)
        m_pages.clear();
    const EventPage &kept = *m_pages.insert(eventId, std::move(page));
    // Reports the CPU time of the rebuild alone, as its result serves the readers that come next
    // too. A read answered from the kept page returned further up and reports nothing.
    m_ctx.didSharedWork(AddressCosts::threadCpuNs() - cpuBefore);
    return kept;
}

// Looks for the song among the pending requests before it checks vote-only mode, the guest's
// request limit and the flood limit. A guest who has no requests left, or who asks while only
// votes are taken, can therefore still name a song that is on the list, and it counts as a vote.
HttpResponse GuestRoutes::postRequest(HttpRequest &request)
{
    const JsonInput in = JsonInput::parse(request.body);
    Guest guest = admit(request, in.object(), true);
    // A pick from the event's library names its track; typed requests name title and artist.
    const std::optional<qint64> pickedId = in.optionalInteger("trackId", 1, std::numeric_limits<qint64>::max());
    std::optional<QSqlRecord> track;
    QString title;
    QString artist;
    if (pickedId) {
        // A pick must be a visible track of the event's own libraries. Title and artist are then
        // taken from its row, and any the body may carry are not read.
        track = eventTrack(guest.event, *pickedId);
        if (!track)
            throw HttpError(404, QStringLiteral("this track is not in the event's library"), QStringLiteral("track_not_found"));
        title = track->value("title").toString();
        artist = track->value("artist").toString();
    } else {
        title = in.string("title", kMaxTitleLength).trimmed();
        artist = in.has("artist") ? in.string("artist", kMaxTitleLength).trimmed() : QString();
        if (title.isEmpty())
            throw HttpError(400, QStringLiteral("\"title\" must not be empty"), QStringLiteral("title_missing"));
    }
    // If songKey() leaves nothing of a title, both lookups by key are skipped; otherwise such
    // titles would all count as the same song whenever their artists match.
    const QString titleKey = songKey(title);
    const QString artistKey = songKey(artist);
    if (!track && !titleKey.isEmpty()) {
        // A request that names a track of the event's libraries (as the
        // same song: case, accents and punctuation aside) is linked to it.
        track = m_ctx.db.row(QStringLiteral("SELECT t.id, t.bpm, t.key_notation FROM tracks t "
                                            "JOIN event_libraries el ON el.library_id = t.library_id "
                                            "WHERE el.event_id = ? AND t.hidden = 0 AND t.title_key = ? "
                                            "AND t.artist_key = ? ORDER BY t.id LIMIT 1"),
                             {guest.eventId, titleKey, artistKey});
    }
    // 0 stands for "no track". It is stored like that in the request, which is why castVote()
    // tests for an id above 0 before it raises a track's counter.
    const qint64 trackId = track ? track->value("id").toLongLong() : 0;

    // A song already asked for (the same track, or the same title and artist
    // whatever their case, accents and punctuation) becomes a vote on that
    // request: the earliest pending one of either kind.
    std::optional<QSqlRecord> open;
    const QString columns = QStringLiteral("SELECT id, track_id, title, artist, device_id FROM requests WHERE event_id = ? "
                                           "AND status = 'pending' AND ");
    if (trackId > 0)
        open = m_ctx.db.row(columns + QStringLiteral("track_id = ? ORDER BY id LIMIT 1"), {guest.eventId, trackId});
    if (!titleKey.isEmpty()) {
        const auto sameSong = m_ctx.db.row(columns + QStringLiteral("title_key = ? AND artist_key = ? ORDER BY id LIMIT 1"),
                                           {guest.eventId, titleKey, artistKey});
        // The two lookups can find different requests: if the track leads to request 12 and the
        // names to request 9, the vote goes to 9.
        if (sameSong && (!open || sameSong->value("id").toLongLong() < open->value("id").toLongLong()))
            open = sameSong;
    }
    if (open) {
        const qint64 existing = open->value("id").toLongLong();
        if (open->value("device_id").toString() == guest.deviceId)
            throw HttpError(409, QStringLiteral("you already asked for this song"), QStringLiteral("already_requested"));
        // Passes the track of the existing request, not the one this guest picked: the vote raises
        // the counter of the track that request is linked to, or of none if its track_id is 0. The
        // vote limit and the rule of one vote per request are checked in there.
        const qint64 votes = castVote(guest, existing, open->value("track_id").toLongLong());
        ServiceLog::info(QStringLiteral("request for a song already asked for counted as a vote on %1 at event %2"),
                         existing, guest.eventId);
        return HttpResponse::json({{"request", QJsonObject{{"id", existing},
                                                            {"title", open->value("title").toString()},
                                                            {"artist", open->value("artist").toString()}}},
                                   {"voted", true},
                                   {"voteCount", votes}});
    }

    if (voteOnlyNow(guest))
        throw HttpError(403, QStringLiteral("only votes are taken right now"), QStringLiteral("vote_only"));
    const qint64 max = guest.prefs.value("maxRequestsPerGuest").toInteger();
    // Counts requests of any status, so one the DJ has already dealt with still uses up one of the
    // guest's places.
    const qint64 mine = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM requests WHERE event_id = ? AND device_id = ?"),
                                        {guest.eventId, guest.deviceId}).toLongLong();
    if (max > 0 && mine >= max)
        throw HttpError(429, QStringLiteral("you have used all %1 of your requests").arg(max), QStringLiteral("request_limit"));
    // Must stay ahead of the transaction below: the flood check commits its ban itself and then
    // throws, and that ban has to outlast the refused request.
    checkFlood(guest, QStringLiteral("requests"), QStringLiteral("requestsPerWindow"), QStringLiteral("requests"));

    Database::Transaction tx(m_ctx.db);
    const qint64 id = m_ctx.db.insert(
        QStringLiteral("INSERT INTO requests (event_id, track_id, title, artist, bpm, key_notation, status, created_at, "
                       "guest_name, device_id, session_id, created_ms, title_key, artist_key) "
                       "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?)"),
        {guest.eventId, trackId, title, artist,
         track ? track->value("bpm").toDouble() : 0.0, track ? track->value("key_notation").toString() : QString(),
         Wire::isoNow(), guest.name, guest.deviceId, guest.sessionId, Wire::nowMs(), titleKey, artistKey});
    // The counter belongs to the library's track, so a typed request that matched no track raises
    // none. It is raised together with the insert, or not at all.
    if (track)
        m_ctx.db.exec(QStringLiteral("UPDATE tracks SET request_count = request_count + 1 WHERE id = ?"), {trackId});
    seen(guest);
    tx.commit();
    ServiceLog::info(QStringLiteral("new request %1 at event %2"), id, guest.eventId);
    // Published after the commit, so whoever reads the store because of it finds the new request
    // there.
    m_ctx.publishRequests(guest.eventId, true, id);
    return HttpResponse::json({{"request", QJsonObject{{"id", id}, {"title", title}, {"artist", artist}}}}, 201);
}

// Votes on a request the guest chose from the list. The checks that depend on the request are made
// here; those that depend on the guest's earlier votes are left to castVote(), which postRequest()
// uses as well.
HttpResponse GuestRoutes::vote(HttpRequest &request)
{
    const JsonInput in = JsonInput::parse(request.body);
    Guest guest = admit(request, in.object(), false);
    const qint64 requestId = ServiceContext::idParam(request, 1);
    // The event is part of the condition, so the id of a request at another event is answered as
    // not found.
    const auto target = m_ctx.db.row(QStringLiteral("SELECT status, track_id FROM requests WHERE id = ? AND event_id = ?"),
                                     {requestId, guest.eventId});
    if (!target)
        throw HttpError(404, QStringLiteral("request not found"), QStringLiteral("request_not_found"));
    // Checked here because castVote() does not look at the status; postRequest() needs no such
    // test, as it searches among pending requests to begin with.
    if (target->value("status").toString() != QLatin1String("pending"))
        throw HttpError(409, QStringLiteral("this request is no longer open for votes"), QStringLiteral("request_closed"));
    return HttpResponse::json({{"voteCount", castVote(guest, requestId, target->value("track_id").toLongLong())}});
}

// Stores one vote and returns the request's new count. The vote_count columns of requests and
// tracks are running totals kept beside the rows in votes, so a change to one of these writes
// needs the matching change to the others, in the same transaction.
qint64 GuestRoutes::castVote(const Guest &guest, qint64 requestId, qint64 trackId)
{
    const qint64 max = guest.prefs.value("maxVotesPerGuest").toInteger();
    const qint64 mine = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM votes WHERE event_id = ? AND device_id = ?"),
                                        {guest.eventId, guest.deviceId}).toLongLong();
    // A limit of 0 means no limit. This test comes before the one for a repeated vote, so a guest
    // who has used up all votes and taps the same request again is told about the limit.
    if (max > 0 && mine >= max)
        throw HttpError(429, QStringLiteral("you have used all %1 of your votes").arg(max), QStringLiteral("vote_limit"));

    Database::Transaction tx(m_ctx.db);
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM votes WHERE request_id = ? AND device_id = ?"),
                        {requestId, guest.deviceId}).toInt() > 0)
        throw HttpError(409, QStringLiteral("you already voted for this request"), QStringLiteral("already_voted"));
    m_ctx.db.exec(QStringLiteral("INSERT INTO votes (request_id, event_id, device_id, created_ms) VALUES (?, ?, ?, ?)"),
                  {requestId, guest.eventId, guest.deviceId, Wire::nowMs()});
    m_ctx.db.exec(QStringLiteral("UPDATE requests SET vote_count = vote_count + 1 WHERE id = ?"), {requestId});
    if (trackId > 0)
        m_ctx.db.exec(QStringLiteral("UPDATE tracks SET vote_count = vote_count + 1 WHERE id = ?"), {trackId});
    seen(guest);
    // Read back from the row instead of being computed from an earlier value, so the answer is the
    // stored total with the votes of the other guests in it.
    const qint64 votes = m_ctx.db.scalar(QStringLiteral("SELECT vote_count FROM requests WHERE id = ?"), {requestId}).toLongLong();
    tx.commit();
    m_ctx.publishRequests(guest.eventId, false, requestId);
    return votes;
}

// Gives nothing for an unknown id, a hidden track and a track of a library the event does not use
// alike, so the caller's 404 does not tell which it was.
std::optional<QSqlRecord> GuestRoutes::eventTrack(const QSqlRecord &event, qint64 trackId)
{
    const QList<qint64> libraries = m_ctx.eventTrackLibraries(event);
    const auto track = m_ctx.db.row(QStringLiteral("SELECT id, library_id, title, artist, bpm, key_notation FROM tracks "
                                                   "WHERE id = ? AND hidden = 0"),
                                    {trackId});
    if (!track || !libraries.contains(track->value("library_id").toLongLong()))
        return std::nullopt;
    return track;
}

// Runs up to three queries into one list: titles that begin with the text, artists that do, then
// the substring index. They share take(), which filters rows, drops songs already listed and stops
// the reading. A step starts only while the list has room and thread time is left.
HttpResponse GuestRoutes::libraryTracks(HttpRequest &request)
{
    // What guests may pick from: the visible tracks of the event's libraries,
    // found by title or artist as they type; only the names and the id, one
    // row per song (libraries that share a song list it once).
    const QSqlRecord event = m_ctx.event(request.param(0));
    const QString query = songKey(request.queryValue(QStringLiteral("q")).left(kMaxTitleLength));
    QJsonArray tracks;
    const QList<qint64> libraries = m_ctx.eventTrackLibraries(event);
    // An empty text would be the start of every title. It is answered before the limiter is asked,
    // so clearing the search field does not count as a search.
    if (query.isEmpty() || libraries.isEmpty())
        return HttpResponse::json({{"tracks", tracks}});

    const qint64 now = Wire::nowMs();
    const QString caller = ConnectionLimits::peerKey(request.peer);
    if (m_searches.exhausted(caller, now)) {
        // Rounded up to whole seconds: 1 ms left still gives a wait of 1 second, not 0.
        const qint64 wait = (m_searches.retryAfterMs(caller, now) + 999) / 1000;
        HttpResponse r = HttpResponse::error(429, QStringLiteral("too many searches; please wait %1 s").arg(wait),
                                             QStringLiteral("wait"));
        r.addHeader("Retry-After", QByteArray::number(wait));
        return r;
    }
    // Recorded once the search is let through, so those turned away above do not count towards the
    // limit.
    m_searches.record(caller, now);

    // The text's first words and characters (a cut that splits a word
    // leaves its start, which the steps below match as typed so far).
    bool partial = false;
    QStringList words = query.split(QLatin1Char(' '));
    if (words.size() > kMaxSearchWords) {
        words.resize(kMaxSearchWords);
        partial = true;
    }
    QString text = words.join(QLatin1Char(' '));
    if (text.size() > kMaxSearchChars) {
        text.truncate(kMaxSearchChars);
        // truncate() counts UTF-16 units and can cut between the two halves of one character. A
        // lone first half would match no key, so it is dropped.
        if (text.back().isHighSurrogate())
            text.chop(1);
        partial = true;
    }
    // A cut just behind a word leaves a space at the end, which would keep the text from matching
    // a key that ends with that word.
    text = text.trimmed();

    // A set, because the library of each row read is looked up in it.
    const QSet<qint64> inEvent(libraries.cbegin(), libraries.cend());
    // Thread time: a search the CPU was taken from midway still gets its
    // budget's worth of reading (in wall time a busy machine answered an
    // empty list).
    const ThreadCpuTimer spent;
    // The songs listed so far, shared by all the steps: a track found by its title is not listed
    // again when the artist step or the index comes upon it.
    QSet<QString> songs;
    int read = 0;
    // Each row read counts, whether it is shown or not; false stops the step.
    const auto take = [&](const QSqlQuery &row, bool check) {
        ++read;
        const QString titleKey = row.value(3).toString();
        const QString artistKey = row.value(4).toString();
        // `check` is false where the query itself has proved the match. Otherwise the whole text
        // is looked for in both orders: "abba dancing" is found in "abba dancing queen", though
        // the title comes first in the other form. Trimming takes away the space left when one of
        // the keys is empty.
        const bool shown = row.value(6).toInt() == 0 && inEvent.contains(row.value(5).toLongLong())
            && (!check
                || (titleKey + QLatin1Char(' ') + artistKey).trimmed().contains(text)
                || (artistKey + QLatin1Char(' ') + titleKey).trimmed().contains(text));
        if (shown) {
            // The separator keeps the border between title and artist: without it "a b" with "c"
            // and "a" with "b c" could be taken for one song.
            const QString song = titleKey + QLatin1Char('\x1f') + artistKey;
            if (!songs.contains(song)) {
                songs.insert(song);
                tracks.append(QJsonObject{{"id", row.value(0).toLongLong()},
                                          {"title", row.value(1).toString()},
                                          {"artist", row.value(2).toString()}});
            }
        }
        // Tested before the time, so a search that fills the list with its last bit of budget is
        // complete and not marked as partial.
        if (tracks.size() >= kMaxLibraryResults)
            return false;
        if (spent.elapsedMs() >= kSearchBudgetMs) {
            partial = true;
            return false;
        }
        return true;
    };
    // A step that read its whole allowance without filling the list may
    // have left matches unread.
    const auto runStep = [&](const QString &sql, const QVariantList &binds, bool check) {
        // The row allowance starts anew for each step, while the list of results and the thread
        // time run on over all of them.
        read = 0;
        m_ctx.db.each(sql, binds, [&](const QSqlQuery &row) { return take(row, check); });
        // The queries carry the same number as their LIMIT, so the count cannot pass it. A step
        // whose matches end at exactly 500 rows is marked as partial too, since nothing tells it
        // from one that was cut off.
        if (read >= kMaxSearchRowsRead && tracks.size() < kMaxLibraryResults)
            partial = true;
    };
    const QString columns = QStringLiteral("SELECT t.id, t.title, t.artist, t.title_key, t.artist_key, t.library_id, t.hidden ");
    // Titles that begin with the text, then artists that do, each in
    // alphabetical order (an index range: only the rows shown are read) ...
    // (U+10FFFF sorts after every character a key can continue with.)
    const char32_t last = 0x10FFFF;
    // For "abb" the range runs from "abb" to "abb" followed by that last character: it holds
    // "abb", "abba" and "abbey road" but not "abc".
    const QString upper = text + QString::fromUcs4(&last, 1);
    for (const char *key : {"title_key", "artist_key"}) {
        // Leaving here for lack of time is not noted on the spot; the last branch of the method
        // finds the budget spent and marks the answer as partial.
        if (tracks.size() >= kMaxLibraryResults || spent.elapsedMs() >= kSearchBudgetMs)
            break;
        // The other key orders rows that are equal in the first: several songs of one title come
        // by artist, several of one artist by title. The id comes last and makes the order the
        // same at every search.
        const QString other = QLatin1String(key) == QLatin1String("title_key") ? QStringLiteral("artist_key")
                                                                                  : QStringLiteral("title_key");
        // The two column names are filled in by one arg() call and the number by the next, which
        // takes the lowest placeholder left, %3. The names come from the fixed pair above; the
        // guest's text is bound as a value.
        runStep(columns + QStringLiteral("FROM tracks t WHERE t.%1 >= ? AND t.%1 < ? ORDER BY t.%1, t.%2, t.id LIMIT %3")
                              .arg(QLatin1String(key), other)
                              .arg(kMaxSearchRowsRead),
                QVariantList{text, upper}, false);
    }
    // ... then any other whose "title artist" or "artist title" holds it
    // (a trigram index: the text needs three characters). The index is
    // asked for the text's start; a longer text is compared per row.
    if (tracks.size() < kMaxLibraryResults && text.toUcs4().size() >= 3 && spent.elapsedMs() < kSearchBudgetMs) {
        // The index narrows the search by the start of the text, and a longer text is then
        // compared in full by take(): of 30 characters the index is asked for the first 24, and
        // each row it gives is checked for all 30.
        QString phrase = text.left(kSearchPhraseChars);
        if (phrase.back().isHighSurrogate())
            phrase.chop(1);
        // The double quotes make the phrase one string for the index, so a space in it is matched
        // as a space and does not part two search terms. The LIMIT stands in the inner query to
        // bound the rows taken from the index before the tracks are joined to them.
        runStep(columns + QStringLiteral("FROM (SELECT rowid AS id FROM track_words WHERE track_words MATCH ? LIMIT %1) w "
                                         "JOIN tracks t ON t.id = w.id")
                              .arg(kMaxSearchRowsRead),
                QVariantList{QLatin1Char('"') + phrase + QLatin1Char('"')}, phrase.size() < text.size());
    } else if (tracks.size() < kMaxLibraryResults && spent.elapsedMs() >= kSearchBudgetMs) {
        // The time ran out before the index could be asked, so there may be matches nobody looked
        // for.
        partial = true;
    }
    return HttpResponse::json({{"tracks", tracks}, {"partial", partial}});
}

// Unlike page() it hands out no device cookie, so opening the DJ's page uses up none of the new
// devices of the address.
HttpResponse GuestRoutes::djPage(HttpRequest &request)
{
    const auto event = m_ctx.db.row(QStringLiteral("SELECT id FROM events WHERE id = ?"), {request.param(0)});
    if (!event)
        return missingEventPage(request);
    // Static like the guest page: the script reads the event id from the address.
    HttpResponse r = languagePage(QStringLiteral(":/service/dj.html"), request);
    r.addHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: http: https:; connect-src 'self'; "
                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    r.addHeader("Referrer-Policy", "no-referrer");
    return r;
}

HttpResponse GuestRoutes::djPageData(HttpRequest &request)
{
    // The DJ's public page: the event and, when its preferences name one of
    // the DJ's profiles, that profile's public part (never its PIN).
    const QSqlRecord event = m_ctx.event(request.param(0));
    const QJsonObject prefs = m_ctx.preferences(event);
    QJsonObject page{{"eventName", event.value("event_name").toString()},
                     {"djName", event.value("dj_name").toString()},
                     {"isLive", event.value("is_active").toInt() != 0},
                     {"startsAt", event.value("starts_at").isNull() ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(event.value("starts_at").toString())},
                     {"profile", QJsonValue::Null}};
    const std::optional<qint64> profileId = JsonInput::exactInteger(prefs.value("djProfileId"));
    const qint64 owner = event.value("dj_id").toLongLong();
    // The profile is looked up together with the event's owner: if the preference names a profile
    // of another DJ, no row is found and "profile" stays null.
    if (profileId && owner != 0) {
        if (const auto p = m_ctx.db.row(QStringLiteral("SELECT profile_name, website, bio, logo_url, socials FROM profiles "
                                                       "WHERE id = ? AND dj_id = ?"),
                                        {*profileId, owner})) {
            page.insert("profile", QJsonObject{{"profileName", p->value("profile_name").toString()},
                                               {"website", p->value("website").toString()},
                                               {"bio", p->value("bio").toString()},
                                               {"logoUrl", pictureForPage(p->value("logo_url").toString())},
                                               {"socials", Wire::objectFromText(p->value("socials").toString())}});
        }
    }
    return HttpResponse::json(page);
}

// Reduces the address of an uploaded picture to its path, so a phone loads it from the host it
// reached the page by, whatever host the DJ's app had stored. An address that is not an upload of
// this service is returned unchanged.
QString GuestRoutes::pictureForPage(const QString &address)
{
    // The name is a single path segment: "/uploads/a.png" matches, "/uploads/x/a.png" does not.
    // Any query behind the path is ignored and is missing from the result.
    static const QRegularExpression upload(QStringLiteral("^/uploads/([^/]+)$"));
    const QRegularExpressionMatch match = upload.match(QUrl(address).path());
    // The path alone does not prove that the picture is ours, as another host may use the same
    // one; the name has to be in the uploads table too.
    if (!match.hasMatch()
        || !m_ctx.db.row(QStringLiteral("SELECT 1 FROM uploads WHERE name = ?"), {match.captured(1)}))
        return address;
    return QStringLiteral("/uploads/") + match.captured(1);
}

// Checks the text, then the cooldown, then the flood limit, and stores the message last. Both
// limits are measured on the device, so a new session on the same phone does not get around the
// wait.
HttpResponse GuestRoutes::postMessage(HttpRequest &request)
{
    const JsonInput in = JsonInput::parse(request.body);
    Guest guest = admit(request, in.object(), true);
    const QString content = in.string("content", kMaxMessageLength).trimmed();
    if (content.isEmpty())
        throw HttpError(400, QStringLiteral("\"content\" must not be empty"), QStringLiteral("message_missing"));
    // The guest message cooldown always holds; the message cooldown is flow
    // control's slow stage: it holds while flow control is on and the event
    // is busy (from 80 % of the vote-only threshold of guest actions).
    qint64 cooldownS = qMax<qint64>(0, guest.prefs.value("guestMessageCooldownMinutes").toInteger()) * 60;
    const qint64 slowCooldownS = guest.prefs.value("messageCooldownSeconds").toInteger();
    // The longer cooldown holds, not the sum of both. The slow one is looked at only if it would
    // lengthen the wait, which also spares counting the event's actions when it would not.
    if (slowCooldownS > cooldownS && guest.prefs.value("activityVoteOnlyEnabled").toBool()) {
        const qint64 threshold = guest.prefs.value("activityVoteOnlyThreshold").toInteger();
        // Cut to a whole number and at least 1: a threshold of 40 gives 32, while a threshold of 1
        // gives 0.8, which would become 0 and make an event without any action count as busy.
        const qint64 slowStage = qMax<qint64>(1, qint64(double(threshold) * 0.8));
        if (threshold > 0 && recentActions(guest) >= slowStage)
            cooldownS = slowCooldownS;
    }
    const qint64 now = Wire::nowMs();
    if (cooldownS > 0) {
        // MAX over no rows is null, so a device's first message has no wait. Replies of the DJ are
        // left out: an answer must not hold up the guest it was sent to.
        const QVariant last = m_ctx.db.scalar(QStringLiteral("SELECT MAX(created_ms) FROM messages WHERE event_id = ? "
                                                             "AND device_id = ? AND is_dj_reply = 0"),
                                              {guest.eventId, guest.deviceId});
        if (!last.isNull() && now - last.toLongLong() < cooldownS * 1000) {
            // The rest of the cooldown, rounded up: with 60 seconds and a last message 12300 ms
            // ago, 47700 ms are left and the guest is told 48 seconds.
            const qint64 wait = (cooldownS * 1000 - (now - last.toLongLong()) + 999) / 1000;
            HttpResponse r = HttpResponse::error(429, QStringLiteral("please wait %1 s before the next message").arg(wait),
                                                 QStringLiteral("message_cooldown"));
            r.addHeader("Retry-After", QByteArray::number(wait));
            return r;
        }
    }
    // Reached only by messages the cooldown lets through, so tapping "send" too early leads to a
    // wait and not to a ban.
    checkFlood(guest, QStringLiteral("messages"), QStringLiteral("messagesPerWindow"), QStringLiteral("messages"));

    Database::Transaction tx(m_ctx.db);
    const QString createdAt = Wire::isoNow();
    const qint64 id = m_ctx.db.insert(
        QStringLiteral("INSERT INTO messages (event_id, content, is_read, created_at, guest_name, session_id, device_id, "
                       "is_dj_reply, message_type, created_ms) VALUES (?, ?, 0, ?, ?, ?, ?, 0, 'message', ?)"),
        {guest.eventId, content, createdAt, guest.name, guest.sessionId, guest.deviceId, now});
    seen(guest);
    tx.commit();
    ServiceLog::info(QStringLiteral("new message %1 at event %2"), id, guest.eventId);
    m_ctx.publishMessages(guest.eventId, {id});
    return HttpResponse::json({{"message", QJsonObject{{"id", id}, {"content", content}, {"created_at", createdAt}}}}, 201);
}

// Gives the messages of the reading session, with the DJ's replies to it, and the broadcasts that
// go to every guest of the event.
HttpResponse GuestRoutes::conversation(HttpRequest &request)
{
    const QString eventId = m_ctx.event(request.param(0)).value("id").toString();
    const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
    QJsonArray messages;
    // Without a session id there is no conversation to show, but the broadcasts below are still
    // sent.
    if (!sessionId.isEmpty()) {
        for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT id, content, is_dj_reply, created_at FROM messages "
                                                                "WHERE event_id = ? AND session_id = ? ORDER BY id DESC LIMIT 100"),
                                                 {eventId, sessionId})) {
            // The query gives the newest 100 first, and putting each in front of the last turns
            // them round: the answer runs from the oldest to the newest. The broadcasts below are
            // turned round in the same way.
            messages.prepend(QJsonObject{{"id", r.value("id").toLongLong()},
                                         {"content", r.value("content").toString()},
                                         {"is_dj_reply", r.value("is_dj_reply").toInt() != 0},
                                         {"created_at", r.value("created_at").toString()}});
        }
    }
    QJsonArray broadcasts;
    const PageLanguage language = pageLanguage(request);
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT id, content, image_url, ad_html, created_at FROM broadcasts "
                                                            "WHERE event_id = ? ORDER BY id DESC LIMIT 20"),
                                             {eventId})) {
        QJsonObject b {{"id", r.value("id").toLongLong()},
                       {"content", broadcastForPage(r.value("content").toString(), language)},
                       {"created_at", r.value("created_at").toString()}};
        // A broadcast without a picture has no "imageUrl" key at all, instead of one that is null;
        // the same goes for "ad_html".
        if (!r.value("image_url").isNull())
            b.insert("imageUrl", r.value("image_url").toString());
        // The page shows the ad by its own address (broadcastAdPage), never inline.
        if (!r.value("ad_html").isNull())
            b.insert("ad_html", r.value("ad_html").toString());
        broadcasts.prepend(b);
    }
    HttpResponse r = HttpResponse::json({{"messages", messages}, {"broadcasts", broadcasts}});
    // The text of the broadcasts goes through broadcastForPage() with the reader's language, so
    // the same address can give different answers.
    r.addHeader("Vary", "Accept-Language");
    return r;
}

HttpResponse GuestRoutes::adPage(HttpRequest &request)
{
    const QSqlRecord event = m_ctx.event(request.param(0));
    // For a closed event this is the same answer as for no ad, which matches overview(): a phone
    // that kept the ad's address cannot open it after the event was taken offline.
    const QJsonObject ad = event.value("is_active").toInt() != 0 ? m_ctx.activeAd(event) : QJsonObject();
    if (ad.isEmpty())
        throw HttpError(404, QStringLiteral("no ad is shown"), QStringLiteral("no_ad"));
    return ServiceContext::adDocument(ad.value("html").toString());
}

HttpResponse GuestRoutes::broadcastAdPage(HttpRequest &request)
{
    const QString eventId = m_ctx.event(request.param(0)).value("id").toString();
    // Both ids are in the condition, so a broadcast of another event is not found under this one.
    // Unlike adPage() it does not ask whether the event is active: a past broadcast stays part of
    // the conversation.
    const auto row = m_ctx.db.row(QStringLiteral("SELECT ad_html FROM broadcasts WHERE event_id = ? AND id = ?"),
                                  {eventId, ServiceContext::idParam(request, 1)});
    if (!row || row->value("ad_html").isNull())
        throw HttpError(404, QStringLiteral("no such broadcast ad"), QStringLiteral("no_ad"));
    return ServiceContext::adDocument(row->value("ad_html").toString());
}

// Builds the part of the contest that is the same for every guest, and gives the id and round that
// addEntry() needs for the rest. It returns an empty object when no contest is running and leaves
// both outputs untouched then. Either pointer may be null.
QJsonObject GuestRoutes::contestView(const QString &eventId, QString *contestId, qint64 *round)
{
    const auto c = m_ctx.db.row(QStringLiteral("SELECT * FROM contests WHERE event_id = ? AND is_active = 1 "
                                               "ORDER BY created_at DESC LIMIT 1"),
                                {eventId});
    if (!c)
        return {};
    const QString id = c->value("id").toString();
    const QString type = c->value("type").toString();
    // What the DJ's creation sheet tells the DJ guests read.
    static const QHash<QString, QString> kRules{
        {"tombola", QStringLiteral("Tippe auf 'Teilnehmen' um ins Los zu kommen!")},
        {"voteRaffle", QStringLiteral("Vote für Songs – wer am meisten voted, gewinnt!")},
        {"trivia", QStringLiteral("Beantworte die Frage zuerst richtig und gewinne!")},
        {"luckyTicket", QStringLiteral("Du bist dabei! Deine Ticketnummer wird angezeigt.")},
        {"bestMessage", QStringLiteral("Schick dem DJ eine Nachricht – die beste gewinnt!")},
    };
    // A type without a rule of its own is shown the text of the tombola. A design that is not set
    // is sent as null, so the key is there in either case.
    QJsonObject view{{"id", id},
                     {"type", type},
                     {"title", c->value("title").toString()},
                     {"prize", c->value("prize").toString()},
                     {"description", c->value("description").toString()},
                     {"emoji", c->value("emoji").toString()},
                     {"rule", kRules.value(type, kRules.value(QStringLiteral("tombola")))},
                     {"design", c->value("design").isNull() ? QJsonValue(QJsonValue::Null)
                                                            : QJsonValue(Wire::objectFromText(c->value("design").toString()))}};
    if (type == QLatin1String("trivia") && !c->value("trivia_question").isNull()) {
        QJsonArray answers = Wire::arrayFromText(c->value("trivia_wrong").toString());
        // The right answer is always the last one at this point, so the order must be shuffled
        // before the list leaves the service.
        answers.append(c->value("trivia_answer").toString());
        // Shuffled so the answer's place tells nothing, the same way at every
        // load of one round: the buttons never move under a guest's finger.
        const quint64 seed = qHashMulti(m_ctx.answerOrderKey, id, c->value("current_round").toLongLong());
        QJsonArray options;
        // The seed is made from answerOrderKey, the contest and its round, not from the guest, so
        // all phones show the same order, and a new round gets a new seed. If the key changed in
        // the middle of a round, the buttons would move.
        for (int i : answerOrder(int(answers.size()), seed))
            options.append(answers.at(i));
        view.insert("question", c->value("trivia_question").toString());
        view.insert("options", options);
    }
    if (contestId)
        *contestId = id;
    if (round)
        *round = c->value("current_round").toLongLong();
    // Everyone hears of the round's winner only when the DJ chose so.
    if (c->value("notify_all_on_win").toInt() != 0) {
        // The value is null while the round has no current winner, and "winnerName" is then left
        // out.
        const QVariant name = m_ctx.db.scalar(QStringLiteral("SELECT guest_name FROM contest_winners WHERE contest_id = ? "
                                                             "AND current = 1"), {id});
        if (!name.isNull())
            view.insert("winnerName", name.toString());
    }
    return view;
}

// Adds what the session has in this round: an entry from an earlier round does not count as
// entered. "entered" is written in either case, and overview() depends on that when it joins this
// object to the contest's text.
void GuestRoutes::addEntry(QJsonObject &view, const QString &contestId, qint64 round, const QString &sessionId)
{
    const auto entry = m_ctx.db.row(QStringLiteral("SELECT ticket_number FROM contest_entries WHERE contest_id = ? "
                                                   "AND round = ? AND session_id = ?"),
                                    {contestId, round, sessionId});
    view.insert("entered", entry.has_value());
    if (entry && !entry->value(0).isNull())
        view.insert("ticketNumber", entry->value(0).toLongLong());
}

// Follows each win through its entry to the session that made it. Whether the contest or the event
// is still active is not asked, so a guest can show a prize after the contest is over.
QJsonArray GuestRoutes::sessionWins(const QString &eventId, const QString &sessionId, const QString &baseUrl)
{
    QJsonArray wins;
    // A load that names no session can have no wins, so the store is not asked.
    if (sessionId.isEmpty())
        return wins;
    for (const QSqlRecord &w : m_ctx.db.rows(QStringLiteral("SELECT w.round, w.ticket_number, w.verify_code, w.redeemed, "
                                                            "c.title, c.prize, c.emoji FROM contest_winners w "
                                                            "JOIN contest_entries e ON e.id = w.entry_id "
                                                            "JOIN contests c ON c.id = w.contest_id "
                                                            "WHERE c.event_id = ? AND e.session_id = ? ORDER BY w.drawn_at"),
                                             {eventId, sessionId})) {
        QJsonObject win{{"title", w.value("title").toString()},
                        {"prize", w.value("prize").toString()},
                        {"emoji", w.value("emoji").toString()},
                        {"round", w.value("round").toLongLong()},
                        {"verifyUrl", baseUrl + QStringLiteral("/verify/") + w.value("verify_code").toString()},
                        {"redeemed", w.value("redeemed").toInt() != 0}};
        // The key is left out for a win without a ticket number, because a null read as a number
        // would show as ticket 0.
        if (!w.value("ticket_number").isNull())
            win.insert("ticketNumber", w.value("ticket_number").toLongLong());
        wins.append(win);
    }
    return wins;
}

// Stores one entry for the contest's current round and answers with its ticket number. The answer
// is stored as it was given; whether it is right is not judged here and the guest is not told.
HttpResponse GuestRoutes::enterContest(HttpRequest &request)
{
    const JsonInput in = JsonInput::parse(request.body);
    Guest guest = admit(request, in.object(), true);
    const QString contestId = request.param(1);
    // A contest id from another event is answered as not found, since the event is part of the
    // condition.
    const auto c = m_ctx.db.row(QStringLiteral("SELECT * FROM contests WHERE id = ? AND event_id = ?"),
                                {contestId, guest.eventId});
    if (!c)
        throw HttpError(404, QStringLiteral("contest not found"), QStringLiteral("contest_not_found"));
    if (c->value("is_active").toInt() == 0)
        throw HttpError(409, QStringLiteral("this contest is not running"), QStringLiteral("contest_closed"));
    const QString type = c->value("type").toString();
    const std::optional<QString> answer = in.optionalString("answer", kMaxMessageLength);
    // Only these two types need an answer. One sent to another type is accepted and stored as
    // well.
    if ((type == QLatin1String("trivia") || type == QLatin1String("bestMessage"))
        && (!answer || answer->trimmed().isEmpty()))
        throw HttpError(400, QStringLiteral("\"answer\" is needed for this contest"), QStringLiteral("answer_missing"));
    // admit() lets an empty name pass, but a winner is shown and called by name, so an entry
    // without one is refused here.
    if (guest.name.isEmpty())
        throw HttpError(400, QStringLiteral("\"guestName\" is needed to enter a contest"), QStringLiteral("name_missing"));

    // Entries belong to a round: when the DJ starts the next one, the check below finds nothing
    // for it and the same device may take part again.
    const qint64 round = c->value("current_round").toLongLong();
    Database::Transaction tx(m_ctx.db);
    // One entry per device and per session: a fresh session id on the same
    // device is no second ticket.
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM contest_entries WHERE contest_id = ? AND round = ? "
                                       "AND (session_id = ? OR device_id = ?)"),
                        {contestId, round, guest.sessionId, guest.deviceId}).toInt() > 0)
        throw HttpError(409, QStringLiteral("you are already taking part"), QStringLiteral("already_entered"));
    const qint64 ticket = c->value("next_ticket").toLongLong();
    // An entry without an answer stores null in entry_content, which keeps it apart from an answer
    // that was sent.
    m_ctx.db.exec(QStringLiteral("INSERT INTO contest_entries (id, contest_id, round, session_id, device_id, guest_name, "
                                 "ticket_number, entered_at, entry_content) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {Wire::randomUuid().toLower(), contestId, round, guest.sessionId, guest.deviceId, guest.name, ticket,
                   Wire::isoNow(), answer ? QVariant(answer->trimmed()) : QVariant()});
    // Raised in the same transaction as the insert, so an attempt refused above uses up no ticket
    // number.
    m_ctx.db.exec(QStringLiteral("UPDATE contests SET next_ticket = next_ticket + 1 WHERE id = ?"), {contestId});
    seen(guest);
    // Counted after the insert and before the commit, so the number sent to the DJ includes this
    // entry.
    const qint64 count = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM contest_entries WHERE contest_id = ? AND round = ?"),
                                         {contestId, round}).toLongLong();
    tx.commit();
    // Sent after the commit, so the DJ's view does not hear of an entry that was not stored in the
    // end.
    m_ctx.live.emitToDj(guest.eventId, QStringLiteral("contest-entry"), QJsonObject{{"contestId", contestId}, {"count", count}});
    return HttpResponse::json({{"ticketNumber", ticket}}, 201);
}
