#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class DiskSync;

// The service's SQLite store. One connection, used from the service's
// thread only. Every failure throws StorageError, so a handler never acts
// on a write that did not happen. A commit does not wait for the disk:
// what must be on disk before it is answered waits for disk() (DiskSync).
class Database
{
public:
    // `beforeSync` runs on the sync thread before each sync (tests hold it,
    // or fail the sync by answering false).
    explicit Database(QString path, std::function<bool()> beforeSync = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file (or ":memory:") and brings the schema up to date.
    bool open(QString *error);
    int schemaVersion();
    // Brings commits to the disk off this thread; valid once open() succeeded.
    DiskSync &disk() { return *m_disk; }
    // Rows changed by this connection since it opened: whether a request wrote.
    qint64 totalChanges();
    // A disk-sync mark that covers every write made so far. While nothing was
    // written since the last one it is that same mark, so a write committed in
    // a request and the request's answer wait for one sync, not two.
    quint64 markWrites();

    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // Reads that return their results whole. Their statements are prepared
    // once and kept (a guest page's load runs the same dozen reads), and
    // reset after each use, so none holds the store open.
    QList<QSqlRecord> rows(const QString &sql, const QVariantList &binds = {});
    std::optional<QSqlRecord> row(const QString &sql, const QVariantList &binds = {});
    // A kept read whose rows go to `row` one by one until it returns false:
    // a search that needs the first few matches reads no further.
    void each(const QString &sql, const QVariantList &binds, const std::function<bool(const QSqlQuery &)> &row);
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    qint64 insert(const QString &sql, const QVariantList &binds = {});
    int changes(const QString &sql, const QVariantList &binds = {});
    // For loops that run one statement many times.
    QSqlQuery prepare(const QString &sql);
    void run(QSqlQuery &query, const QVariantList &binds);

    // A write transaction. Nested scopes join the outermost one; only the
    // outermost commit reaches the disk. Leaving a scope without commit()
    // rolls the whole transaction back. None begins once a sync to disk
    // failed (DiskSync::failed): the store takes no more writes.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        bool m_done = false;
    };

private:
    void migrate();
    // The kept statement for `sql`, run with the binds; the caller reads it and resets it.
    QSqlQuery &runKept(const QString &sql, const QVariantList &binds);

    static constexpr int kMaxKeptStatements = 256;

    QString m_path;
    std::function<bool()> m_beforeSync;
    std::unique_ptr<DiskSync> m_disk;
    QString m_connectionName;
    QSqlDatabase m_db;
    int m_depth = 0;
    quint64 m_lastMark = 0;
    qint64 m_changesAtLastMark = -1;
    bool m_rollbackOnly = false;
    QHash<QString, QSqlQuery> m_kept;
};
