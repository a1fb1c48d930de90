/*
 * Runs delayed tasks on Qt timers and builds an on/off flag with a delay on top of them. Each task
 * waits in m_entries under its id; cancel and fire both take the entry out, so whichever comes
 * first decides and the other finds nothing.
 */
#include "Scheduler.h"

#include <QTimer>

namespace jukora::live {

QtScheduler::QtScheduler(QObject *parent)
    : QObject(parent)
{
}

QtScheduler::~QtScheduler()
{
    for (auto &[id, entry] : m_entries)
        delete entry.timer;
}

Scheduler::TaskId QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Captures the id, not the entry, so a timeout after a cancel does no harm to the map.
    connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    m_entries.emplace(id, Entry {timer, std::move(task)});
    timer->start(delay);
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    it->second.timer->stop();
    it->second.timer->deleteLater();
    m_entries.erase(it);
}

void QtScheduler::fire(TaskId id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Take the entry out first: the task may schedule or cancel others.
    std::function<void()> task = std::move(it->second.task);
    // This runs inside the timer's own timeout signal, so the timer may only be deleted later.
    it->second.timer->deleteLater();
    m_entries.erase(it);
    task();
}

Scheduler &SchedulerChoice::get()
{
    if (m_chosen)
        return *m_chosen;
    if (!m_own)
        m_own = std::make_unique<QtScheduler>();
    return *m_own;
}

void DelayedFlag::follow(bool holds, Scheduler &clock)
{
    if (!holds) {
        stopClock();
        set(false);
        return;
    }
    // Repeated calls don't prolong the wait: with a 5000 ms delay, calls at 0 and 3000 ms still
    // turn the flag on at 5000.
    if (m_on || m_task)
        return;
    // Remembered because the id means something only to the clock that gave it; stopClock cancels
    // there.
    m_clock = &clock;
    m_task = clock.schedule(m_delay, [this] {
        m_task.reset();
        set(true);
    });
}

void DelayedFlag::restart(Scheduler &clock)
{
    follow(false, clock);
    follow(true, clock);
}

void DelayedFlag::stopClock()
{
    if (m_task && m_clock)
        m_clock->cancel(*m_task);
    m_task.reset();
}

void DelayedFlag::set(bool on)
{
    if (m_on == on)
        return;
    // Stored before the callback, which may read isOn.
    m_on = on;
    if (m_changed)
        m_changed();
}

} // namespace jukora::live

#include "moc_Scheduler.cpp"
