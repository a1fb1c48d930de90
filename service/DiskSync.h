#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>

// Brings the store's commits to the disk on threads of their own, so the
// service's thread never waits for the disk. The store commits without
// waiting and without ever syncing (WAL, synchronous=OFF on the service's
// connection); whatever must be on disk before it is answered waits for a
// mark (mark()) to become durable. One sync covers every commit made before
// it started, so a burst of writes shares one sync (group commit).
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

    // A mark for everything written so far. Writes of one pass of the event
    // loop share a mark; its sync starts after that pass, or after the
    // running sync (each sync covers everything written before it started).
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

private:
    struct Waiter
    {
        quint64 mark = 0;
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };

    void scheduleSync();
    void startSync();
    void synced(quint64 upTo, bool ok);

    bool m_enabled = false;
    bool m_failed = false;
    quint64 m_marked = 0;
    quint64 m_durable = 0; // every mark up to this one is settled: synced, or its sync failed
    quint64 m_handedOver = 0; // the newest mark a sync has started for
    bool m_syncing = false;
    bool m_scheduled = false;
    std::deque<Waiter> m_waiters;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread

    quint64 m_checkpointedMark = 0; // the newest mark a checkpoint has started after
    bool m_checkpointing = false;
    int m_checkpointsFinished = 0;
    QTimer m_checkpointTimer;
    QThread m_checkpointThread;
    QObject *m_checkpointer = nullptr; // lives on m_checkpointThread
};
