#pragma once

// Checks that depend on file permissions mean nothing to root, who may write
// everywhere. Such a test starts with
//
//   JUKORA_RUN_UNPRIVILEGED();
//
// As root this runs the same test again in a child process as the user
// "nobody" (through setpriv), reports the child's outcome and ends the test;
// as any other user, or in that child, the test goes on.

#include "Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace jukora::test {

enum class UnprivilegedRun { here, inChild, impossible };

inline UnprivilegedRun rerunUnprivileged()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("JUKORA_UNPRIVILEGED_CHILD"))
        return UnprivilegedRun::here;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return UnprivilegedRun::impossible;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JUKORA_UNPRIVILEGED_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForFinished(jukora::test::kGiveUpMs)) {
        ADD_FAILURE() << "the unprivileged run of " << name.toStdString() << " did not end";
        return UnprivilegedRun::inChild;
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ADD_FAILURE() << "the unprivileged run of " << name.toStdString() << " failed:\n" << output.toStdString();
    else if (output.contains("[  SKIPPED ]"))
        return UnprivilegedRun::impossible;
    return UnprivilegedRun::inChild;
}

} // namespace jukora::test

#define JUKORA_RUN_UNPRIVILEGED()                                                                       \
    do {                                                                                                \
        const auto run = jukora::test::rerunUnprivileged();                                            \
        if (run == jukora::test::UnprivilegedRun::impossible)                                          \
            GTEST_SKIP() << "needs an unprivileged user (setpriv) to check file permissions as root"; \
        if (run == jukora::test::UnprivilegedRun::inChild)                                             \
            return;                                                                                     \
    } while (false)
