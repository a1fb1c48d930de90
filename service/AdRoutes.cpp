/*
 * Stores, lists, changes, copies and deletes a DJ's sponsor ads in the ads table. Ids in a path go
 * through ownedAd, which brings them to one spelling and checks the owner; the later statements
 * rely on that and select by id alone. Bodies of create and update pass through readForm, which
 * either demands all fields or accepts a part of them. Writes run in a transaction, and the ad in
 * a reply is read back from the table after the commit, so the client sees what was stored.
 */
#include "AdRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Router.h"
#include "ServiceContext.h"
#include "Wire.h"

#include <QUuid>

namespace {

// Brings a UUID to one spelling, 36 characters in upper case without braces, since ids are
// compared as text: "ab…" and "AB…" must find the same row. Returns an empty string for anything
// else, including the all-zero UUID, which Qt treats as null, and the 38-character form in braces.
QString canonicalUuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() || text.size() != 36)
        return {};
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Copies only the known keys, so anything else a client sends is dropped without an error. A null
// counts as absent; a known key with a wrong type or a text longer than 2000 fails the request.
QJsonObject checkedDesign(const QJsonObject &design)
{
    static const QStringList texts{"headline", "subtext", "emoji", "fontPreset", "textColor", "accentColor",
                                   "bgType", "gradientPreset", "solidColorHex"};
    QJsonObject out;
    for (const QString &key : texts) {
        const QJsonValue v = design.value(key);
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString() || v.toString().size() > 2000)
            JsonInput::fail(QStringLiteral("\"design.%1\" must be a string").arg(key));
        out.insert(key, v);
    }
    const QJsonValue logo = design.value("showLogo");
    if (!logo.isUndefined() && !logo.isNull()) {
        if (!logo.isBool())
            JsonInput::fail(QStringLiteral("\"design.showLogo\" must be true or false"));
        out.insert("showLogo", logo);
    }
    return out;
}

// The checked fields of a request. An empty optional means the field was not sent, which differs
// from an empty text or false.
struct AdForm
{
    std::optional<QString> name;
    std::optional<QString> displayMode;
    std::optional<QString> scheduleMode;
    std::optional<QString> emoji;
    std::optional<QJsonObject> design;
    std::optional<bool> showInOverlay;
};

// With `complete`, as for create, the fields are required and all optionals are set, so the caller
// may dereference them unchecked. Without it, as for update, absent fields stay empty, and the
// checks on the two modes apply only to those sent.
AdForm readForm(const JsonInput &in, bool complete)
{
    AdForm f;
    f.name = complete ? in.string("name", 200) : in.optionalString("name", 200);
    f.displayMode = complete ? in.string("displayMode", 32) : in.optionalString("displayMode", 32);
    f.scheduleMode = complete ? in.string("scheduleMode", 32) : in.optionalString("scheduleMode", 32);
    f.emoji = complete ? in.string("emoji", 64) : in.optionalString("emoji", 64);
    f.showInOverlay = complete ? in.boolean("showInOverlay") : in.optionalBoolean("showInOverlay");
    if (complete || in.has("design"))
        f.design = checkedDesign(in.objectValue("design"));
    if (f.displayMode && *f.displayMode != QLatin1String("banner") && *f.displayMode != QLatin1String("interstitial"))
        JsonInput::fail(QStringLiteral("\"displayMode\" must be banner or interstitial"));
    if (f.scheduleMode && !QStringList{"manual", "interval", "continuous"}.contains(*f.scheduleMode))
        JsonInput::fail(QStringLiteral("\"scheduleMode\" must be manual, interval or continuous"));
    return f;
}

} // namespace

