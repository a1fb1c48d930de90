#pragma once

#include "live/CDJLibraryManagerApi.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <functional>

namespace jukora::cdjlink {

struct CDJLogEntry {
    QUuid id;
    QDateTime time;
    QString tag;  // "INFO", "OK", "WARN", "ERR", "LINK", "DB", "NFS", "SYNC", "NOW", "TAG"
    QString message;
    bool operator==(const CDJLogEntry &) const = default;
};

// The one log of the link source. Keeps the newest 500 lines, prints each as
// "[CDJLink TAG] message", appends it to cdjlink.log and hands it to one
// observer. Callable from any thread; never fails.
//
// Peers choose much of what is logged, so a line stays one bounded line
// (control characters escaped, length capped; callers cap each value from the
// network with log::logSafe as well), the file is rotated past a size cap
// (one older copy, cdjlink.log.1), and the lines of one peer are limited:
// a repeat of its previous line within the window is counted instead of
// written, and past a number of lines per window the rest is counted; the
// count is written once with the peer's next line after the window.
class CDJLog final {
public:
    static constexpr qsizetype kMaxEntries = 500;
    static constexpr qsizetype kMaxMessageChars = 2000;
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 kPeerWindowMs = 10'000;
    static constexpr int kMaxLinesPerPeerWindow = 60;
    static constexpr qsizetype kMaxPeers = 256;

    // The process-wide log; its file is $XDG_STATE_HOME/Jukora/cdjlink.log
    // (~/.local/state when the variable is unset).
    static CDJLog &shared();
    // A log writing to `filePath` (empty: no file). For tests and tools.
    explicit CDJLog(QString filePath);

    static void log(const QString &tag, const QString &message) { shared().write(tag, message); }
    // A line caused by `peer` (its address): subject to the per-peer limit.
    static void logFrom(const QString &peer, const QString &tag, const QString &message)
    {
        shared().writeFrom(peer, tag, message);
    }
    void write(const QString &tag, const QString &message);
    void writeFrom(const QString &peer, const QString &tag, const QString &message);
    // Milliseconds of a steady clock (tests step it by hand).
    void setClock(std::function<qint64()> now);

    // Called on the logging thread after the line is stored; the receiver
    // hands it to the thread that owns its data.
    void setOnEntry(std::function<void(const CDJLogEntry &)> onEntry);
    QList<CDJLogEntry> entries() const;
    QString filePath() const { return m_filePath; }

    static QString defaultFilePath();

private:
    struct PeerLines {
        QString lastLine;
        qint64 windowStart = 0;
        int written = 0;
        qint64 held = 0;  // lines counted instead of written in this window
    };

    void appendToFile(const CDJLogEntry &entry);
    qint64 now() const;

    mutable QMutex m_lock;
    QList<CDJLogEntry> m_entries;
    std::function<void(const CDJLogEntry &)> m_onEntry;
    QMutex m_fileLock;  // appends from several threads go out one at a time
    const QString m_filePath;
    bool m_folderMade = false;
    qint64 m_fileSize = -1;  // unknown until the first append
    QMutex m_peerLock;
    QHash<QString, PeerLines> m_peers;
    std::function<qint64()> m_now;
};

// The link log as the central state sees it.
class CDJLinkLog final : public live::CDJLogApi {
public:
    void log(QString tag, QString message) override { CDJLog::log(tag, message); }
};

} // namespace jukora::cdjlink
