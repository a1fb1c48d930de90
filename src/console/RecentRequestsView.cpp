/*
 * Feeds a short list of pending requests to a rows model created once with the view. A new desk,
 * or a change signal from its request store, runs refresh(), which rebuilds the rows; the
 * navigation object serves only to switch to the requests screen.
 */
#include "RecentRequestsView.h"

#include "live/RequestStore.h"

namespace jukora::console {

RecentRequestsView::RecentRequestsView(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
}

void RecentRequestsView::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this,
                                &RecentRequestsView::refresh));
    Q_EMIT requestsChanged();
    refresh();
}

void RecentRequestsView::setNavigation(live::NavigationState *navigation)
{
    if (m_navigation.reset(navigation))
        Q_EMIT navigationChanged();
}

void RecentRequestsView::refresh()
{
    if (!m_requests) {
        m_rows->setRows({});
        return;
    }
    QList<MusicRequest> pending = m_requests->requestStore()->pendingRequests();
    // resize() would also lengthen a shorter list with default requests, so it runs only above the
    // limit: 8 become 5, 3 stay 3.
    if (pending.size() > kShownRequests)
        pending.resize(kShownRequests);
    // The card shows neither library nor duplicate marks.
    m_rows->setRows(buildRequestRows(pending, {}, TrackPathIndex(), false));
}

void RecentRequestsView::showAllRequests()
{
    if (m_navigation)
        m_navigation->setSelectedNavigation(live::NavigationItem::requests);
}

} // namespace jukora::console

#include "moc_RecentRequestsView.cpp"
