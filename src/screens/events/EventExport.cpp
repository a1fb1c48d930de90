/*
 * Exports the confirmed requests and, on the DJ's yes, marks the exported ones played. start()
 * lets one export run at a time; run() awaits it, reports to the lines or alerts, and leaves the
 * exported ids with the alerts. confirmReset() takes those ids back and hands them to
 * markPlayed().
 */
#include "EventExport.h"

#include "live/RequestStore.h"
#include "model/LocalizedString.h"

#include <algorithm>

namespace jukora::events {

EventExport::EventExport(EventAlerts &alerts, ShowLines show, QObject *parent)
    : QObject(parent)
    , m_alerts(alerts)
    , m_show(std::move(show))
{
}

void EventExport::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void EventExport::start(live::RequestDesk *requests)
{
    if (!requests || m_running)
        return;
    // Set before run(), which starts at once, so a second press is refused; the old lines are
    // cleared before a new outcome arrives.
    setRunning(true);
    m_show(QString(), QString());
    run(QPointer<live::RequestDesk>(requests));
}

QCoro::Task<> EventExport::run(QPointer<live::RequestDesk> requests)
{
    QPointer<EventExport> self(this);
    // Taken before the export, so that requests it sends for the first time still count as new.
    // With 4 exported earlier and 4, 5, 6 going over now, newCount is 2 and total 3.
    const QSet<qint64> exportedBefore = requests->exportedRequestIds();

    const live::ExportOutcome outcome = co_await requests->exportConfirmedRequests();
    if (!self)
        co_return;
    const std::optional<live::ExportFailure> &failure = outcome.failure;
    if (!failure) {
        const qsizetype newCount = std::count_if(outcome.exported.begin(), outcome.exported.end(),
                                                 [&](qint64 id) { return !exportedBefore.contains(id); });
        const qsizetype total = outcome.exported.size();
        m_show(newCount == 0 ? localizedCount(QStringLiteral("event_playlist_updated"), total)
                             : localizedString(QStringLiteral("event_exported_new")).arg(newCount).arg(total),
               live::describeLeftOut(outcome));
        // Only the requests that went over may be marked played.
        if (!outcome.exported.isEmpty())
            m_alerts.askExportReset(outcome.exported);
    } else if (const auto *refusal = std::get_if<live::ExportError>(&*failure)) {
        if (refusal->kind() == live::ExportError::Kind::djSoftwareRunning)
            m_alerts.setDjSoftwareRunning(true);
        else
            m_show(QString(), localizedString(QStringLiteral("event_no_requests_to_export")));
    } else {
        m_show(QString(), live::describe(*failure));
    }
    setRunning(false);
}

void EventExport::confirmReset(live::RequestDesk *requests)
{
    // The ids are used up even if the desk is null; markPlayed() then ends without marking any.
    markPlayed(QPointer<live::RequestDesk>(requests), m_alerts.takeExportedIds());
}

QCoro::Task<> EventExport::markPlayed(QPointer<live::RequestDesk> desk, QList<qint64> ids)
{
    // Being static, this uses nothing of the export object and can go on without it. The desk is
    // checked in each round, as it may go away during the await.
    for (const qint64 id : ids) {
        if (!desk)
            co_return;
        // The list current at this moment: the live channel may have replaced it meanwhile.
        const QList<MusicRequest> requests = desk->requestStore()->requests();
        const auto it
            = std::find_if(requests.begin(), requests.end(), [id](const MusicRequest &r) { return r.id == id; });
        // A request removed or no longer confirmed since the export is skipped, so its newer
        // status is not overwritten.
        if (it == requests.end() || it->status != RequestStatus::confirmed)
            continue;
        co_await desk->markRequestPlayed(id);
    }
}

} // namespace jukora::events

#include "moc_EventExport.cpp"
