/*
 * Builds the rows of the request tabs and, for tabs with track files, adds each file's
 * availability. A change of desk, session, deck or settings leads to refresh(), which calls the
 * subclass hooks in a fixed order: listed(), decorate(), then onRefreshed() once the model has the
 * rows. The file tabs fill in availability from a board created on first use, and a change
 * reported by the board runs refresh() again.
 */
#include "CompactTabs.h"

#include "ConsoleRules.h"
#include "live/DJSoftwareManagerApi.h"
#include "live/RequestStore.h"

namespace jukora::console {

CompactRequestListTab::CompactRequestListTab(QObject *parent)
    : QObject(parent)
    , m_rows(new RequestRowsModel(this))
{
    connect(m_rows, &RequestRowsModel::countChanged, this, &CompactRequestListTab::isEmptyChanged);
}

void CompactRequestListTab::setRequests(live::RequestDesk *requests)
{
    if (!m_requests.reset(requests))
        return;
    if (requests)
        m_requests.keep(connect(requests->requestStore(), &live::RequestStore::requestsChanged, this,
                                &CompactRequestListTab::refresh));
    m_requests.connect(&live::RequestDesk::exportedRequestIdsChanged, &CompactRequestListTab::refresh);
    emit requestsChanged();
    refresh();
}

void CompactRequestListTab::setSession(live::EventSession *session)
{
    if (!m_session.reset(session))
        return;
    emit sessionChanged();
    refresh();
}

void CompactRequestListTab::setDeck(live::DeckHandOff *deck)
{
    if (!m_deck.reset(deck))
        return;
    if (deck)
        m_deck.keep(deck->djManager().connectChanged(this, [this] {
            // Compared with the value the rows were built with, so only a switch between ready and
            // not ready rebuilds them.
            if (m_deck && eventDeckReady(settingsInUse(), m_deck->djManager()) != m_deckReady)
                refresh();
        }));
    emit deckChanged();
    refresh();
}

void CompactRequestListTab::setSettings(SettingsStore *settings)
{
    if (!m_settings.reset(settings))
        return;
    m_settings.connect(&SettingsStore::changed, &CompactRequestListTab::refresh);
    emit settingsChanged();
    refresh();
}

const AppSettings &CompactRequestListTab::settingsInUse() const
{
    return m_settings ? m_settings->current() : AppSettings::defaults();
}

void CompactRequestListTab::refresh()
{
    // The listed() overrides use the desk unchecked, so this return protects them.
    if (!m_requests) {
        m_rows->setRows({});
        onRefreshed();
        return;
    }
    m_deckReady = m_deck && eventDeckReady(settingsInUse(), m_deck->djManager());
    QList<RequestRowFields> rows = buildRequestRows(listed(), {}, m_session.paths(), m_deckReady);
    decorate(rows);
    m_rows->setRows(std::move(rows));
    onRefreshed();
}

QList<MusicRequest> CompactRequestsTab::listed() const
{
    return m_requests->requestStore()->pendingRequests();
}

CompactFileRowsTab::CompactFileRowsTab(QObject *parent)
    : CompactRequestListTab(parent)
{
}

// Members are destroyed in reverse order of declaration, so the board goes before m_ownProvider,
// which it may refer to.
CompactFileRowsTab::~CompactFileRowsTab() = default;

void CompactFileRowsTab::setServices(live::Scheduler *scheduler, CloudFileProvider *provider)
{
    // The board was built with the old provider and scheduler, so it goes first; the next board()
    // call builds one with the new ones. Call this before rows are shown, as the old board's state
    // is lost.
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

// Searches the rows the model holds now. While decorate() runs these are still the previous rows,
// so a newly listed request has no path until setRows() is through.
std::optional<QString> CompactFileRowsTab::pathOf(qint64 requestId) const
{
    if (!m_requests)
        return std::nullopt;
    for (const RequestRowFields &row : m_rows->rows()) {
        if (row.request.id == requestId)
            return m_requests->localFilePath(row.request);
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
    // Given the ids of the new rows, so the board does not hold on to requests that left the list.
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
    return m_requests->requestStore()->topVotedRequests();
}

QList<MusicRequest> CompactWishlistTab::listed() const
{
    return m_requests->unexportedConfirmedRequests();
}

// Also runs when the desk is gone: a count of 3 then becomes 0 and is announced once, while
// refreshes that leave the count alone emit nothing.
void CompactWishlistTab::onRefreshed()
{
    const int count = m_requests ? int(m_requests->exportedRequestIds().size()) : 0;
    if (count == m_exportedCount)
        return;
    m_exportedCount = count;
    emit exportedCountChanged();
}

} // namespace jukora::console

#include "moc_CompactTabs.cpp"
