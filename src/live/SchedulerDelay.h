#pragma once

#include "live/Scheduler.h"

#include <chrono>
#include <coroutine>

namespace jukora::live {

// co_await SchedulerDelay(scheduler, 1s): resumes the coroutine when the
// scheduler's clock has moved on by the delay. A coroutine whose scheduler is
// destroyed first is never resumed, so it must not own anything that matters.
class SchedulerDelay {
public:
    SchedulerDelay(Scheduler &scheduler, std::chrono::milliseconds delay) : m_scheduler(scheduler), m_delay(delay) {}

    bool await_ready() const noexcept { return m_delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_scheduler.schedule(m_delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Scheduler &m_scheduler;
    std::chrono::milliseconds m_delay;
};

} // namespace jukora::live
