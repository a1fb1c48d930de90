/*
 * Runs a thread's event loop on one epoll set and an ordered timer table. A turn sends the posted
 * events, sleeps until a descriptor is ready or the nearest timer is due, then activates socket
 * notifiers and after them timers. m_sockets holds the notifiers of each descriptor and watch()
 * brings epoll into line with it; m_timers holds the timers and m_due their order, so those two
 * must change together. A handler may register, unregister or run a nested loop, so entries are
 * looked up again after it returns.
 */
#include "EpollDispatcher.h"

#include "AddressCosts.h"
#include "ServiceLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

// The array lives on the stack for one wait. When more descriptors are ready than fit, the rest
// stay ready and come with a later turn.
constexpr int kEventsPerWait = 256;

// -1 while no notifier is being activated on this thread; activate() sets it and puts it back.
thread_local qint64 t_socketTurnStartCpuNs = -1;

void activate(QSocketNotifier *notifier)
{
    QEvent event(QEvent::SockAct);
    // A handler may run a nested loop that activates another notifier, so the outer start time is
    // kept and restored; at the outermost level that restores -1.
    const qint64 outer = std::exchange(t_socketTurnStartCpuNs, AddressCosts::threadCpuNs());
    QCoreApplication::sendEvent(notifier, &event);
    t_socketTurnStartCpuNs = outer;
}

} // namespace

EpollDispatcher::EpollDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so reading a counter that is already zero returns at once instead of stalling
    // the loop.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    if (m_epoll < 0 || m_wake < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0)
        qFatal("cannot set up the event loop's epoll: %s", std::strerror(errno));
}

EpollDispatcher::~EpollDispatcher()
{
    ::close(m_wake);
    ::close(m_epoll);
}

qint64 EpollDispatcher::socketTurnStartCpuNs()
{
    return t_socketTurnStartCpuNs;
}

// The steady clock, so a change of the system's date neither fires timers early nor holds them
// back. Every due time is on this clock.
qint64 EpollDispatcher::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // The flag counts for the turn under way: interrupt() called by a posted event's handler ends
    // the turn before the wait, and one from another thread during the wait ends the wait through
    // the eventfd.
    m_interrupted.store(false);
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();
    if (m_interrupted.load())
        return false;

    const bool sockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
    // A post from any thread made the wake descriptor ready, so waiting here
    // never sleeps past an event posted meanwhile.
    int waitMs = (flags & QEventLoop::WaitForMoreEvents) && sockets ? timerWaitMs(nowMs()) : 0;
    // epoll_wait never reports a descriptor from m_unwatchable, so sleeping would leave its
    // notifiers waiting until something else happened.
    if (!m_unwatchable.isEmpty() && sockets)
        waitMs = 0;
    if (waitMs != 0)
        Q_EMIT aboutToBlock();
    epoll_event events[kEventsPerWait];
    int ready = ::epoll_wait(m_epoll, events, kEventsPerWait, waitMs);
    if (waitMs != 0)
        Q_EMIT awake();
    if (ready < 0)
        ready = 0; // a signal: the caller turns again

    m_ready.clear();
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == m_wake) {
            // One read sets the counter back to zero however many wakeUp() calls came before. Left
            // unread, the descriptor would stay ready and the loop would spin.
            quint64 count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
            continue;
        }
        const int fd = events[i].data.fd;
        const quint32 what = events[i].events;
        m_ready.append({fd, what});
    }
    int activated = 0;
    if (sockets)
        activated += activateSockets(ready);
    if (!(flags & QEventLoop::X11ExcludeTimers))
        activated += activateTimers();
    // Counts notifiers and timers only; the posted events sent above do not make it true.
    return activated > 0;
}

// Each notifier is looked up when its turn comes: a handler before it may
// have closed its socket.
int EpollDispatcher::activateSockets(int)
{
    int activated = 0;
    // No EPOLLPRI here: an exception notifier on such a descriptor is not activated.
    for (const int fd : std::as_const(m_unwatchable))
        m_ready.append({fd, EPOLLIN | EPOLLOUT});
    // The list is moved into a local because a handler that runs a nested loop comes back into
    // processEvents(), which clears and refills m_ready.
    const QList<std::pair<int, quint32>> ready = std::exchange(m_ready, {});
    for (const auto &[fd, events] : ready) {
        auto it = m_sockets.constFind(fd);
        if (it == m_sockets.cend())
            continue;
        if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && it->read) {
            activate(it->read);
            ++activated;
            // The handler may have changed m_sockets, which makes the old iterator invalid, or
            // removed this descriptor altogether.
            it = m_sockets.constFind(fd);
            if (it == m_sockets.cend())
                continue;
        }
        // An error or hang-up wakes a socket that waits to write only (a
        // connect that failed) as poll() does.
        if (((events & EPOLLOUT) || ((events & (EPOLLHUP | EPOLLERR)) && !it->read)) && it->write) {
            activate(it->write);
            ++activated;
            it = m_sockets.constFind(fd);
            if (it == m_sockets.cend())
                continue;
        }
        if ((events & EPOLLPRI) && it->exception) {
            activate(it->exception);
            ++activated;
        }
    }
    return activated;
}

