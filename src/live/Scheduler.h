#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

class QTimer;

namespace jukora::live {

// Runs a piece of work once after a delay, on the thread that scheduled it.
// The live channel takes its timers from here so that its back-off and its
// ping watchdog can be driven by a test clock instead of the wall clock.
class Scheduler {
public:
    using TaskId = quint64;

    virtual ~Scheduler() = default;

    // Schedules task to run once after delay; the id cancels it.
    virtual TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Drops a scheduled task; unknown or already run ids are ignored.
    virtual void cancel(TaskId id) = 0;
};

// The real clock: one single-shot QTimer per scheduled task.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;

    TaskId schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    struct Entry {
        QTimer *timer = nullptr;
        std::function<void()> task;
    };

    void fire(TaskId id);

    TaskId m_nextId = 1;
    std::unordered_map<TaskId, Entry> m_entries;
};

// A view's clock: the one handed in (a test's, which must outlive the view),
// else a real one made when first asked for.
class SchedulerChoice {
public:
    explicit SchedulerChoice(Scheduler *chosen = nullptr) : m_chosen(chosen) {}
    void set(Scheduler *chosen) { m_chosen = chosen; }
    Scheduler &get();

private:
    Scheduler *m_chosen = nullptr;
    std::unique_ptr<QtScheduler> m_own;
};

} // namespace jukora::live
