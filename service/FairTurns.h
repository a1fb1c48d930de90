#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

// Fair turns of one lane's thread for the addresses that want it at once
// (deficit round robin over addresses with work). A request that is ready
// (head and body read) waits here for its turn instead of running where its
// bytes happened to be read; each address with work gets a quantum of the
// thread's time a round, charged afterwards with what its request really
// took, so a costly one waits rounds until the quantum paid for it. However
// many addresses one laptop uses, each is one more turn in the round, never
// more than its share of the thread.
//
// An address that had no work (an honest phone: a request now and then)
// goes before the round: its request runs next, after the one under way, so
// it waits one short turn however many addresses are busy. Once it has had
// that turn it joins the end of the round while it still has work, and an
// address that asks again before its place in the round came up is not new
// again: a client cannot stay first by sending one request at a time,
// unless it pays its way (setStanding): an address whose credit covers what
// its last turn took asks as one with no work, before the next turn of the
// round, so a phone that owes nothing is not queued behind the costly turns
// of addresses in debt. Bounded by its credit: once its turns have spent it,
// it waits for its place in the round like the others.
//
// Pure bookkeeping (no clock, no event loop): FairTurnsRunner below runs it.
class FairTurns {
public:
    explicit FairTurns(qint64 quantumNs)
        : m_quantumNs(qMax<qint64>(1, quantumNs))
    {
    }

    // Whether the address pays its way: its credit covers `lastTurnNs`,
    // what its last turn took (0 before its first).
    using Standing = std::function<bool(const QString &key, qint64 lastTurnNs)>;
    void setStanding(Standing paysItsWay) { m_paysItsWay = std::move(paysItsWay); }

    // A request of the address is ready; `ticket` names it.
    void add(const QString &key, quint64 ticket);
    // The ticket whose turn it is (taken out of its queue), or 0 when none waits.
    quint64 next();
    // What the turn next() handed out took of the thread.
    void spent(qint64 ns);
    // A waiting ticket went away (its connection closed).
    void forget(quint64 ticket);
    int waiting() const { return m_waiting; }
    // Addresses in the round (waiting or having just had their turn).
    int addressCount() const { return int(m_flows.size()); }

private:
    struct Flow {
        std::deque<quint64> queue;
        qint64 deficitNs = 0;
        qint64 lastTurnNs = 0;
        bool inNew = false; // its place is in m_new; a place in m_old is kept, not taken meanwhile
        int inOld = 0;      // its places in m_old (at most one that counts)
    };
    void toRound(const QString &key, Flow &flow);

    qint64 m_quantumNs;
    QHash<QString, Flow> m_flows;
    std::deque<QString> m_new; // addresses that had no work: before the round
    std::deque<QString> m_old; // the round
    QHash<quint64, QString> m_ticketKey;
    QString m_current; // whose turn next() handed out last
    int m_waiting = 0;
    Standing m_paysItsWay;
};

class LaneGate;

// Runs the lane's fair turns from its event loop: each call to the runner's
// slot takes turns until `sliceNs` of the thread went by or nobody waits,
// then lets the loop read the sockets (a new phone's request joins the
// queue there) and goes on in a later pass. With a gate, each turn first
// gives way to the DJ's lane (LaneGate).
class FairTurnsRunner : public QObject {
public:
    // Runs the request; returns what it took of the thread (ns).
    using Turn = std::function<qint64()>;

    FairTurnsRunner(qint64 quantumNs, qint64 sliceNs, QObject *parent = nullptr);

    void add(const QString &key, quint64 ticket, Turn turn);
    void forget(quint64 ticket);
    int waiting() const { return m_turns.waiting(); }
    void setStanding(FairTurns::Standing paysItsWay) { m_turns.setStanding(std::move(paysItsWay)); }
    void setGate(LaneGate *gate) { m_gate = gate; }

private:
    void schedule();
    void run();

    FairTurns m_turns;
    qint64 m_sliceNs;
    QHash<quint64, Turn> m_run;
    bool m_scheduled = false;
    LaneGate *m_gate = nullptr;
};
