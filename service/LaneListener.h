#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <functional>

// A lane's listener. The system hands out accepted connections in the order
// they arrived, whoever sent them, and tells their peer only once one is
// accepted: so every pending connection is accepted at once, and each is
// first offered to `admit` with its peer, before any socket object or
// connection is made for it. A connection `admit` keeps (an overdrawn
// address's, HeldAccepts) is its business; the others become pending
// connections as QTcpServer's do.
class LaneListener : public QTcpServer {
public:
    // True: make the connection. False: `admit` took the descriptor.
    using Admit = std::function<bool(qintptr descriptor, const QHostAddress &peer)>;

    explicit LaneListener(QObject *parent = nullptr)
        : QTcpServer(parent)
    {
    }
    void setAdmit(Admit admit) { m_admit = std::move(admit); }
    // Makes a pending connection of a descriptor accepted and held before
    // (newConnection is not emitted: the caller takes it). False when the
    // system no longer knows it as a socket (it is closed then).
    bool addAccepted(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Admit m_admit;
};

// Connections of addresses in debt, accepted and held as the system's
// descriptors (nothing read, no socket object, no slot) until the address
// has credit again; at most `perAddress` of one address and `max` in all,
// beyond which the caller closes a newcomer at once. Pure bookkeeping: the
// lane decides when an address is due and what becomes of what it held.
class HeldAccepts {
public:
    HeldAccepts(int perAddress, int max)
        : m_perAddress(qMax(0, perAddress))
        , m_max(qMax(0, max))
    {
    }
    ~HeldAccepts();
    HeldAccepts(const HeldAccepts &) = delete;
    HeldAccepts &operator=(const HeldAccepts &) = delete;

    // Holds the descriptor until `dueMs` (or later, when the address holds
    // some already: its first one's time). False when there is no room.
    bool hold(const QString &key, qintptr descriptor, qint64 dueMs);
    // The earliest time an address is due (-1: nothing held).
    qint64 nextDueMs() const;
    // The addresses due at `nowMs`, oldest first.
    QStringList due(qint64 nowMs) const;
    // The address is still in debt: it is due again at `dueMs`.
    void postpone(const QString &key, qint64 dueMs);
    // What the address held, in the order it came; it holds nothing after.
    std::deque<qintptr> take(const QString &key);
    int count() const { return m_count; }
    int countFor(const QString &key) const;
    // Closes everything held (the lane stops).
    void closeAll();

private:
    struct Held {
        std::deque<qintptr> descriptors;
        qint64 dueMs = 0;
    };
    int m_perAddress;
    int m_max;
    int m_count = 0;
    QHash<QString, Held> m_held;
};

// Whether the peer of an accepted descriptor has closed its side already
// (sent nothing and left, or reset it): peeked, nothing read.
bool peerLeft(qintptr descriptor);
