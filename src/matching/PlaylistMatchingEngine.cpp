/*
 * Scores playlist tracks against a library and decides for each whether it has no match, one match
 * or several to choose from. The scoring and classifying functions are shared by two routes: the
 * plain scan in match(), and MatchIndex, which matchTracksInBatches() runs on a worker thread.
 * matchTracks() is that same run with a batch size of 1. The worker posts finished batches to the
 * application object's thread, and a shared stop flag, set when the engine is destroyed, ends the
 * loop and silences batches still queued.
 */
#include "matching/PlaylistMatchingEngine.h"

#include "matching/MatchIndex.h"
#include "matching/TextNormalizer.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace jukora::matching {

// "night" and "nacht" have four bigrams each and share "ht": 2 * 1 / (4 + 4) = 0.25. Repeats can
// lift the value above 1: "aaaa" against "aa" has 3 common, so 2 * 3 / (3 + 1) = 1.5. MatchIndex
// reckons with such values when it skips entries, so a cap here would have to be matched there.
double bigramSimilarity(qsizetype common, qsizetype playlistLength, qsizetype entryLength)
{
    if (playlistLength == 0 && entryLength == 0)
        return 1.0;
    if (playlistLength == 0 || entryLength == 0)
        return 0.0;
    return (2.0 * double(common)) / double(playlistLength + entryLength);
}

PairScore combineScore(double titleSimilarity, double artistSimilarity, qint64 playlistDurationMs, double entryDuration)
{
    const double titlePart = titleSimilarity * kTitleWeight;
    const double artistPart = artistSimilarity * kArtistWeight;
    const double diff = std::abs(double(playlistDurationMs) / 1000.0 - entryDuration);
    if (diff <= kDurationToleranceSeconds)
        return {std::min(titlePart + artistPart + kDurationBonus, 1.0), MatchReason::titleArtistDuration};
    return {titlePart + artistPart, MatchReason::titleArtist};
}

// Reads only the first kMaxAlternatives candidates, the second one's score, and whether there are
// none, one or more. MatchIndex relies on this when it hands over a shortened list, so reading
// further down would make the two routes differ.
PlaylistMatchResult classifyCandidates(const SpotifyTrack &track, QList<ScoredMatch> sorted)
{
    PlaylistMatchResult result;
    result.spotifyTrack = track;
    result.isManuallyResolved = false;
    if (sorted.isEmpty()) {
        result.status = MatchStatus::notFound();
        return result;
    }
    const ScoredMatch &best = sorted.first();
    // A lone candidate is confirmed at whatever score let it in, even 0.66; kConfidentScore
    // applies only when there is a rival.
    if (sorted.size() == 1) {
        result.status = MatchStatus::fuzzyMatch(best.track, best.score);
        result.confirmedTrack = best.track;
        return result;
    }
    const ScoredMatch &second = sorted.at(1);
    // 0.95 before 0.80 is confirmed, while 0.95 before 0.90 lacks the lead and 0.85 before 0.70
    // lacks the score. Those two are offered as alternatives, and confirmedTrack is not set.
    if (best.score < kConfidentScore || best.score - second.score < kRequiredLead) {
        result.status = MatchStatus::multipleMatches(sorted.mid(0, kMaxAlternatives));
        return result;
    }
    result.status = MatchStatus::fuzzyMatch(best.track, best.score);
    result.confirmedTrack = best.track;
    return result;
}

namespace {

// The playlist text's half of a comparison, prepared once per match() call and reused for each
// library entry.
struct PlaylistSide {
    QStringList bigrams;
    bool empty = false;
    QString unfiltered;
};

PlaylistSide playlistSide(const QString &raw)
{
    const NormalizedText normalized = normalizeForMatching(raw);
    return {matchingBigrams(normalized.text), lostItsLetters(normalized), normalized.unfiltered};
}

double sideSimilarity(const PlaylistSide &p, const QStringList &entryBigrams, const QSet<QString> &entrySet,
                      bool entryEmpty, const QString &entryUnfiltered)
{
    // A text that filters to nothing, or to the digits beside its letters
    // ("Звезда 1" gives "1"), is only like another when they were the same
    // text before the filter.
    if ((p.empty || entryEmpty) && p.unfiltered != entryUnfiltered)
        return 0.0;
    // Each occurrence on the playlist side counts if the entry holds the bigram at all, however
    // often it does. MatchIndex adds `repeats` per entry for the same result.
    qsizetype common = 0;
    for (const QString &bigram : p.bigrams) {
        if (entrySet.contains(bigram))
            ++common;
    }
    return bigramSimilarity(common, p.bigrams.size(), entryBigrams.size());
}

} // namespace

// The flag is shared rather than a plain member because the worker and the queued batches may
// still read it after the engine is gone.
PlaylistMatchingEngine::PlaylistMatchingEngine(QObject *parent)
    : QObject(parent)
    , m_stopped(std::make_shared<std::atomic<bool>>(false))
{
}

PlaylistMatchingEngine::~PlaylistMatchingEngine()
{
    // Does not wait for the worker, which sees the flag before its next track.
    m_stopped->store(true);
}

