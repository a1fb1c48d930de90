/*
 * Tells whether work begun for one event may still go ahead, by comparing the id kept in a ticket
 * with the active one in the settings. Lists are checked through a short-lived ticket, so both
 * follow one rule.
 */
#include "live/ActionGuard.h"

#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <utility>

namespace jukora::live {

EventTicket::EventTicket(const SettingsStore &settings) : EventTicket(settings, settings.current().activeEventId) {}

EventTicket::EventTicket(const SettingsStore &settings, QString eventId)
    : m_settings(&settings), m_eventId(std::move(eventId))
{
}

bool EventTicket::stillActive() const
{
    // Without the empty check, a ticket taken with no event active would match that same state
    // later.
    if (!m_settings || m_eventId.isEmpty())
        return false;
    return static_cast<const SettingsStore *>(m_settings.data())->current().activeEventId == m_eventId;
}

QString listOfAnotherEventText()
{
    return listOfAnotherEventText(platform::PreferencesStore::standard());
}

QString listOfAnotherEventText(platform::PreferencesStore &store)
{
    return localizedString(QStringLiteral("list_event_switched"), store);
}

QString listEventOf(const SettingsStore &settings, const QString &listLabel)
{
    return listLabel.isEmpty() ? settings.current().activeEventId : listLabel;
}

bool isListOfActiveEvent(const SettingsStore &settings, const QString &listEventId)
{
    return EventTicket(settings, listEventId).stillActive();
}

} // namespace jukora::live
