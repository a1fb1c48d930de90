#include "CDJLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace jukora::cdjlink {

CDJLog &CDJLog::shared()
{
    static CDJLog instance(defaultFilePath());
    return instance;
}

CDJLog::CDJLog(QString filePath) : m_filePath(std::move(filePath)) {}

QString CDJLog::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/Jukora/cdjlink.log");
}

void CDJLog::write(const QString &tag, const QString &message)
{
    const CDJLogEntry entry {QUuid::createUuid(), QDateTime::currentDateTime(), tag, message};
    std::function<void(const CDJLogEntry &)> onEntry;
    {
        QMutexLocker locker(&m_lock);
        m_entries.append(entry);
        if (m_entries.size() > kMaxEntries)
            m_entries.remove(0, m_entries.size() - kMaxEntries);
        onEntry = m_onEntry;
    }
    qInfo().noquote() << QStringLiteral("[CDJLink %1] %2").arg(tag, message);
    appendToFile(entry);
    if (onEntry)
        onEntry(entry);
}

void CDJLog::setOnEntry(std::function<void(const CDJLogEntry &)> onEntry)
{
    QMutexLocker locker(&m_lock);
    m_onEntry = std::move(onEntry);
}

QList<CDJLogEntry> CDJLog::entries() const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}

void CDJLog::appendToFile(const CDJLogEntry &entry)
{
    if (m_filePath.isEmpty())
        return;
    const QByteArray line = (entry.time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" [") + entry.tag
                             + QStringLiteral("] ") + entry.message + QLatin1Char('\n'))
                                .toUtf8();
    QMutexLocker locker(&m_fileLock);
    if (!m_folderMade) {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());  // failure shows as a failed open below
        m_folderMade = true;
    }
    QFile file(m_filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

} // namespace jukora::cdjlink
