#include "DiskSync.h"

#include "ServiceLog.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <cerrno>
#include <cmath>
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

} // namespace

// The workers on the store's own threads, named: DiskSync::Shared holds them.
namespace diskthreads {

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
                // Tried again at the next checkpoint: the WAL grows meanwhile, nothing is lost.
                ServiceLog::warning(QStringLiteral("the store's checkpoints cannot open it: %1"), db.lastError().text());
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_connectionName);
                m_connectionName.clear();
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

// Lives on the sync thread: syncs the WAL and, for a new WAL file, the
// folder that names it.
class SyncWorker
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

} // namespace diskthreads

using diskthreads::CheckpointWorker;
using diskthreads::SyncWorker;

// The threads and counts the DiskSyncs of one store share. Marks, the
// settled mark and the failure are under m_mutex (or atomic); each sync's
// end is posted to every DiskSync, which answers its waiters on its own
// thread.
class DiskSync::Shared
{
public:
    Shared(const QString &databasePath, std::function<bool()> beforeSync)
        : enabled(!databasePath.isEmpty() && databasePath != QLatin1String(":memory:"))
    {
        clock.start();
        if (!enabled)
            return;
        m_worker = std::make_unique<SyncWorker>(databasePath, beforeSync);
        m_firstWorker = std::make_unique<SyncWorker>(databasePath, std::move(beforeSync));
        m_syncThread = std::thread([this] { syncLoop(*m_worker, false); });
        m_firstSyncThread = std::thread([this] { syncLoop(*m_firstWorker, true); });

        m_checkpointThread.setObjectName(QStringLiteral("jukora-service-checkpoint"));
        m_checkpointer = new CheckpointWorker(databasePath);
        m_checkpointer->moveToThread(&m_checkpointThread);
        QObject::connect(&m_checkpointThread, &QThread::finished, m_checkpointer, &QObject::deleteLater);
        m_checkpointThread.start();
        // The timer lives on the checkpoint thread: no lane's loop drives it.
        QMetaObject::invokeMethod(m_checkpointer, [this] {
            auto *timer = new QTimer(m_checkpointer);
            timer->setInterval(kCheckpointIntervalMs);
            QObject::connect(timer, &QTimer::timeout, m_checkpointer, [this] {
                bool written = false;
                {
                    std::lock_guard lock(m_mutex);
                    written = m_checkpointedMark != m_marked;
                }
                if (written)
                    checkpoint();
            });
            timer->start();
        }, Qt::QueuedConnection);
    }

    ~Shared()
    {
        if (!enabled)
            return;
        m_checkpointThread.quit();
        m_checkpointThread.wait();
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_syncThread.join();
        m_firstSyncThread.join();
    }

    // `first`: a write that goes first (setFirst): its sync starts at once,
    // beside a running one.
    quint64 mark(bool first)
    {
        std::lock_guard lock(m_mutex);
        if (!enabled) {
            m_durable = ++m_marked;
            return m_marked;
        }
        // A mark not handed to a sync yet covers this write too: the sync
        // starts later and takes everything written until then.
        if (m_marked == m_handedOver) {
            ++m_marked;
            m_wake.notify_all();
        }
        if (first && m_firstMark < m_marked) {
            m_firstMark = m_marked;
            m_wake.notify_all();
        }
        return m_marked;
    }

    bool isDurable(quint64 mark) const { return !m_failed && mark <= m_durable; }
    bool failed() const { return m_failed; }
    int checkpointsFinished() const { return m_checkpointsFinished; }

    void attach(DiskSync *sync)
    {
        std::lock_guard lock(m_mutex);
        m_syncs.push_back(sync);
    }

    void detach(DiskSync *sync)
    {
        std::lock_guard lock(m_mutex);
        m_syncs.erase(std::remove(m_syncs.begin(), m_syncs.end(), sync), m_syncs.end());
    }

    // Never after a failed sync: the WAL's pages may be gone from memory and
    // the disk alike, and a copy would carry whatever is read in their place
    // into the database file. SQLite's recovery at the next start checks them.
    void checkpoint()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!enabled || m_checkpointing || m_failed)
                return;
            m_checkpointing = true;
            m_checkpointedMark = m_marked;
        }
        auto *worker = static_cast<CheckpointWorker *>(m_checkpointer);
        QMetaObject::invokeMethod(worker, [this, worker] {
            worker->checkpoint();
            std::lock_guard lock(m_mutex);
            m_checkpointing = false;
            ++m_checkpointsFinished;
        }, Qt::QueuedConnection);
    }

    const bool enabled;
    QElapsedTimer clock; // read by every thread (monotonic)

