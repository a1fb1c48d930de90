/*
 * Runs the service, or a spinning shell, as a child process for tests and measures it from outside
 * through Linux's /proc. The constructor launches the service and blocks until the ready line
 * gives the port, and the destructor ends it. Text read while waiting and text read later gather
 * in one buffer, so output() returns it from the start. The /proc readers look the process up by
 * its current id on each call.
 */
#include "ServiceProcess.h"

#include "ChildProcess.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

void startService(QProcess &process, const QStringList &arguments, std::function<void()> inChild)
{
    jukora::test::endWithThisProcess(process, std::move(inChild));
    process.start(QStringLiteral(JUKORA_SERVICE_BINARY), arguments);
}

void startBusyLoop(QProcess &process)
{
    jukora::test::endWithThisProcess(process);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
}

quint16 waitUntilListening(QProcess &process, QByteArray *output)
{
    if (!process.waitForStarted(jukora::test::kGiveUpMs))
        return 0;
    static const QRegularExpression ready(QStringLiteral("ready on http://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray printed;
    quint16 port = 0;
    // Ends with port still 0 when a wait times out or the process exits, as waitForReadyRead()
    // then returns false.
    while (port == 0 && process.waitForReadyRead(jukora::test::kGiveUpMs)) {
        printed += process.readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(printed));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    if (output)
        *output += printed;
    return port;
}

void endProcess(QProcess &process)
{
    // Also guards the kill() below: processId() is 0 once the process has ended, and kill(0, ...)
    // would signal the test's own process group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGCONT); // a test may have stopped it
    process.terminate();
    if (!process.waitForFinished(jukora::test::kGiveUpMs)) {
        process.kill();
        process.waitForFinished(jukora::test::kGiveUpMs);
    }
}

ServiceProcess::ServiceProcess(const QStringList &arguments)
{
    // Has to precede the start to take effect; error output then arrives in the stream that
    // waitUntilListening() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    startService(m_process, QStringList {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                                         QStringLiteral(":memory:"), QStringLiteral("--dev")}
                                + arguments);
    // A failed start does not throw: the port stays 0.
    m_port = waitUntilListening(m_process, &m_output);
}

ServiceProcess::~ServiceProcess()
{
    endProcess(m_process);
}

QString ServiceProcess::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

qint64 ServiceProcess::residentKb() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

int ServiceProcess::openFiles() const
{
    // QDir::System is needed because sockets and pipes appear here as links to names that are no
    // files, such as "socket:[123]".
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_process.processId())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

qint64 ServiceProcess::cpuMs() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name (which may hold spaces): state is
    // the first, utime the 12th and stime the 13th.
    const QByteArray text = stat.readAll();
    // Searches for the last ')' because the name may hold one too: "42 (a) b) S 1" leaves "S 1".
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    // Multiplying first keeps fractions of a second: at 100 ticks a second, 257 ticks give 2570
    // ms.
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

qint64 ServiceProcess::minorFaults() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // As in cpuMs(): minflt is the 8th field after the command's name.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 8 ? -1 : fields.at(7).toLongLong();
}

QString ServiceProcess::output()
{
    // readAll() empties the process's buffer, so the text is kept in m_output for later calls.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}
