/*
 * Builds the match outcomes: each factory starts from the default status and fills only what its
 * kind carries, so the other fields stay empty or zero.
 */
#include "SpotifyTrack.h"

namespace jukora {

MatchStatus MatchStatus::exactMatch(RekordboxTrack track)
{
    MatchStatus s;
    s.m_kind = Kind::exactMatch;
    s.m_track = std::move(track);
    return s;
}

MatchStatus MatchStatus::multipleMatches(QList<ScoredMatch> candidates)
{
    MatchStatus s;
    s.m_kind = Kind::multipleMatches;
    s.m_candidates = std::move(candidates);
    return s;
}

MatchStatus MatchStatus::fuzzyMatch(RekordboxTrack track, double score)
{
    MatchStatus s;
    s.m_kind = Kind::fuzzyMatch;
    s.m_track = std::move(track);
    s.m_score = score;
    return s;
}

} // namespace jukora