private:
    // The sync threads: one sync after another while there are marks no
    // sync has started for. The first writes' thread (`first`) takes only
    // marks that hold a write that goes first, and only while the other
    // thread is syncing (an idle one takes them at once itself). None after
    // a failed sync.
    void syncLoop(SyncWorker &worker, bool first)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this, first] {
                if (m_stopping || m_failed)
                    return true;
                return first ? m_syncing && m_firstMark > m_handedOver : m_marked != m_handedOver;
            });
            if (m_stopping || m_failed) {
                m_wake.wait(lock, [this] { return m_stopping; });
                return;
            }
            const quint64 upTo = m_marked;
            m_handedOver = upTo;
            if (!first)
                m_syncing = true;
            lock.unlock();
            const qint64 startedMs = clock.elapsed();
            const bool ok = worker.sync();
            const qint64 endedMs = clock.elapsed();
            lock.lock();
            if (!first)
                m_syncing = false;
            if (!ok && !m_failed)
                ServiceLog::warning(QStringLiteral("the store could not be synced to disk; the writes waiting for it are "
                                                   "refused and it takes no more until the service is started again"));
            // A failed sync fails every mark it was to cover and every later
            // one (they count as settled, not as durable): the kernel may have
            // dropped those pages, and a later sync would not report it again.
            m_failed = m_failed || !ok;
            m_durable = std::max<quint64>(m_durable, upTo);
            // Under the lock: a DiskSync that goes away detaches first, so
            // nothing is posted to one that is gone.
            for (DiskSync *sync : m_syncs)
                QMetaObject::invokeMethod(
                    sync, [sync, upTo, startedMs, endedMs] { sync->synced(upTo, startedMs, endedMs); },
                    Qt::QueuedConnection);
            if (!ok) {
                m_wake.notify_all(); // the other sync thread stops too
                m_wake.wait(lock, [this] { return m_stopping; });
                return;
            }
            // A write that goes first came while this sync ran, for which
            // the other thread waits no longer.
            m_wake.notify_all();
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_marked = 0;
    quint64 m_handedOver = 0;           // the newest mark a sync has started for
    quint64 m_firstMark = 0;            // the newest mark that holds a write that goes first
    bool m_syncing = false;             // the sync thread (not the first writes') runs a sync
    std::atomic<quint64> m_durable {0}; // every mark up to this one is settled: synced, or its sync failed
    std::atomic<bool> m_failed {false};
    bool m_stopping = false;
    std::vector<DiskSync *> m_syncs;
    std::unique_ptr<SyncWorker> m_worker;
    std::unique_ptr<SyncWorker> m_firstWorker;
    std::thread m_syncThread;
    std::thread m_firstSyncThread;

    quint64 m_checkpointedMark = 0; // the newest mark a checkpoint has started after
    bool m_checkpointing = false;
    std::atomic<int> m_checkpointsFinished {0};
    QThread m_checkpointThread;
    QObject *m_checkpointer = nullptr; // lives on m_checkpointThread
};

DiskSync::DiskSync(const QString &databasePath, std::function<bool()> beforeSync, QObject *parent)
    : DiskSync(std::make_shared<Shared>(databasePath, std::move(beforeSync)), parent)
{
}

DiskSync::DiskSync(std::shared_ptr<Shared> shared, QObject *parent)
    : QObject(parent)
    , m_shared(std::move(shared))
{
    m_shared->attach(this);
}

DiskSync::~DiskSync()
{
    m_shared->detach(this);
}

quint64 DiskSync::mark()
{
    return m_shared->mark(m_first);
}

// As this thread learnt it: a sync's end counts here once this thread took
// it, so its answers go out in their order.
bool DiskSync::isDurable(quint64 mark) const
{
    return m_shared->enabled ? !m_shared->failed() && mark <= m_durable : m_shared->isDurable(mark);
}

bool DiskSync::failed() const
{
    return m_shared->failed();
}

int DiskSync::checkpointsFinished() const
{
    return m_shared->checkpointsFinished();
}

void DiskSync::checkpoint()
{
    m_shared->checkpoint();
}

// Every sync's end is posted to this object, which takes it only after
// this returns: the waiter is queued by then.
void DiskSync::whenDurable(quint64 mark, QObject *context, std::function<void(bool)> done)
{
    if (m_shared->failed()) {
        done(false);
        return;
    }
    if (isDurable(mark)) {
        done(true);
        return;
    }
    m_waiters.push_back(Waiter {mark, m_shared->clock.elapsed(), context, std::move(done)});
}

void DiskSync::synced(quint64 upTo, qint64 startedMs, qint64 endedMs)
{
    const bool failed = m_shared->failed();
    m_durable = std::max(m_durable, upTo);
    Times::add(m_times.sync, endedMs - startedMs);
    const qint64 now = m_shared->clock.elapsed();
    std::deque<Waiter> due;
    std::deque<Waiter> later;
    for (Waiter &w : m_waiters)
        (w.mark <= upTo || failed ? due : later).push_back(std::move(w));
    m_waiters = std::move(later);
    for (Waiter &w : due) {
        Times::add(m_times.queued, startedMs - w.sinceMs);
        Times::add(m_times.handed, now - endedMs);
        if (w.context)
            w.done(!failed);
    }
}

void DiskSync::Times::add(std::array<quint32, kBuckets> &histogram, qint64 ms)
{
    ++histogram[std::size_t(std::clamp<qint64>(ms, 0, kBuckets - 1))];
}

quint64 DiskSync::Times::count(const std::array<quint32, kBuckets> &histogram)
{
    quint64 n = 0;
    for (const quint32 c : histogram)
        n += c;
    return n;
}

int DiskSync::Times::quantile(const std::array<quint32, kBuckets> &histogram, double q)
{
    const quint64 n = count(histogram);
    if (n == 0)
        return -1;
    const quint64 rank = std::max<quint64>(1, quint64(std::ceil(q * double(n))));
    quint64 seen = 0;
    for (int ms = 0; ms < kBuckets; ++ms) {
        seen += histogram[std::size_t(ms)];
        if (seen >= rank)
            return ms;
    }
    return kBuckets - 1;
}

#include "moc_DiskSync.cpp"
