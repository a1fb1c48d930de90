#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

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
// Before the round there are two lines: addresses whose last turn is known
// (remembered after they left the round, for the last few thousand) and
// pay their way, and newcomers, whose turns nobody knows yet (and those
// whose credit does not cover their last turn). While both have work they
// take turns by what their turns took: a newcomer goes while the newcomers'
// turns took less than the known phones' since both waited, a known phone
// otherwise. A wave of new addresses each asking something costly at once
// is then one turn that a known phone waits behind, not a queue, and
// neither line waits longer than the other's turns took.
//
// Pure bookkeeping (no clock, no event loop): FairTurnsRunner below runs it.
class FairTurns {
public:
    // The last turns of this many addresses that left the round are
    // remembered (up to twice as many, in two generations).
    static constexpr int kRememberedTurns = 4096;

    explicit FairTurns(qint64 quantumNs, int rememberedTurns = kRememberedTurns)
        : m_quantumNs(qMax<qint64>(1, quantumNs))
        , m_rememberedTurns(qMax(1, rememberedTurns))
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
    // Where an address waits: in one of the lines before the round, or
    // only in the round.
    enum class Line { Round, Known, Newcomers };
    struct Flow {
        std::deque<quint64> queue;
        qint64 deficitNs = 0;
        qint64 lastTurnNs = 0;
        bool hadTurn = false;
        Line line = Line::Round; // a line before the round; a place in m_old is kept, not taken meanwhile
        int inOld = 0;           // its places in m_old (at most one that counts)
    };
    void toRound(const QString &key, Flow &flow);
    void remember(const QString &key, const Flow &flow);
    // What the address's last turn took, if it is remembered.
    std::optional<qint64> rememberedTurn(const QString &key) const;
    std::deque<QString> &lineOf(Line line) { return line == Line::Known ? m_known : m_newcomers; }

    qint64 m_quantumNs;
    int m_rememberedTurns;
    QHash<QString, Flow> m_flows;
    std::deque<QString> m_known;     // addresses that pay their way: before the round
    std::deque<QString> m_newcomers; // addresses new to the lane: before the round
    std::deque<QString> m_old;       // the round
    // How much longer the newcomers' turns ran than the known addresses'
    // while both lines waited (negative: shorter).
    qint64 m_newcomersAheadNs = 0;
    QHash<QString, qint64> m_recentTurns; // the last turns of addresses that left the round
    QHash<QString, qint64> m_olderTurns;
    QHash<quint64, QString> m_ticketKey;
    QString m_current; // whose turn next() handed out last
    Line m_currentLine = Line::Round;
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
