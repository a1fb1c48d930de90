#pragma once

// The venue's lane on a thread of its own on the executable's loop
// (EpollDispatcher), as the executable runs it, and a laptop on another
// thread that opens and closes connections to it with plain sockets (no
// event loop of its own).

#include "RawClients.h"
#include "Waits.h"

#include "service/AddressCosts.h"
#include "service/EpollDispatcher.h"
#include "service/Service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unordered_map>

class VenueThread {
public:
    struct Result {
        bool started = false;
        // The venue's thread's CPU time from mark() (or the start) to the end.
        qint64 spentNs = 0;
        // The venue's lane's connections at the end.
        int left = -1;
        // What freeing what was closed took at the end (its deferred deletes).
        qint64 freeingNs = 0;
    };

    // Runs the service while `laptop` runs; then, with `freeClosed`, frees
    // what was closed before the service stops, else stops it right after
    // the turn of its loop that stopWhen() named.
    static Result run(const ServiceConfig &config, const std::function<void(VenueThread &)> &laptop,
                      bool freeClosed = true)
    {
        VenueThread venue;
        Result result;
        auto *dispatcher = new EpollDispatcher;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            auto service = std::make_unique<Service>(config);
            if (!service->start())
                return;
            result.started = true;
            venue.m_port = service->port();
            venue.m_markNs = AddressCosts::threadCpuNs();
            venue.m_dispatcher = dispatcher;
            std::thread laptopThread([&] {
                laptop(venue);
                venue.m_done = true;
                dispatcher->wakeUp();
            });
            // The loop sleeps until the service has something to do or the
            // laptop wakes it: what the thread spends is the service's.
            QElapsedTimer waited;
            waited.start();
            while (!venue.m_done.load() && waited.elapsed() < jukora::test::kGiveUpMs) {
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
                venue.m_held = service->limits().total();
                if (venue.m_held.load() == venue.m_stopAt.load())
                    break;
                venue.runCall();
            }
            venue.m_done = true;
            venue.runCall();
            laptopThread.join();
            if (freeClosed) {
                if (venue.m_atFreeing)
                    venue.m_atFreeing();
                const qint64 freeingStart = AddressCosts::threadCpuNs();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                result.freeingNs = AddressCosts::threadCpuNs() - freeingStart;
            }
            result.spentNs = AddressCosts::threadCpuNs() - venue.m_markNs;
            result.left = service->limits().total();
            service.reset();
        }));
        thread->setEventDispatcher(dispatcher);
        thread->start();
        thread->wait();
        return result;
    }

    quint16 port() const { return m_port; }

    // Waits until the venue's thread last counted `count` connections.
    void until(int count)
    {
        while (m_held.load() != count && !m_done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Runs `call` on the venue's thread between two turns of its loop (what
    // the clients do meanwhile reaches the service at once in its next turn).
    void between(std::function<void()> call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_call = std::move(call);
        }
        m_callPending = true;
        m_dispatcher->wakeUp();
        while (m_callPending.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // On the venue's thread: what it spends is counted from here.
    void mark() { m_markNs = AddressCosts::threadCpuNs(); }

    // The service stops right after the turn of its loop after which it
    // holds `count` connections, whatever that turn left to be done later.
    void stopWhen(int count) { m_stopAt = count; }
    // Runs on the venue's thread before what was closed is freed at the end.
    void atFreeing(std::function<void()> call) { m_atFreeing = std::move(call); }

private:
    void runCall()
    {
        if (!m_callPending.load())
            return;
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            call = std::exchange(m_call, {});
        }
        if (call && !m_done.load())
            call();
        m_callPending = false;
    }

    quint16 m_port = 0;
    EpollDispatcher *m_dispatcher = nullptr;
    std::atomic<int> m_held {0};
    std::atomic<int> m_stopAt {-1};
    std::atomic<bool> m_done {false};
    std::atomic<bool> m_callPending {false};
    std::mutex m_mutex;
    std::function<void()> m_call;
    std::function<void()> m_atFreeing;
    qint64 m_markNs = 0;
};

// The charges made in each socket turn of the venue's loop (EpollDispatcher)
// from countFromHere() on: together they never exceed what the thread spent
// in that turn, each client charged from where its own work began (in the
// listener's turn a newcomer from the system's accept, a connection closed
// for it from its close). Told every charge on the venue's thread; charges
// made outside a socket turn (a deferred delete, a timer) are not counted.
// Count from where no live frames come: a frame's charge adds a fixed part
// it did not time.
class TurnCharges {
public:
    void countFromHere() { m_counting = true; }
    void charged(qint64 ns)
    {
        const qint64 turn = EpollDispatcher::socketTurnStartCpuNs();
        if (turn < 0 || !m_counting)
            return;
        qint64 &sum = m_sums[turn];
        sum += ns;
        const qint64 spent = AddressCosts::threadCpuNs() - turn;
        if (sum - spent > m_mostOverNs) {
            m_mostOverNs = sum - spent;
            m_mostOverSpentNs = spent;
        }
    }
    // The most the charges of one turn came to beyond what it had spent
    // (at most 0 where no turn was overcharged), and what that turn spent.
    qint64 mostOverNs() const { return m_mostOverNs; }
    qint64 mostOverSpentNs() const { return m_mostOverSpentNs; }
    int turns() const { return int(m_sums.size()); }

private:
    bool m_counting = false;
    std::unordered_map<qint64, qint64> m_sums; // by the turn's start
    qint64 m_mostOverNs = std::numeric_limits<qint64>::min();
    qint64 m_mostOverSpentNs = 0;
};

// The laptop's side, without an event loop: sends everything, waiting while
// the socket is full.
inline bool sendNow(NativeClient &client, const QByteArray &bytes)
{
    qsizetype done = 0;
    QElapsedTimer waited;
    waited.start();
    while (done < bytes.size() && waited.elapsed() < jukora::test::kGiveUpMs) {
        const ssize_t n = ::send(client.fd(), bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd writable {client.fd(), POLLOUT, 0};
        ::poll(&writable, 1, 100);
    }
    return done == bytes.size();
}

// Reads until `done` holds for what came (or the service closed the connection).
inline bool readUntil(NativeClient &client, const std::function<bool(const QByteArray &)> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done(client.received) && !client.closed && waited.elapsed() < jukora::test::kGiveUpMs) {
        pollfd readable {client.fd(), POLLIN, 0};
        ::poll(&readable, 1, 100);
        client.pump();
    }
    return done(client.received);
}

// Opens a live socket on the connection: the upgrade, then the namespace.
inline bool openLiveNow(NativeClient &client)
{
    return sendNow(client, kUpgrade) && readUntil(client, [](const QByteArray &r) { return contains(r, "\r\n\r\n"); })
           && sendNow(client, webSocketText("40"))
           && readUntil(client, [](const QByteArray &r) { return contains(r, "40{"); });
}
