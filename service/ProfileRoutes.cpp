/*
 * Serves the listing, creation, change and removal of a DJ's profiles and the upload of their
 * logos. Each handler first identifies the DJ, and those that address an existing profile then
 * resolve its id through an ownership check. Input is read before a transaction opens, the write
 * is committed, and the create and update replies are built by reading the row again. Link groups
 * pass through one shared check that gives them a fixed set of keys.
 */
#include "ProfileRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Multipart.h"
#include "Router.h"
#include "ServiceContext.h"
#include "Wire.h"

namespace {

// These lists fix which keys are stored and returned to the client. A key sent by a client but not
// named here is dropped without an error.
const QStringList kSocials{"instagram", "tiktok", "soundcloud", "youtube", "mixcloud", "facebook", "whatsappGroup"};
const QStringList kTips{"paypal", "venmo", "cashapp", "revolut", "customLabel", "customUrl"};

// Keeps the known keys, each a string (missing ones empty); a wrong type is refused.
QJsonObject checkedLinks(const QJsonObject &given, const QStringList &keys, const QString &name,
                         const QJsonObject &previous = {})
{
    QJsonObject out;
    for (const QString &key : keys) {
        // Absent and null both mean "keep the previous value", which is the empty string when
        // there is none. To clear a link the client sends an empty string. With instagram "a"
        // stored and only tiktok "b" given, the result holds both.
        const QJsonValue v = given.value(key);
        if (v.isUndefined() || v.isNull()) {
            out.insert(key, previous.value(key).toString());
            continue;
        }
        if (!v.isString() || v.toString().size() > 500)
            JsonInput::fail(QStringLiteral("\"%1.%2\" must be a string of at most 500 characters").arg(name, key));
        out.insert(key, v.toString());
    }
    return out;
}

} // namespace

