/*
 * Lists the confirmed requests still to be exported and recounts the exported ones on refresh.
 */
#include "CompactWishlistTab.h"

namespace jukora::console {

QList<MusicRequest> CompactWishlistTab::listed() const
{
    return m_requests->unexportedConfirmedRequests();
}

void CompactWishlistTab::onRefreshed()
{
    // Without a request source the count falls back to 0.
    const int count = m_requests ? int(m_requests->exportedRequestIds().size()) : 0;
    if (count == m_exportedCount)
        return;
    m_exportedCount = count;
    Q_EMIT exportedCountChanged();
}

} // namespace jukora::console

#include "moc_CompactWishlistTab.cpp"
