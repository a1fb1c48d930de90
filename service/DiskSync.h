#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>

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
//
// The store may have a connection on more than one thread (the DJ's lane
// and the venue's): each thread has a DiskSync of its own, sharing the
// first one's sync and checkpoint threads (Shared). Marks count across all
// of them, so one sync covers the commits of every thread made before it
// started; each DiskSync answers its own waiters, on its own thread, as the
// sync thread reports each sync to all of them.
//
// One thread's writes may go first (the DJ's lane: setFirst()): a mark of
// its made while a sync runs does not wait for that sync to end. A third
// thread starts a sync for it at once, beside the running one; it covers
// everything written before it started, the other threads' writes too, so
// nothing waits longer than it did, and a flood of other threads' writes
// never stands between the first thread's write and the disk.
class DiskSync : public QObject
{
    Q_OBJECT

public:
    class Shared;

    // The store's first: starts the sync and checkpoint threads.
    // `databasePath`: the SQLite file ("" or ":memory:": nothing to sync).
    // `beforeSync` runs on the sync thread before each sync (tests hold it,
    // or fail the sync by answering false).
    DiskSync(const QString &databasePath, std::function<bool()> beforeSync, QObject *parent = nullptr);
    // Another thread's, sharing the threads of the one `shared()` came from.
    explicit DiskSync(std::shared_ptr<Shared> shared, QObject *parent = nullptr);
    ~DiskSync() override;
    std::shared_ptr<Shared> shared() const { return m_shared; }

    // A mark for everything written so far. Its sync starts at once, or as
    // soon as the running sync ends (each sync covers everything written
    // before it started); writes made meanwhile share that mark.
    quint64 mark();
    // This thread's marks are synced first (see above).
    void setFirst(bool first) { m_first = first; }
    bool isDurable(quint64 mark) const;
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
    bool failed() const;

    // Starts a checkpoint now unless one runs (the timer starts one every
    // 30 s when something was written since the last).
    void checkpoint();
    // Checkpoints finished (copied what they could, or failed and logged).
    int checkpointsFinished() const;

    // Where a write's answer waits, in milliseconds: how long the syncs took,
    // how long an answer waited for its sync to start (the one running
    // before it) and how long this thread took to send it once its sync had
    // ended. Counted since the store opened, for this thread's answers.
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
    friend class Shared;
    struct Waiter
    {
        quint64 mark = 0;
        qint64 sinceMs = 0; // on the shared clock
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };

    // On this object's thread: a sync up to `upTo` ended.
    void synced(quint64 upTo, qint64 startedMs, qint64 endedMs);

    std::shared_ptr<Shared> m_shared;
    bool m_first = false;
    quint64 m_durable = 0; // every mark up to this one is settled, as this thread took it
    std::deque<Waiter> m_waiters;
    Times m_times;
};
