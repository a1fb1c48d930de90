// The venue lane's event loop (EpollDispatcher) on a thread of its own:
// timers in order and stopped when asked, a post from another thread wakes
// a loop that waits for nothing else, an idle loop sleeps, sockets read,
// written, closed and their numbers used again, and a nested loop inside a
// timer's handler.

#include "Waits.h"

#include "service/EpollDispatcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `body` on a thread whose loop is an EpollDispatcher.
void onEpollThread(const std::function<void(EpollDispatcher &)> &body)
{
    auto *dispatcher = new EpollDispatcher;
    std::unique_ptr<QThread> thread(QThread::create([&] { body(*dispatcher); }));
    thread->setEventDispatcher(dispatcher);
    thread->start();
    thread->wait();
}

// Turns the thread's loop until `done` (or the shared deadline); a beat every
// 20 ms lets it look even when nothing else happens.
bool turnUntil(const std::function<bool()> &done)
{
    QTimer beat;
    beat.start(20);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < jukora::test::kGiveUpMs)
        QThread::currentThread()->eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace

TEST(EpollDispatcher, TimersFireInTheOrderTheyComeDueAndStopWhenAsked)
{
    onEpollThread([](EpollDispatcher &dispatcher) {
        QStringList fired;
        QTimer later;
        later.setSingleShot(true);
        QObject::connect(&later, &QTimer::timeout, [&] { fired << "later"; });
        QTimer sooner;
        sooner.setSingleShot(true);
        QObject::connect(&sooner, &QTimer::timeout, [&] { fired << "sooner"; });
        QTimer repeating;
        int repeats = 0;
        QObject::connect(&repeating, &QTimer::timeout, [&] {
            if (++repeats == 3)
                repeating.stop();
        });
        later.start(60);
        sooner.start(20);
        repeating.start(5);
        EXPECT_GE(dispatcher.remainingTime(later.timerId()), 0);
        EXPECT_LE(dispatcher.remainingTime(later.timerId()), 60);
        EXPECT_EQ(dispatcher.remainingTime(-5), -1);
        EXPECT_EQ(dispatcher.registeredTimers(&repeating).size(), 1);
        EXPECT_TRUE(turnUntil([&] { return fired.size() == 2 && repeats >= 3; }));
        EXPECT_EQ(fired, (QStringList {"sooner", "later"}));
        EXPECT_EQ(repeats, 3) << "stopped in its own handler";
        EXPECT_TRUE(dispatcher.registeredTimers(&repeating).isEmpty());

        // A nested loop in a timer's handler: the same timer does not fire
        // inside it, the others do.
        // The nested loop sleeps meanwhile: the timer whose handler runs (due
        // again every ms) is not due for it.
        QTimer outer;
        int outerFired = 0;
        int outerFiredNested = 0;
        int turnsNested = 0;
        QObject::connect(&outer, &QTimer::timeout, [&] {
            if (++outerFired > 1)
                return;
            QEventLoop nested;
            const auto counting
                = QObject::connect(&dispatcher, &QAbstractEventDispatcher::awake, [&] { ++turnsNested; });
            QTimer::singleShot(30, &nested, &QEventLoop::quit);
            nested.exec();
            QObject::disconnect(counting);
            outerFiredNested = outerFired - 1;
        });
        outer.start(1);
        EXPECT_TRUE(turnUntil([&] { return outerFired >= 3; }));
        EXPECT_EQ(outerFiredNested, 0);
        // Woken by the beat and the quit only, not turning at once again and
        // again for the timer due while its handler still runs.
        EXPECT_LE(turnsNested, 10);
        outer.stop();

        // A timer already due has no time left.
        QTimer due;
        due.start(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the loop does not turn
        EXPECT_EQ(dispatcher.remainingTime(due.timerId()), 0);
    });
}

TEST(EpollDispatcher, APostFromAnotherThreadWakesALoopThatWaitsForNothingElse)
{
    std::promise<QObject *> placed;
    std::atomic<bool> ran {false};
    std::thread poster([&] {
        QObject *target = placed.get_future().get();
        QMetaObject::invokeMethod(target, [&] {
            ran = true;
            QThread::currentThread()->quit();
        });
    });
    onEpollThread([&](EpollDispatcher &) {
        QObject target;
        placed.set_value(&target);
        QEventLoop loop;
        loop.exec(); // no timer, no socket: only the post ends it
    });
    poster.join();
    EXPECT_TRUE(ran);
}

// A server with many idle clients and one that talks: the talker is read
// and answered, a closed socket is seen as closed, a new connection that
// takes a closed one's number is read, and nothing stays watched after all
// are closed.
TEST(EpollDispatcher, SocketsAreReadWrittenClosedAndTheirNumbersUsedAgain)
{
    onEpollThread([](EpollDispatcher &dispatcher) {
        const int baseline = dispatcher.watchedCount();
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> accepted;
        int closedOnServer = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                accepted << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->write("echo:" + socket->readAll());
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [&] { ++closedOnServer; });
            }
        });
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        }
        auto talker = std::make_unique<QTcpSocket>();
        talker->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(turnUntil([&] {
            return accepted.size() == 101 && talker->state() == QAbstractSocket::ConnectedState;
        }));
        EXPECT_GE(dispatcher.watchedCount(), baseline + 101);
        talker->write("hello");
        QByteArray heard;
        QObject::connect(talker.get(), &QTcpSocket::readyRead, [&] { heard += talker->readAll(); });
        EXPECT_TRUE(turnUntil([&] { return heard == "echo:hello"; })) << heard.toStdString();

        // Closed by the client: the server's side hears it and goes.
        talker.reset();
        EXPECT_TRUE(turnUntil([&] { return closedOnServer == 1; }));
        // The next connection may take the closed one's number.
        QTcpSocket again;
        again.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QByteArray heardAgain;
        QObject::connect(&again, &QTcpSocket::connected, [&] { again.write("again"); });
        QObject::connect(&again, &QTcpSocket::readyRead, [&] { heardAgain += again.readAll(); });
        EXPECT_TRUE(turnUntil([&] { return heardAgain == "echo:again"; })) << heardAgain.toStdString();

        // A connection refused: its error reaches the socket.
        QTcpServer closedServer;
        ASSERT_TRUE(closedServer.listen(QHostAddress::LocalHost));
        const quint16 nobody = closedServer.serverPort();
        closedServer.close();
        QTcpSocket refused;
        bool failed = false;
        QObject::connect(&refused, &QTcpSocket::errorOccurred, [&] { failed = true; });
        refused.connectToHost(QHostAddress::LocalHost, nobody);
        EXPECT_TRUE(turnUntil([&] { return failed; }));

        idle.clear();
        again.abort();
        refused.abort();
        EXPECT_TRUE(turnUntil([&] { return closedOnServer == 102; }));
        qDeleteAll(accepted);
        server.close();
        EXPECT_EQ(dispatcher.watchedCount(), baseline) << "every closed socket left the watch list";
    });
}

