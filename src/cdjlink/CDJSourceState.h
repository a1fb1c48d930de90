#pragma once

#include "CDJLog.h"
#include "CDJRecords.h"
#include "model/AppSettings.h"

#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace jukora::cdjlink {

// What the settings section shows of the link source and what it asks of it;
// main thread only. The application's CDJ library manager takes this role.
class CDJSourceState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's CDJ library manager is the one source.")

public:
    using QObject::QObject;

    bool isRunning() const { return m_isRunning; }
    // The status line, in the interface language of the moment it is read.
    QString statusText() const;
    bool isCaching() const { return m_isCaching; }
    bool rekordboxLocalRunning() const { return m_rekordboxLocalRunning; }
    std::optional<QString> lastError() const { return m_lastError; }
    qint64 servedTrackCount() const { return m_servedTrackCount; }
    qint64 cacheCount() const { return m_cacheCount; }
    QList<CDJPeer> peers() const { return m_peers; }  // ascending device number
    QMap<qint64, CDJDeckState> decks() const { return m_decks; }
    QList<CDJLogEntry> logEntries() const { return m_logEntries; }

    virtual void applySettings(const AppSettings &settings) = 0;
    // Rebuilds what the players see from the source's last requests and tracks.
    virtual void scheduleSync() = 0;
    virtual void rebuildCache() = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void stateChanged();

protected:
    // Setters for the implementation; each notifies only on a change.
    void setRunning(bool running);
    // The status line as an interface text's key and the values of its %1, %2, ….
    void setStatus(const QString &key, const QStringList &args = {});
    void setCaching(bool caching);
    void setLastError(const std::optional<QString> &error);
    void setServedTrackCount(qint64 count);
    void setCacheCount(qint64 count);
    void setRekordboxLocalRunning(bool running);
    // How many of the newest log lines are kept (default: all the log keeps).
    void setLogCapacity(qsizetype capacity) { m_logCapacity = capacity; }
    void setPeers(QList<CDJPeer> peers);
    void setDecks(const QMap<qint64, CDJDeckState> &decks);
    void appendLogEntry(const CDJLogEntry &entry);

private:
    bool m_isRunning = false;
    QString m_statusKey;
    QStringList m_statusArgs;
    bool m_isCaching = false;
    bool m_rekordboxLocalRunning = false;
    std::optional<QString> m_lastError;
    qint64 m_servedTrackCount = 0;
    qint64 m_cacheCount = 0;
    QList<CDJPeer> m_peers;
    QMap<qint64, CDJDeckState> m_decks;
    QList<CDJLogEntry> m_logEntries;
    qsizetype m_logCapacity = CDJLog::kMaxEntries;
};

} // namespace jukora::cdjlink
