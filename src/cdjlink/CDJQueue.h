#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace jukora::cdjlink {

// A serial queue: one thread with its own event loop. Sockets (QSocketNotifier)
// and timers (QTimer) of the link source are created on it and deliver there,
// one event at a time, so their owners need no locks.
class CDJQueue final {
public:
    explicit CDJQueue(const QString &label);
    ~CDJQueue();  // waits for the running task, then ends the thread
    CDJQueue(const CDJQueue &) = delete;
    CDJQueue &operator=(const CDJQueue &) = delete;

    QString label() const { return m_label; }
    // An object living on the queue's thread: the context of its timers and calls.
    QObject *context() const { return m_context; }
    bool isCurrent() const { return QThread::currentThread() == m_thread.get(); }

    // Runs `task` on the queue later.
    void post(std::function<void()> task) const;

    // Runs `task` on the queue and waits for it. The one way owners call into
    // the source synchronously; calling it from the queue itself would wait
    // for ever, so that is a fatal error.
    template <typename F>
    auto sync(F task) const -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        assertNotCurrent();
        if constexpr (std::is_void_v<R>) {
            runBlocking(std::function<void()>(std::move(task)));
        } else {
            std::optional<R> result;
            runBlocking([&result, &task] { result.emplace(task()); });
            return std::move(*result);
        }
    }

private:
    void assertNotCurrent() const;
    void runBlocking(const std::function<void()> &task) const;

    QString m_label;
    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr;
};

} // namespace jukora::cdjlink
