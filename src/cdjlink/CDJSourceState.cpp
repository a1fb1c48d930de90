/*
 * Holds the state shown for the link source and announces changes through the single signal
 * stateChanged(), after which listeners read the getters again. The setters compare first and stay
 * silent when nothing differs; appending a log entry signals each time. The status is stored as a
 * key with arguments and turned into text only on reading.
 */
#include "CDJSourceState.h"

#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::cdjlink {

void CDJSourceState::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT stateChanged();
}

QString CDJSourceState::statusText() const
{
    if (m_statusKey.isEmpty())
        return {};
    // One pass, so a value that holds "%2" stays as it is.
    const QString format = localizedString(m_statusKey);
    QString text;
    // With the arguments "a" and "b", "%2: %1" gives "b: a". A number without an argument stays as
    // written, and only one digit counts, so "%12" is the first argument followed by "2".
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        const int n = i + 1 < format.size() ? format.at(i + 1).digitValue() : -1;
        if (c == QLatin1Char('%') && n >= 1 && n <= m_statusArgs.size()) {
            text += m_statusArgs.at(n - 1);
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

void CDJSourceState::setStatus(const QString &key, const QStringList &args)
{
    if (m_statusKey == key && m_statusArgs == args)
        return;
    m_statusKey = key;
    m_statusArgs = args;
    Q_EMIT stateChanged();
}

void CDJSourceState::setCaching(bool caching)
{
    if (m_isCaching == caching)
        return;
    m_isCaching = caching;
    Q_EMIT stateChanged();
}

void CDJSourceState::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT stateChanged();
}

void CDJSourceState::setServedTrackCount(qint64 count)
{
    if (m_servedTrackCount == count)
        return;
    m_servedTrackCount = count;
    Q_EMIT stateChanged();
}

void CDJSourceState::setCacheCount(qint64 count)
{
    if (m_cacheCount == count)
        return;
    m_cacheCount = count;
    Q_EMIT stateChanged();
}

void CDJSourceState::setRekordboxLocalRunning(bool running)
{
    if (m_rekordboxLocalRunning == running)
        return;
    m_rekordboxLocalRunning = running;
    Q_EMIT stateChanged();
}

void CDJSourceState::setPeers(QList<CDJPeer> peers)
{
    // Sorted before the comparison, so the same peers in another order cause no signal; equal
    // device numbers keep their given order.
    std::stable_sort(peers.begin(), peers.end(),
                     [](const CDJPeer &a, const CDJPeer &b) { return a.deviceNumber < b.deviceNumber; });
    if (m_peers == peers)
        return;
    m_peers = std::move(peers);
    Q_EMIT stateChanged();
}

void CDJSourceState::setDecks(const QMap<qint64, CDJDeckState> &decks)
{
    if (m_decks == decks)
        return;
    m_decks = decks;
    Q_EMIT stateChanged();
}

void CDJSourceState::appendLogEntry(const CDJLogEntry &entry)
{
    m_logEntries.append(entry);
    // Drops the oldest entries. A lowered capacity takes effect with the next entry.
    if (m_logEntries.size() > m_logCapacity)
        m_logEntries.remove(0, m_logEntries.size() - m_logCapacity);
    Q_EMIT stateChanged();
}

} // namespace jukora::cdjlink

#include "moc_CDJSourceState.cpp"
