/*
 * Feeds four lists to QML views, turning stored rows into display values when a view asks for a
 * role. The setters swap a model's data inside resetRows(), while setMarks() and refreshArtwork()
 * keep the rows and emit dataChanged() for just the roles concerned. Each data() checks the index
 * first, because the row then goes straight into a list's at(). The playlist model reads its nodes
 * through a pointer to a tree held elsewhere, and the server track model maps rows through an
 * optional index list.
 */
#include "LibraryModels.h"

#include "LibraryFormats.h"

namespace jukora::library {

void LocalTrackListModel::setTracks(const QList<RekordboxTrack> &tracks)
{
    resetRows([&] { m_tracks = tracks; });
}

QVariant LocalTrackListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RekordboxTrack &track = m_tracks.at(index.row());
    switch (role) {
    case TitleRole: return track.title;
    case ArtistRole: return track.artist;
    case GenreRole: return track.genre;
    case BpmTextRole: return track.bpm ? formatBpm(*track.bpm) : QString();
    case KeyTextRole: return track.key.value_or(QString());
    // A duration under one second gives an empty text, so an unknown length does not read as
    // "0:00".
    case DurationTextRole: return track.duration >= 1 ? formatDuration(track.duration) : QString();
    default: return {};
    }
}

// QML reaches a role by its name here, so a new Role needs an entry in this table as well as a
// case in data().
QHash<int, QByteArray> LocalTrackListModel::roleNames() const
{
    return {{TitleRole, "title"},       {ArtistRole, "artist"},   {GenreRole, "genre"},
            {BpmTextRole, "bpmText"},   {KeyTextRole, "keyText"}, {DurationTextRole, "durationText"}};
}

// The tree is kept as a bare pointer and the rows hold indices into it. Both must belong together,
// and the tree has to stay alive with its nodes in place while these rows are shown.
void PlaylistRowsModel::setRows(const PlaylistTree *tree, const QList<PlaylistTreeItem> &rows, const Marks &marks)
{
    resetRows([&] {
        m_tree = tree;
        m_rows = rows;
        m_marks = marks;
    });
}

void PlaylistRowsModel::setMarks(const Marks &marks)
{
    m_marks = marks;
    // With no rows, count() - 1 would be -1 and there would be no valid index for the range.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {IsOpenRole, IsCheckedRole, IsFocusedRole});
}

QVariant PlaylistRowsModel::data(const QModelIndex &index, int role) const
{
    if (!m_tree || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlaylistTreeItem &row = m_rows.at(index.row());
    const RekordboxPlaylist &node = m_tree->at(row.index);
    switch (role) {
    case PlaylistIdRole: return node.id;
    case NameRole: return node.name;
    case TrackCountRole: return node.trackCount;
    case DepthRole: return row.depth;
    case IsFolderRole: return node.isFolder;
    case IsOpenRole: return m_marks.expanded.contains(node.id);
    case IsCheckedRole: return m_marks.checked.contains(node.id);
    // An unset focus equals no id, not even an empty one.
    case IsFocusedRole: return m_marks.focused == node.id;
    // Strictly above the limit: 100 tracks still fit, 101 are too large.
    case TooLargeRole: return node.trackCount > kPlaylistTrackLimit;
    default: return {};
    }
}

QHash<int, QByteArray> PlaylistRowsModel::roleNames() const
{
    return {{PlaylistIdRole, "playlistId"}, {NameRole, "name"},           {TrackCountRole, "trackCount"},
            {DepthRole, "depth"},           {IsFolderRole, "isFolder"},   {IsOpenRole, "isOpen"},
            {IsCheckedRole, "isChecked"},   {IsFocusedRole, "isFocused"}, {TooLargeRole, "tooLarge"}};
}

void LibraryListModel::setLibraries(const QList<DJLibrary> &libraries, const QHash<qint64, QStringList> &eventNames)
{
    resetRows([&] {
        m_libraries = libraries;
        m_eventNames = eventNames;
    });
}

// Linear search for the first match; -1 means that no row holds the id.
int LibraryListModel::rowOf(qint64 libraryId) const
{
    for (qsizetype i = 0; i < m_libraries.size(); ++i) {
        if (m_libraries.at(i).id == libraryId)
            return int(i);
    }
    return -1;
}

QVariant LibraryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DJLibrary &library = m_libraries.at(index.row());
    switch (role) {
    case LibraryIdRole: return library.id;
    case NameRole: return library.name;
    case TrackCountTextRole: return countText(QStringLiteral("%lld Tracks"), library.trackCount);
    case EventNamesRole: return m_eventNames.value(library.id);
    default: return {};
    }
}

QHash<int, QByteArray> LibraryListModel::roleNames() const
{
    return {{LibraryIdRole, "libraryId"}, {NameRole, "name"}, {TrackCountTextRole, "trackCountText"},
            {EventNamesRole, "eventNames"}};
}

// Tracks and filter are replaced together because the indices in `shown` fit only this list. With
// `shown` {2, 5}, count() is 2 and row 1 is tracks.at(5). An empty index list shows no rows, while
// an absent one shows them all.
void ServerTrackListModel::setTracks(const QList<Track> &tracks, std::optional<QList<qsizetype>> shown)
{
    resetRows([&] {
        m_tracks = tracks;
        m_shown = std::move(shown);
    });
}

void ServerTrackListModel::refreshArtwork()
{
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), {ArtworkUrlRole});
}

QVariant ServerTrackListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Track &track = trackAt(index.row());
    switch (role) {
    case TrackIdRole: return track.id;
    case TitleRole: return track.title;
    case ArtistRole: return track.artist;
    case GenreRole: return track.genre;
    case BpmTextRole: return formatBpm(track.bpm);
    case KeyTextRole: return track.keyNotation;
    // Unlike in the local list, a length of 0 is shown, as "0:00".
    case DurationTextRole: return formatDuration(track.durationSeconds);
    case RequestCountRole: return track.requestCount;
    case HiddenRole: return track.hidden;
    case HasStreamingServiceRole: return track.streamingService.has_value();
    case StreamingServiceRole: return track.streamingService.value_or(QString());
    case ArtworkUrlRole: {
        // The lookup runs on each request and its result is not stored here, so refreshArtwork()
        // only has to make the view ask again.
        if (!track.streamingService || !m_artwork)
            return QString();
        return m_artwork(track).value_or(QString());
    }
    default: return {};
    }
}

QHash<int, QByteArray> ServerTrackListModel::roleNames() const
{
    return {{TrackIdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {GenreRole, "genre"},
            {BpmTextRole, "bpmText"},
            {KeyTextRole, "keyText"},
            {DurationTextRole, "durationText"},
            {RequestCountRole, "requestCount"},
            {HiddenRole, "hidden"},
            {HasStreamingServiceRole, "hasStreamingService"},
            {StreamingServiceRole, "streamingService"},
            {ArtworkUrlRole, "artworkUrl"}};
}

} // namespace jukora::library

#include "moc_LibraryModels.cpp"
