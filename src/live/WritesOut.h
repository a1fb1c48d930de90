#pragma once

// The DJ's writes to the service (a confirm, a reply, an unban) while their
// answers are on their way.
//
//   WritesOut m_writes {clock, [this](const QString &key) { showUnsure(key); m_reread.ask(); }};
//   ListReread m_reread {[this] { return readTheListAgain(); }};
//
//   if (m_writes.isOut(key))
//       co_return;                                  // a second press sends nothing
//   const WritesOut::Ticket write = m_writes.sent(key);
//   const ApiStatus status = co_await api.write(...);
//   if (!self || !m_writes.answered(write))
//       co_return;                                  // a list settled it meanwhile
//
// and, where a list arrives that shows the write done: m_writes.settle(key).
// docs/ARCHITECTURE.md, "Writes whose answer is late", has the rule.

#include "live/Scheduler.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace jukora::live {

// The writes out now, each under a key its owner chooses (the request, the
// reply, the ban it changes). A write out longer than kServerSlow is slow:
// its outcome is unsure, and `slow(key)` runs then, once for it, so that its
// owner says so and reads the list the write concerns again. A list that
// shows the write done settles it: it is no longer out, and its answer,
// when it comes, is not reported again.
class WritesOut {
public:
    using Ticket = quint64;

    // `clock` outlives this object; a view's choice is asked for its clock
    // at each write.
    WritesOut(Scheduler &clock, std::function<void(const QString &key)> slow);
    WritesOut(SchedulerChoice &clock, std::function<void(const QString &key)> slow);
    ~WritesOut();
    WritesOut(const WritesOut &) = delete;
    WritesOut &operator=(const WritesOut &) = delete;

    // A write of `key` goes out; its clock starts.
    Ticket sent(const QString &key);
    // Its answer came: true while it was still out (its owner reports the
    // answer), false when a list settled it first. It is no longer out.
    bool answered(Ticket ticket);
    // A list shows what the writes of `key` did: none of them is out any more.
    void settle(const QString &key);

    // A write of `key` is out (its answer has not come, no list settled it).
    bool isOut(const QString &key) const;
    // One of them has been out longer than kServerSlow.
    bool isSlow(const QString &key) const;
    // The keys of the writes out, sorted.
    QStringList keys() const;

private:
    struct Write {
        QString key;
        Scheduler *scheduler = nullptr;
        std::optional<Scheduler::TaskId> clock; // until it is slow
    };
    void stop(Write &write);

    std::function<Scheduler &()> m_clock;
    std::function<void(const QString &)> m_slow;
    QHash<Ticket, Write> m_out;
    Ticket m_next = 1;
};

// Reads a list again for writes whose outcome only the list tells. One read
// at a time: asked while one is on its way, one more follows it (a write may
// have acted after that one was asked), never more, and a failed read is not
// repeated: the next list, pushed or read, tells then.
class ListReread {
public:
    explicit ListReread(std::function<QCoro::Task<>()> read);
    ~ListReread();
    ListReread(const ListReread &) = delete;
    ListReread &operator=(const ListReread &) = delete;

    void ask();
    bool isReading() const { return m_reading; }

private:
    QCoro::Task<> run();

    std::function<QCoro::Task<>()> m_read;
    bool m_reading = false;
    bool m_again = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace jukora::live
