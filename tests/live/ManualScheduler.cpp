/*
 * Keeps waiting tasks in a map by id and runs them only from advance(), which searches the map
 * afresh after each task.
 */
#include "ManualScheduler.h"

namespace jukora::live::test {

Scheduler::TaskId ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    m_tasks.emplace(id, Task {m_now + delay, delay, std::move(task)});
    return id;
}

void ManualScheduler::cancel(TaskId id)
{
    m_tasks.erase(id);
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const std::chrono::milliseconds target = m_now + by;
    for (;;) {
        auto next = m_tasks.end();
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            // The strict comparison leaves the lower id in front when two tasks share a due time.
            if (it->second.due <= target && (next == m_tasks.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_tasks.end())
            break;
        m_now = next->second.due;
        std::function<void()> work = std::move(next->second.work);
        // Erased before it runs, so the task may schedule or cancel freely; m_now already stands
        // at its due time, and new delays count from there.
        m_tasks.erase(next);
        work();
    }
    m_now = target;
}

std::vector<std::chrono::milliseconds> ManualScheduler::pendingDelays() const
{
    std::vector<std::chrono::milliseconds> delays;
    for (const auto &[id, task] : m_tasks)
        delays.push_back(task.delay);
    return delays;
}

} // namespace jukora::live::test
