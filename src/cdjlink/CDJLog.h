#pragma once

#include "live/CDJLibraryManagerApi.h"

#include <QDateTime>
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
class CDJLog final {
public:
    static constexpr qsizetype kMaxEntries = 500;

    // The process-wide log; its file is $XDG_STATE_HOME/Jukora/cdjlink.log
    // (~/.local/state when the variable is unset).
    static CDJLog &shared();
    // A log writing to `filePath` (empty: no file). For tests and tools.
    explicit CDJLog(QString filePath);

    static void log(const QString &tag, const QString &message) { shared().write(tag, message); }
    void write(const QString &tag, const QString &message);

    // Called on the logging thread after the line is stored; the receiver
    // hands it to the thread that owns its data.
    void setOnEntry(std::function<void(const CDJLogEntry &)> onEntry);
    QList<CDJLogEntry> entries() const;
    QString filePath() const { return m_filePath; }

    static QString defaultFilePath();

private:
    void appendToFile(const CDJLogEntry &entry);

    mutable QMutex m_lock;
    QList<CDJLogEntry> m_entries;
    std::function<void(const CDJLogEntry &)> m_onEntry;
    QMutex m_fileLock;  // appends from several threads go out one at a time
    const QString m_filePath;
    bool m_folderMade = false;
};

// The link log as the central state sees it.
class CDJLinkLog final : public live::CDJLogApi {
public:
    void log(QString tag, QString message) override { CDJLog::log(tag, message); }
};

} // namespace jukora::cdjlink
