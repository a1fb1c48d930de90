/*
 * Works out the extra facts of each row for a whole request list and serves them to QML by role.
 * buildRequestRows() counts track ids over the full list, looks up each shown request's path in a
 * TrackPathIndex and stores the results in RequestRowFields. RequestRowsModel reads those stored
 * fields, so a change in tracks, votes or deck state shows only after new rows are built and set.
 */
#include "RequestRows.h"

#include "ConsoleRules.h"
#include "model/DateTimeText.h"

namespace jukora::console {

TrackPathIndex::TrackPathIndex(const QList<Track> &tracks)
    : m_tracks(tracks)
{
    m_firstIndex.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // Keeps the first position of an id: ids 7, 9, 7 give 7 at 0 and 9 at 1. The positions
        // refer to m_tracks, so the list and this map must change together.
        if (!m_firstIndex.contains(tracks.at(i).id))
            m_firstIndex.insert(tracks.at(i).id, i);
    }
}

std::optional<QString> TrackPathIndex::pathOf(qint64 trackId) const
{
    const auto found = m_firstIndex.constFind(trackId);
    if (found == m_firstIndex.cend())
        return std::nullopt;
    // The cached value is itself an optional, so a track without a local path is remembered too
    // and not resolved again.
    const auto cached = m_resolved.constFind(trackId);
    if (cached != m_resolved.cend())
        return *cached;
    const std::optional<QString> path = m_tracks.at(*found).localFilePath();
    m_resolved.insert(trackId, path);
    return path;
}

QHash<qint64, qsizetype> trackIdCounts(const QList<MusicRequest> &requests)
{
    QHash<qint64, qsizetype> counts;
    counts.reserve(requests.size());
    // operator[] starts a missing id at 0 before the increment: track ids 7, 9, 7 give 2 for 7 and
    // 1 for 9.
    for (const MusicRequest &request : requests)
        ++counts[request.trackId];
    return counts;
}

QList<RequestRowFields> buildRequestRows(const QList<MusicRequest> &shown, const QList<MusicRequest> &all,
                                         const TrackPathIndex &paths, bool deckReady)
{
    // With an empty `all` the counts are empty too, value() gives 0, and no row is marked as a
    // duplicate.
    const QHash<qint64, qsizetype> counts = trackIdCounts(all);
    QList<RequestRowFields> rows;
    rows.reserve(shown.size());
    for (const MusicRequest &request : shown) {
        RequestRowFields row;
        row.request = request;
        // Requests that name no library track (id 0) are not the same track as each other.
        row.isDuplicate = request.trackId != 0 && counts.value(request.trackId) > 1;
        row.bpm = wholeBpm(request.bpm);
        row.isHot = request.voteCount >= kHotVotes;
        // An id the index does not know gives no path, which turns off both the library mark and
        // the deck buttons.
        row.localPath = paths.pathOf(request.trackId);
        row.canLoadToDeck = deckReady && row.localPath.has_value();
        rows.append(std::move(row));
    }
    return rows;
}

RequestRowsModel::RequestRowsModel(QObject *parent)
    : RowListModel(parent)
{
}

QVariant RequestRowsModel::rowData(const RequestRowFields &row, int rowIndex, int role) const
{
    const MusicRequest &r = row.request;
    switch (role) {
    case RequestIdRole:
        return r.id;
    case RequestRole:
        return QVariant::fromValue(r);
    case TitleRole:
        return r.title;
    case ArtistRole:
        return r.artist;
    case GuestNameRole:
        return r.guestName;
    case KeyNotationRole:
        return r.keyNotation;
    case CreatedAtRole:
        return r.createdAt;
    case TimeTextRole:
        return timeOfDayText(r.createdAt);
    case VoteCountRole:
        return r.voteCount;
    case StatusRole:
        return toWire(r.status);
    case HasBpmRole:
        return row.bpm.has_value();
    case BpmRole:
        // A missing BPM reads as 0 here; HasBpmRole tells the two apart.
        return row.bpm.value_or(0);
    case IsHotRole:
        return row.isHot;
    case IsDuplicateRole:
        return row.isDuplicate;
    case InLibraryRole:
        return row.localPath.has_value();
    case LocalPathRole:
        return row.localPath.value_or(QString());
    case CanLoadToDeckRole:
        return row.canLoadToDeck;
    case AvailabilityRole:
        return row.availability;
    case RankRole:
        return rowIndex + 1;
    case RowIndexRole:
        return rowIndex;
    default:
        return {};
    }
}

// QML reaches a role by the name given here, so a new role needs an entry in this table as well as
// a case in rowData().
QHash<int, QByteArray> RequestRowsModel::roleNames() const
{
    return withRowLeftRole({{RequestIdRole, "requestId"},     {RequestRole, "request"},         {TitleRole, "title"},
            {ArtistRole, "artist"},           {GuestNameRole, "guestName"},     {KeyNotationRole, "keyNotation"},
            {CreatedAtRole, "createdAt"},     {VoteCountRole, "voteCount"},     {StatusRole, "status"},
            {HasBpmRole, "hasBpm"},           {BpmRole, "bpm"},                 {IsHotRole, "isHot"},
            {IsDuplicateRole, "isDuplicate"}, {InLibraryRole, "inLibrary"},     {LocalPathRole, "localPath"},
            {CanLoadToDeckRole, "canLoadToDeck"}, {AvailabilityRole, "availability"}, {RankRole, "rank"},
            {RowIndexRole, "rowIndex"},       {TimeTextRole, "timeText"}});
}

} // namespace jukora::console

#include "moc_RequestRows.cpp"

// The moc output of the library's header-only types compiles here, in a batch
// that reads their headers already, not in a compiler run of its own.
#include "moc_CompactRequestRow.cpp"
#include "moc_CompactTopVoteRow.cpp"
#include "moc_CompactWishlistRow.cpp"
#include "moc_NowPlayingBar.cpp"
#include "moc_RequestDetailRow.cpp"
#include "moc_RequestRowView.cpp"
