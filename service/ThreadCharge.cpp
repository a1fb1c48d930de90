/*
 * Scopes count themselves in and out through the shared Nesting, and the last one out charges the
 * CPU time since the start, less what was already charged.
 */
#include "ThreadCharge.h"

#include "EpollDispatcher.h"

#include <utility>

ThreadCharge::ThreadCharge(AddressCosts *costs, const QString &key, Nesting &nesting, qint64 startNs)
    : m_costs(costs)
    , m_key(&key)
    , m_nesting(&nesting)
{
    if (!m_costs || m_nesting->depth++ > 0)
        return;
    const qint64 turn = EpollDispatcher::socketTurnStartCpuNs();
    // First choice is the given start, then the turn's, then now; negative means none.
    m_startNs = startNs >= 0 ? startNs : turn >= 0 ? turn : AddressCosts::threadCpuNs();
    m_nesting->chargedNs = 0;
}

ThreadCharge::~ThreadCharge()
{
    if (!m_costs || --m_nesting->depth > 0)
        return;
    const qint64 rest = AddressCosts::threadCpuNs() - m_startNs - std::exchange(m_nesting->chargedNs, 0);
    if (!m_nesting->exempt && rest > 0)
        m_costs->charge(*m_key, rest, AddressCosts::nowMs());
}
