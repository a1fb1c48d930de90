#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A SQLite file system over the platform's own, made the default while it
// lives (install it before the service opens its store). It counts the
// syncs SQLite makes on the thread that created it (the service's thread,
// in tests that run the service in-process) and, while held, holds the
// syncs made on any other thread: a checkpoint held there keeps SQLite's
// checkpoint locks until release(). It can also refuse the opens of other
// threads (as a file that cannot be opened for a while).
class HeldSyncVfs
{
public:
    HeldSyncVfs();
    ~HeldSyncVfs();
    HeldSyncVfs(const HeldSyncVfs &) = delete;
    HeldSyncVfs &operator=(const HeldSyncVfs &) = delete;

    int syncsOnServiceThread() const { return m_serviceThreadSyncs; }
    // Syncs of other threads waiting for release() right now.
    int heldSyncs() const { return m_held; }
    // Syncs made on other threads so far.
    int syncsElsewhere() const { return m_otherSyncs; }
    void refuseOpensElsewhere(bool refuse) { m_refuseOpens = refuse; }
    bool refusesOpen() const { return m_refuseOpens && std::this_thread::get_id() != m_serviceThread; }
    void hold();
    void release();

    // Called by the files' sync.
    void onSync();

private:
    const std::thread::id m_serviceThread = std::this_thread::get_id();
    std::atomic<int> m_serviceThreadSyncs {0};
    std::atomic<int> m_held {0};
    std::atomic<int> m_otherSyncs {0};
    std::atomic<bool> m_refuseOpens {false};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
};
