/*
 * Keeps, per request id, where the track file is, and follows a download by polling. A check looks
 * up the path, resolves links and asks the cloud provider; the disk decides only when the provider
 * has no status. A download request marks the row as downloading and starts a chain of ticks, each
 * of which schedules the next and then checks. State and pending tick share one hash entry, so a
 * row's tick has to be cancelled before the row is erased.
 */
#include "FileAvailability.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace jukora::console {

QString availabilityName(FileAvailability availability)
{
    switch (availability) {
    case FileAvailability::local:
        return QStringLiteral("local");
    case FileAvailability::downloading:
        return QStringLiteral("downloading");
    case FileAvailability::cloudOnly:
        return QStringLiteral("cloudOnly");
    case FileAvailability::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void NoCloudFileProvider::startDownload(const QString &resolvedPath)
{
    qInfo().noquote() << QStringLiteral("[CloudFiles] not available on this system: download of ") + resolvedPath;
}

AvailabilityBoard::AvailabilityBoard(PathLookup paths, CloudFileProvider &provider, live::Scheduler &scheduler,
                                     QObject *parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_provider(provider)
    , m_scheduler(scheduler)
{
}

AvailabilityBoard::~AvailabilityBoard()
{
    for (const Row &row : std::as_const(m_rows)) {
        if (row.poll)
            m_scheduler.cancel(*row.poll);
    }
}

FileAvailability AvailabilityBoard::availability(qint64 requestId) const
{
    // value() yields a default row for an id it does not know, so asking adds no entry to the
    // hash.
    return m_rows.value(requestId).availability;
}

bool AvailabilityBoard::isPolling(qint64 requestId) const
{
    return m_rows.value(requestId).poll.has_value();
}

QString AvailabilityBoard::resolved(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    // A missing file has no canonical path; the path as given is kept so that the provider can
    // still be asked about it.
    return target.isEmpty() ? path : target;
}

void AvailabilityBoard::set(qint64 requestId, FileAvailability availability)
{
    // Creates the row if needed. A new row starts as unknown, so setting unknown on it emits
    // nothing.
    Row &row = m_rows[requestId];
    if (row.availability == availability)
        return;
    row.availability = availability;
    Q_EMIT availabilityChanged(requestId);
}

void AvailabilityBoard::checkFileAvailability(qint64 requestId)
{
    const std::optional<QString> path = m_paths(requestId);
    if (!path) {
        set(requestId, FileAvailability::unknown); // a running poll keeps running
        return;
    }
    const QString file = resolved(*path);
    const std::optional<CloudStatus> status = m_provider.status(file);
    if (status) {
        // Both downloaded states end the polling. With a placeholder status, a row already marked
        // downloading stays so, instead of falling back to cloudOnly between two ticks.
        if (*status == CloudStatus::current || *status == CloudStatus::downloaded) {
            stopPolling(requestId);
            set(requestId, FileAvailability::local);
        } else if (availability(requestId) != FileAvailability::downloading) {
            set(requestId, FileAvailability::cloudOnly);
        }
        return;
    }
    // Without a status the file's existence decides. A missing file leaves a running poll alone,
    // so a file that turns up later is noticed.
    if (QFileInfo::exists(file)) {
        stopPolling(requestId);
        set(requestId, FileAvailability::local);
    } else {
        set(requestId, FileAvailability::unknown);
    }
}

void AvailabilityBoard::downloadFromCloud(qint64 requestId)
{
    const std::optional<QString> path = m_paths(requestId);
    if (!path)
        return;
    m_provider.startDownload(resolved(*path));
    set(requestId, FileAvailability::downloading);
    // A second press replaces the pending tick. Without this its task id would be overwritten, and
    // two chains would run for one row.
    stopPolling(requestId);
    schedulePoll(requestId);
}

void AvailabilityBoard::schedulePoll(qint64 requestId)
{
    QPointer<AvailabilityBoard> self(this);
    m_rows[requestId].poll = m_scheduler.schedule(kPollInterval, [self, requestId] {
        // The board may be gone when the tick fires, and keepOnly may have dropped the row;
        // operator[] below would bring a dropped row back.
        if (!self || !self->m_rows.contains(requestId))
            return;
        self->m_rows[requestId].poll.reset();
        // Scheduling comes before the check so that stopPolling has a task to cancel. The other
        // way round, the next tick would be set even after the file was found local.
        self->schedulePoll(requestId); // a check that finds the file local stops it again
        self->checkFileAvailability(requestId);
    });
}

void AvailabilityBoard::stopPolling(qint64 requestId)
{
    // find() adds no row for an unknown id. The availability stays as it was; only the tick goes.
    const auto found = m_rows.find(requestId);
    if (found == m_rows.end() || !found->poll)
        return;
    m_scheduler.cancel(*found->poll);
    found->poll.reset();
}

void AvailabilityBoard::keepOnly(const QList<qint64> &requestIds)
{
    const QSet<qint64> keep(requestIds.begin(), requestIds.end());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->poll)
            m_scheduler.cancel(*it->poll);
        // erase() returns the next entry, so the iterator advances by itself only for rows that
        // are kept.
        it = m_rows.erase(it);
    }
}

} // namespace jukora::console

#include "moc_FileAvailability.cpp"
