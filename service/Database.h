#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DiskSync;

// A connection to the service's SQLite store, used from the thread that
// opened it only. Every failure throws StorageError, so a handler never
// acts on a write that did not happen. A commit does not wait for the disk:
// what must be on disk before it is answered waits for disk() (DiskSync).
//
// Each of the service's lanes (the DJ's, the venue's) has a connection of
// its own on its own thread: WAL readers never wait for a writer, and one
// writer at a time holds the store's write lock (Transaction) for its
// write only.
class Database
{
public:
    // What the connections of one store share: its file, the write lock,
    // the disk syncs.
    struct Store;

    // The store's first connection; open() creates or migrates it.
    // `beforeSync` runs on the sync thread before each sync (tests hold it,
    // or fail the sync by answering false). With `otherConnections`, an
    // in-memory store (":memory:") is kept in a private temporary file
    // instead, removed when the last connection closes, so that connections
    // on other threads see the same store with the file's semantics (WAL
    // readers that never block).
    explicit Database(QString path, std::function<bool()> beforeSync = {}, bool otherConnections = false);
    // Another connection to the first one's store (`store()`), opened
    // after the first.
    explicit Database(std::shared_ptr<Store> store);
    ~Database();
    std::shared_ptr<Store> store() const { return m_store; }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file (or ":memory:") and brings the schema up to date.
    bool open(QString *error);
    int schemaVersion();
    // Brings commits to the disk off this thread; valid once open() succeeded.
    DiskSync &disk() { return *m_disk; }
    // Rows changed by this connection since it opened: whether a request wrote.
    qint64 totalChanges();
    // Moves whenever the store changed, by this connection or another one
    // (what a read kept for the store's state is checked against).
    quint64 storeVersion();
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
    // failed (DiskSync::failed): the store takes no more writes. The
    // outermost scope holds the store's write lock (one writer at a time
    // across all connections) from its begin to its commit or rollback.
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

    bool openConnection(QString *error);
    void endTransaction(bool commit);

    std::shared_ptr<Store> m_store; // first: its temporary file goes last
    bool m_first = false;
    std::unique_ptr<DiskSync> m_disk;
    QString m_connectionName;
    QSqlDatabase m_db;
    int m_depth = 0;
    quint64 m_lastMark = 0;
    qint64 m_changesAtLastMark = -1;
    bool m_rollbackOnly = false;
    std::unique_lock<std::mutex> m_writeLock;
    qint64 m_seenChanges = -1;
    qint64 m_seenDataVersion = -1;
    quint64 m_storeVersion = 0;
    QHash<QString, QSqlQuery> m_kept;
};
