#include "DiskSync.h"

#include "ServiceLog.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The WAL is copied into the database file at most this often, when
// something was written since the last copy.
constexpr int kCheckpointIntervalMs = 30'000;

// Syncs one file by name. A file that does not exist yet holds nothing to sync.
bool syncFile(const QByteArray &path, bool dataOnly, ino_t *inode = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info {};
    if (inode && ::fstat(fd, &info) == 0)
        *inode = info.st_ino;
    const bool ok = (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0;
    ::close(fd);
    return ok;
}

// Lives on the sync thread: syncs the WAL and, for a new WAL file, the
// folder that names it.
class SyncWorker : public QObject
{
public:
    SyncWorker(const QString &databasePath, std::function<bool()> beforeSync)
        : m_walPath(QFile::encodeName(databasePath + QStringLiteral("-wal")))
        , m_folder(QFile::encodeName(QFileInfo(databasePath).absolutePath()))
        , m_beforeSync(std::move(beforeSync))
    {
    }

    bool sync()
    {
        if (m_beforeSync && !m_beforeSync())
            return false;
        ino_t inode = 0;
        if (!syncFile(m_walPath, true, &inode))
            return false;
        // The first sync of a WAL file makes its name durable too.
        if (inode != 0 && inode != m_syncedInode) {
            if (!syncFile(m_folder, false))
                return false;
            m_syncedInode = inode;
        }
        return true;
    }

private:
    QByteArray m_walPath;
    QByteArray m_folder;
    std::function<bool()> m_beforeSync;
    ino_t m_syncedInode = 0;
};

// Lives on the checkpoint thread: copies the WAL into the database file
// over a connection of its own.
class CheckpointWorker : public QObject
{
public:
    explicit CheckpointWorker(const QString &databasePath)
        : m_databasePath(databasePath)
    {
    }

    ~CheckpointWorker() override
    {
        if (!m_connectionName.isEmpty()) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(m_connectionName);
        }
    }

    // Copies what it can without waiting for anyone and without taking the
    // store's write lock (PASSIVE); SQLite syncs the WAL before and the
    // database file after, on this thread. A failure leaves the WAL as it
    // was: the next checkpoint tries again.
    void checkpoint()
    {
        if (m_connectionName.isEmpty()) {
            m_connectionName = QStringLiteral("jukora-service-checkpoint-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
            db.setDatabaseName(m_databasePath);
            if (!db.open()) {
                ServiceLog::warning(QStringLiteral("the store's checkpoints cannot open it: %1"), db.lastError().text());
                return;
            }
            // The database file is synced before a checkpoint counts as done.
            QSqlQuery(QStringLiteral("PRAGMA synchronous=FULL"), db);
        }
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
            ServiceLog::warning(QStringLiteral("checkpoint of the store failed: %1"), query.lastError().text());
    }

private:
    QString m_databasePath;
    QString m_connectionName;
};

} // namespace

DiskSync::DiskSync(const QString &databasePath, std::function<bool()> beforeSync, QObject *parent)
    : QObject(parent)
    , m_enabled(!databasePath.isEmpty() && databasePath != QLatin1String(":memory:"))
{
    if (!m_enabled)
        return;
    m_thread.setObjectName(QStringLiteral("jukora-service-sync"));
    m_worker = new SyncWorker(databasePath, std::move(beforeSync));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();

    m_checkpointThread.setObjectName(QStringLiteral("jukora-service-checkpoint"));
    m_checkpointer = new CheckpointWorker(databasePath);
    m_checkpointer->moveToThread(&m_checkpointThread);
    connect(&m_checkpointThread, &QThread::finished, m_checkpointer, &QObject::deleteLater);
    m_checkpointThread.start();
    m_checkpointTimer.setInterval(kCheckpointIntervalMs);
    connect(&m_checkpointTimer, &QTimer::timeout, this, [this] {
        if (m_checkpointedMark != m_marked)
            checkpoint();
    });
    m_checkpointTimer.start();
}

DiskSync::~DiskSync()
{
    if (!m_enabled)
        return;
    m_checkpointThread.quit();
    m_checkpointThread.wait();
    m_thread.quit();
    m_thread.wait();
}

quint64 DiskSync::mark()
{
    if (!m_enabled) {
        m_durable = ++m_marked;
        return m_marked;
    }
    // A mark not handed to a sync yet covers this write too: the sync starts
    // later and takes everything written until then.
    if (m_marked == m_handedOver)
        ++m_marked;
    scheduleSync();
    return m_marked;
}

void DiskSync::whenDurable(quint64 mark, QObject *context, std::function<void(bool)> done)
{
    if (m_failed) {
        done(false);
        return;
    }
    if (isDurable(mark)) {
        done(true);
        return;
    }
    m_waiters.push_back(Waiter {mark, context, std::move(done)});
    scheduleSync();
}

// The sync starts once this pass of the event loop is over, so the writes
// answered in it share one sync.
void DiskSync::scheduleSync()
{
    if (m_syncing || m_scheduled || m_failed || m_handedOver == m_marked)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        if (!m_syncing && m_handedOver != m_marked)
            startSync();
    }, Qt::QueuedConnection);
}

void DiskSync::startSync()
{
    m_syncing = true;
    const quint64 upTo = m_marked;
    m_handedOver = upTo;
    auto *worker = static_cast<SyncWorker *>(m_worker);
    QPointer<DiskSync> self(this);
    QMetaObject::invokeMethod(worker, [worker, self, upTo] {
        const bool ok = worker->sync();
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, upTo, ok] {
                if (self)
                    self->synced(upTo, ok);
            }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void DiskSync::synced(quint64 upTo, bool ok)
{
    m_syncing = false;
    if (!ok && !m_failed)
        ServiceLog::warning(QStringLiteral("the store could not be synced to disk; the writes waiting for it are refused "
                                           "and it takes no more until the service is started again"));
    // A failed sync fails every mark it was to cover and every later one
    // (they count as settled, not as durable): the kernel may have dropped
    // those pages, and a later sync would not report it again.
    m_failed = m_failed || !ok;
    m_durable = std::max(m_durable, upTo);
    std::deque<Waiter> due;
    std::deque<Waiter> later;
    for (Waiter &w : m_waiters)
        (w.mark <= upTo || m_failed ? due : later).push_back(std::move(w));
    m_waiters = std::move(later);
    ok = !m_failed;
    // What was written during this sync goes in the next one, at once.
    if (m_marked != m_handedOver && !m_failed)
        startSync();
    for (Waiter &w : due) {
        if (w.context)
            w.done(ok);
    }
}

// Never after a failed sync: the WAL's pages may be gone from memory and
// the disk alike, and a copy would carry whatever is read in their place
// into the database file. SQLite's recovery at the next start checks them.
void DiskSync::checkpoint()
{
    if (!m_enabled || m_checkpointing || m_failed)
        return;
    m_checkpointing = true;
    m_checkpointedMark = m_marked;
    auto *worker = static_cast<CheckpointWorker *>(m_checkpointer);
    QPointer<DiskSync> self(this);
    QMetaObject::invokeMethod(worker, [worker, self] {
        worker->checkpoint();
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                if (!self)
                    return;
                self->m_checkpointing = false;
                ++self->m_checkpointsFinished;
            }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

#include "moc_DiskSync.cpp"
