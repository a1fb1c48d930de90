/*
 * Holds the pressed action while the take-over question is open. Asking stores the value first and
 * then the live event's name and guests; taking the answer empties the slot, which closes the
 * question. Whether it shows follows from the two optional slots alone, so no separate flag has to
 * be kept in step.
 */
#include "EventTakeOver.h"

#include "model/LocalizedString.h"

#include <utility>

namespace jukora::events {

void EventTakeOver::askCreate(const EventCreateInput &input, const QString &liveName, qint64 liveGuests)
{
    m_create = input;
    ask(liveName, liveGuests);
}

void EventTakeOver::askOnline(const SavedEvent &event, const QString &liveName, qint64 liveGuests)
{
    m_online = event;
    ask(liveName, liveGuests);
}

void EventTakeOver::ask(const QString &liveName, qint64 liveGuests)
{
    // Name and guests are set before the signal, so bindings that read title and message on
    // changed() see the new question.
    m_liveName = liveName;
    m_liveGuests = liveGuests;
    Q_EMIT changed();
}

std::optional<EventCreateInput> EventTakeOver::takeCreate()
{
    // The slot is emptied before changed() goes out: a handler already finds it empty, and a
    // second answer gets nothing and emits nothing.
    std::optional<EventCreateInput> input = std::exchange(m_create, std::nullopt);
    if (input)
        Q_EMIT changed();
    return input;
}

std::optional<SavedEvent> EventTakeOver::takeOnline()
{
    std::optional<SavedEvent> event = std::exchange(m_online, std::nullopt);
    if (event)
        Q_EMIT changed();
    return event;
}

void EventTakeOver::cancel()
{
    if (!shown())
        return;
    m_create.reset();
    m_online.reset();
    Q_EMIT changed();
}

QString EventTakeOver::title() const
{
    return localizedString(QStringLiteral("event_takeover_title")).arg(m_liveName);
}

QString EventTakeOver::message() const
{
    // The live event's name comes first, then the one that is to go online.
    if (m_online)
        return localizedCount(QStringLiteral("event_takeover_online_message"), m_liveGuests)
            .arg(m_liveName, m_online->eventName);
    return localizedCount(QStringLiteral("event_takeover_message"), m_liveGuests).arg(m_liveName);
}

} // namespace jukora::events

#include "moc_EventTakeOver.cpp"
