/*
 * Holds the state of a playlist import and announces changes through Qt signals. The name, owner
 * and total setters stay silent when the value is unchanged. Edits to the result list store first
 * and signal afterwards, ending with resultsChanged, so listeners read the new list. Counts are
 * worked out from that list on each call, at the cost of a full pass.
 */
#include "PlaylistImportSession.h"

#include <algorithm>

namespace jukora {

PlaylistImportSession::PlaylistImportSession(QObject *parent)
    : QObject(parent)
{
}

void PlaylistImportSession::setPlaylistName(const QString &name)
{
    if (name == m_playlistName)
        return;
    m_playlistName = name;
    Q_EMIT playlistNameChanged();
}

void PlaylistImportSession::setPlaylistOwner(const QString &owner)
{
    if (owner == m_playlistOwner)
        return;
    m_playlistOwner = owner;
    Q_EMIT playlistOwnerChanged();
}

void PlaylistImportSession::setTotalTracks(qint64 count)
{
    if (count == m_totalTracks)
        return;
    m_totalTracks = count;
    Q_EMIT totalTracksChanged();
}

// Signals even when the new list equals the old one; no comparison is made.
void PlaylistImportSession::setResults(QList<PlaylistMatchResult> results)
{
    m_results = std::move(results);
    Q_EMIT resultsChanged();
}

void PlaylistImportSession::appendResults(const QList<PlaylistMatchResult> &results)
{
    if (results.isEmpty())
        return;
    // Taken before the append, as it is the index of the first new row: 3 rows plus 2 gives
    // resultsAppended(3, 2).
    const qsizetype first = m_results.size();
    m_results.append(results);
    Q_EMIT resultsAppended(first, results.size());
    Q_EMIT resultsChanged();
}

void PlaylistImportSession::replaceResult(qsizetype index, PlaylistMatchResult result)
{
    // An index outside the list is ignored without a signal.
    if (index < 0 || index >= m_results.size())
        return;
    m_results[index] = std::move(result);
    Q_EMIT resultReplaced(index);
    Q_EMIT resultsChanged();
}

qint64 PlaylistImportSession::countOf(MatchStatus::Kind kind) const
{
    return std::count_if(m_results.cbegin(), m_results.cend(),
                         [kind](const PlaylistMatchResult &r) { return r.status.kind() == kind; });
}

qint64 PlaylistImportSession::exactMatchCount() const
{
    return countOf(MatchStatus::Kind::exactMatch);
}

qint64 PlaylistImportSession::fuzzyMatchCount() const
{
    return countOf(MatchStatus::Kind::fuzzyMatch);
}

qint64 PlaylistImportSession::multipleMatchCount() const
{
    return countOf(MatchStatus::Kind::multipleMatches);
}

qint64 PlaylistImportSession::notFoundCount() const
{
    return countOf(MatchStatus::Kind::notFound);
}

// Independent of the match status: a fuzzy match with a confirmed track counts here and in
// fuzzyMatchCount().
qint64 PlaylistImportSession::confirmedCount() const
{
    return std::count_if(m_results.cbegin(), m_results.cend(),
                         [](const PlaylistMatchResult &r) { return r.confirmedTrack.has_value(); });
}

} // namespace jukora

#include "moc_PlaylistImportSession.cpp"
