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
    emit playlistNameChanged();
}

void PlaylistImportSession::setPlaylistOwner(const QString &owner)
{
    if (owner == m_playlistOwner)
        return;
    m_playlistOwner = owner;
    emit playlistOwnerChanged();
}

void PlaylistImportSession::setTotalTracks(qint64 count)
{
    if (count == m_totalTracks)
        return;
    m_totalTracks = count;
    emit totalTracksChanged();
}

void PlaylistImportSession::setResults(QList<PlaylistMatchResult> results)
{
    m_results = std::move(results);
    emit resultsChanged();
}

void PlaylistImportSession::appendResults(const QList<PlaylistMatchResult> &results)
{
    if (results.isEmpty())
        return;
    const qsizetype first = m_results.size();
    m_results.append(results);
    emit resultsAppended(first, results.size());
    emit resultsChanged();
}

void PlaylistImportSession::replaceResult(qsizetype index, PlaylistMatchResult result)
{
    if (index < 0 || index >= m_results.size())
        return;
    m_results[index] = std::move(result);
    emit resultReplaced(index);
    emit resultsChanged();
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

qint64 PlaylistImportSession::confirmedCount() const
{
    return std::count_if(m_results.cbegin(), m_results.cend(),
                         [](const PlaylistMatchResult &r) { return r.confirmedTrack.has_value(); });
}

} // namespace jukora

#include "moc_PlaylistImportSession.cpp"
