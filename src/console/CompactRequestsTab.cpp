/*
 * Lists the store's pending requests; refresh() checks that a desk is set before calling it.
 */
#include "CompactRequestsTab.h"

#include "live/RequestStore.h"

namespace jukora::console {

QList<MusicRequest> CompactRequestsTab::listed() const
{
    return m_requests->requestStore()->pendingRequests();
}

} // namespace jukora::console

#include "moc_CompactRequestsTab.cpp"
