#include "ServiceProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

ServiceProcess::ServiceProcess(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(JUKORA_SERVICE_BINARY),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                                QStringLiteral(":memory:"), QStringLiteral("--dev")}
                        + arguments);
    if (!m_process.waitForStarted())
        return;
    static const QRegularExpression ready(QStringLiteral("ready on http://127\\.0\\.0\\.1:(\\d+)"));
    while (m_process.waitForReadyRead(20'000)) {
        m_output += m_process.readAll();
        const auto match = ready.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            break;
        }
    }
}

ServiceProcess::~ServiceProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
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
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

QString ServiceProcess::output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}
