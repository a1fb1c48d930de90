// A program a test starts (the jukora-service above all) ends with the
// test, however the test ends: an abort, a crash or a SIGKILL (ctest's
// timeout, a person) leaves nothing running behind it. For each way tests
// start one: ServiceProcess (and startService) and startBusyLoop here,
// startService of the Node checks, and a shell check's "${TIED[@]}". Nor
// does it hold any of the test's descriptors besides its standard three.

#include "ChildProcess.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <linux/close_range.h>
#include <memory>
#include <unistd.h>

namespace {

// What a test that starts a program prints before it ends.
void tellPid(qint64 pid)
{
    std::fprintf(stderr, "child pid %lld\n", qlonglong(pid));
    std::fflush(stderr);
}

qint64 pidIn(const QString &printed)
{
    const auto match = QRegularExpression(QStringLiteral("child pid (\\d+)")).match(printed);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// Ended: no such process, or one that has ended and waits for its new parent
// to take its exit status (a zombie).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype afterName = text.lastIndexOf(')');
    if (afterName < 0 || afterName + 2 >= text.size())
        return true;
    const char state = text.at(afterName + 2);
    return state == 'Z' || state == 'X';
}

// Waits until the program the ended test started has ended; one still
// running when the test gives up is killed, so that a failing run leaves
// none either.
void expectEnds(qint64 pid, const char *how)
{
    SCOPED_TRACE(how);
    ASSERT_GT(pid, 0) << "the test printed no child pid";
    spinEventLoop([pid] { return ended(pid); });
    EXPECT_TRUE(ended(pid)) << "child " << pid << " still runs";
    if (!ended(pid))
        ::kill(pid_t(pid), SIGKILL);
}

// A program a C++ test started, as it starts it: it runs while `owner`
// lives (a test that ends by a signal frees nothing). `pid` 0: it did not
// start.
struct Running {
    std::shared_ptr<void> owner;
    qint64 pid = 0;
};

const struct Program {
    const char *name;
    Running (*start)();
} kPrograms[] = {
    {"the service",
     [] {
         auto service = std::make_shared<ServiceProcess>();
         return Running {service, service->port() != 0 ? service->pid() : 0};
     }},
    {"a busy loop",
     [] {
         const std::shared_ptr<QProcess> busy(new QProcess, [](QProcess *process) {
             process->kill();
             process->waitForFinished(jukora::test::kGiveUpMs);
             delete process;
         });
         startBusyLoop(*busy);
         return Running {busy, busy->waitForStarted(jukora::test::kGiveUpMs) ? busy->processId() : 0};
     }},
};

// The descriptors the process holds, each with what it refers to.
QMap<int, QString> descriptorsOf(qint64 pid)
{
    QMap<int, QString> held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        held.insert(fd.toInt(), QString::fromLocal8Bit(target, n > 0 ? n : 0));
    }
    return held;
}

} // namespace

TEST(ServiceEndsWithTestDeathTest, AProgramEndsWithATestThatAbortsOrIsKilled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string printed;
    const testing::Matcher<const std::string &> keep = testing::Truly([&printed](const std::string &text) {
        printed = text;
        return true;
    });
    for (const Program &program : kPrograms) {
        for (const int signal : {SIGABRT, SIGKILL}) {
            SCOPED_TRACE(program.name);
            printed.clear();
            EXPECT_EXIT(
                {
                    // Only the tie is looked at here (what the program
                    // inherits, below): one that outlived this test's
                    // child must not hold the death test's pipe open.
                    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
                    const Running running = program.start();
                    if (running.pid == 0)
                        std::exit(1);
                    tellPid(running.pid);
                    if (signal == SIGABRT)
                        std::abort();
                    ::raise(SIGKILL);
                },
                testing::KilledBySignal(signal), keep);
            expectEnds(pidIn(QString::fromStdString(printed)), signal == SIGABRT ? "aborted" : "killed");
        }
    }
}

// A child started while the test holds a descriptor without close-on-exec
// (as a test's parent hands down the pipe it reads the test's output from:
// a child that kept it would keep ctest waiting) holds none of the test's
// pipes and sockets besides its standard three (what it opens itself, as
// the system's loader does its libraries, is its own).
TEST(ServiceEndsWithTest, AProgramATestStartsHoldsNoneOfTheTestsDescriptors)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const auto closePipe = qScopeGuard([&] {
        ::close(pipe[0]);
        ::close(pipe[1]);
    });
    const QMap<int, QString> own = descriptorsOf(::getpid());
    QStringList tests;
    for (const QString &held : own) {
        if (held.startsWith(QLatin1String("pipe:")) || held.startsWith(QLatin1String("socket:")))
            tests << held;
    }
    ASSERT_TRUE(tests.contains(own.value(pipe[0])) && tests.contains(own.value(pipe[1])));
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Running running = program.start();
        ASSERT_GT(running.pid, 0);
        const QMap<int, QString> held = descriptorsOf(running.pid);
        ASSERT_TRUE(held.contains(0) && held.contains(1) && held.contains(2));
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            EXPECT_FALSE(it.key() > 2 && tests.contains(it.value()))
                << "holds the test's " << it.value().toStdString() << " as " << it.key();
        }
    }
}

// The Node checks' and the shell checks' own way, each in a test process
// that starts the service, prints its pid and then ends by the signal.
TEST(ServiceEndsWithTest, AServiceACheckStartedEndsWithTheCheck)
{
    const QString source = QStringLiteral(JUKORA_SOURCE_DIR);
    const QString binary = QStringLiteral(JUKORA_SERVICE_BINARY);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = QStringLiteral(R"(
        import { startService } from '%1/tests/node/service.mjs';
        const service = await startService(process.argv[1]);
        console.error('child pid ' + service.child.pid);
        if (process.argv[2] === 'abort') process.abort();
        process.kill(process.pid, 'SIGKILL');
    )")
                             .arg(source);
    const QString shell = QStringLiteral(R"(
        source "%1/tests/common/children.sh"
        "${TIED[@]}" "$1" --port 0 --data-dir :memory: > "%2/service.log" 2>&1 &
        until grep -q '\[Service\] ready on' "%2/service.log"; do sleep 0.01; done
        echo "child pid $!" >&2
        kill -KILL $$
    )")
                              .arg(source, dir.path());
    const struct Check {
        const char *name;
        QString program;
        QStringList arguments;
    } checks[] = {
        {"node, killed",
         QStringLiteral("node"),
         {QStringLiteral("--input-type=module"), QStringLiteral("-e"), node, binary}},
        {"node, aborted",
         QStringLiteral("node"),
         {QStringLiteral("--input-type=module"), QStringLiteral("-e"), node, binary, QStringLiteral("abort")}},
        {"shell, killed", QStringLiteral("bash"), {QStringLiteral("-c"), shell, QStringLiteral("check"), binary}},
    };
    for (const Check &check : checks) {
        SCOPED_TRACE(check.name);
        QProcess test;
        test.setProcessChannelMode(QProcess::SeparateChannels);
        test.setStandardOutputFile(QProcess::nullDevice());
        jukora::test::endWithThisProcess(test);
        test.start(check.program, check.arguments);
        ASSERT_TRUE(test.waitForStarted(jukora::test::kGiveUpMs)) << check.program.toStdString() << " is not installed";
        ASSERT_TRUE(test.waitForFinished(jukora::test::kGiveUpMs));
        const QString printed = QString::fromUtf8(test.readAllStandardError());
        EXPECT_EQ(test.exitStatus(), QProcess::CrashExit) << printed.toStdString();
        expectEnds(pidIn(printed), check.name);
    }
}
