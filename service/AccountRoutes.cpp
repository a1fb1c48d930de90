/*
 * Answers the DJ's HTTP requests about notices, backups, importing another account's data and
 * resetting the own one. Each handler first resolves the DJ with requireDj and limits its
 * statements to that id, then checks the JSON body and throws an HttpError when something does not
 * fit. The steps that replace or clear data share one order: check the input, consume the e-mailed
 * code, store a backup, then wipe or apply inside a transaction. The cached lists of the context
 * are dropped only after the commit. Backups are JSON snapshots held in the backups table, with an
 * expiry time and a limit on their number.
 */
#include "AccountRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Router.h"
#include "ServiceContext.h"
#include "ServiceLog.h"
#include "Snapshot.h"
#include "Wire.h"

#include <QDebug>

namespace {

// 2,592,000,000 ms, more than a 32-bit int can hold, so the LL suffix is needed to do the
// multiplication in 64 bits.
constexpr qint64 kBackupLifetimeMs = 30LL * 24 * 3600 * 1000;

} // namespace

AccountRoutes::AccountRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

// The handlers keep a pointer to this object, so it has to live as long as the router may call
// them. A {} in a path is a parameter read by position: the backup id of the restore path is
// number 0.
void AccountRoutes::registerRoutes(Router &router)
{
    // Turns a member function into a callable for the router. The inner lambda copies `this` and
    // the method pointer, because it is called long after bind itself has gone out of scope.
    auto bind = [this](HttpResponse (AccountRoutes::*method)(HttpRequest &)) {
        return [this, method](HttpRequest &r) { return (this->*method)(r); };
    };
    router.add("GET", "/api/dj/notifications", bind(&AccountRoutes::notifications));
    router.add("POST", "/api/dj/notifications/mark-read", bind(&AccountRoutes::markRead));
    router.add("GET", "/api/backups", bind(&AccountRoutes::backups));
    router.add("POST", "/api/backups/create", bind(&AccountRoutes::createBackup));
    router.add("POST", "/api/backups/{}/restore", bind(&AccountRoutes::restoreBackup));
    router.add("POST", "/api/migrate/send-source-otp", bind(&AccountRoutes::sendSourceCode));
    router.add("POST", "/api/migrate/import-from-email", bind(&AccountRoutes::importFromEmail));
    router.add("POST", "/api/migrate/reset", bind(&AccountRoutes::reset));
}

// Lists the newest 200 notices that have not expired. The unread count has no such limit: with 250
// unread notices the list holds 200 and unread_count says 250.
HttpResponse AccountRoutes::notifications(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    // One timestamp serves both queries, so a notice that expires between them is not in the list
    // yet missing from the count.
    const QString now = Wire::isoNow();
    QJsonArray list;
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT * FROM notifications WHERE dj_id = ? AND "
                                                            "(expires_at IS NULL OR expires_at > ?) ORDER BY id DESC LIMIT 200"),
                                             {dj.id, now}))
        list.append(Wire::notification(r));
    const qint64 unread = m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE dj_id = ? AND is_read = 0 AND "
                                                         "(expires_at IS NULL OR expires_at > ?)"),
                                          {dj.id, now}).toLongLong();
    return HttpResponse::json({{"notifications", list}, {"unread_count", unread}});
}

HttpResponse AccountRoutes::markRead(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    Database::Transaction tx(m_ctx.db);
    // A body with "all" takes this branch whatever else it holds, and "all": false is refused
    // rather than read as "mark none". Without "all", notificationId is required.
    if (in.has("all")) {
        if (!in.boolean("all"))
            JsonInput::fail(QStringLiteral("\"all\" may only be true"));
        m_ctx.db.exec(QStringLiteral("UPDATE notifications SET is_read = 1 WHERE dj_id = ?"), {dj.id});
    } else {
        const qint64 id = in.integer("notificationId", 0, std::numeric_limits<qint64>::max());
        // The dj_id condition makes a notice of another DJ look the same as a missing one: no row
        // changes and the reply is 404.
        if (m_ctx.db.changes(QStringLiteral("UPDATE notifications SET is_read = 1 WHERE id = ? AND dj_id = ?"), {id, dj.id}) == 0)
            throw HttpError(404, QStringLiteral("notification not found"));
    }
    tx.commit();
    return HttpResponse::ok();
}

