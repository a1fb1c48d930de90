#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>

// The DJ's lane before the phones, whatever else runs on the machine. Both
// lanes' threads run at the process's own priority, so against the DJ's
// other programs (in the service's session or control group or not) the
// phones' lane has the share any thread of theirs has. Within the service
// the venue's lane (the phones) steps aside between its turns while the
// DJ's lane has work on the CPU it runs on itself: it waits until the DJ's
// lane's loop goes back to sleep, and then takes its turn.
//
// Bounded: while both want the CPU the DJ's lane gets at most `djShare` of
// it. Each nanosecond of the CPU the venue's lane ran earns it
// djShare / (1 - djShare) nanoseconds it may step aside (at most
// `maxStepAsideNs` saved up); with none left it runs its turn at once.
// While the DJ's lane is idle (it mostly is) a turn costs one atomic read;
// a DJ's lane that works on another CPU is not waited for.
//
// The DJ's lane's thread calls djBusy() when its loop wakes and djIdle()
// before it sleeps; the venue's lane's thread calls giveWay() between its
// turns. The clock is injectable (tests run it by hand).
class LaneGate {
public:
    class Clock {
    public:
        virtual ~Clock() = default;
        // The calling thread's CPU time.
        virtual qint64 threadCpuNs() = 0;
        // The CPU the calling thread runs on.
        virtual int cpu() = 0;
        virtual qint64 nowNs() = 0;
        // Sleeps on `wake` (with `lock` held) until woken or `ns` went by;
        // it may wake early.
        virtual void sleep(std::unique_lock<std::mutex> &lock, std::condition_variable &wake, qint64 ns) = 0;
    };
    static Clock &systemClock();

    LaneGate(double djShare, qint64 maxStepAsideNs, Clock &clock = systemClock());

    // On the DJ's lane's thread: its loop woke with work / is about to sleep.
    void djBusy() { m_djCpu.store(m_clock.cpu()); }
    void djIdle();

    // On the venue's lane's thread, between its turns.
    void giveWay();

    // How often and how long the venue's lane stepped aside.
    qint64 stepsAside() const { return m_stepsAside.load(std::memory_order_relaxed); }
    qint64 steppedAsideNs() const { return m_steppedAsideNs.load(std::memory_order_relaxed); }

private:
    Clock &m_clock;
    const double m_earnedPerNs;
    const qint64 m_maxStepAsideNs;
    std::atomic<int> m_djCpu {-1}; // the CPU the DJ's lane works on; -1 while it sleeps
    std::atomic<bool> m_venueWaiting {false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // The venue's lane's thread's own.
    qint64 m_savedNs;
    qint64 m_lastCpuNs = 0;
    std::atomic<qint64> m_stepsAside {0};
    std::atomic<qint64> m_steppedAsideNs {0};
};