AdRoutes::AdRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void AdRoutes::registerRoutes(Router &router)
{
    auto bind = [this](HttpResponse (AdRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/dj/ads", bind(&AdRoutes::list));
    router.add("POST", "/api/dj/ads", bind(&AdRoutes::create));
    router.add("PATCH", "/api/dj/ads/{}", bind(&AdRoutes::update));
    router.add("POST", "/api/dj/ads/{}/duplicate", bind(&AdRoutes::duplicate));
    router.add("DELETE", "/api/dj/ads/{}", bind(&AdRoutes::remove));
}

// Returns the canonical id of the ad in the path, or throws 404. A malformed id, an unknown one
// and another DJ's ad give the same answer, so the reply does not tell whether someone else's ad
// exists.
QString AdRoutes::ownedAd(qint64 djId, const HttpRequest &request)
{
    const QString id = canonicalUuid(request.param(0));
    if (id.isEmpty()
        || m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM ads WHERE id = ? AND dj_id = ?"), {id, djId}).toInt() == 0)
        throw HttpError(404, QStringLiteral("ad not found"), QStringLiteral("ad_not_found"));
    return id;
}

// Reads the ad as the client sees it, or an empty object when there is none. It does not check the
// owner.
QJsonObject AdRoutes::ad(const QString &id)
{
    const auto row = m_ctx.db.row(QStringLiteral("SELECT * FROM ads WHERE id = ?"), {id});
    return row ? Wire::ad(*row) : QJsonObject{};
}

HttpResponse AdRoutes::list(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray ads;
    // The rowid settles the order of ads with the same created_at, so the one inserted later comes
    // first.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM ads WHERE dj_id = ? ORDER BY created_at DESC, rowid DESC"), {dj.id}))
        ads.append(Wire::ad(r));
    return HttpResponse::json({{"ads", ads}});
}

// The client picks the id, which makes a repeated save harmless: the second request finds the row
// and updates it instead of adding another.
HttpResponse AdRoutes::create(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString id = canonicalUuid(in.string("id", 64));
    if (id.isEmpty())
        JsonInput::fail(QStringLiteral("\"id\" must be a UUID"));
    const AdForm f = readForm(in, true);
    Database::Transaction tx(m_ctx.db);
    // The owner has to be checked here because the upsert below matches on the id alone and would
    // overwrite another DJ's ad. On a conflict it leaves dj_id, created_at and show_count as they
    // were.
    const auto existing = m_ctx.db.row(QStringLiteral("SELECT dj_id FROM ads WHERE id = ?"), {id});
    if (existing && existing->value(0).toLongLong() != dj.id)
        throw HttpError(409, QStringLiteral("an ad with this id already exists"));
    // Storing the same ad again (a retried save) updates it.
    m_ctx.db.exec(QStringLiteral("INSERT INTO ads (id, dj_id, name, display_mode, schedule_mode, show_in_overlay, emoji, design, "
                                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                                 "name = excluded.name, display_mode = excluded.display_mode, "
                                 "schedule_mode = excluded.schedule_mode, show_in_overlay = excluded.show_in_overlay, "
                                 "emoji = excluded.emoji, design = excluded.design"),
                  {id, dj.id, *f.name, *f.displayMode, *f.scheduleMode, *f.showInOverlay ? 1 : 0, *f.emoji,
                   Wire::toText(*f.design), Wire::isoNow()});
    tx.commit();
    return HttpResponse::json({{"ad", ad(id)}}, existing ? 200 : 201);
}

HttpResponse AdRoutes::update(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString id = ownedAd(dj.id, request);
    const JsonInput in = JsonInput::parse(request.body);
    // An id in the body is optional, but must name the same ad as the path. Both are compared in
    // canonical form, so a difference in case is accepted.
    if (const auto bodyId = in.optionalString("id", 64); bodyId && canonicalUuid(*bodyId) != id)
        JsonInput::fail(QStringLiteral("\"id\" does not match the ad in the path"));
    const AdForm f = readForm(in, false);
    // Supplies the stored value for fields the request left out, as the UPDATE writes all six
    // columns.
    const QJsonObject current = ad(id);
    Database::Transaction tx(m_ctx.db);
    // For {"showInOverlay": false} the optional holds false, so 0 is written even if the stored
    // value is true, and the other five columns get their old values back. A design that is sent
    // replaces the stored one as a whole; its keys are not merged.
    m_ctx.db.exec(QStringLiteral("UPDATE ads SET name = ?, display_mode = ?, schedule_mode = ?, show_in_overlay = ?, emoji = ?, "
                                 "design = ? WHERE id = ?"),
                  {f.name.value_or(current.value("name").toString()),
                   f.displayMode.value_or(current.value("display_mode").toString()),
                   f.scheduleMode.value_or(current.value("schedule_mode").toString()),
                   f.showInOverlay.value_or(current.value("show_in_overlay").toBool()) ? 1 : 0,
                   f.emoji.value_or(current.value("emoji").toString()),
                   Wire::toText(f.design.value_or(current.value("design").toObject())), id});
    tx.commit();
    return HttpResponse::json({{"ad", ad(id)}});
}

HttpResponse AdRoutes::duplicate(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString id = ownedAd(dj.id, request);
    const QString copy = Wire::randomUuid();
    Database::Transaction tx(m_ctx.db);
    // The copy takes its content and owner from the original but starts with a show_count of 0 and
    // its own created_at, which places it by the time of copying in the list.
    m_ctx.db.exec(QStringLiteral("INSERT INTO ads (id, dj_id, name, display_mode, schedule_mode, show_in_overlay, show_count, "
                                 "emoji, design, created_at) SELECT ?, dj_id, name, display_mode, schedule_mode, "
                                 "show_in_overlay, 0, emoji, design, ? FROM ads WHERE id = ?"),
                  {copy, Wire::isoNow(), id});
    tx.commit();
    return HttpResponse::json({{"id", copy}, {"ad", ad(copy)}}, 201);
}

HttpResponse AdRoutes::remove(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // Deleting an ad a second time ends here with 404, as the row is already gone.
    const QString id = ownedAd(dj.id, request);
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("DELETE FROM ads WHERE id = ?"), {id});
    tx.commit();
    return HttpResponse::ok();
}
