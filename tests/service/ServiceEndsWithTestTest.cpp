// A jukora-service a test starts ends with the test, however the test ends:
// an abort, a crash or a SIGKILL (ctest's timeout, a person) leaves no
// service running behind it. For each way tests start it: ServiceProcess
// (and startService) here, startService of the Node checks, and a shell
// check's "${TIED[@]}".

#include "ChildProcess.h"
#include "ServiceHarness.h"
#include "ServiceProcess.h"
#include "Waits.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// What a test that starts the service prints before it ends.
void tellPid(qint64 pid)
{
    std::fprintf(stderr, "service pid %lld\n", qlonglong(pid));
    std::fflush(stderr);
}

qint64 pidIn(const QString &printed)
{
    const auto match = QRegularExpression(QStringLiteral("service pid (\\d+)")).match(printed);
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

// Waits until the service the ended test started has ended; one still
// running when the test gives up is killed, so that a failing run leaves
// none either.
void expectEnds(qint64 pid, const char *how)
{
    SCOPED_TRACE(how);
    ASSERT_GT(pid, 0) << "the test printed no service pid";
    spinEventLoop([pid] { return ended(pid); });
    EXPECT_TRUE(ended(pid)) << "service " << pid << " still runs";
    if (!ended(pid))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace

TEST(ServiceEndsWithTestDeathTest, AServiceProcessEndsWithATestThatAbortsOrIsKilled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string printed;
    const testing::Matcher<const std::string &> keep = testing::Truly([&printed](const std::string &text) {
        printed = text;
        return true;
    });

    EXPECT_EXIT(
        {
            ServiceProcess service;
            if (service.port() == 0)
                std::exit(1);
            tellPid(service.pid());
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), keep);
    expectEnds(pidIn(QString::fromStdString(printed)), "aborted");

    printed.clear();
    EXPECT_EXIT(
        {
            ServiceProcess service;
            if (service.port() == 0)
                std::exit(1);
            tellPid(service.pid());
            ::raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), keep);
    expectEnds(pidIn(QString::fromStdString(printed)), "killed");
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
        console.error('service pid ' + service.child.pid);
        if (process.argv[2] === 'abort') process.abort();
        process.kill(process.pid, 'SIGKILL');
    )")
                             .arg(source);
    const QString shell = QStringLiteral(R"(
        source "%1/tests/common/children.sh"
        "${TIED[@]}" "$1" --port 0 --data-dir :memory: > "%2/service.log" 2>&1 &
        until grep -q '\[Service\] ready on' "%2/service.log"; do sleep 0.01; done
        echo "service pid $!" >&2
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
