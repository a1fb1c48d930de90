/*
 * Converts backup and account-import replies between JSON and plain structs, and the import mode
 * between enum and text. Each struct pairs a decode with a toJson, and both must name the same
 * keys, since nothing else ties them together. Key spelling differs by reply: a listed backup uses
 * snake case such as file_size, a backup just made uses fileSize.
 */
#include "BackupEntry.h"

namespace jukora {

// Walks kAllMigrationModes and compares with toWire, so a new mode needs both the array entry and
// the switch case before its text is accepted. On false, out is left unchanged.
bool fromWire(QStringView text, MigrationMode &out)
{
    for (MigrationMode mode : kAllMigrationModes) {
        if (text == toWire(mode)) {
            out = mode;
            return true;
        }
    }
    return false;
}

QString toWire(MigrationMode mode)
{
    switch (mode) {
    case MigrationMode::replace:
        return QStringLiteral("replace");
    case MigrationMode::merge:
        return QStringLiteral("merge");
    }
    // Only a value outside the enumerators gets here; it reads as merge, not replace.
    return QStringLiteral("merge");
}

BackupEntry BackupEntry::decode(json::Reader &r)
{
    BackupEntry b;
    // The id is the one required field of an entry. The others are optionals, which keeps an
    // absent size apart from a size of 0.
    b.id = r.required<qint64>(u"id");
    b.djEmail = r.optional<QString>(u"dj_email");
    b.serverUrl = r.optional<QString>(u"server_url");
    b.reason = r.optional<QString>(u"reason");
    b.createdAt = r.optional<QString>(u"created_at");
    b.expiresAt = r.optional<QString>(u"expires_at");
    b.fileSize = r.optional<qint64>(u"file_size");
    b.dataCounts = r.optional<QMap<QString, qint64>>(u"data_counts");
    return b;
}

BackupListResponse BackupListResponse::decode(json::Reader &r)
{
    BackupListResponse l;
    l.backups = r.required<QList<BackupEntry>>(u"backups");
    l.maxBackups = r.required<qint64>(u"maxBackups");
    return l;
}

BackupCreateDetail BackupCreateDetail::decode(json::Reader &r)
{
    BackupCreateDetail d;
    d.id = r.optional<qint64>(u"id");
    d.fileSize = r.optional<qint64>(u"fileSize");
    d.createdAt = r.optional<QString>(u"createdAt");
    d.expiresAt = r.optional<QString>(u"expiresAt");
    return d;
}

BackupCreateResponse BackupCreateResponse::decode(json::Reader &r)
{
    BackupCreateResponse c;
    c.success = r.required<bool>(u"success");
    c.backup = r.optional<BackupCreateDetail>(u"backup");
    return c;
}

GenericSuccessResponse GenericSuccessResponse::decode(json::Reader &r)
{
    GenericSuccessResponse g;
    // True, false and no success key stay three distinct outcomes, so callers have to test the
    // optional before its value.
    g.success = r.optional<bool>(u"success");
    g.message = r.optional<QString>(u"message");
    return g;
}

MigrationResponse MigrationResponse::decode(json::Reader &r)
{
    MigrationResponse m;
    m.success = r.optional<bool>(u"success");
    m.message = r.optional<QString>(u"message");
    m.counts = r.optional<QMap<QString, qint64>>(u"counts");
    // Kept as the reply's raw text and not passed through fromWire, so a mode unknown to
    // MigrationMode is still carried.
    m.mode = r.optional<QString>(u"mode");
    return m;
}

// QJsonObject keeps its keys sorted, so the order of the set calls, which differs from decode,
// does not affect the result.
QJsonObject BackupEntry::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("dj_email"), djEmail)
        .set(QStringLiteral("server_url"), serverUrl)
        .set(QStringLiteral("reason"), reason)
        .set(QStringLiteral("file_size"), fileSize)
        .set(QStringLiteral("data_counts"), dataCounts)
        .set(QStringLiteral("created_at"), createdAt)
        .set(QStringLiteral("expires_at"), expiresAt);
}

QJsonObject BackupListResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("backups"), backups).set(QStringLiteral("maxBackups"), maxBackups);
}

QJsonObject BackupCreateDetail::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("fileSize"), fileSize)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("expiresAt"), expiresAt);
}

QJsonObject BackupCreateResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("success"), success).set(QStringLiteral("backup"), backup);
}

QJsonObject GenericSuccessResponse::toJson() const
{
    return json::Writer().set(QStringLiteral("success"), success).set(QStringLiteral("message"), message);
}

QJsonObject MigrationResponse::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("success"), success)
        .set(QStringLiteral("message"), message)
        .set(QStringLiteral("counts"), counts)
        .set(QStringLiteral("mode"), mode);
}

} // namespace jukora
