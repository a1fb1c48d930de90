#include "AddressCosts.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Shared time: who counts as spending, and how often that is counted.
constexpr qint64 kSpentRecentlyMs = 10'000;
constexpr qint64 kRecountMs = 1'000;
// The thread counts as wanted over the last second, in slots of this much.
constexpr qint64 kSpentSlotMs = 100;

} // namespace

AddressCosts::AddressCosts(Limits limits)
    : m_limits(limits)
{
    m_limits.cpuMsPerSecond = qMax<qint64>(1, m_limits.cpuMsPerSecond);
    m_limits.cpuBurstMs = qMax<qint64>(0, m_limits.cpuBurstMs);
    m_rateUsPerSecond = m_limits.cpuMsPerSecond * 1000;
    m_limits.maxKeys = qMax(1, m_limits.maxKeys);
    m_limits.burstFloorMs = qBound<qint64>(0, m_limits.burstFloorMs, m_limits.cpuBurstMs);
}

qint64 AddressCosts::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 AddressCosts::threadCpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 AddressCosts::threadWaitNs()
{
    // "CPU time, run-queue wait, time slices" of the calling thread.
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const QList<QByteArray> fields = schedstat.read(128).simplified().split(' ');
    bool ok = false;
    const qint64 wait = fields.size() >= 2 ? fields[1].toLongLong(&ok) : -1;
    return ok ? wait : -1;
}

AddressCosts::Address &AddressCosts::address(const QString &key, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        if (m_keys.size() >= m_limits.maxKeys)
            makeRoom(nowMs);
        Address fresh;
        fresh.creditNs = burstNs();
        fresh.refilledAt = nowMs;
        it = m_keys.insert(key, fresh);
    }
    return it.value();
}

// Shared: recounted at most once a second, the addresses that spent in the
// last 10 s divide what all may spend (in µs: a thousand phones each get
// half a ms a second, not nothing).
qint64 AddressCosts::refillUsPerSecond(qint64 nowMs)
{
    const bool shared = m_limits.sharedCpuMsPerSecond > 0 || m_limits.sharedCpuBurstMs > 0;
    if (!shared || (m_ratedAt >= 0 && nowMs - m_ratedAt < kRecountMs))
        return m_rateUsPerSecond;
    // The share of the time since the last recount that the thread could
    // run: what it did not wait for a CPU (at least a tenth).
    double runnable = 1.0;
    if (m_threadWaitNs) {
        const qint64 waited = m_threadWaitNs();
        if (m_waitedNs >= 0 && waited >= m_waitedNs && m_ratedAt >= 0 && nowMs > m_ratedAt)
            runnable = std::clamp(1.0 - double(waited - m_waitedNs) / (double(nowMs - m_ratedAt) * 1e6), 0.1, 1.0);
        m_waitedNs = waited;
    }
    m_runnable = runnable;
    m_ratedAt = nowMs;
    qint64 spending = 0;
    for (const Address &a : std::as_const(m_keys))
        spending += nowMs - a.chargedAt < kSpentRecentlyMs ? 1 : 0;
    m_spending = spending;
    if (m_limits.sharedCpuMsPerSecond <= 0)
        return m_rateUsPerSecond;
    m_rateUsPerSecond
        = qBound<qint64>(1, qint64(double(m_limits.sharedCpuMsPerSecond * 1000) * runnable) / qMax<qint64>(1, spending),
                         qMax<qint64>(1, qint64(double(m_limits.cpuMsPerSecond * 1000) * runnable)));
    return m_rateUsPerSecond;
}

// Shared: the addresses spending now divide sharedCpuBurstMs.
qint64 AddressCosts::burstNs() const
{
    if (m_limits.sharedCpuBurstMs <= 0)
        return m_limits.cpuBurstMs * 1'000'000;
    return qBound(m_limits.burstFloorMs, m_limits.sharedCpuBurstMs / qMax<qint64>(1, m_spending), m_limits.cpuBurstMs)
           * 1'000'000;
}

void AddressCosts::refill(Address &a, qint64 nowMs) const
{
    if (nowMs > a.refilledAt) {
        // ms of wall time × (cpu µs per s) = cpu ns.
        a.creditNs += (nowMs - a.refilledAt) * m_rateUsPerSecond;
        a.refilledAt = nowMs;
    }
    // A bucket shrinks at once when more addresses spend.
    a.creditNs = qMin(burstNs(), a.creditNs);
}

bool AddressCosts::threadWanted(qint64 nowMs)
{
    if (m_limits.wantedCpuMsPerSecond <= 0 || (m_wantedElsewhere && m_wantedElsewhere(nowMs)))
        return true;
    // The slots written last that still lie within the last second.
    const qint64 oldest = nowMs / kSpentSlotMs - kSpentSlots + 1;
    qint64 spent = 0;
    for (qint64 s = m_spentSlot; s > m_spentSlot - kSpentSlots && s >= qMax<qint64>(0, oldest); --s)
        spent += m_spentNs[s % kSpentSlots];
    // Of what the thread could run, as the refill is: beside a busy
    // program the addresses that spend half of that want the thread as
    // much as they would spending half of the clock on an idle machine.
    return double(spent) >= double(m_limits.wantedCpuMsPerSecond * 1'000'000) * m_runnable;
}

