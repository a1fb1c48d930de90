#include "RecentRequestsView.h"

#include "live/AppStore.h"

namespace jukora::console {

RecentRequestsView::RecentRequestsView(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
}

live::AppStore *RecentRequestsView::store() const
{
    return m_store;
}

void RecentRequestsView::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    disconnect(m_connection);
    m_store = store;
    if (m_store)
        m_connection = connect(m_store->requestStore(), &live::RequestStore::requestsChanged, this,
                               &RecentRequestsView::refresh);
    emit storeChanged();
    refresh();
}

void RecentRequestsView::refresh()
{
    if (!m_store) {
        m_rows->setRows({});
        return;
    }
    QList<MusicRequest> pending = m_store->requestStore()->pendingRequests();
    if (pending.size() > kShownRequests)
        pending.resize(kShownRequests);
    // The card shows neither library nor duplicate marks.
    m_rows->setRows(buildRequestRows(pending, {}, TrackPathIndex(), false));
}

void RecentRequestsView::showAllRequests()
{
    if (m_store)
        m_store->setSelectedNavigation(live::AppStore::NavigationItem::requests);
}

} // namespace jukora::console

#include "moc_RecentRequestsView.cpp"
