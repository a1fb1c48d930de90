/*
 * Slows down keys whose requests keep being refused, and keys put on hold, by letting their
 * requests through one at a time. A request is admitted, queued under a ticket or refused; queued
 * tickets come out later through due(), and nextDueMs() tells when to ask again. Each queued
 * ticket is also in m_ticketKey and counted in m_waiting, so the three must change together.
 */
#include "RefusalBrake.h"
#include "WaitingTickets.h"

#include <algorithm>

void RefusalBrake::refused(const QString &key, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        if (m_keys.size() >= m_maxKeys)
            makeRoom(nowMs);
        it = m_keys.insert(key, {});
    }
    // While requests are still queued the count is kept, even if the time has passed.
    if (nowMs >= it->until && it->queue.empty())
        it->refusals = 0; // the last refusal is long past: count anew
    ++it->refusals;
    it->until = nowMs + m_holdMs;
    // The refused request counted as a turn.
    if (it->refusals >= m_brakeAfter)
        it->nextTurn = qMax(it->nextTurn, nowMs + m_paceMs);
}

// Holds a key back without counting a refusal. Each time only moves forward, so a shorter hold
// cannot cut a longer one; a negative duration counts as 0.
void RefusalBrake::hold(const QString &key, qint64 nowMs, qint64 forMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        if (m_keys.size() >= m_maxKeys)
            makeRoom(nowMs);
        it = m_keys.insert(key, {});
    }
    const qint64 until = nowMs + qMax<qint64>(0, forMs);
    it->heldUntil = qMax(it->heldUntil, until);
    it->until = qMax(it->until, until);
    it->nextTurn = qMax(it->nextTurn, until);
}

// Ends a hold early but leaves a brake earned by refusals in place. A hold of 5000 ms set at 1000
// puts all three times at 6000; letting go at 2000, with too few refusals, moves them all back to
// 2000.
void RefusalBrake::letGo(const QString &key, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end() || it->heldUntil <= nowMs)
        return;
    const bool refusedToo = nowMs < it->until && it->refusals >= m_brakeAfter;
    // Equality shows that the hold set this time. A later value came from somewhere else and must
    // stay.
    if (it->nextTurn == it->heldUntil && !refusedToo)
        it->nextTurn = nowMs;
    if (it->until == it->heldUntil)
        it->until = refusedToo ? it->until : nowMs;
    it->heldUntil = nowMs;
}

QStringList RefusalBrake::held(qint64 nowMs) const
{
    QStringList keys;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        if (it->heldUntil > nowMs)
            keys << it.key();
    }
    return keys;
}

RefusalBrake::Turn RefusalBrake::request(const QString &key, quint64 ticket, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return Turn::Now;
    Address &address = it.value();
    // Only an empty queue allows immediate passage. Otherwise a new request lines up behind the
    // waiting ones, so it cannot overtake them.
    if (address.queue.empty()) {
        if (nowMs >= address.until) {
            m_keys.erase(it);
            return Turn::Now;
        }
        if (!isBraked(address, nowMs))
            return Turn::Now;
        if (nowMs >= address.nextTurn) {
            // Passing at once uses up the turn, so the next request has to wait for the pace.
            address.nextTurn = nowMs + m_paceMs;
            return Turn::Now;
        }
    }
    if (int(address.queue.size()) >= m_maxWaiting)
        return Turn::Refuse;
    address.queue.push_back(ticket);
    m_ticketKey.insert(ticket, key);
    ++m_waiting;
    return Turn::Wait;
}

// Releases at most one ticket per key and call, the longest waiting first.
QList<quint64> RefusalBrake::due(qint64 nowMs)
{
    QList<quint64> turns;
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        Address &address = it.value();
        if (address.queue.empty() || nowMs < address.nextTurn)
            continue;
        const quint64 ticket = address.queue.front();
        address.queue.pop_front();
        m_ticketKey.remove(ticket);
        --m_waiting;
        // Counted from now, not from the missed turn, so a late call releases no burst. With a
        // pace of 2000, a turn due at 5000 but taken at 9000 puts the next at 11000.
        address.nextTurn = nowMs + m_paceMs;
        turns.append(ticket);
    }
    return turns;
}

// Returns the earliest turn among keys with waiting requests, as a time and not a delay, or -1
// when nothing waits. The time may already have passed.
qint64 RefusalBrake::nextDueMs() const
{
    qint64 next = -1;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        if (!it->queue.empty() && (next < 0 || it->nextTurn < next))
            next = it->nextTurn;
    }
    return next;
}

void RefusalBrake::forget(quint64 ticket)
{
    // The count falls only when the helper reports a removal, which keeps it in step with the
    // queues.
    if (dropWaitingTicket(m_keys, m_ticketKey, ticket))
        --m_waiting;
}

bool RefusalBrake::braked(const QString &key, qint64 nowMs) const
{
    const auto it = m_keys.constFind(key);
    return it != m_keys.cend() && isBraked(*it, nowMs);
}

// Lapsed addresses go first, then the one whose brake ends soonest; an
// address with waiting requests is kept (its waiters are counted against
// the connection cap already).
void RefusalBrake::makeRoom(qint64 nowMs)
{
    QString soonest;
    qint64 soonestUntil = 0;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->queue.empty() && nowMs >= it->until) {
            // erase() returns the next entry, so the loop must not advance again.
            it = m_keys.erase(it);
            continue;
        }
        if (it->queue.empty() && (soonest.isNull() || it->until < soonestUntil)) {
            soonest = it.key();
            soonestUntil = it->until;
        }
        ++it;
    }
    // If dropping lapsed keys made enough room, the candidate stays.
    if (m_keys.size() >= m_maxKeys && !soonest.isNull())
        m_keys.remove(soonest);
}
