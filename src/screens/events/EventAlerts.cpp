/*
 * Holds what the delete and export questions are about, storing the subject before raising the
 * flag that shows the question.
 */
#include "EventAlerts.h"

#include "model/LocalizedString.h"

#include <utility>

namespace jukora::events {

void EventAlerts::askExportReset(const QList<qint64> &ids)
{
    m_exportedIds = ids;
    setExportReset(true);
}

QList<qint64> EventAlerts::takeExportedIds()
{
    // Empties the list as it hands it over, so a second yes marks nothing again.
    return std::exchange(m_exportedIds, {});
}

void EventAlerts::askDelete(const SavedEvent &event)
{
    if (m_deleteTarget != event) {
        m_deleteTarget = event;
        Q_EMIT deleteTargetChanged();
    }
    setDeleteEvent(true);
}

QString EventAlerts::deleteMessage() const
{
    return m_deleteTarget ? localizedString(QStringLiteral("event_delete_message")).arg(m_deleteTarget->eventName)
                          : QString();
}

} // namespace jukora::events

#include "moc_EventAlerts.cpp"
