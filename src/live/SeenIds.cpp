#include "live/SeenIds.h"

#include "model/StoredIds.h"
#include "platform/PreferencesStore.h"

#include <algorithm>
#include <utility>

namespace jukora::live {

SeenIds::SeenIds(platform::PreferencesStore &preferences, Scheduler &scheduler, QString keyPrefix)
    : m_preferences(preferences)
    , m_scheduler(scheduler)
    , m_keyPrefix(std::move(keyPrefix))
{
}

SeenIds::~SeenIds()
{
    flush();
}

void SeenIds::flush()
{
    if (!m_writeAt)
        return;
    m_scheduler.cancel(*m_writeAt);
    m_writeAt.reset();
    writeStoredIds(m_preferences, keyOf(*m_eventId), m_unwritten);
    m_unwritten.clear();
}

bool SeenIds::hold(const QString &eventId)
{
    if (m_eventId != eventId) {
        // The record of the event held until now is written before another's is read.
        flush();
        m_eventId = eventId;
        m_recorded = !eventId.isEmpty() && m_preferences.contains(keyOf(eventId));
        m_ids = m_recorded ? readStoredIds(m_preferences, keyOf(eventId)) : QSet<qint64>();
    }
    return m_recorded;
}

void SeenIds::keep(const QList<qint64> &ids)
{
    QList<qint64> kept = ids;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.size() > kMaxStored)
        kept.remove(0, kept.size() - kMaxStored);
    const QSet<qint64> seen(kept.cbegin(), kept.cend());
    const bool changed = !m_recorded || seen != m_ids;
    m_ids = seen;
    m_recorded = true;
    // Without an event nothing is kept beyond this run.
    if (!changed || m_eventId->isEmpty())
        return;
    m_unwritten = std::move(kept);
    if (!m_writeAt)
        m_writeAt = m_scheduler.schedule(kWriteDelay, [this] {
            m_writeAt.reset();
            writeStoredIds(m_preferences, keyOf(*m_eventId), std::exchange(m_unwritten, {}));
        });
}

QSet<qint64> SeenIds::see(const QString &eventId, const QList<qint64> &ids)
{
    hold(eventId);
    QSet<qint64> news;
    for (qint64 id : ids) {
        if (!m_ids.contains(id))
            news.insert(id);
    }
    keep(ids);
    return news;
}

void SeenIds::start(const QString &eventId, const QList<qint64> &ids)
{
    if (!hold(eventId))
        keep(ids);
}

} // namespace jukora::live
