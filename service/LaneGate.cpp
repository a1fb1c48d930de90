/*
 * Lets the venue's thread sleep briefly while the DJ's lane is busy on the same CPU. giveWay()
 * earns credit from the CPU time its thread used, spends it sleeping, and is woken early by
 * djIdle(). As it compares CPU times of the calling thread, the calls must come from one thread.
 */
#include "LaneGate.h"

#include "AddressCosts.h"

#include <chrono>
#include <sched.h>

namespace {

class SystemClock final : public LaneGate::Clock {
public:
    qint64 threadCpuNs() override { return AddressCosts::threadCpuNs(); }
    int cpu() override { return qMax(0, ::sched_getcpu()); }
    qint64 nowNs() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleep(std::unique_lock<std::mutex> &lock, std::condition_variable &wake, qint64 ns) override
    {
        wake.wait_for(lock, std::chrono::nanoseconds(ns));
    }
};

} // namespace

LaneGate::Clock &LaneGate::systemClock()
{
    static SystemClock clock;
    return clock;
}

namespace {

// What each nanosecond the venue's lane runs lets it step aside.
double earnedPerNs(double djShare)
{
    // A share of 0.2 earns 0.25 ns per ns run; the cap at 0.99 keeps the divisor above zero.
    const double share = qBound(0.0, djShare, 0.99);
    return share / (1 - share);
}

} // namespace

LaneGate::LaneGate(double djShare, qint64 maxStepAsideNs, Clock &clock)
    : m_clock(clock)
    , m_earnedPerNs(earnedPerNs(djShare))
    , m_maxStepAsideNs(qMax<qint64>(0, maxStepAsideNs))
    , m_savedNs(m_maxStepAsideNs)
{
}

void LaneGate::djIdle()
{
    // Stored before m_venueWaiting is read, while giveWay() sets that flag before reading m_djCpu,
    // so one side sees the other. Taking the mutex keeps the notify from falling between
    // giveWay()'s check and its sleep.
    m_djCpu.store(-1);
    if (m_venueWaiting.load()) {
        const std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
}

void LaneGate::giveWay()
{
    const int dj = m_djCpu.load(std::memory_order_relaxed);
    if (dj < 0 || m_earnedPerNs <= 0 || dj != m_clock.cpu())
        return;
    const qint64 cpuNs = m_clock.threadCpuNs();
    m_savedNs = qMin<qint64>(m_maxStepAsideNs, m_savedNs + qint64(double(cpuNs - m_lastCpuNs) * m_earnedPerNs));
    m_lastCpuNs = cpuNs;
    if (m_savedNs <= 0)
        return;
    const qint64 start = m_clock.nowNs();
    const qint64 until = start + m_savedNs;
    qint64 now = start;
    {
        std::unique_lock lock(m_mutex);
        m_venueWaiting.store(true);
        // A wake-up may be spurious, so both conditions are tested again.
        while (m_djCpu.load() >= 0 && now < until) {
            m_clock.sleep(lock, m_wake, until - now);
            now = m_clock.nowNs();
        }
        m_venueWaiting.store(false);
    }
    // Charges the time really slept; oversleeping leaves a debt to earn back first.
    m_savedNs -= now - start;
    m_stepsAside.fetch_add(1, std::memory_order_relaxed);
    m_steppedAsideNs.fetch_add(now - start, std::memory_order_relaxed);
}
