/*
 * Keeps recent log lines in memory and passes each one to the console, a size-limited file and one
 * observer. Ordinary lines enter at write; lines caused by a network peer first pass writeFrom,
 * which holds back repeats and floods and then calls write. Separate mutexes guard the entries,
 * the file and the peer table, and none is held while another part or the observer is called.
 */
#include "CDJLog.h"

#include "platform/LogText.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace jukora::cdjlink {

CDJLog &CDJLog::shared()
{
    // Created on first use, which C++ guarantees to happen once even with several threads. The
    // path is fixed then; a later change of the environment has no effect.
    static CDJLog instance(defaultFilePath());
    return instance;
}

CDJLog::CDJLog(QString filePath) : m_filePath(std::move(filePath)) {}

QString CDJLog::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as it would make the file's place depend on the
    // working directory. An empty result turns file logging off.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return {};
        base = home + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/Jukora/cdjlink.log");
}

namespace {

// One line whatever the message holds: control characters escaped (backslashes
// kept as they are, so values escaped by the caller read the same), the
// length capped with a marker.
QString cdjOneLine(const QString &message)
{
    QString out;
    out.reserve(std::min(message.size(), CDJLog::kMaxMessageChars) + 16);
    for (qsizetype i = 0; i < message.size(); ++i) {
        // The cap applies to the escaped text, while the marker counts characters of the input not
        // yet handled. 2500 plain characters become the first 2000 followed by "…[+500]"; the last
        // escape and the marker may go slightly past the cap.
        if (out.size() >= CDJLog::kMaxMessageChars) {
            out += QStringLiteral("…[+%1]").arg(message.size() - i);
            break;
        }
        const QChar c = message.at(i);
        const char16_t u = c.unicode();
        // Besides the C0 and C1 control characters this catches U+2028 and U+2029, which some
        // viewers show as line breaks.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            out += log::logSafe(QStringView(&c, 1));
        else
            out += c;
    }
    return out;
}

} // namespace

void CDJLog::setClock(std::function<qint64()> now)
{
    QMutexLocker locker(&m_peerLock);
    m_now = std::move(now);
}

qint64 CDJLog::now() const
{
    // Reads m_now without locking, so the caller must hold m_peerLock, as writeFrom does. The
    // steady clock keeps windows from stretching or shrinking when the system time is changed.
    if (m_now)
        return m_now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CDJLog::writeFrom(const QString &peer, const QString &tag, const QString &message)
{
    qint64 heldBefore = 0;
    {
        QMutexLocker locker(&m_peerLock);
        const qint64 t = now();
        auto it = m_peers.find(peer);
        if (it == m_peers.end()) {
            if (m_peers.size() >= kMaxPeers)
                m_peers.clear();  // a flood of addresses starts everyone afresh
            it = m_peers.insert(peer, PeerLines {QString(), t, 0, 0});
        }
        PeerLines &lines = *it;
        const QString line = tag + QLatin1Char(' ') + message;
        // An expired window is checked before the repeat test, so a line repeated without pause
        // still appears once per window. With 75 different lines within 10 seconds, 60 are written
        // and 15 held; the peer's next line after that first reports the 15 and is then written as
        // number 1 of a new window.
        if (t - lines.windowStart >= kPeerWindowMs) {
            heldBefore = std::exchange(lines.held, 0);
            lines.windowStart = t;
            lines.written = 0;
        } else if (line == lines.lastLine || lines.written >= kMaxLinesPerPeerWindow) {
            ++lines.held;
            return;
        }
        lines.lastLine = line;
        ++lines.written;
    }
    // Both writes happen after m_peerLock is released, so an observer that logs a peer's line
    // itself does not block here.
    if (heldBefore > 0)
        write(QStringLiteral("WARN"), QStringLiteral("%1 weitere Zeilen von %2 nicht protokolliert (wiederholt oder zu viele)")
                                          .arg(heldBefore)
                                          .arg(log::logSafe(peer, 64)));
    write(tag, message);
}

void CDJLog::write(const QString &tag, const QString &rawMessage)
{
    const QString message = cdjOneLine(rawMessage);
    const CDJLogEntry entry {QUuid::createUuid(), QDateTime::currentDateTime(), cdjOneLine(tag), message};
    std::function<void(const CDJLogEntry &)> onEntry;
    {
        // The observer is copied under the lock and called at the very end without it, when the
        // line is already in entries(). It may therefore call entries() or setOnEntry() without
        // deadlocking.
        QMutexLocker locker(&m_lock);
        m_entries.append(entry);
        if (m_entries.size() > kMaxEntries)
            m_entries.remove(0, m_entries.size() - kMaxEntries);
        onEntry = m_onEntry;
    }
    qInfo().noquote() << QStringLiteral("[CDJLink %1] %2").arg(entry.tag, message);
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
    // The size is read from disk once, so a file left by an earlier run counts towards the cap; a
    // missing file gives 0.
    if (m_fileSize < 0)
        m_fileSize = QFileInfo(m_filePath).size();
    // Checked before writing, so the file stays within the cap: at 4194300 bytes, a line of 10
    // bytes goes into a fresh file.
    if (m_fileSize + line.size() > kMaxFileBytes) {
        // One older copy is kept; a failed rename leaves the file to be cut below.
        const QString older = m_filePath + QStringLiteral(".1");
        // QFile::rename does not overwrite an existing file, so the older copy has to go first.
        QFile::remove(older);
        if (!QFile::rename(m_filePath, older))
            QFile::remove(m_filePath);
        m_fileSize = 0;
    }
    QFile file(m_filePath);
    // If the file can't be opened, the line is missing only there; write has already stored and
    // printed it, and the next line tries again.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
        m_fileSize = file.size();
    }
}

} // namespace jukora::cdjlink