QList<LibraryEntry> PlaylistMatchingEngine::prepareLibrary(const QList<RekordboxTrack> &library)
{
    QList<LibraryEntry> entries;
    entries.reserve(library.size());
    for (const RekordboxTrack &track : library) {
        LibraryEntry entry;
        entry.track = track;
        const NormalizedText title = normalizeForMatching(track.title);
        const NormalizedText artist = normalizeForMatching(track.artist);
        entry.titleBigrams = matchingBigrams(title.text);
        // The list keeps repeats and supplies the length in the similarity; the set only makes the
        // look-up of each playlist bigram quick.
        entry.titleBigramsSet = QSet<QString>(entry.titleBigrams.begin(), entry.titleBigrams.end());
        entry.artistBigrams = matchingBigrams(artist.text);
        entry.artistBigramsSet = QSet<QString>(entry.artistBigrams.begin(), entry.artistBigrams.end());
        entry.duration = double(track.duration);
        entry.titleUnfiltered = title.unfiltered;
        entry.artistUnfiltered = artist.unfiltered;
        entry.titleEmpty = lostItsLetters(title);
        entry.artistEmpty = lostItsLetters(artist);
        entries.append(std::move(entry));
    }
    return entries;
}

PlaylistMatchResult PlaylistMatchingEngine::match(const SpotifyTrack &track, const QList<LibraryEntry> &entries)
{
    const PlaylistSide title = playlistSide(track.title);
    const PlaylistSide artist = playlistSide(track.artist);

    QList<ScoredMatch> candidates;
    for (const LibraryEntry &entry : entries) {
        const double titleSimilarity =
            sideSimilarity(title, entry.titleBigrams, entry.titleBigramsSet, entry.titleEmpty, entry.titleUnfiltered);
        const double artistSimilarity = sideSimilarity(artist, entry.artistBigrams, entry.artistBigramsSet,
                                                       entry.artistEmpty, entry.artistUnfiltered);
        const PairScore pair = combineScore(titleSimilarity, artistSimilarity, track.durationMs, entry.duration);
        if (pair.score >= kCandidateThreshold) {
            ScoredMatch candidate;
            candidate.track = entry.track;
            candidate.score = pair.score;
            candidate.matchReason = pair.reason;
            candidates.append(std::move(candidate));
        }
    }
    // Stable, so equal scores stay in library order, the same tie rule as in MatchIndex::match().
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScoredMatch &a, const ScoredMatch &b) { return a.score > b.score; });
    return classifyCandidates(track, std::move(candidates));
}

QCoro::Task<QList<PlaylistMatchResult>> PlaylistMatchingEngine::matchTracks(QList<SpotifyTrack> playlist,
                                                                            QList<RekordboxTrack> library,
                                                                            Progress progress)
{
    const double n = double(playlist.size());
    Batch perTrack;
    // Without a progress callback perTrack stays empty and nothing is posted. An empty playlist
    // never reaches the division by n, since no batch is posted for it. Four tracks report 0.25,
    // 0.5, 0.75 and 1.
    if (progress)
        perTrack = [progress, n](const QList<PlaylistMatchResult> &, qsizetype matched) { progress(double(matched) / n); };
    return matchTracksInBatches(std::move(playlist), std::move(library), 1, std::move(perTrack));
}

QCoro::Task<QList<PlaylistMatchResult>> PlaylistMatchingEngine::matchTracksInBatches(QList<SpotifyTrack> playlist,
                                                                                     QList<RekordboxTrack> library,
                                                                                     qsizetype batchSize, Batch batch)
{
    // Copied before the first suspension: the engine may be destroyed while the task waits, so
    // nothing below may use a member.
    const std::shared_ptr<std::atomic<bool>> stopped = m_stopped;
    QObject *const mainContext = QCoreApplication::instance();
    const qsizetype n = playlist.size();
    batchSize = std::max<qsizetype>(1, batchSize);

    QFuture<QList<PlaylistMatchResult>> work =
        QtConcurrent::run([playlist, library, batchSize, batch, stopped, mainContext, n]() {
            QList<PlaylistMatchResult> results;
            if (n == 0)
                return results;
            // Built inside the worker because its scratch buffers allow one thread at a time. It
            // serves the whole playlist, so the library is prepared once per run.
            MatchIndex index(library);
            results.reserve(n);
            qsizetype posted = 0;
            for (qsizetype i = 0; i < n; ++i) {
                if (stopped->load())
                    break;
                results.append(index.match(playlist.at(i)));
                const qsizetype matched = i + 1;
                // With n = 5 and batchSize = 2 this posts at 2, 4 and 5 matched; `matched < n`
                // lets the short last batch through.
                if (!batch || !mainContext || (matched - posted < batchSize && matched < n))
                    continue;
                QList<PlaylistMatchResult> part = results.mid(posted, matched - posted);
                posted = matched;
                // Runs on the main thread, where the engine is destroyed, so the
                // check and the destruction cannot interleave.
                QMetaObject::invokeMethod(
                    mainContext,
                    [batch, stopped, part = std::move(part), matched]() {
                        if (!stopped->load())
                            batch(part, matched);
                    },
                    Qt::QueuedConnection);
            }
            return results;
        });
    QList<PlaylistMatchResult> results = co_await work;
    // The batches were queued to the main thread; the task may resume before
    // they ran (a future that is finished already does not wait). A marker
    // queued behind them runs after the last one.
    if (batch && mainContext) {
        // The marker is posted even when the engine has been stopped, so the task still finishes.
        // It may refer to `delivered` because the coroutine stays suspended, with its locals
        // alive, until finish() has been called.
        QPromise<void> delivered;
        QFuture<void> allDelivered = delivered.future();
        delivered.start();
        QMetaObject::invokeMethod(mainContext, [&delivered] { delivered.finish(); }, Qt::QueuedConnection);
        co_await allDelivered;
    }
    co_return results;
}

} // namespace jukora::matching

#include "moc_PlaylistMatchingEngine.cpp"