// Adds a backup row and returns what the client is told about it. It opens no transaction of its
// own, so that a caller can tie it to further changes.
QJsonObject AccountRoutes::insertBackup(qint64 djId, const QString &reason)
{
    const QJsonObject snapshot = Snapshot::capture(m_ctx.db, djId);
    const QString data = Wire::toText(snapshot);
    // Both times derive from this one reading, so a backup expires exactly 30 days after its
    // created_at.
    const qint64 now = Wire::nowMs();
    const QString createdAt = Wire::isoFromMs(now);
    const QString expiresAt = Wire::isoFromMs(now + kBackupLifetimeMs);
    // The counts are stored beside the snapshot so that the list of backups can show them without
    // reading and parsing the data.
    const qint64 id = m_ctx.db.insert(QStringLiteral("INSERT INTO backups (dj_id, reason, created_at, expires_at, data, data_counts) "
                                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                                      {djId, reason, createdAt, expiresAt, data, Wire::toText(Snapshot::counts(snapshot))});
    // fileSize is in UTF-8 bytes, not characters, to agree with the size the list computes from
    // the BLOB: an "é" counts as 2 in both.
    return QJsonObject{{"id", id}, {"fileSize", data.toUtf8().size()}, {"createdAt", createdAt}, {"expiresAt", expiresAt}};
}

void AccountRoutes::pruneBackups(qint64 djId)
{
    // Keeps the maxBackups highest ids and drops expired rows even among those. With a limit of 3
    // and ids 4 to 7, row 4 goes; if 6 has expired it goes too, leaving 5 and 7, since an expired
    // row still takes up one of the three places. The DJ's id is bound twice, once for each SELECT
    // level.
    m_ctx.db.exec(QStringLiteral("DELETE FROM backups WHERE dj_id = ? AND (expires_at <= ? OR id NOT IN "
                                 "(SELECT id FROM backups WHERE dj_id = ? ORDER BY id DESC LIMIT ?))"),
                  {djId, Wire::isoNow(), djId, m_ctx.config.maxBackups});
}

// Adding comes before pruning, so the new backup has the highest id and counts towards the limit.
// The commit covers both, hence this is for callers with no transaction open.
QJsonObject AccountRoutes::storeBackup(qint64 djId, const QString &reason)
{
    Database::Transaction tx(m_ctx.db);
    const QJsonObject backup = insertBackup(djId, reason);
    pruneBackups(djId);
    tx.commit();
    return backup;
}

HttpResponse AccountRoutes::backups(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    QJsonArray list;
    // Expired rows are filtered here because pruning runs only when a backup is stored or
    // restored, so they can linger until then. The size is computed in SQL to avoid loading whole
    // snapshots just to measure them.
    for (const QSqlRecord &r : m_ctx.db.rows(QStringLiteral("SELECT id, reason, created_at, expires_at, length(CAST(data AS BLOB)) "
                                                            "AS size, data_counts FROM backups WHERE dj_id = ? AND expires_at > ? "
                                                            "ORDER BY id DESC"),
                                             {dj.id, Wire::isoNow()})) {
        list.append(QJsonObject{{"id", r.value("id").toLongLong()},
                                {"dj_email", dj.email},
                                {"server_url", m_ctx.baseUrl(request)},
                                {"reason", r.value("reason").toString()},
                                {"created_at", r.value("created_at").toString()},
                                {"expires_at", r.value("expires_at").toString()},
                                {"file_size", r.value("size").toLongLong()},
                                {"data_counts", Wire::objectFromText(r.value("data_counts").toString())}});
    }
    return HttpResponse::json({{"backups", list}, {"maxBackups", m_ctx.config.maxBackups}});
}

HttpResponse AccountRoutes::createBackup(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    if (JsonInput::parse(request.body).string("action", 32) != QLatin1String("create"))
        JsonInput::fail(QStringLiteral("\"action\" must be create"));
    const QJsonObject backup = storeBackup(dj.id, QStringLiteral("self_service"));
    ServiceLog::info(QStringLiteral("backup %1 made for %2"), backup.value("id").toInteger(), dj.email);
    return HttpResponse::json({{"success", true}, {"backup", backup}}, 201);
}

// Replaces the DJ's data with a stored snapshot, confirmed by a sign-in code sent to the DJ's own
// address.
HttpResponse AccountRoutes::restoreBackup(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const qint64 id = ServiceContext::idParam(request, 0);
    const JsonInput in = JsonInput::parse(request.body);
    const QString code = in.string("otpCode", 32);
    const QString email = AuthService::normaliseEmail(in.string("email", 320));
    if (email != dj.email)
        throw HttpError(403, QStringLiteral("confirm with the code sent to your own address"));
    // Looked up before the code is consumed, so a wrong or expired backup id does not cost the DJ
    // the code.
    const auto row = m_ctx.db.row(QStringLiteral("SELECT data FROM backups WHERE id = ? AND dj_id = ? AND expires_at > ?"),
                                  {id, dj.id, Wire::isoNow()});
    if (!row)
        throw HttpError(404, QStringLiteral("backup not found"));
    m_ctx.auth.consumeCode(email, AuthService::CodePurpose::SignIn, code);

    const QJsonObject snapshot = Wire::objectFromText(row->value(0).toString());
    // One step: the backup of the data as it is, the restore, and only then
    // the pruning, so a restore that fails keeps every backup (also the one
    // it restores from, when that is the oldest at the limit).
    Database::Transaction tx(m_ctx.db);
    insertBackup(dj.id, QStringLiteral("pre_restore"));
    Snapshot::wipe(m_ctx.db, dj.id);
    Snapshot::apply(m_ctx.db, dj.id, snapshot, true);
    pruneBackups(dj.id);
    tx.commit();
    // Done after the commit, so lists are not rebuilt from data that the transaction is still
    // replacing.
    m_ctx.forgetLists();
    ServiceLog::info(QStringLiteral("backup %1 restored for %2"), id, dj.email);
    return HttpResponse::json({{"success", true}, {"message", "Backup restored"}});
}

// First step of an import: the code goes to the source account's address, so whoever asks must be
// able to read that mailbox. Its purpose is AccountImport, the same one importFromEmail consumes,
// which keeps it apart from sign-in codes.
HttpResponse AccountRoutes::sendSourceCode(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const QString email = AuthService::normaliseEmail(JsonInput::parse(request.body).string("email", 320));
    if (email == dj.email)
        throw HttpError(400, QStringLiteral("choose another account than your own"));
    if (m_ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM djs WHERE email = ?"), {email}).toInt() == 0)
        throw HttpError(404, QStringLiteral("no account uses this address"));
    m_ctx.auth.sendCode(email, AuthService::CodePurpose::AccountImport);
    return HttpResponse::json({{"success", true}});
}

// Second step of an import: copies the source account's data into the DJ's own. "replace" backs up
// and wipes the DJ's data first; "merge" applies the snapshot on top of what is there and makes no
// backup.
HttpResponse AccountRoutes::importFromEmail(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    const QString email = AuthService::normaliseEmail(in.string("sourceEmail", 320));
    const QString code = in.string("otpCode", 32);
    const QString mode = in.string("mode", 16);
    if (mode != QLatin1String("replace") && mode != QLatin1String("merge"))
        JsonInput::fail(QStringLiteral("\"mode\" must be replace or merge"));
    if (email == dj.email)
        throw HttpError(400, QStringLiteral("choose another account than your own"));
    const auto source = m_ctx.db.row(QStringLiteral("SELECT id FROM djs WHERE email = ?"), {email});
    if (!source)
        throw HttpError(404, QStringLiteral("no account uses this address"));
    // All checks on the input and on the source account come first, so a bad mode or address is
    // refused with the code still unused.
    m_ctx.auth.consumeCode(email, AuthService::CodePurpose::AccountImport, code);

    const QJsonObject snapshot = Snapshot::capture(m_ctx.db, source->value(0).toLongLong());
    // Commits in a transaction of its own, so the backup remains even when the import below fails.
    // It also prunes, which may push out the DJ's oldest backup.
    if (mode == QLatin1String("replace"))
        storeBackup(dj.id, QStringLiteral("pre_email_migration"));
    // Wipe and apply commit together; otherwise a failure between them would leave the DJ with no
    // data.
    Database::Transaction tx(m_ctx.db);
    if (mode == QLatin1String("replace"))
        Snapshot::wipe(m_ctx.db, dj.id);
    Snapshot::apply(m_ctx.db, dj.id, snapshot, false);
    tx.commit();
    m_ctx.forgetLists();
    ServiceLog::info(QStringLiteral("%1 took over the data of %2 (%3)"), dj.email, email, mode);
    return HttpResponse::json({{"success", true},
                               {"message", "Data imported"},
                               {"counts", Snapshot::counts(snapshot)},
                               {"mode", mode}});
}

// Clears the DJ's data after two confirmations, the word RESET and a code. The word is checked
// first, so a body without it does not use up the code.
HttpResponse AccountRoutes::reset(HttpRequest &request)
{
    const DjIdentity dj = m_ctx.requireDj(request);
    const JsonInput in = JsonInput::parse(request.body);
    if (in.string("confirm", 16) != QLatin1String("RESET"))
        JsonInput::fail(QStringLiteral("\"confirm\" must be RESET"));
    // The code e-mailed to the DJ's own address (POST /api/auth/otp/send); a
    // wrong one is refused before anything is touched.
    m_ctx.auth.consumeCode(dj.email, AuthService::CodePurpose::SignIn, in.string("otpCode", 32));
    // Committed before the wipe starts, so the DJ can get the data back through restoreBackup
    // until this backup expires or is pruned.
    storeBackup(dj.id, QStringLiteral("self_reset"));
    Database::Transaction tx(m_ctx.db);
    Snapshot::wipe(m_ctx.db, dj.id);
    // The restore and the replacing import leave this statement out; only a reset explicitly
    // deletes the notices as well.
    m_ctx.db.exec(QStringLiteral("DELETE FROM notifications WHERE dj_id = ?"), {dj.id});
    tx.commit();
    m_ctx.forgetLists();
    ServiceLog::info(QStringLiteral("data of %1 reset"), dj.email);
    return HttpResponse::json({{"success", true}});
}
