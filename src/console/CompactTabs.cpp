#include "CompactTabs.h"

#include "ConsoleSupport.h"
#include "live/AppStore.h"

namespace jukora::console {

CompactRequestListTab::CompactRequestListTab(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
    connect(m_rows, &RequestRowsModel::countChanged, this, &CompactRequestListTab::isEmptyChanged);
}

live::AppStore *CompactRequestListTab::store() const
{
    return m_store;
}

void CompactRequestListTab::setStore(live::AppStore *store)
{
    if (m_store == store)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_store = store;
    m_paths = TrackPathIndex(m_store ? m_store->cachedTracks() : QList<Track>());
    if (m_store) {
        m_connections << connect(m_store->requestStore(), &live::RequestStore::requestsChanged, this,
                                 &CompactRequestListTab::refresh)
                      << connect(m_store, &live::AppStore::settingsChanged, this, &CompactRequestListTab::refresh)
                      << connect(m_store, &live::AppStore::exportedRequestIdsChanged, this, &CompactRequestListTab::refresh)
                      << connect(m_store, &live::AppStore::cachedTracksChanged, this, [this] {
                             m_paths = TrackPathIndex(m_store->cachedTracks());
                             refresh();
                         })
                      << m_store->djManager().connectChanged(this, [this] {
                             if (m_store && eventDeckReady(m_store->settings(), m_store->djManager()) != m_deckReady)
                                 refresh();
                         });
    }
    emit storeChanged();
    refresh();
}

void CompactRequestListTab::refresh()
{
    if (!m_store) {
        m_rows->setRows({});
        onRefreshed();
        return;
    }
    m_deckReady = eventDeckReady(m_store->settings(), m_store->djManager());
    QList<RequestRowFields> rows = buildRequestRows(listed(), {}, m_paths, m_deckReady);
    decorate(rows);
    m_rows->setRows(std::move(rows));
    onRefreshed();
}

QList<MusicRequest> CompactRequestsTab::listed() const
{
    return m_store->requestStore()->pendingRequests();
}

CompactFileRowsTab::CompactFileRowsTab(QObject *parent)
    : CompactRequestListTab(parent)
{
}

CompactFileRowsTab::~CompactFileRowsTab() = default;

void CompactFileRowsTab::setServices(live::Scheduler *scheduler, CloudFileProvider *provider)
{
    m_board.reset();
    m_scheduler.set(scheduler);
    m_provider = provider;
}

AvailabilityBoard &CompactFileRowsTab::board()
{
    if (!m_board) {
        if (!m_provider) {
            m_ownProvider = std::make_unique<NoCloudFileProvider>();
            m_provider = m_ownProvider.get();
        }
        m_board = std::make_unique<AvailabilityBoard>([this](qint64 id) { return pathOf(id); }, *m_provider,
                                                      m_scheduler.get());
        connect(m_board.get(), &AvailabilityBoard::availabilityChanged, this, [this] { refresh(); });
    }
    return *m_board;
}

std::optional<QString> CompactFileRowsTab::pathOf(qint64 requestId) const
{
    if (!m_store)
        return std::nullopt;
    for (const RequestRowFields &row : m_rows->rows()) {
        if (row.request.id == requestId)
            return m_store->localFilePath(row.request);
    }
    return std::nullopt;
}

void CompactFileRowsTab::decorate(QList<RequestRowFields> &rows)
{
    QList<qint64> ids;
    for (RequestRowFields &row : rows) {
        ids << row.request.id;
        row.availability = availabilityName(board().availability(row.request.id));
    }
    board().keepOnly(ids);
}

void CompactFileRowsTab::rowAppeared(qint64 requestId)
{
    board().checkFileAvailability(requestId);
}

void CompactFileRowsTab::rowDisappeared(qint64 requestId)
{
    board().stopPolling(requestId);
}

void CompactFileRowsTab::downloadFromCloud(qint64 requestId)
{
    board().downloadFromCloud(requestId);
}

QList<MusicRequest> CompactTopVotesTab::listed() const
{
    return m_store->requestStore()->topVotedRequests();
}

QList<MusicRequest> CompactWishlistTab::listed() const
{
    return m_store->unexportedConfirmedRequests();
}

void CompactWishlistTab::onRefreshed()
{
    const int count = m_store ? int(m_store->exportedRequestIds().size()) : 0;
    if (count == m_exportedCount)
        return;
    m_exportedCount = count;
    emit exportedCountChanged();
}

} // namespace jukora::console

#include "moc_CompactTabs.cpp"
