/*
 * Fills the copy sheet from a saved event and reports its edits to QML.
 */
#include "EventCopyForm.h"

#include "model/LocalizedString.h"
#include "ui/AssignNotifying.h"

namespace jukora::events {

void EventCopyForm::begin(const SavedEvent &source)
{
    // Source and suggested name are set and announced before the sheet shows, so it never opens
    // with the previous event's values.
    m_source = source;
    m_eventName = systemLocalizedString(QStringLiteral("selector_copy_name_format")).arg(source.eventName);
    Q_EMIT changed();
    setShown(true);
}

void EventCopyForm::setShown(bool value)
{
    ui::assignNotifying(this, m_shown, value, &EventCopyForm::shownChanged);
}

void EventCopyForm::setEventName(const QString &value)
{
    ui::assignNotifying(this, m_eventName, value, &EventCopyForm::changed);
}

} // namespace jukora::events

#include "moc_EventCopyForm.cpp"
