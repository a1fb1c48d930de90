#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QList>

#include <atomic>
#include <map>

class QSocketNotifier;

// An event dispatcher for a thread that holds many sockets of which few are
// busy (the venue's lane: a room of phones, most of them idle on their live
// socket). The system tells which sockets are ready (epoll), so a turn of
// the loop costs what happened, not what is open: the usual dispatchers
// hand the kernel the whole list of descriptors on every turn and walk it
// again for the answers.
//
// Level-triggered, as poll() is: a socket whose bytes are left unread is
// ready again on the next turn. Timers are kept in order of their next
// expiry (every kind to the ms); a timer due while its own handler still
// runs (a nested loop) waits for that handler to end. Posted events are sent
// first on every turn; a post from any thread wakes the loop (eventfd).
//
// Installed on the thread before its first event loop (for the main thread:
// QCoreApplication::setEventDispatcher before the application exists).
class EpollDispatcher : public QAbstractEventDispatcher
{
public:
    // While a socket's turn runs on the calling thread (its notifier
    // activated: the system's read or write and what the socket's owner
    // does with it), the thread's CPU time (AddressCosts::threadCpuNs) when
    // it began; -1 otherwise (and on Qt's own dispatcher).
    static qint64 socketTurnStartCpuNs();
    explicit EpollDispatcher(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

    // Sockets being watched (for tests).
    int watchedCount() const { return int(m_sockets.size()); }

private:
    struct Socket
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        QSocketNotifier *exception = nullptr;
    };
    struct Timer
    {
        qint64 interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        qint64 dueMs = 0;
        bool running = false; // its handler is under way
        std::multimap<qint64, int>::iterator at; // in m_due, when scheduled
        bool scheduled = false;
    };

    void watch(int fd, const Socket &socket, bool wasWatched);
    static qint64 nowMs();
    // Until the next timer is due: 0 when one is, -1 when none runs.
    int timerWaitMs(qint64 now) const;
    int activateSockets(int ready);
    int activateTimers();
    void schedule(int timerId, Timer &timer, qint64 dueMs);

    int m_epoll = -1;
    int m_wake = -1; // eventfd
    std::atomic<bool> m_interrupted {false};
    QHash<int, Socket> m_sockets;
    QHash<int, Timer> m_timers;
    std::multimap<qint64, int> m_due; // due time → timer id
    QList<std::pair<int, quint32>> m_ready;
    QList<int> m_unwatchable; // descriptors epoll refuses (regular files): always ready
};
