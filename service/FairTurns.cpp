#include "FairTurns.h"
#include "AddressCosts.h"
#include "LaneGate.h"
#include "WaitingTickets.h"

void FairTurns::add(const QString &key, quint64 ticket)
{
    auto it = m_flows.find(key);
    if (it == m_flows.end()) {
        Flow fresh;
        fresh.deficitNs = m_quantumNs;
        fresh.inNew = true;
        it = m_flows.insert(key, fresh);
        m_new.push_back(key);
    } else if (!it->inNew && it->queue.empty() && m_paysItsWay && m_paysItsWay(key, it->lastTurnNs)) {
        // It owes nothing for what it asks: before the round, as one that had
        // no work; its place in the round stays where it was.
        it->inNew = true;
        it->deficitNs = qMax(it->deficitNs, m_quantumNs);
        m_new.push_back(key);
    }
    it->queue.push_back(ticket);
    m_ticketKey.insert(ticket, key);
    ++m_waiting;
}

// Into the round, at its end, unless it kept a place there.
void FairTurns::toRound(const QString &key, Flow &flow)
{
    flow.inNew = false;
    if (flow.inOld == 0) {
        m_old.push_back(key);
        ++flow.inOld;
    }
}

quint64 FairTurns::next()
{
    for (;;) {
        // Whoever is in m_new goes first: while it is empty nobody is "new".
        const bool fromNew = !m_new.empty();
        std::deque<QString> &list = fromNew ? m_new : m_old;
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
                m_flows.erase(it);
            } else {
                flow.inNew = false;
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
        return ticket;
    }
}

void FairTurns::spent(qint64 ns)
{
    auto it = m_flows.find(m_current);
    if (it != m_flows.end()) {
        it->deficitNs -= qMax<qint64>(0, ns);
        it->lastTurnNs = qMax<qint64>(0, ns);
    }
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
