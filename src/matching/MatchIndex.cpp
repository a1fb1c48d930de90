#include "matching/MatchIndex.h"

#include "matching/PlaylistMatchingEngine.h"
#include "matching/TextNormalizer.h"

#include <algorithm>

namespace jukora::matching {

namespace {

constexpr int kAsciiTableSize = 128 * 128;

// The table slot of a two-unit ASCII bigram, or -1.
int asciiSlot(const QString &bigram)
{
    if (bigram.size() != 2)
        return -1;
    const char16_t a = bigram.at(0).unicode();
    const char16_t b = bigram.at(1).unicode();
    if (a >= 0x80 || b >= 0x80)
        return -1;
    return int(a) * 128 + int(b);
}

} // namespace

MatchIndex::MatchIndex(const QList<RekordboxTrack> &library)
    : m_tracks(library)
    , m_asciiIds(kAsciiTableSize, -1)
{
    const auto count = std::uint32_t(library.size());
    m_durations.reserve(count);
    for (Side *side : {&m_title, &m_artist}) {
        side->lengths.resize(count);
        side->empty.resize(count);
        side->unfiltered.resize(count);
        side->counts.assign(count, 0);
    }
    m_seen.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const RekordboxTrack &track = library.at(i);
        m_durations.push_back(double(track.duration));
        addSide(m_title, track.title, i);
        addSide(m_artist, track.artist, i);
    }
}

int MatchIndex::intern(const QString &bigram)
{
    const int slot = asciiSlot(bigram);
    if (slot >= 0) {
        int &id = m_asciiIds[slot];
        if (id < 0)
            id = m_nextId++;
        return id;
    }
    auto it = m_otherIds.find(bigram);
    if (it == m_otherIds.end())
        it = m_otherIds.insert(bigram, m_nextId++);
    return it.value();
}

int MatchIndex::find(const QString &bigram) const
{
    const int slot = asciiSlot(bigram);
    if (slot >= 0)
        return m_asciiIds[slot];
    return m_otherIds.value(bigram, -1);
}

namespace {

// The table slots of an ASCII text's bigrams, without making a string per
// bigram; nothing when the text is not ASCII or too short to have pairs.
bool asciiSlots(const QString &text, std::vector<int> &out)
{
    out.clear();
    if (text.size() < 2)
        return false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    out.reserve(text.size() - 1);
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        out.push_back(int(text.at(i).unicode()) * 128 + int(text.at(i + 1).unicode()));
    return true;
}

} // namespace

void MatchIndex::addSide(Side &side, const QString &raw, std::uint32_t entry)
{
    const NormalizedText normalized = normalizeForMatching(raw);
    side.empty[entry] = lostItsLetters(normalized);
    side.anyEmpty = side.anyEmpty || side.empty[entry];
    if (side.empty[entry])
        side.unfiltered[entry] = normalized.unfiltered;
    thread_local std::vector<int> ids;
    if (asciiSlots(normalized.text, ids)) {
        for (int &slot : ids) {
            int &id = m_asciiIds[slot];
            if (id < 0)
                id = m_nextId++;
            slot = id;
        }
    } else {
        const QStringList bigrams = matchingBigrams(normalized.text);
        ids.clear();
        for (const QString &bigram : bigrams)
            ids.push_back(intern(bigram));
    }
    side.lengths[entry] = std::uint32_t(ids.size());
    for (const int id : ids) {
        if (std::size_t(id) >= side.postings.size())
            side.postings.resize(std::size_t(id) + 1);
        std::vector<std::uint32_t> &list = side.postings[std::size_t(id)];
        // Entries arrive in order, so a repeat within one text is the last one.
        if (list.empty() || list.back() != entry)
            list.push_back(entry);
    }
}

