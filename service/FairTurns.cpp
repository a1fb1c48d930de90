#include "FairTurns.h"
#include "AddressCosts.h"
#include "LaneGate.h"
#include "WaitingTickets.h"

#include <utility>

void FairTurns::add(const QString &key, quint64 ticket)
{
    auto it = m_flows.find(key);
    if (it == m_flows.end()) {
        Flow fresh;
        fresh.deficitNs = m_quantumNs;
        const std::optional<qint64> last = rememberedTurn(key);
        if (last) {
            fresh.lastTurnNs = *last;
            fresh.hadTurn = true;
        }
        fresh.line = last && (!m_paysItsWay || m_paysItsWay(key, *last)) ? Line::Known : Line::Newcomers;
        it = m_flows.insert(key, fresh);
        lineOf(it->line).push_back(key);
    } else if (it->line == Line::Round && it->queue.empty() && m_paysItsWay && m_paysItsWay(key, it->lastTurnNs)) {
        // It owes nothing for what it asks: before the round, as one that had
        // no work; its place in the round stays where it was.
        it->line = it->hadTurn ? Line::Known : Line::Newcomers;
        it->deficitNs = qMax(it->deficitNs, m_quantumNs);
        lineOf(it->line).push_back(key);
    }
    it->queue.push_back(ticket);
    m_ticketKey.insert(ticket, key);
    ++m_waiting;
}

// Into the round, at its end, unless it kept a place there.
void FairTurns::toRound(const QString &key, Flow &flow)
{
    flow.line = Line::Round;
    if (flow.inOld == 0) {
        m_old.push_back(key);
        ++flow.inOld;
    }
}

void FairTurns::remember(const QString &key, const Flow &flow)
{
    if (!flow.hadTurn)
        return;
    if (m_recentTurns.size() >= m_rememberedTurns)
        m_olderTurns = std::exchange(m_recentTurns, {});
    m_recentTurns.insert(key, flow.lastTurnNs);
}

std::optional<qint64> FairTurns::rememberedTurn(const QString &key) const
{
    auto it = m_recentTurns.constFind(key);
    if (it != m_recentTurns.cend())
        return it.value();
    it = m_olderTurns.constFind(key);
    if (it != m_olderTurns.cend())
        return it.value();
    return std::nullopt;
}

quint64 FairTurns::next()
{
    for (;;) {
        // Whoever waits before the round goes first: while both lines there
        // are empty nobody is "new". Of those two, the newcomers go while
        // their turns ran shorter than the known addresses' since both waited.
        const bool known = !m_known.empty();
        const bool newcomers = !m_newcomers.empty();
        if (!known || !newcomers)
            m_newcomersAheadNs = 0;
        Line from = Line::Round;
        if (newcomers && (!known || m_newcomersAheadNs < 0))
            from = Line::Newcomers;
        else if (known)
            from = Line::Known;
        const bool fromNew = from != Line::Round;
        std::deque<QString> &list = fromNew ? lineOf(from) : m_old;
        if (list.empty())
            return 0;
        const QString key = list.front();
        list.pop_front();
        auto it = m_flows.find(key);
        if (it == m_flows.end())
            continue;
        Flow &flow = it.value();
        if (!fromNew)
            --flow.inOld;
        if (flow.deficitNs <= 0) {
            // Its quantum is spent: the end of the round, with the next one.
            flow.deficitNs += m_quantumNs;
            if (fromNew) {
                toRound(key, flow);
            } else {
                m_old.push_back(key);
                ++flow.inOld;
            }
            continue;
        }
        if (flow.queue.empty()) {
            // An address whose first turn emptied its queue waits for a
            // round before it can be new again.
            if (fromNew && !m_old.empty()) {
                toRound(key, flow);
            } else if (flow.inOld == 0) {
                remember(key, flow);
                m_flows.erase(it);
            } else {
                flow.line = Line::Round;
            }
            continue;
        }
        const quint64 ticket = flow.queue.front();
        flow.queue.pop_front();
        list.push_front(key);
        if (!fromNew)
            ++flow.inOld;
        m_ticketKey.remove(ticket);
        --m_waiting;
        m_current = key;
        m_currentLine = from;
        return ticket;
    }
}

void FairTurns::spent(qint64 ns)
{
    const qint64 took = qMax<qint64>(0, ns);
    auto it = m_flows.find(m_current);
    if (it != m_flows.end()) {
        it->deficitNs -= took;
        it->lastTurnNs = took;
        it->hadTurn = true;
    }
    if (m_currentLine == Line::Newcomers)
        m_newcomersAheadNs += took;
    else if (m_currentLine == Line::Known)
        m_newcomersAheadNs -= took;
    m_currentLine = Line::Round;
}

void FairTurns::forget(quint64 ticket)
{
    if (dropWaitingTicket(m_flows, m_ticketKey, ticket))
        --m_waiting;
}

FairTurnsRunner::FairTurnsRunner(qint64 quantumNs, qint64 sliceNs, QObject *parent)
    : QObject(parent)
    , m_turns(quantumNs)
    , m_sliceNs(qMax<qint64>(0, sliceNs))
{
}

void FairTurnsRunner::add(const QString &key, quint64 ticket, Turn turn)
{
    m_run.insert(ticket, std::move(turn));
    m_turns.add(key, ticket);
    schedule();
}

void FairTurnsRunner::forget(quint64 ticket)
{
    if (m_run.remove(ticket) > 0)
        m_turns.forget(ticket);
}

void FairTurnsRunner::schedule()
{
    if (m_scheduled || m_turns.waiting() == 0)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { run(); }, Qt::QueuedConnection);
}

void FairTurnsRunner::run()
{
    m_scheduled = false;
    const qint64 start = AddressCosts::threadCpuNs();
    while (const quint64 ticket = m_turns.next()) {
        const Turn turn = m_run.take(ticket);
        if (!turn)
            continue;
        if (m_gate)
            m_gate->giveWay();
        m_turns.spent(turn());
        if (AddressCosts::threadCpuNs() - start >= m_sliceNs)
            break;
    }
    schedule();
}
