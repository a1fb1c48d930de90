#include "Database.h"

#include "DiskSync.h"

#include "HttpError.h"
#include "Schema.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QUuid>

namespace {

// A null QString would be stored as SQL NULL; only an invalid QVariant means NULL here.
QVariant bindable(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QString(QLatin1String(""));
    return v;
}

} // namespace

Database::Database(QString path, std::function<bool()> beforeSync)
    : m_path(std::move(path))
    , m_beforeSync(std::move(beforeSync))
    , m_connectionName(QStringLiteral("jukora-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Database::~Database()
{
    m_disk.reset(); // its connection first: closing the last one folds the WAL into the file
    m_kept.clear();
    if (m_db.isValid()) {
        // That last copy deletes the WAL: the database file must be on disk first.
        if (m_db.isOpen() && m_path != QLatin1String(":memory:"))
            QSqlQuery(QStringLiteral("PRAGMA synchronous=FULL"), m_db);
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Database::open(QString *error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    try {
        // WAL, and this connection never syncs: commits go to the WAL file,
        // DiskSync syncs it on a thread of its own (one sync for all commits
        // made meanwhile) and checkpoints it on another. What is answered
        // as stored waits for that sync. With synchronous=NORMAL SQLite
        // would still sync the WAL's new header here, on the first commit
        // after a complete checkpoint: a wait for the disk on the service's
        // thread. The sync that answers that commit covers the header too,
        // and the WAL only starts anew once the checkpoint before it synced
        // the database file, so nothing answered depends on that sync.
        if (m_path != QLatin1String(":memory:")) {
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(QStringLiteral("PRAGMA synchronous=OFF"));
            exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        migrate();
    } catch (const StorageError &e) {
        if (error)
            *error = e.detail;
        return false;
    }
    m_disk = std::make_unique<DiskSync>(m_path, m_beforeSync);
    return true;
}

qint64 Database::totalChanges()
{
    return scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

quint64 Database::markWrites()
{
    qint64 changes = -1;
    try {
        changes = totalChanges();
    } catch (const StorageError &) {
    }
    if (m_lastMark == 0 || changes < 0 || changes != m_changesAtLastMark) {
        m_lastMark = m_disk->mark();
        m_changesAtLastMark = changes;
    }
    return m_lastMark;
}

int Database::schemaVersion()
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    const QVariant v = scalar(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return v.isNull() ? 0 : v.toInt();
}

void Database::migrate()
{
    const QList<Schema::Step> steps = Schema::migrations();
    const int current = schemaVersion();
    if (current > steps.size())
        throw StorageError(QStringLiteral("database schema %1 is newer than this service (%2)")
                               .arg(current)
                               .arg(steps.size()));
    for (int version = current + 1; version <= steps.size(); ++version) {
        Transaction tx(*this);
        const Schema::Step &step = steps.at(version - 1);
        for (const QString &statement : step.statements)
            exec(statement);
        if (step.fill)
            step.fill(*this);
        for (const QString &statement : step.after)
            exec(statement);
        exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {version});
        tx.commit();
    }
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw StorageError(query.lastError().text() + QStringLiteral(" in: ") + sql);
    for (const QVariant &b : binds)
        query.addBindValue(bindable(b));
    if (!query.exec())
        throw StorageError(query.lastError().text() + QStringLiteral(" in: ") + sql);
    return query;
}

QSqlQuery Database::prepare(const QString &sql)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw StorageError(query.lastError().text() + QStringLiteral(" in: ") + sql);
    return query;
}

void Database::run(QSqlQuery &query, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, bindable(binds.at(i)));
    if (!query.exec())
        throw StorageError(query.lastError().text());
}

QSqlQuery &Database::runKept(const QString &sql, const QVariantList &binds)
{
    auto it = m_kept.find(sql);
    if (it == m_kept.end()) {
        if (m_kept.size() >= kMaxKeptStatements)
            m_kept.clear(); // texts built per call; the frequent ones come back at once
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw StorageError(query.lastError().text() + QStringLiteral(" in: ") + sql);
        it = m_kept.insert(sql, query);
    }
    QSqlQuery &query = it.value();
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, bindable(binds.at(i)));
    if (!query.exec()) {
        const QString error = query.lastError().text();
        query.finish();
        throw StorageError(error + QStringLiteral(" in: ") + sql);
    }
    return query;
}

QList<QSqlRecord> Database::rows(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &query = runKept(sql, binds);
    const auto reset = qScopeGuard([&query] { query.finish(); });
    QList<QSqlRecord> out;
    while (query.next())
        out.append(query.record());
    return out;
}

void Database::each(const QString &sql, const QVariantList &binds, const std::function<bool(const QSqlQuery &)> &row)
{
    QSqlQuery &query = runKept(sql, binds);
    const auto reset = qScopeGuard([&query] { query.finish(); });
    while (query.next()) {
        if (!row(query))
            break;
    }
}

std::optional<QSqlRecord> Database::row(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &query = runKept(sql, binds);
    const auto reset = qScopeGuard([&query] { query.finish(); });
    if (!query.next())
        return std::nullopt;
    return query.record();
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &query = runKept(sql, binds);
    const auto reset = qScopeGuard([&query] { query.finish(); });
    if (!query.next())
        return {};
    return query.value(0);
}

qint64 Database::insert(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    return query.lastInsertId().toLongLong();
}

int Database::changes(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    return query.numRowsAffected();
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    if (m_db.m_depth == 0) {
        if (m_db.m_disk && m_db.m_disk->failed())
            throw StorageError(QStringLiteral("a sync to disk failed; no writes until the service is started again"));
        m_db.m_rollbackOnly = false;
        if (!m_db.m_db.transaction())
            throw StorageError(m_db.m_db.lastError().text());
    }
    ++m_db.m_depth;
}

Database::Transaction::~Transaction()
{
    if (m_done)
        return;
    // Left by an exception or an early return: undo everything.
    m_db.m_rollbackOnly = true;
    if (--m_db.m_depth == 0)
        m_db.m_db.rollback();
}

void Database::Transaction::commit()
{
    m_done = true;
    if (--m_db.m_depth > 0)
        return;
    if (m_db.m_rollbackOnly) {
        m_db.m_db.rollback();
        throw StorageError(QStringLiteral("transaction was rolled back by an inner scope"));
    }
    if (!m_db.m_db.commit()) {
        const QString text = m_db.m_db.lastError().text();
        m_db.m_db.rollback();
        throw StorageError(text);
    }
    if (m_db.m_disk)
        m_db.markWrites(); // on disk soon, whoever waits for it or not
}
