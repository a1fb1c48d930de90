#include "EventCopyForm.h"

#include "model/LocalizedString.h"

namespace jukora::events {

void EventCopyForm::begin(const SavedEvent &source)
{
    m_source = source;
    m_eventName = systemLocalizedString(QStringLiteral("selector_copy_name_format")).arg(source.eventName);
    Q_EMIT changed();
    setShown(true);
}

void EventCopyForm::setShown(bool value)
{
    if (m_shown == value)
        return;
    m_shown = value;
    Q_EMIT shownChanged();
}

void EventCopyForm::setEventName(const QString &value)
{
    if (m_eventName == value)
        return;
    m_eventName = value;
    Q_EMIT changed();
}

} // namespace jukora::events

#include "moc_EventCopyForm.cpp"