// Takes the wanted notifiers of one descriptor, stores them and derives its epoll mask; with none
// left the descriptor is forgotten. wasWatched only chooses which call is tried first, MOD or ADD,
// since the other follows when the kernel's set disagrees.
void EpollDispatcher::watch(int fd, const Socket &socket, bool wasWatched)
{
    epoll_event event {};
    event.data.fd = fd;
    if (socket.read)
        event.events |= EPOLLIN;
    if (socket.write)
        event.events |= EPOLLOUT;
    if (socket.exception)
        event.events |= EPOLLPRI;
    if (event.events == 0) {
        m_sockets.remove(fd);
        m_unwatchable.removeAll(fd);
        // A closed descriptor has left epoll by itself.
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &event);
        return;
    }
    m_sockets.insert(fd, socket);
    if (m_unwatchable.contains(fd))
        return;
    // A descriptor closed and opened again under the same number left epoll
    // meanwhile: it is added again.
    if (wasWatched && ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) == 0)
        return;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0)
        return;
    // Still in the epoll set although m_sockets did not know it: the existing entry is changed
    // instead.
    if (errno == EEXIST && ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) == 0)
        return;
    if (errno == EPERM) {
        m_unwatchable.append(fd); // a regular file is always ready
        return;
    }
    ServiceLog::warning(QStringLiteral("cannot watch descriptor %1: %2"), fd, QString::fromLocal8Bit(std::strerror(errno)));
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto found = m_sockets.constFind(fd);
    const bool wasWatched = found != m_sockets.cend();
    Socket socket = wasWatched ? *found : Socket {};
    switch (notifier->type()) {
    case QSocketNotifier::Read: socket.read = notifier; break;
    case QSocketNotifier::Write: socket.write = notifier; break;
    case QSocketNotifier::Exception: socket.exception = notifier; break;
    }
    watch(fd, socket, wasWatched);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const auto found = m_sockets.constFind(fd);
    if (found == m_sockets.cend())
        return;
    Socket socket = *found;
    // Compared by pointer, so a notifier whose slot was since taken by another one on the same
    // descriptor does not clear its successor.
    if (socket.read == notifier)
        socket.read = nullptr;
    if (socket.write == notifier)
        socket.write = nullptr;
    if (socket.exception == notifier)
        socket.exception = nullptr;
    watch(fd, socket, true);
}

// Moves a timer to a new due time. The old m_due entry must go first, or the timer would stand
// there twice and unregisterTimer() could erase only one. Equal due times keep the order in which
// they were scheduled.
void EpollDispatcher::schedule(int timerId, Timer &timer, qint64 dueMs)
{
    if (timer.scheduled)
        m_due.erase(timer.at);
    timer.dueMs = dueMs;
    timer.at = m_due.emplace(dueMs, timerId);
    timer.scheduled = true;
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    // An id registered again replaces its old timer, including the entry in m_due.
    unregisterTimer(timerId);
    Timer timer;
    timer.interval = qMax<qint64>(0, interval);
    timer.type = timerType;
    timer.object = object;
    // schedule() must work on the copy inside the hash: it stores the m_due iterator there, and
    // the local timer is gone after this call.
    Timer &kept = m_timers.insert(timerId, timer).value();
    schedule(timerId, kept, nowMs() + kept.interval);
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    const auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return false;
    // The iterator is held by the timer, so the m_due entry is erased before the timer itself.
    if (it->scheduled)
        m_due.erase(it->at);
    m_timers.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    bool any = false;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->object != object) {
            ++it;
            continue;
        }
        if (it->scheduled)
            m_due.erase(it->at);
        it = m_timers.erase(it);
        any = true;
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> timers;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it) {
        if (it->object == object)
            timers.append(TimerInfo(it.key(), int(it->interval), it->type));
    }
    return timers;
}

int EpollDispatcher::remainingTime(int timerId)
{
    const auto it = m_timers.constFind(timerId);
    if (it == m_timers.cend())
        return -1;
    // An overdue timer gives 0, an unknown id -1. While its handler runs a timer is already
    // rescheduled, so this is the time to its next expiry.
    return int(qMax<qint64>(0, it->dueMs - nowMs()));
}

int EpollDispatcher::timerWaitMs(qint64 now) const
{
    for (const auto &[due, id] : m_due) {
        const auto timer = m_timers.constFind(id);
        if (timer == m_timers.cend() || timer->running)
            continue; // due again once its handler has ended
        // Entries are in due order, so the first one not running decides. Clamped to what
        // epoll_wait takes: 30 ms overdue gives 0.
        return int(qBound<qint64>(0, due - now, qint64(std::numeric_limits<int>::max())));
    }
    return -1;
}

// The timers due now fire once each, in the order they came due; one that
// comes due again meanwhile (a zero interval) waits for the next turn.
int EpollDispatcher::activateTimers()
{
    const qint64 now = nowMs();
    // The ids are collected first, as handlers may change m_due while the timers fire.
    QList<int> due;
    for (auto it = m_due.cbegin(); it != m_due.cend() && it->first <= now; ++it)
        due.append(it->second);
    int activated = 0;
    for (const int id : std::as_const(due)) {
        // An earlier handler may have removed this timer, or fired it in a nested loop, which
        // moved its due time past now.
        auto it = m_timers.find(id);
        if (it == m_timers.end() || it->running || it->dueMs > now)
            continue;
        // With an interval of 50, due at 1000 and now 1020, the next expiry is 1050 and the rhythm
        // is kept. At 1130 that would already be past, so it becomes 1180.
        qint64 next = it->dueMs + it->interval;
        if (next <= now)
            next = now + it->interval; // missed turns are not made up
        // Rescheduled before the handler runs, so a handler that unregisters or restarts its own
        // timer has the last word.
        schedule(id, it.value(), next);
        it->running = true;
        QObject *object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++activated;
        // Looked up again: the handler may have removed the timer or made the hash move its
        // entries.
        it = m_timers.find(id);
        if (it != m_timers.end())
            it->running = false;
    }
    return activated;
}

void EpollDispatcher::wakeUp()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void EpollDispatcher::interrupt()
{
    // The flag is set before the wake, so the woken thread finds it set.
    m_interrupted.store(true);
    wakeUp();
}