qint64 AddressCosts::debtMs(const Address &a) const
{
    if (a.creditNs >= 0)
        return 0;
    const qint64 perMs = m_rateUsPerSecond; // ns of credit per ms
    return (-a.creditNs + perMs - 1) / perMs;
}

qint64 AddressCosts::charge(const QString &key, qint64 cpuNs, qint64 nowMs)
{
    refillUsPerSecond(nowMs);
    // An address spending for the first time in 10 s counts at once: a wave
    // of new ones shares the burst before the next recount.
    const auto known = m_keys.constFind(key);
    if (known == m_keys.cend() || nowMs - known->chargedAt >= kSpentRecentlyMs)
        ++m_spending;
    Address &a = address(key, nowMs);
    refill(a, nowMs);
    const qint64 cost = qMax<qint64>(0, cpuNs);
    a.creditNs -= cost;
    a.chargedAt = nowMs;
    if (m_onCharged)
        m_onCharged(key, cost);
    // What all spent, by tenths of a second (slots older than a second are
    // emptied as the newest moves on).
    const qint64 slot = nowMs / kSpentSlotMs;
    if (slot > m_spentSlot) {
        for (qint64 s = qMax(m_spentSlot + 1, slot - kSpentSlots + 1); s <= slot; ++s)
            m_spentNs[s % kSpentSlots] = 0;
        m_spentSlot = slot;
    }
    if (slot > m_spentSlot - kSpentSlots)
        m_spentNs[slot % kSpentSlots] += cost;
    if (!threadWanted(nowMs))
        a.creditNs = qMax<qint64>(0, a.creditNs);
    const qint64 debt = debtMs(a);
    if (debt > 0 && m_onOverdrawn)
        m_onOverdrawn(key, debt);
    return debt;
}

qint64 AddressCosts::overdrawnMs(const QString &key, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return 0;
    refill(it.value(), nowMs);
    if (!threadWanted(nowMs))
        it->creditNs = qMax<qint64>(0, it->creditNs);
    const qint64 debt = debtMs(it.value());
    if (debt == 0)
        forgetIfSpent(key);
    return debt;
}

bool AddressCosts::coversTurn(const QString &key, qint64 turnNs, qint64 nowMs)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return burstNs() > 0 && burstNs() >= turnNs;
    refill(it.value(), nowMs);
    return it->creditNs > 0 && it->creditNs >= turnNs;
}

bool AddressCosts::reserveBody(const QString &key, qint64 bytes)
{
    if (bytes <= 0)
        return true;
    Address &a = address(key, nowMs());
    if (bytes > m_limits.bodyBytes - a.body) {
        forgetIfSpent(key);
        return false;
    }
    a.body += bytes;
    return true;
}

void AddressCosts::releaseBody(const QString &key, qint64 bytes)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end() || bytes <= 0)
        return;
    const qint64 freed = qMin(it->body, bytes);
    it->body -= freed;
    forgetIfSpent(key);
}

qint64 AddressCosts::bodyBytes(const QString &key) const
{
    const auto it = m_keys.constFind(key);
    return it == m_keys.cend() ? 0 : it->body;
}

void AddressCosts::addOutput(const QString &key, qint64 delta)
{
    if (delta == 0)
        return;
    if (delta > 0) {
        address(key, nowMs()).output += delta;
        return;
    }
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return;
    const qint64 freed = qMin(it->output, -delta);
    it->output -= freed;
    if (it->output <= m_limits.outputBytes / 2 && !it->outputWaiters.isEmpty()) {
        const QList<std::function<void()>> waiters = std::exchange(it->outputWaiters, {});
        for (const auto &resume : waiters)
            resume();
    }
    forgetIfSpent(key);
}

qint64 AddressCosts::output(const QString &key) const
{
    const auto it = m_keys.constFind(key);
    return it == m_keys.cend() ? 0 : it->output;
}

void AddressCosts::waitForOutput(const QString &key, std::function<void()> resume)
{
    Address &a = address(key, nowMs());
    if (a.output <= m_limits.outputBytes / 2) {
        resume();
        return;
    }
    a.outputWaiters.append(std::move(resume));
}

// An address that holds nothing and has its whole credit is the same as
// one never seen.
void AddressCosts::forgetIfSpent(const QString &key)
{
    auto it = m_keys.find(key);
    if (it != m_keys.end() && it->body == 0 && it->output == 0 && it->outputWaiters.isEmpty()
        && it->creditNs >= burstNs())
        m_keys.erase(it);
}

// Addresses whose credit is whole again go first; then the one with the
// most credit among those holding nothing (an address holding bodies or
// output is counted elsewhere already and is kept).
void AddressCosts::makeRoom(qint64 nowMs)
{
    const qint64 whole = burstNs();
    QString richest;
    qint64 richestCredit = 0;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        refill(it.value(), nowMs);
        const bool holds = it->body > 0 || it->output > 0 || !it->outputWaiters.isEmpty();
        if (!holds && it->creditNs >= whole) {
            it = m_keys.erase(it);
            continue;
        }
        if (!holds && (richest.isNull() || it->creditNs > richestCredit)) {
            richest = it.key();
            richestCredit = it->creditNs;
        }
        ++it;
    }
    if (m_keys.size() >= m_limits.maxKeys && !richest.isNull())
        m_keys.remove(richest);
}
