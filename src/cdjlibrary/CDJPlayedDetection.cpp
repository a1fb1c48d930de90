// CDJLibraryManager: now playing, tracks played for the set time, and tracks
// tagged on a player.

#include "CDJLibraryManager.h"

#include "cdjlink/CDJLibrary.h"
#include "cdjlink/CDJLog.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace jukora::cdjlibrary {

namespace {

// Only with a mixer on the link do the players' on-air flags mean anything.
bool playsFromLibrary(const CDJDeckState &deck, bool mixerPresent)
{
    // Without a mixer a playing deck counts even when onAir is false; with one it must also be on
    // air.
    return deck.fromLibrary && deck.isPlaying && (deck.onAir || !mixerPresent);
}

} // namespace

// Records the deck's state first, so stopped decks and tracks from other sources are kept as well,
// and only then decides whether to announce the track.
void CDJLibraryManager::handleDeckChange(const CDJDeckState &deck)
{
    if (!m_server)
        return;  // a report that crossed the stop
    QMap<qint64, CDJDeckState> all = decks();
    std::optional<CDJDeckState> previous;
    // Taken before the insert below, which would overwrite the state needed for the comparison.
    if (all.contains(deck.player))
        previous = all.value(deck.player);
    all.insert(deck.player, deck);
    setDecks(all);

    const auto cached = m_cache.constFind(deck.trackId);
    if (!deck.fromLibrary || cached == m_cache.cend())
        return;
    if (!playsFromLibrary(deck, hasPeerOfKind(QStringLiteral("Mixer"))))
        return;
    const bool announced = m_announcedPlaying.contains(deck.trackId);
    m_announcedPlaying.insert(deck.trackId);
    // Pausing and resuming track 5 on one deck stays silent. An announced track is reported again
    // when this deck's previous report carried a different track, or when there was none.
    if (announced && previous && previous->trackId == deck.trackId)
        return;  // the same deck reports the same track again
    if (m_callbacks.onNowPlaying)
        m_callbacks.onNowPlaying(cached->title, cached->artist);
}

void CDJLibraryManager::handleTagListChanged(const QList<quint32> &ids)
{
    if (!m_server)
        return;
    // Starts from the old list and grows with the new one, so duplicates are reported once: from
    // 1, 2 to 2, 3, 3 only 3 is new.
    QSet<quint32> seen(m_tagList.cbegin(), m_tagList.cend());
    QList<quint32> added;
    for (quint32 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            added.append(id);
        }
    }
    // Stored before the callbacks run, so a callback that leads back here is compared with the new
    // list.
    m_tagList = ids;
    for (quint32 id : added) {
        if (m_callbacks.onTagAdded)
            m_callbacks.onTagAdded(QString::number(id));
    }
}

void CDJLibraryManager::startPlayTimer()
{
    after(kPlayTick, &CDJLibraryManager::m_playTask, &CDJLibraryManager::playTick);
}

void CDJLibraryManager::playTick()
{
    QPointer<CDJLibraryManager> self(this);
    countPlayTime();
    if (self && m_server && m_playTask == 0)  // not stopped by what the count reported
        startPlayTimer();
}

void CDJLibraryManager::countPlayTime()
{
    if (m_mode != Mode::active || !m_server)
        return;
    const bool mixerPresent = hasPeerOfKind(QStringLiteral("Mixer"));
    // Without settings the threshold is 60 seconds; a configured value below kMinPlayedSeconds is
    // raised to it.
    const qint64 threshold = m_currentSettings
        ? std::max(kMinPlayedSeconds, m_currentSettings->cdjLinkSettings.playedAfterSeconds)
        : 60;
    const QDateTime now = m_clock();
    QSet<QString> players;  // addresses of the players discovered on the interface
    for (const CDJPeer &peer : peers()) {
        if (peer.kind == QLatin1String("CDJ"))
            players.insert(peer.address);
    }
    const QMap<qint64, CDJDeckState> states = m_server->decks();
    const std::shared_ptr<cdjlink::CDJLibrary> library = m_server->library();
    for (const CDJDeckState &deck : states) {
        if (!playsFromLibrary(deck, mixerPresent) || !players.contains(deck.address))
            continue;
        // A deck whose last report is too old stops gaining time, although its last known state
        // still says it is playing.
        if (!deck.updatedAt.isValid() || deck.updatedAt.msecsTo(now) >= kStaleDeckSeconds * 1000)
            continue;
        const QString key = QString::number(deck.player) + QLatin1Char(':') + QString::number(deck.trackId);
        // Each counted tick adds a fixed 2 seconds, so a 60 second threshold is met on the 30th.
        // Player and track form the key, as in "2:145", so two players count separately and time
        // before a pause is kept.
        const double seconds = m_playSeconds.value(key, 0.0) + 2.0;
        m_playSeconds.insert(key, seconds);
        const auto cached = m_cache.constFind(deck.trackId);
        if (seconds < double(threshold) || cached == m_cache.cend())
            continue;
        bool first = false;
        {
            // The lock ends with this block, before the callback: a callback that publishes the
            // library takes the same mutex and would otherwise deadlock.
            QMutexLocker locker(&library->mutex());
            first = library->markPlayed(deck.trackId);
        }
        // Past the threshold each further tick gets this far, and this test keeps the track from
        // being reported again.
        if (!first)
            continue;
        cdjlink::CDJLog::log(QStringLiteral("NOW"), QStringLiteral("→ als gespielt markiert nach %1 s: %2 – %3")
                                                       .arg(qint64(seconds))
                                                       .arg(cached->artist, cached->title));
        const QString id = QString::number(cached->id);
        if (m_callbacks.onTrackPlayed)
            m_callbacks.onTrackPlayed(id);
        if (!m_server)
            return;  // the report stopped the source
    }
}

} // namespace jukora::cdjlibrary
