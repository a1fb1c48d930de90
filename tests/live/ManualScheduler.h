#pragma once

#include "live/Scheduler.h"

#include <chrono>
#include <map>
#include <vector>

namespace jukora::live::test {

// A test clock: scheduled work runs only when the test advances time.
class ManualScheduler final : public Scheduler {
public:
    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // Moves the clock forward, running every task that falls due on the way
    // (in order of due time, then of scheduling), including tasks scheduled
    // by those tasks.
    void advance(std::chrono::milliseconds by);

    std::chrono::milliseconds now() const { return m_now; }
    // The delays (as scheduled) of the tasks still waiting, in scheduling order.
    std::vector<std::chrono::milliseconds> pendingDelays() const;
    std::size_t pendingCount() const { return m_tasks.size(); }

private:
    struct Task {
        std::chrono::milliseconds due;
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };

    std::chrono::milliseconds m_now {0};
    TaskId m_nextId = 1;
    std::map<TaskId, Task> m_tasks;
};

} // namespace jukora::live::test
