/*
 * Keeps a table of writes under ticket numbers, each with a timer that calls the owner back when
 * no answer comes in time. sent() adds an entry; answered() or settle() removes it and cancels its
 * timer, so whichever comes first decides. An entry whose timer has fired stays in the table
 * without one, which is how isSlow() tells it. ListReread joins the asks that arrive during a read
 * into one follow-up read.
 */
#include "live/WritesOut.h"

#include "live/AppStoreLog.h"

#include <utility>

namespace jukora::live {

WritesOut::WritesOut(Scheduler &clock, std::function<void(const QString &key)> slow)
    : m_clock([&clock]() -> Scheduler & { return clock; })
    , m_slow(std::move(slow))
{
}

WritesOut::WritesOut(SchedulerChoice &clock, std::function<void(const QString &key)> slow)
    : m_clock([&clock]() -> Scheduler & { return clock.get(); })
    , m_slow(std::move(slow))
{
}

WritesOut::~WritesOut()
{
    // The pending tasks capture this, so they are cancelled before the object goes.
    for (Write &write : m_out)
        stop(write);
}

WritesOut::Ticket WritesOut::sent(const QString &key)
{
    const Ticket ticket = m_next++;
    Write &write = m_out[ticket];
    write.key = key;
    // Kept with the write because a choice may give another clock later, and the task id must be
    // cancelled on the scheduler that issued it.
    write.scheduler = &m_clock();
    write.clock = write.scheduler->schedule(kServerSlow, [this, ticket] {
        const auto found = m_out.find(ticket);
        if (found == m_out.end())
            return;
        found->clock.reset();
        // A copy, because the callback may settle this key and erase the entry.
        const QString key = found->key;
        detail::logLine(QStringLiteral("write %1 has no answer yet; reading its list").arg(key));
        m_slow(key);
    });
    return ticket;
}

bool WritesOut::answered(Ticket ticket)
{
    const auto found = m_out.find(ticket);
    if (found == m_out.end())
        return false;
    stop(*found);
    m_out.erase(found);
    return true;
}

void WritesOut::settle(const QString &key)
{
    for (auto it = m_out.begin(); it != m_out.end();) {
        if (it->key == key) {
            stop(*it);
            it = m_out.erase(it);
        } else {
            ++it;
        }
    }
}

bool WritesOut::isOut(const QString &key) const
{
    for (const Write &write : m_out) {
        if (write.key == key)
            return true;
    }
    return false;
}

bool WritesOut::isSlow(const QString &key) const
{
    for (const Write &write : m_out) {
        if (write.key == key && !write.clock)
            return true;
    }
    return false;
}

QStringList WritesOut::keys() const
{
    QStringList keys;
    for (const Write &write : m_out) {
        if (!keys.contains(write.key))
            keys.append(write.key);
    }
    // In one order whatever the hash's seed.
    keys.sort();
    return keys;
}

void WritesOut::stop(Write &write)
{
    if (write.clock && write.scheduler)
        write.scheduler->cancel(*write.clock);
    write.clock.reset();
}

ListReread::ListReread(std::function<QCoro::Task<>()> read)
    : m_read(std::move(read))
{
}

ListReread::~ListReread()
{
    *m_alive = false;
}

void ListReread::ask()
{
    if (m_reading) {
        m_again = true;
        return;
    }
    run();
}

QCoro::Task<> ListReread::run()
{
    // The coroutine's own share of the flag, readable after the object is destroyed during the
    // read; no member may be touched before that check.
    const std::shared_ptr<bool> alive = m_alive;
    m_reading = true;
    do {
        // Cleared before the read, so that asks made during it count: three of them lead to one
        // more read.
        m_again = false;
        co_await m_read();
        if (!*alive)
            co_return;
    } while (m_again);
    m_reading = false;
}

} // namespace jukora::live
