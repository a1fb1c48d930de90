#pragma once

// Decides which track of the DJ's library a streaming playlist track is:
// normalised titles and artists compared by character bigrams (Dice
// similarity, title weighted 0.6 and artist 0.4), a bonus of 0.1 when the
// durations lie within 5 s, candidates from 0.65, and a lead of at least 0.1
// at a best score of at least 0.9 for a single answer.
//
// `prepareLibrary` and `match` are the plain form: a linear scan over the
// prepared entries. `matchTracks` gives the same results through MatchIndex
// (interned bigrams and inverted lists, so only library tracks sharing a
// bigram with the playlist track are scored) on a worker thread, and reports
// progress and the results on the main thread.

#include "model/SpotifyTrack.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace jukora::matching {

inline constexpr double kTitleWeight = 0.6;
inline constexpr double kArtistWeight = 0.4;
inline constexpr double kDurationBonus = 0.1;
inline constexpr double kDurationToleranceSeconds = 5.0;
inline constexpr double kCandidateThreshold = 0.65;
inline constexpr double kConfidentScore = 0.9;
inline constexpr double kRequiredLead = 0.1;
inline constexpr qsizetype kMaxAlternatives = 3;

// One library track prepared once per run.
struct LibraryEntry {
    RekordboxTrack track;
    QStringList titleBigrams;
    QSet<QString> titleBigramsSet;
    QStringList artistBigrams;
    QSet<QString> artistBigramsSet;
    double duration = 0.0; // seconds
    // The texts before the character filter; they decide whether a title
    // (artist) that filters to nothing, or to its digits alone, is the same as
    // another. The flags are set for such texts.
    QString titleUnfiltered;
    QString artistUnfiltered;
    bool titleEmpty = false;
    bool artistEmpty = false;
};

// Dice similarity from counts: 2 × common / (|P| + |E|); the empty cases as
// the plain rule has them.
double bigramSimilarity(qsizetype common, qsizetype playlistLength, qsizetype entryLength);

// The score of a pair from the two similarities and the two durations, and
// whether the duration bonus applied.
struct PairScore {
    double score = 0.0;
    MatchReason reason = MatchReason::titleArtist;
};
PairScore combineScore(double titleSimilarity, double artistSimilarity, qint64 playlistDurationMs, double entryDuration);

// Classifies candidates already sorted by score (highest first, equal scores
// in library order).
PlaylistMatchResult classifyCandidates(const SpotifyTrack &track, QList<ScoredMatch> sorted);

class PlaylistMatchingEngine : public QObject {
    Q_OBJECT

public:
    explicit PlaylistMatchingEngine(QObject *parent = nullptr);
    ~PlaylistMatchingEngine() override;

    using Progress = std::function<void(double)>;

    static QList<LibraryEntry> prepareLibrary(const QList<RekordboxTrack> &library);
    static PlaylistMatchResult match(const SpotifyTrack &track, const QList<LibraryEntry> &entries);

    // Matches every playlist track, in order, against the library. The work
    // runs on a worker thread; `progress` gets (i + 1) / n on the main thread
    // after each track, and the results (one per playlist track, same order)
    // arrive on the main thread. Destroying the engine stops a running match:
    // no further progress is reported and the results end where it stopped.
    QCoro::Task<QList<PlaylistMatchResult>> matchTracks(QList<SpotifyTrack> playlist, QList<RekordboxTrack> library,
                                                        Progress progress);

    // The same, handing the results to the main thread batchSize at a time
    // (the last batch may be shorter) with the number matched so far, so that
    // a long playlist costs n / batchSize posts instead of n. Every batch has
    // been handed over when the returned task finishes.
    using Batch = std::function<void(const QList<PlaylistMatchResult> &results, qsizetype matched)>;
    QCoro::Task<QList<PlaylistMatchResult>> matchTracksInBatches(QList<SpotifyTrack> playlist,
                                                                 QList<RekordboxTrack> library, qsizetype batchSize,
                                                                 Batch batch);

private:
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

} // namespace jukora::matching
