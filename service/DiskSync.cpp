#include "DiskSync.h"

#include "ServiceLog.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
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

} // namespace

// Lives on the sync thread: syncs the WAL and, for a new WAL file, the
// folder that names it.
class DiskSync::SyncWorker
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

DiskSync::DiskSync(const QString &databasePath, std::function<bool()> beforeSync, QObject *parent)
    : QObject(parent)
    , m_enabled(!databasePath.isEmpty() && databasePath != QLatin1String(":memory:"))
{
    if (!m_enabled)
        return;
    m_clock.start();
    m_worker = std::make_unique<SyncWorker>(databasePath, std::move(beforeSync));
    m_syncThread = std::thread([this] { syncLoop(); });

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
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_syncThread.join();
}

quint64 DiskSync::mark()
{
    if (!m_enabled) {
        m_durable = ++m_marked;
        return m_marked;
    }
    std::lock_guard lock(m_mutex);
    // A mark not handed to a sync yet covers this write too: the sync starts
    // later and takes everything written until then.
    if (m_marked == m_handedOver) {
        ++m_marked;
        m_wake.notify_one();
    }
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
    m_waiters.push_back(Waiter {mark, m_clock.elapsed(), context, std::move(done)});
}

// The sync thread: one sync after another while there are marks it has not
// started one for. None after a failed sync.
void DiskSync::syncLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_marked != m_handedOver; });
        if (m_stopping)
            return;
        const quint64 upTo = m_marked;
        m_handedOver = upTo;
        lock.unlock();
        const qint64 startedMs = m_clock.elapsed();
        const bool ok = m_worker->sync();
        const qint64 endedMs = m_clock.elapsed();
        QMetaObject::invokeMethod(this, [this, upTo, ok, startedMs, endedMs] { synced(upTo, ok, startedMs, endedMs); },
                                  Qt::QueuedConnection);
        lock.lock();
        if (!ok) {
            m_wake.wait(lock, [this] { return m_stopping; });
            return;
        }
    }
}

void DiskSync::synced(quint64 upTo, bool ok, qint64 startedMs, qint64 endedMs)
{
    if (!ok && !m_failed)
        ServiceLog::warning(QStringLiteral("the store could not be synced to disk; the writes waiting for it are refused "
                                           "and it takes no more until the service is started again"));
    // A failed sync fails every mark it was to cover and every later one
    // (they count as settled, not as durable): the kernel may have dropped
    // those pages, and a later sync would not report it again.
    m_failed = m_failed || !ok;
    m_durable = std::max(m_durable, upTo);
    Times::add(m_times.sync, endedMs - startedMs);
    const qint64 now = m_clock.elapsed();
    std::deque<Waiter> due;
    std::deque<Waiter> later;
    for (Waiter &w : m_waiters)
        (w.mark <= upTo || m_failed ? due : later).push_back(std::move(w));
    m_waiters = std::move(later);
    ok = !m_failed;
    for (Waiter &w : due) {
        Times::add(m_times.queued, startedMs - w.sinceMs);
        Times::add(m_times.handed, now - endedMs);
        if (w.context)
            w.done(ok);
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

// Never after a failed sync: the WAL's pages may be gone from memory and
// the disk alike, and a copy would carry whatever is read in their place
// into the database file. SQLite's recovery at the next start checks them.
void DiskSync::checkpoint()
{
    if (!m_enabled || m_checkpointing || m_failed)
        return;
    m_checkpointing = true;
    m_checkpointedMark = m_marked; // only this thread changes it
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
