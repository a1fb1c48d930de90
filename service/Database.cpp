#include "Database.h"

#include "DiskSync.h"

#include "HttpError.h"
#include "Schema.h"

#include <QScopeGuard>
#include <QTemporaryDir>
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

struct Database::Store
{
    QString path;       // what every connection opens
    bool keeps = false; // a file the service keeps (not ":memory:", not temporary)
    bool inMemory = false;
    std::function<bool()> beforeSync;
    std::unique_ptr<QTemporaryDir> temporary; // an in-memory store with other connections
    std::mutex writeLock;
    std::weak_ptr<DiskSync::Shared> sync; // the first connection's, while it is open
};

Database::Database(QString path, std::function<bool()> beforeSync, bool otherConnections)
    : m_store(std::make_shared<Store>())
    , m_first(true)
    , m_connectionName(QStringLiteral("jukora-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_store->beforeSync = std::move(beforeSync);
    if (path == QLatin1String(":memory:") && otherConnections) {
        // A memory database is private to its connection; a shared-cache one
        // locks whole tables, so a long read of one thread would make
        // another's write fail at once. A temporary file keeps WAL's
        // semantics; it is never synced and goes away at stop.
        m_store->temporary = std::make_unique<QTemporaryDir>();
        path = m_store->temporary->filePath(QStringLiteral("store.sqlite"));
    } else {
        m_store->inMemory = path == QLatin1String(":memory:");
        m_store->keeps = !m_store->inMemory;
    }
    m_store->path = path;
}

Database::Database(std::shared_ptr<Store> store)
    : m_store(std::move(store))
    , m_connectionName(QStringLiteral("jukora-service-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Database::~Database()
{
    m_disk.reset(); // the first one's takes the checkpoints' connection along: closing the last folds the WAL into the file
    m_kept.clear();
    if (m_db.isValid()) {
        // That last copy deletes the WAL: the database file must be on disk first.
        if (m_db.isOpen() && m_store->keeps)
            QSqlQuery(QStringLiteral("PRAGMA synchronous=FULL"), m_db);
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Database::openConnection(QString *error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_store->path);
    if (!m_db.open()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    return true;
}

bool Database::open(QString *error)
{
    if (!m_first) {
        const std::shared_ptr<DiskSync::Shared> sync = m_store->sync.lock();
        if (!sync) {
            if (error)
                *error = QStringLiteral("the store's first connection is not open");
            return false;
        }
        if (!openConnection(error))
            return false;
        try {
            exec(QStringLiteral("PRAGMA synchronous=OFF"));
            exec(QStringLiteral("PRAGMA foreign_keys=ON"));
            exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        } catch (const StorageError &e) {
            if (error)
                *error = e.detail;
            return false;
        }
        m_disk = std::make_unique<DiskSync>(sync);
        return true;
    }
    if (!openConnection(error))
        return false;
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
        // A temporary store keeps nothing: it copies its WAL itself, unsynced.
        if (!m_store->inMemory) {
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(QStringLiteral("PRAGMA synchronous=OFF"));
            if (m_store->keeps)
                exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        // A step may rebuild a table others point at: without foreign keys
        // its drop takes nothing along (each step checks them before its
        // commit instead).
        migrate();
        exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    } catch (const StorageError &e) {
        if (error)
            *error = e.detail;
        return false;
    }
    m_disk = std::make_unique<DiskSync>(m_store->keeps ? m_store->path : QStringLiteral(":memory:"), m_store->beforeSync);
    m_store->sync = m_disk->shared();
    return true;
}

qint64 Database::totalChanges()
{
    return scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

quint64 Database::storeVersion()
{
    // data_version moves when another connection committed; total_changes()
    // when this one wrote.
    const qint64 changes = totalChanges();
    const qint64 dataVersion = scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    if (m_storeVersion == 0 || changes != m_seenChanges || dataVersion != m_seenDataVersion) {
        m_seenChanges = changes;
        m_seenDataVersion = dataVersion;
        ++m_storeVersion;
    }
    return m_storeVersion;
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
        QSqlQuery broken = exec(QStringLiteral("PRAGMA foreign_key_check"));
        if (broken.next())
            throw StorageError(QStringLiteral("schema step %1 leaves rows of %2 pointing nowhere")
                                   .arg(version)
                                   .arg(broken.value(0).toString()));
        broken.finish();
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
        // One writer at a time, without SQLite's busy waits in between; the
        // write lock is SQLite's from the begin (IMMEDIATE), so a read in the
        // transaction never meets another connection's newer commit.
        m_db.m_writeLock = std::unique_lock(m_db.m_store->writeLock);
        QSqlQuery begin(m_db.m_db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            m_db.m_writeLock.unlock();
            throw StorageError(begin.lastError().text());
        }
    }
    ++m_db.m_depth;
}

void Database::endTransaction(bool commit)
{
    const auto unlock = qScopeGuard([this] { m_writeLock.unlock(); });
    if (!commit) {
        m_db.rollback();
        return;
    }
    if (!m_db.commit()) {
        const QString text = m_db.lastError().text();
        m_db.rollback();
        throw StorageError(text);
    }
}

Database::Transaction::~Transaction()
{
    if (m_done)
        return;
    // Left by an exception or an early return: undo everything.
    m_db.m_rollbackOnly = true;
    if (--m_db.m_depth == 0)
        m_db.endTransaction(false);
}

void Database::Transaction::commit()
{
    m_done = true;
    if (--m_db.m_depth > 0)
        return;
    if (m_db.m_rollbackOnly) {
        m_db.endTransaction(false);
        throw StorageError(QStringLiteral("transaction was rolled back by an inner scope"));
    }
    m_db.endTransaction(true);
    if (m_db.m_disk)
        m_db.markWrites(); // on disk soon, whoever waits for it or not
}
