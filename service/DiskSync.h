#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Brings the store's commits to the disk on threads of their own, so the
// service's thread never waits for the disk. The store commits without
// waiting and without ever syncing (WAL, synchronous=OFF on the service's
// connection); whatever must be on disk before it is answered waits for a
// mark (mark()) to become durable. One sync covers every commit made before
// it started, so a burst of writes shares one sync (group commit). The sync
// thread starts the next sync as soon as one ends when something was
// written meanwhile, without waiting for the service's thread to take the
// answer first: a busy service thread delays only the replies, not the disk.
//
// A second thread copies the WAL into the database file (a checkpoint) over
// a connection of its own, at most every 30 s. It never holds up a sync: a
// checkpoint copies and syncs the whole file and may take seconds on a busy
// disk, while the syncs that answer writes go on.
//
// Without a file (an in-memory store) every mark is durable at once.
class DiskSync : public QObject
{
    Q_OBJECT

public:
    // `databasePath`: the SQLite file ("" or ":memory:": nothing to sync).
    // `beforeSync` runs on the sync thread before each sync (tests hold it,
    // or fail the sync by answering false).
    DiskSync(const QString &databasePath, std::function<bool()> beforeSync, QObject *parent = nullptr);
    ~DiskSync() override;

    // A mark for everything written so far. Its sync starts at once, or as
    // soon as the running sync ends (each sync covers everything written
    // before it started); writes made meanwhile share that mark.
    quint64 mark();
    bool isDurable(quint64 mark) const { return !m_failed && mark <= m_durable; }
    // Calls `done` on this thread once the mark is on disk (true) or its
    // sync failed (false); at once when it is durable already. Nothing is
    // called once `context` is gone.
    void whenDurable(quint64 mark, QObject *context, std::function<void(bool)> done);
    // Marks whose answers wait for a sync.
    int waiting() const { return int(m_waiters.size()); }
    // A sync failed: the kernel may have dropped written pages and a later
    // sync would not say so, so nothing written since can be promised
    // either. Every mark fails from then on; the store takes no more
    // writes until the service is started again (SQLite then recovers from
    // what the files hold).
    bool failed() const { return m_failed; }

    // Starts a checkpoint now unless one runs (the timer starts one every
    // 30 s when something was written since the last).
    void checkpoint();
    // Checkpoints finished (copied what they could, or failed and logged).
    int checkpointsFinished() const { return m_checkpointsFinished; }

    // Where a write's answer waits, in milliseconds: how long the syncs took,
    // how long an answer waited for its sync to start (the one running
    // before it) and how long the service's thread took to send it once its
    // sync had ended. Counted since the store opened.
    struct Times
    {
        static constexpr int kBuckets = 4000; // 1 ms each; the last holds everything longer
        std::array<quint32, kBuckets> sync {};
        std::array<quint32, kBuckets> queued {};
        std::array<quint32, kBuckets> handed {};
        static void add(std::array<quint32, kBuckets> &histogram, qint64 ms);
        // The q-th quantile (0..1) of a histogram in milliseconds; -1 when empty.
        static int quantile(const std::array<quint32, kBuckets> &histogram, double q);
        static quint64 count(const std::array<quint32, kBuckets> &histogram);
    };
    const Times &times() const { return m_times; }

private:
    struct Waiter
    {
        quint64 mark = 0;
        qint64 sinceMs = 0; // on m_clock
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };
    class SyncWorker;

    void syncLoop(); // the sync thread's
    void synced(quint64 upTo, bool ok, qint64 startedMs, qint64 endedMs);

    bool m_enabled = false;
    bool m_failed = false;
    quint64 m_durable = 0; // every mark up to this one is settled: synced, or its sync failed
    std::deque<Waiter> m_waiters;
    QElapsedTimer m_clock; // read by both threads (monotonic)
    Times m_times;

    // Shared with the sync thread, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_marked = 0;
    quint64 m_handedOver = 0; // the newest mark a sync has started for
    bool m_stopping = false;
    std::unique_ptr<SyncWorker> m_worker;
    std::thread m_syncThread;

    quint64 m_checkpointedMark = 0; // the newest mark a checkpoint has started after
    bool m_checkpointing = false;
    int m_checkpointsFinished = 0;
    QTimer m_checkpointTimer;
    QThread m_checkpointThread;
    QObject *m_checkpointer = nullptr; // lives on m_checkpointThread
};
