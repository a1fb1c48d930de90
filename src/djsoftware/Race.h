#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace jukora::djsoftware {

// The first of several answers, on one thread: every contender offers its
// answer, the first one counts and resumes the coroutine waiting in
// co_await race->wait(); later offers are dropped. Held by shared pointer so
// that a late contender can still offer after the waiter has moved on.
template <typename T>
class Race : public std::enable_shared_from_this<Race<T>> {
public:
    static std::shared_ptr<Race> make() { return std::shared_ptr<Race>(new Race()); }

    bool decided() const { return m_value.has_value(); }

    void offer(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    }

    auto wait()
    {
        struct Awaiter {
            std::shared_ptr<Race> race;
            bool await_ready() const noexcept { return race->m_value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiting) { race->m_waiting = waiting; }
            T await_resume() { return std::move(*race->m_value); }
        };
        return Awaiter {this->shared_from_this()};
    }

private:
    Race() = default;

    std::optional<T> m_value;
    std::coroutine_handle<> m_waiting;
};

} // namespace jukora::djsoftware
