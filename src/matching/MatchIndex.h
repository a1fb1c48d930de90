#pragma once

// The library prepared for many look-ups: every distinct bigram gets a small
// integer, and per bigram the library tracks whose title (artist) holds it are
// listed. A playlist track then only visits the tracks that share at least one
// bigram with it; all others score at most the duration bonus (0.1), far
// below the candidate threshold. Scores are computed from the same counts
// and with the same arithmetic as the plain scan, so results are identical.
//
// Artist bigrams alone rarely make a candidate: a track whose title shares no
// bigram is only visited when its artist text is short enough to reach the
// threshold through repeated bigrams.
//
// Not thread-safe: one index serves one thread at a time (it keeps scratch
// buffers between look-ups).

#include "model/SpotifyTrack.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace jukora::matching {

class MatchIndex {
public:
    explicit MatchIndex(const QList<RekordboxTrack> &library);

    qsizetype size() const { return m_tracks.size(); }
    PlaylistMatchResult match(const SpotifyTrack &track);

private:
    struct Side {
        std::vector<std::vector<std::uint32_t>> postings; // bigram id -> entries, ascending
        std::vector<std::uint32_t> lengths;               // per entry: bigrams with repeats
        std::vector<std::uint8_t> empty;                  // per entry: the text lost its letters (lostItsLetters)
        std::vector<QString> unfiltered;                  // per entry, kept only for those
        std::vector<std::uint32_t> counts;                // scratch: common bigrams per entry
        bool anyEmpty = false;                            // some entry lost its letters
    };
    struct Query {
        std::vector<std::pair<int, std::uint32_t>> distinct; // (bigram id or -1, repeats)
        qsizetype length = 0;
        bool empty = false;
        QString unfiltered;
    };

    int intern(const QString &bigram);
    int find(const QString &bigram) const;
    void addSide(Side &side, const QString &raw, std::uint32_t entry);
    Query query(const QString &raw) const;
    void accumulate(Side &side, const Query &query, bool onlyShortNewEntries);

    QList<RekordboxTrack> m_tracks;
    std::vector<double> m_durations;
    std::vector<int> m_asciiIds; // 128 × 128 pairs -> id, -1 when unseen
    QHash<QString, int> m_otherIds;
    int m_nextId = 0;
    Side m_title;
    Side m_artist;
    std::vector<std::uint32_t> m_touched;
    std::vector<std::uint8_t> m_seen;
};

} // namespace jukora::matching