MatchIndex::Query MatchIndex::query(const QString &raw) const
{
    const NormalizedText normalized = normalizeForMatching(raw);
    Query q;
    q.empty = lostItsLetters(normalized);
    q.unfiltered = normalized.unfiltered;
    std::vector<int> ids;
    if (asciiSlots(normalized.text, ids)) {
        for (int &slot : ids)
            slot = m_asciiIds[slot];
    } else {
        const QStringList bigrams = matchingBigrams(normalized.text);
        for (const QString &bigram : bigrams)
            ids.push_back(find(bigram));
    }
    q.length = qsizetype(ids.size());
    std::sort(ids.begin(), ids.end());
    for (const int id : ids) {
        if (!q.distinct.empty() && q.distinct.back().first == id)
            ++q.distinct.back().second;
        else
            q.distinct.emplace_back(id, 1);
    }
    return q;
}

void MatchIndex::accumulate(Side &side, const Query &q, bool onlyShortNewEntries)
{
    // Most libraries hold no text that lost its letters: the rule below then
    // needs no look at the entry.
    const bool checkEmpty = q.empty || side.anyEmpty;
    for (const auto &[id, repeats] : q.distinct) {
        if (id < 0 || std::size_t(id) >= side.postings.size())
            continue;
        for (const std::uint32_t entry : side.postings[std::size_t(id)]) {
            // A text that lost its letters to the filter (see lostItsLetters)
            // agrees with another only when both were the same text before it.
            if (checkEmpty && (q.empty || side.empty[entry]) && side.unfiltered[entry] != q.unfiltered)
                continue;
            // An entry whose title shares nothing scores 0 on the title, so it
            // needs an artist similarity of 0.55 / 0.4 = 1.375 even with the
            // duration bonus. With c common bigrams (c <= |P|) the similarity
            // 2c / (|P| + |E|) reaches that only when 11 |E| <= 5 |P|.
            if (onlyShortNewEntries && !m_seen[entry] && 11 * qint64(side.lengths[entry]) > 5 * q.length)
                continue;
            if (!m_seen[entry]) {
                m_seen[entry] = 1;
                m_touched.push_back(entry);
            }
            side.counts[entry] += repeats;
        }
    }
}

PlaylistMatchResult MatchIndex::match(const SpotifyTrack &track)
{
    const Query title = query(track.title);
    const Query artist = query(track.artist);
    m_touched.clear();
    accumulate(m_title, title, false);
    accumulate(m_artist, artist, true);

    struct Hit {
        double score;
        std::uint32_t entry;
        MatchReason reason;
    };
    std::vector<Hit> hits;
    for (const std::uint32_t entry : m_touched) {
        const double titleSimilarity = bigramSimilarity(m_title.counts[entry], title.length, m_title.lengths[entry]);
        const double artistSimilarity =
            bigramSimilarity(m_artist.counts[entry], artist.length, m_artist.lengths[entry]);
        const PairScore pair = combineScore(titleSimilarity, artistSimilarity, track.durationMs, m_durations[entry]);
        if (pair.score >= kCandidateThreshold)
            hits.push_back({pair.score, entry, pair.reason});
        m_title.counts[entry] = 0;
        m_artist.counts[entry] = 0;
        m_seen[entry] = 0;
    }
    // Highest score first; equal scores in library order. The classification
    // reads no further than the alternatives it offers (and the second
    // candidate's score), so only those are ordered and copied.
    const std::size_t kept = std::min(hits.size(), std::size_t(std::max<qsizetype>(kMaxAlternatives, 2)));
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(kept), hits.end(), [](const Hit &a, const Hit &b) {
        return a.score != b.score ? a.score > b.score : a.entry < b.entry;
    });
    hits.resize(kept);
    QList<ScoredMatch> candidates;
    candidates.reserve(qsizetype(hits.size()));
    for (const Hit &hit : hits) {
        ScoredMatch candidate;
        candidate.track = m_tracks.at(hit.entry);
        candidate.score = hit.score;
        candidate.matchReason = hit.reason;
        candidates.append(std::move(candidate));
    }
    return classifyCandidates(track, std::move(candidates));
}

} // namespace jukora::matching
