#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QTimer;

namespace jukora::live {

// How long a call to the web service may go unanswered before the DJ is
// told that the server does not answer (a connect, a switch's call, the
// start-up's steps, the live channel's connection).
inline constexpr std::chrono::milliseconds kServerSlow {5000};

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

// A flag that turns on once a condition has held for a while (a wait for
// the web service), and off as soon as the condition ends. `changed` runs on
// each turn.
class DelayedFlag {
public:
    DelayedFlag(std::chrono::milliseconds delay, std::function<void()> changed)
        : m_delay(delay)
        , m_changed(std::move(changed))
    {
    }
    ~DelayedFlag() { stopClock(); }
    DelayedFlag(const DelayedFlag &) = delete;
    DelayedFlag &operator=(const DelayedFlag &) = delete;

    bool isOn() const { return m_on; }
    // The condition holds (the clock starts, unless it runs or the flag is
    // on already) or not (off at once).
    void follow(bool holds, Scheduler &clock);
    // The condition begins anew (the next step of a wait): off, and the clock starts again.
    void restart(Scheduler &clock);

private:
    void stopClock();
    void set(bool on);

    std::chrono::milliseconds m_delay;
    std::function<void()> m_changed;
    Scheduler *m_clock = nullptr;
    std::optional<Scheduler::TaskId> m_task;
    bool m_on = false;
};

} // namespace jukora::live
