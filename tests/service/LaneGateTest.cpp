// The venue's lane steps aside for the DJ's lane between its turns: while
// the DJ's lane has work on its CPU, for at most the DJ's share of the time
// both want it, and at no cost while the DJ's lane sleeps.

#include "Cpus.h"
#include "Waits.h"

#include "service/LaneGate.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Time and CPU by hand. A sleep moves the clock on by what it was given or
// until `wakeAt` (when the DJ's lane goes idle), whichever comes first.
class ManualLaneClock : public LaneGate::Clock {
public:
    qint64 threadCpuNs() override
    {
        ++reads;
        return cpuNs;
    }
    int cpu() override { return onCpu; }
    qint64 nowNs() override
    {
        ++reads;
        return now;
    }
    void sleep(std::unique_lock<std::mutex> &lock, std::condition_variable &, qint64 ns) override
    {
        ++sleeps;
        lock.unlock();
        const bool wakes = wakeAt >= 0 && wakeAt < now + ns;
        now = wakes ? qMax(now, wakeAt) : now + ns;
        if (wakes && whenWoken)
            whenWoken();
        lock.lock();
    }

    qint64 cpuNs = 0;
    qint64 now = 0;
    int onCpu = 0;
    qint64 wakeAt = -1;
    std::function<void()> whenWoken;
    int reads = 0;
    int sleeps = 0;
};

constexpr qint64 kMs = 1'000'000;

} // namespace

// While the DJ's lane sleeps, giving way reads no clock and never sleeps;
// once the DJ's lane has gone back to sleep, the same.
TEST(LaneGate, AnIdleDjLaneCostsTheVenueNothing)
{
    ManualLaneClock clock;
    LaneGate gate(0.9, 50 * kMs, clock);
    for (int i = 0; i < 3; ++i)
        gate.giveWay();
    gate.djBusy();
    gate.djIdle();
    gate.giveWay();
    EXPECT_EQ(clock.reads, 0);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(gate.stepsAside(), 0);
}

// The venue's lane waits until the DJ's lane's loop goes back to sleep, and
// only for a DJ's lane working on its own CPU.
TEST(LaneGate, TheVenueWaitsWhileTheDjLaneWorksOnItsCpu)
{
    struct Case {
        const char *what;
        int djCpu;
        qint64 idleAfterMs;
        qint64 steppedAsideMs;
    };
    for (const Case &c :
         {Case {"the DJ's lane on the same CPU", 0, 3, 3}, Case {"the DJ's lane on another CPU", 1, 3, 0}}) {
        SCOPED_TRACE(c.what);
        ManualLaneClock clock;
        LaneGate gate(0.9, 50 * kMs, clock);
        clock.onCpu = c.djCpu;
        gate.djBusy();
        clock.onCpu = 0;
        clock.wakeAt = c.idleAfterMs * kMs;
        clock.whenWoken = [&] { gate.djIdle(); };
        gate.giveWay();
        EXPECT_EQ(gate.steppedAsideNs(), c.steppedAsideMs * kMs);
        EXPECT_EQ(clock.now, c.steppedAsideMs * kMs);
        EXPECT_EQ(gate.stepsAside(), c.steppedAsideMs > 0 ? 1 : 0);
    }
}

// However long the DJ's lane works, the venue's lane waits at most the
// saved-up time at once, then only as long as the DJ's share allows for
// what the venue's lane ran: at 0.9 nine times its CPU time, at 0.5 as long.
TEST(LaneGate, AStepAsideIsBoundedByWhatTheVenueRan)
{
    struct Turn {
        qint64 ranMs; // the venue's CPU time since the last turn
        qint64 waitMs;
    };
    const struct {
        double share;
        std::vector<Turn> turns;
    } cases[] {
        {0.9, {{0, 50}, {0, 0}, {1, 9}, {2, 18}, {0, 0}, {100, 50}}},
        {0.5, {{0, 50}, {0, 0}, {1, 1}, {20, 20}, {0, 0}, {100, 50}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.share);
        ManualLaneClock clock;
        LaneGate gate(c.share, 50 * kMs, clock);
        gate.djBusy(); // and never idle again
        int steps = 0;
        for (const Turn &t : c.turns) {
            clock.cpuNs += t.ranMs * kMs;
            const qint64 before = clock.now;
            gate.giveWay();
            EXPECT_EQ(clock.now - before, t.waitMs * kMs) << "after running " << t.ranMs << " ms";
            steps += t.waitMs > 0 ? 1 : 0;
            EXPECT_EQ(gate.stepsAside(), steps) << "a turn with nothing saved is no step aside";
        }

        // Turn after turn the venue's lane keeps its share of the time both want.
        const qint64 waitedBefore = gate.steppedAsideNs();
        const qint64 start = clock.now;
        for (int i = 0; i < 1000; ++i) {
            clock.cpuNs += kMs / 2;
            clock.now += kMs / 2;
            gate.giveWay();
        }
        const double waited = double(gate.steppedAsideNs() - waitedBefore);
        EXPECT_NEAR(waited / double(clock.now - start), c.share, 0.01);
    }
}

// With a share of 0 the venue's lane never steps aside.
TEST(LaneGate, ANoShareGateNeverWaits)
{
    ManualLaneClock clock;
    LaneGate gate(0, 50 * kMs, clock);
    gate.djBusy();
    clock.cpuNs = 10 * kMs;
    gate.giveWay();
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.now, 0);
}

// On the system's clock: a venue's lane waiting for a DJ's lane that works
// on its CPU is woken when the DJ's lane's loop goes back to sleep, long
// before its saved-up wait would end.
TEST(LaneGate, TheWaitEndsWhenTheDjsLaneSleeps)
{
    const int cpu = jukora::test::firstAllowedCpu();
    ASSERT_GE(cpu, 0);
    // Twice the tests' deadline: a wait that is not woken outlasts it.
    LaneGate gate(0.9, 2 * qint64(jukora::test::kGiveUpMs) * kMs);
    std::atomic<pid_t> venue {0};
    std::atomic<bool> done {false};
    std::thread dj([&] {
        jukora::test::pinThreadTo(cpu);
        gate.djBusy();
    });
    dj.join();
    std::thread venueLane([&] {
        jukora::test::pinThreadTo(cpu);
        venue = ::gettid();
        gate.giveWay();
        done = true;
    });
    // Until the venue's lane sleeps in its wait ("S" in its stat).
    spinEventLoop([&] {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(venue.load()));
        if (venue.load() == 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "S";
    });
    std::thread([&] {
        jukora::test::pinThreadTo(cpu);
        gate.djIdle();
    }).join();
    spinEventLoop([&] { return done.load(); });
    EXPECT_TRUE(done.load()) << "the venue's lane slept on";
    venueLane.join();
    EXPECT_EQ(gate.stepsAside(), 1);
}
