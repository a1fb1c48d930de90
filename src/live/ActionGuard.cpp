#include "live/ActionGuard.h"

#include "live/AppStore.h"

#include <utility>

namespace jukora::live {

EventTicket::EventTicket(const AppStore &store) : m_store(&store), m_eventId(store.settings().activeEventId) {}

EventTicket::EventTicket(const AppStore &store, QString eventId) : m_store(&store), m_eventId(std::move(eventId)) {}

bool EventTicket::stillActive() const
{
    const auto *store = static_cast<const AppStore *>(m_store.data());
    return store && !m_eventId.isEmpty() && store->settings().activeEventId == m_eventId;
}

} // namespace jukora::live
