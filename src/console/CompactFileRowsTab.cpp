/*
 * Adds file availability to the rows of a request list through an AvailabilityBoard. decorate
 * copies the board's state into the rows, rows appearing and disappearing start checks and stop
 * polling, and a change on the board triggers a refresh.
 */
#include "CompactFileRowsTab.h"

namespace jukora::console {

CompactFileRowsTab::CompactFileRowsTab(QObject *parent)
    : CompactRequestListTab(parent)
{
}

CompactFileRowsTab::~CompactFileRowsTab() = default;

void CompactFileRowsTab::setServices(live::Scheduler *scheduler, CloudFileProvider *provider)
{
    // The board holds the old provider and scheduler, so it goes first; the next board() call
    // builds one with the new services.
    m_board.reset();
    m_scheduler.set(scheduler);
    m_provider = provider;
}

AvailabilityBoard &CompactFileRowsTab::board()
{
    // Built on first use, so setServices can still choose the services. Without a provider the tab
    // creates and owns a NoCloudFileProvider.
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

// Searches the current rows, so an id that is no longer listed has no path.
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
    // Limits the board to the ids of the rows just decorated.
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

} // namespace jukora::console

#include "moc_CompactFileRowsTab.cpp"