ProfileRoutes::ProfileRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void ProfileRoutes::registerRoutes(Router &router)
{
    // Turns a member function into a callable the router can take. The callable captures this as a
    // plain pointer, so the ProfileRoutes object must exist for as long as the routes can be
    // called.
    auto bind = [this](HttpResponse (ProfileRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/dj/profiles", bind(&ProfileRoutes::list));
    router.add("POST", "/api/dj/profiles", bind(&ProfileRoutes::create));
    router.add("PATCH", "/api/dj/profiles/{}", bind(&ProfileRoutes::update));
    router.add("DELETE", "/api/dj/profiles/{}", bind(&ProfileRoutes::remove));
    router.add("POST", "/api/dj/profiles/{}/upload-logo", bind(&ProfileRoutes::uploadLogo), 10LL * 1024 * 1024);
}

// Reads the id from the path and confirms that the profile belongs to the DJ. An unknown id and
// another DJ's id give the same 404, so the reply does not reveal which ids exist. The UPDATE and
// DELETE statements below match by id alone, so handlers must call this first.
qint64 ProfileRoutes::ownedProfile(qint64 djId, const HttpRequest &request)
{
    const qint64 id = ServiceContext::idParam(request, 0);
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE id = ? AND dj_id = ?"), {id, djId}).toInt() == 0)
        throw HttpError(404, QStringLiteral("profile not found"), QStringLiteral("profile_not_found"));
    return id;
}

// Reads the row afresh, so after a write the reply shows what the database holds. A missing row
// gives an empty object instead of an error.
QJsonObject ProfileRoutes::profile(qint64 id)
{
    const auto row = m_ctx.db.row(QStringLiteral("SELECT * FROM profiles WHERE id = ?"), {id});
    return row ? Wire::profile(*row) : QJsonObject{};
}

HttpResponse ProfileRoutes::list(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray profiles;
    // Ordering by id keeps the list in the same order from one request to the next.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM profiles WHERE dj_id = ? ORDER BY id"), {dj.id}))
        profiles.append(Wire::profile(r));
    return HttpResponse::json({{"profiles", profiles}});
}

// Name and pin are read as required fields, the others as optional ones that default to empty. The
// logo starts empty too and is filled in later by an upload or an update.
HttpResponse ProfileRoutes::create(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString name = in.string("profileName", 200);
    const QString pin = in.string("djPin", 64);
    const QString website = in.optionalString("website", 500).value_or(QString());
    const QString bio = in.optionalString("bio", 5000).value_or(QString());
    const QJsonObject socials = checkedLinks(in.optionalObject("socials").value_or(QJsonObject{}), kSocials, "socials");
    const QJsonObject tips = checkedLinks(in.optionalObject("tipSettings").value_or(QJsonObject{}), kTips, "tipSettings");
    const QString now = Wire::isoNow();
    // Opened only after the input has been read, so a refused field leaves no transaction behind.
    Database::Transaction tx(m_ctx.db);
    const qint64 id = m_ctx.db.insert(QStringLiteral("INSERT INTO profiles (dj_id, profile_name, dj_pin, website, bio, logo_url, "
                                                     "socials, tip_settings, created_at, updated_at) "
                                                     "VALUES (?, ?, ?, ?, ?, '', ?, ?, ?, ?)"),
                                      {dj.id, name, pin, website, bio, Wire::toText(socials), Wire::toText(tips), now, now});
    tx.commit();
    return HttpResponse::json({{"profile", profile(id)}}, 201);
}

// Changes only the fields the client sent. The UPDATE writes every editable column, so each
// omitted field must first be filled from the current row.
HttpResponse ProfileRoutes::update(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ownedProfile(dj.id, request);
    const JsonInput in = JsonInput::parse(request.body);
    const QJsonObject current = profile(id);
    // Takes the field from the request, or else its current value. The same key is looked up in
    // the request and in the JSON from Wire::profile, so both must use the same spelling; a
    // mismatch would overwrite an omitted field with an empty string.
    auto text = [&](const char *key, int max) {
        return in.optionalString(QLatin1String(key), max).value_or(current.value(QLatin1String(key)).toString());
    };
    const QString name = text("profileName", 200);
    const QString pin = text("djPin", 64);
    const QString website = text("website", 500);
    const QString bio = text("bio", 5000);
    const QString logoUrl = text("logoUrl", 2000);
    // Passing the current links as the previous values merges single keys, so sending one social
    // link keeps the others.
    const QJsonObject socials = checkedLinks(in.optionalObject("socials").value_or(QJsonObject{}), kSocials, "socials",
                                             current.value("socials").toObject());
    const QJsonObject tips = checkedLinks(in.optionalObject("tipSettings").value_or(QJsonObject{}), kTips, "tipSettings",
                                          current.value("tipSettings").toObject());
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("UPDATE profiles SET profile_name = ?, dj_pin = ?, website = ?, bio = ?, logo_url = ?, "
                                 "socials = ?, tip_settings = ?, updated_at = ? WHERE id = ?"),
                  {name, pin, website, bio, logoUrl, Wire::toText(socials), Wire::toText(tips), Wire::isoNow(), id});
    tx.commit();
    return HttpResponse::json({{"profile", profile(id)}});
}

HttpResponse ProfileRoutes::remove(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // Must come before the DELETE, whose condition does not mention the DJ.
    const qint64 id = ownedProfile(dj.id, request);
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {id});
    tx.commit();
    return HttpResponse::ok();
}

// Stores the image as a row in uploads under a fresh name and points the profile's logo at it.
// Each upload adds a row; the previous one is not touched here.
HttpResponse ProfileRoutes::uploadLogo(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ownedProfile(dj.id, request);
    const auto parts = Multipart::parse(request.header("content-type"), request.body);
    // The pointer refers into parts, which must therefore stay in scope until the image data has
    // been written.
    const Multipart::Part *image = Multipart::find(parts, QStringLiteral("image"));
    // The leading bytes of the data decide; the file name and content type sent by the client play
    // no part.
    if (!image || !image->data.startsWith(QByteArray::fromHex("89504e470d0a1a0a")))
        throw HttpError(400, QStringLiteral("part \"image\" must hold a PNG image"));
    // The stored name is a random token, so the client's file name does not reach the URL and two
    // uploads with equal names stay apart.
    const QString name = Wire::randomToken(16) + QStringLiteral(".png");
    const QString url = m_ctx.baseUrl(request) + QStringLiteral("/uploads/") + name;
    // Both writes share one transaction, so the profile cannot end up with the URL of an image
    // that was not stored.
    Database::Transaction tx(m_ctx.db);
    m_ctx.db.exec(QStringLiteral("INSERT INTO uploads (name, dj_id, data, created_at) VALUES (?, ?, ?, ?)"),
                  {name, dj.id, image->data, Wire::isoNow()});
    m_ctx.db.exec(QStringLiteral("UPDATE profiles SET logo_url = ?, updated_at = ? WHERE id = ?"), {url, Wire::isoNow(), id});
    tx.commit();
    return HttpResponse::json({{"url", url}});
}
