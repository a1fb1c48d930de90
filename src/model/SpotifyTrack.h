#pragma once

// Streaming playlist tracks and the outcome of matching them against the
// DJ's library tracks.

#include "model/RekordboxTrack.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace jukora {

// One track of a streaming playlist: the matcher's input.
struct SpotifyTrack {
    QString id;
    QString title;
    QString artist; // the artist text that is matched and shown
    QStringList allArtists;
    QString album;
    qint64 durationMs = 0;
    std::optional<QString> isrc;
    QString spotifyUrl;
};

// One of the user's streaming playlists.
struct SpotifyPlaylistInfo {
    QString id;
    QString name;
    QString ownerName;
    qint64 trackCount = 0;
    std::optional<QString> imageUrl;
    bool isCollaborative = false;
    bool isPublic = false;
};

enum class MatchReason {
    isrc,                // the ISRCs agree
    titleArtist,         // title and artist agree
    titleArtistDuration, // title, artist and duration agree
};

// One library candidate for a streaming track.
struct ScoredMatch {
    QUuid id = QUuid::createUuid();
    RekordboxTrack track;
    double score = 0.0; // higher is better
    MatchReason matchReason = MatchReason::titleArtist;
};

// What the matcher found for one streaming track.
class MatchStatus {
public:
    enum class Kind { exactMatch, multipleMatches, fuzzyMatch, notFound };

    MatchStatus() = default; // notFound
    static MatchStatus exactMatch(RekordboxTrack track);
    static MatchStatus multipleMatches(QList<ScoredMatch> candidates);
    static MatchStatus fuzzyMatch(RekordboxTrack track, double score);
    static MatchStatus notFound() { return {}; }

    Kind kind() const { return m_kind; }
    // The track of an exact or fuzzy match, else nothing.
    const RekordboxTrack *track() const { return m_track ? &*m_track : nullptr; }
    // The similarity of a fuzzy match, else 0.
    double score() const { return m_score; }
    // The candidates of multiple matches, else empty.
    const QList<ScoredMatch> &candidates() const { return m_candidates; }

private:
    Kind m_kind = Kind::notFound;
    std::optional<RekordboxTrack> m_track;
    double m_score = 0.0;
    QList<ScoredMatch> m_candidates;
};

// The outcome for one streaming track.
struct PlaylistMatchResult {
    QUuid id = QUuid::createUuid();
    SpotifyTrack spotifyTrack;
    MatchStatus status;
    std::optional<RekordboxTrack> confirmedTrack; // the track the import will use
    bool isManuallyResolved = false;
};

} // namespace jukora
