/*
 * Fills the tab with the request store's top-voted requests, in the order the store returns them.
 */
#include "CompactTopVotesTab.h"

#include "live/RequestStore.h"

namespace jukora::console {

QList<MusicRequest> CompactTopVotesTab::listed() const
{
    return m_requests->requestStore()->topVotedRequests();
}

} // namespace jukora::console

#include "moc_CompactTopVotesTab.cpp"