// A loop with nothing to do sleeps until its timer is due: a few turns, not
// thousands. A regular file, which epoll cannot watch, is ready on every
// turn while it has a notifier (as poll() says), and once that notifier
// is gone the loop sleeps again.
TEST(EpollDispatcher, AnIdleLoopSleepsAndARegularFileIsReadyOnEveryTurn)
{
    onEpollThread([](EpollDispatcher &dispatcher) {
        int blocked = 0;
        int wokenAfterBlocking = 0; // each sleep ends with awake()
        bool asleep = false;
        QObject::connect(&dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            ++blocked;
            asleep = true;
        });
        QObject::connect(&dispatcher, &QAbstractEventDispatcher::awake,
                         [&] { wokenAfterBlocking += std::exchange(asleep, false) ? 1 : 0; });
        const auto turnsUntil = [&](const std::function<bool()> &done, int most) {
            int turns = 0;
            while (!done() && turns < most) {
                dispatcher.processEvents(QEventLoop::WaitForMoreEvents);
                ++turns;
            }
            return turns;
        };
        const auto sleepsUntilItsTimer = [&] {
            bool fired = false;
            blocked = 0;
            wokenAfterBlocking = 0;
            QTimer::singleShot(100, [&] { fired = true; });
            EXPECT_LE(turnsUntil([&] { return fired; }, 1'000'000), 5);
            EXPECT_GE(blocked, 1);
            EXPECT_EQ(wokenAfterBlocking, blocked);
        };
        sleepsUntilItsTimer();

        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        {
            QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
            int reads = 0;
            QObject::connect(&notifier, &QSocketNotifier::activated, [&] { ++reads; });
            QTimer beat; // in case the file is never ready: the loop still turns
            beat.start(20);
            EXPECT_EQ(turnsUntil([&] { return reads >= 3; }, 50), 3);
            EXPECT_EQ(reads, 3);
        }
        sleepsUntilItsTimer();
    });
}

// A descriptor both readable and writable wakes its read and its write
// notifier on the same turn, every turn while both stay ready (nothing is
// read here), and a notifier that closes the other's socket in its handler
// leaves nothing behind to wake.
TEST(EpollDispatcher, ReadAndWriteNotifiersOfOneDescriptorBothWakeEachTurn)
{
    onEpollThread([](EpollDispatcher &dispatcher) {
        const int baseline = dispatcher.watchedCount();
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        ASSERT_EQ(::write(pair[1], "x", 1), 1);
        int reads = 0;
        int writes = 0;
        {
            QSocketNotifier readable(pair[0], QSocketNotifier::Read);
            QSocketNotifier writable(pair[0], QSocketNotifier::Write);
            QObject::connect(&readable, &QSocketNotifier::activated, [&] { ++reads; });
            QObject::connect(&writable, &QSocketNotifier::activated, [&] { ++writes; });
            for (int turn = 0; turn < 3; ++turn)
                dispatcher.processEvents(QEventLoop::AllEvents);
            EXPECT_EQ(reads, 3);
            EXPECT_EQ(writes, 3);

            // The read handler disables the write notifier: it is not woken.
            QObject::connect(&readable, &QSocketNotifier::activated, [&] { writable.setEnabled(false); });
            writes = 0;
            dispatcher.processEvents(QEventLoop::AllEvents);
            EXPECT_EQ(writes, 0);
        }
        EXPECT_EQ(dispatcher.watchedCount(), baseline);
        ::close(pair[0]);
        ::close(pair[1]);
    });
}
