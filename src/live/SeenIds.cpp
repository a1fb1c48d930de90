/*
 * Tells which ids of an arriving list are new for its event and remembers that list as seen. Both
 * see and start first call hold, which loads the event's record, and then keep, which replaces it
 * and schedules a write. Reading a record tries the writer's waiting data, then the file, then the
 * preferences.
 */
#include "live/SeenIds.h"

#include "model/Json.h"
#include "model/StoredIds.h"
#include "platform/OwnFileWriter.h"
#include "platform/PreferencesStore.h"
#include "platform/RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace jukora::live {

namespace {

// Far above kMaxStored ids in JSON.
constexpr qint64 kMaxFileBytes = qint64(1) << 20;

} // namespace

SeenIds::SeenIds(platform::PreferencesStore &preferences, platform::OwnFileWriter &writer, Scheduler &scheduler,
                 QString keyPrefix)
    : m_preferences(preferences)
    , m_writer(writer)
    , m_scheduler(scheduler)
    , m_keyPrefix(std::move(keyPrefix))
    , m_folder(QFileInfo(preferences.filePath()).absolutePath() + QLatin1Char('/') + QLatin1String(kFolder))
{
}

SeenIds::~SeenIds()
{
    // Also cancels the scheduled hand-over, whose callback would otherwise use this object after
    // it is gone.
    flush();
}

QString SeenIds::fileOf(const QString &eventId) const
{
    // The event id as one file name: everything but letters, digits and "-._~" encoded.
    return m_folder + QLatin1Char('/') + m_keyPrefix + QString::fromLatin1(QUrl::toPercentEncoding(eventId))
           + QStringLiteral(".json");
}

void SeenIds::flush()
{
    // m_writeAt is the sign that a record waits; m_unwritten can't be, since an empty list is a
    // valid record.
    if (!m_writeAt)
        return;
    m_scheduler.cancel(*m_writeAt);
    m_writeAt.reset();
    handOver();
}

void SeenIds::handOver()
{
    // Writes under the event held now, so this has to run before m_eventId changes.
    m_writer.write(fileOf(*m_eventId), json::encodeToBytes(std::exchange(m_unwritten, {})));
}

std::optional<QSet<qint64>> SeenIds::stored(const QString &eventId)
{
    const QString path = fileOf(eventId);
    // A record the writer still holds is newer than the file, so it is asked first.
    std::optional<QByteArray> bytes = m_writer.pending(path);
    if (!bytes) {
        QFile file;
        if (const std::optional<platform::RegularFileCheck> problem
            = platform::openOwnFile(file, path, kMaxFileBytes)) {
            // A missing file is normal for an event not seen before and isn't logged.
            if (problem->problem != platform::RegularFileProblem::missing)
                qWarning().noquote()
                    << QStringLiteral("[Live] the seen record %1 does not open: %2").arg(path, problem->reason);
        } else {
            bytes = file.readAll();
        }
    }
    if (bytes) {
        const json::Result<QList<qint64>> ids = json::decode<QList<qint64>>(*bytes);
        if (ids)
            return QSet<qint64>(ids->cbegin(), ids->cend());
        qWarning().noquote()
            << QStringLiteral("[Live] the seen record %1 does not read: %2").arg(path, ids.error().describe());
        // An unreadable record counts as none, and the preferences are not consulted.
        return std::nullopt;
    }
    // A record the preferences kept moves to its file.
    const QString key = m_keyPrefix + eventId;
    if (!m_preferences.contains(key))
        return std::nullopt;
    const QSet<qint64> ids = readStoredIds(m_preferences, key);
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    m_writer.write(path, json::encodeToBytes(sorted));
    m_preferences.remove(key);
    return ids;
}

bool SeenIds::hold(const QString &eventId)
{
    // m_eventId starts without a value, so even an empty id enters here on the first call.
    if (m_eventId != eventId) {
        // The record of the event held until now is handed over before another's is read.
        flush();
        m_eventId = eventId;
        const std::optional<QSet<qint64>> record = eventId.isEmpty() ? std::nullopt : stored(eventId);
        // A stored but empty record still counts, so start will not replace it.
        m_recorded = record.has_value();
        m_ids = record.value_or(QSet<qint64>());
    }
    return m_recorded;
}

void SeenIds::keep(const QList<qint64> &ids)
{
    QList<qint64> kept = ids;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // The list is sorted upwards, so cutting the front drops the lowest ids: 5003 ids lose the
    // first three.
    if (kept.size() > kMaxStored)
        kept.remove(0, kept.size() - kMaxStored);
    const QSet<qint64> seen(kept.cbegin(), kept.cend());
    // The first list of an event without a record is a change even when it is empty.
    const bool changed = !m_recorded || seen != m_ids;
    m_ids = seen;
    m_recorded = true;
    // Without an event nothing is kept beyond this run.
    if (!changed || m_eventId->isEmpty())
        return;
    // Later lists replace the waiting one without restarting the clock: changes at 0 and 2 s give
    // one write at 3 s, holding the second list.
    m_unwritten = std::move(kept);
    if (!m_writeAt)
        m_writeAt = m_scheduler.schedule(kWriteDelay, [this] {
            m_writeAt.reset();
            handOver();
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
    // Has to follow the comparison, because it overwrites m_ids. With 7 held, a list of 7 and 9
    // returns 9, and both are then held.
    keep(ids);
    return news;
}

void SeenIds::start(const QString &eventId, const QList<qint64> &ids)
{
    if (!hold(eventId))
        keep(ids);
}

} // namespace jukora::live
