#include "live/ActionGuard.h"

#include "live/AppStore.h"
#include "model/SettingsStore.h"

#include <utility>

namespace jukora::live {

EventTicket::EventTicket(const AppStore &store) : m_store(&store), m_eventId(store.settings().activeEventId) {}

EventTicket::EventTicket(const AppStore &store, QString eventId) : m_store(&store), m_eventId(std::move(eventId)) {}

EventTicket::EventTicket(const SettingsStore &settings) : EventTicket(settings, settings.current().activeEventId) {}

EventTicket::EventTicket(const SettingsStore &settings, QString eventId)
    : m_store(&settings), m_eventId(std::move(eventId)), m_ofSettings(true)
{
}

bool EventTicket::stillActive() const
{
    if (!m_store || m_eventId.isEmpty())
        return false;
    const QString &active = m_ofSettings ? static_cast<const SettingsStore *>(m_store.data())->current().activeEventId
                                         : static_cast<const AppStore *>(m_store.data())->settings().activeEventId;
    return active == m_eventId;
}

} // namespace jukora::live
