/*
 * Keeps one list of requests and derives each view from it by a status filter, followed where
 * needed by a stable sort. Writers go through setRequests or modifyRequests, and both end in
 * requestsWritten after any requestsChanged, so a receiver of either signal already reads the new
 * list.
 */
#include "RequestStore.h"

#include <algorithm>

namespace jukora::live {

namespace {

// Returns a reference into the request, or to a static empty text that outlives the call, so
// comparing while sorting copies no strings.
const QString &confirmedAtText(const MusicRequest &request)
{
    static const QString kNone;
    return request.confirmedAt ? *request.confirmedAt : kNone;
}

bool moreVotes(const MusicRequest &a, const MusicRequest &b)
{
    return a.voteCount > b.voteCount;
}

} // namespace

RequestStore::RequestStore(QObject *parent)
    : QObject(parent)
{
}

void RequestStore::setRequests(QList<MusicRequest> requests)
{
    // Compared before the move, which overwrites the old list.
    const bool differs = m_requests != requests;
    m_requests = std::move(requests);
    if (differs)
        Q_EMIT requestsChanged();
    Q_EMIT requestsWritten();
}

void RequestStore::setRequestsOf(const QString &eventId, QList<MusicRequest> requests)
{
    // Set before the signals go out, so a receiver sees the id that belongs to the new list.
    m_eventId = eventId;
    setRequests(std::move(requests));
}

void RequestStore::modifyRequests(const std::function<void(QList<MusicRequest> &)> &change)
{
    change(m_requests);
    Q_EMIT requestsChanged();
    Q_EMIT requestsWritten();
}

QList<MusicRequest> RequestStore::withStatus(RequestStatus status) const
{
    QList<MusicRequest> out;
    for (const MusicRequest &request : m_requests) {
        if (request.status == status)
            out.append(request);
    }
    return out;
}

QList<MusicRequest> RequestStore::pendingRequests() const
{
    QList<MusicRequest> out = withStatus(RequestStatus::pending);
    std::stable_sort(out.begin(), out.end(), moreVotes);
    return out;
}

QList<MusicRequest> RequestStore::confirmedRequests() const
{
    QList<MusicRequest> out = withStatus(RequestStatus::confirmed);
    std::stable_sort(out.begin(), out.end(), [](const MusicRequest &a, const MusicRequest &b) {
        // Compares text, not time: "2024-05-01T21:10" sorts ahead of "2024-05-01T21:05" because
        // both share one format.
        return QString::compare(confirmedAtText(a), confirmedAtText(b), Qt::CaseSensitive) > 0;
    });
    return out;
}

QList<MusicRequest> RequestStore::declinedRequests() const
{
    return withStatus(RequestStatus::declined);
}

QList<MusicRequest> RequestStore::playedRequests() const
{
    return withStatus(RequestStatus::played);
}

QList<MusicRequest> RequestStore::topVotedRequests() const
{
    QList<MusicRequest> out;
    for (const MusicRequest &request : m_requests) {
        const bool open = request.status == RequestStatus::pending || request.status == RequestStatus::confirmed;
        if (open && request.voteCount > 0)
            out.append(request);
    }
    std::stable_sort(out.begin(), out.end(), moreVotes);
    // Cut only after sorting, so 23 matching requests lose the three at the end of the vote order.
    // The check also keeps resize from padding a shorter list with blank requests.
    if (out.size() > kTopVotedLimit)
        out.resize(kTopVotedLimit);
    return out;
}

} // namespace jukora::live

#include "moc_RequestStore.cpp"
