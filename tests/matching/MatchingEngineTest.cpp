/*
 * The tests follow a match from text to result: normalizing titles and artists, cutting them into
 * bigrams, scoring a pair and classifying the candidates. PlaylistMatchingEngine::match() over
 * prepared library entries is the plain scan that serves as the reference. MatchIndex and the
 * asynchronous matchTracks() and matchTracksInBatches() must give the same results, which random
 * data checks down to the last bit of a score. The asynchronous tests turn the event loop
 * themselves until the task has stored its result or the time limit is reached.
 */
#include "matching/MatchIndex.h"
#include "matching/PlaylistMatchingEngine.h"
#include "matching/TextNormalizer.h"
#include "Waits.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace jukora;
using namespace jukora::matching;

namespace {

// Library durations are whole seconds, while playlistTrack() below takes milliseconds; the scoring
// has to bring the two together.
RekordboxTrack libraryTrack(const QString &title, const QString &artist, qint64 seconds)
{
    RekordboxTrack track;
    track.title = title;
    track.artist = artist;
    track.duration = seconds;
    return track;
}

// The id is the same for each track made here, so results are told apart by title and position.
SpotifyTrack playlistTrack(const QString &title, const QString &artist, qint64 ms)
{
    SpotifyTrack track;
    track.id = QStringLiteral("sp");
    track.title = title;
    track.artist = artist;
    track.durationMs = ms;
    return track;
}

// Prepares the library anew on each call, which suits the handful of entries used here; the
// comparisons over random data prepare it once.
PlaylistMatchResult matchOne(const SpotifyTrack &track, const QList<RekordboxTrack> &library)
{
    return PlaylistMatchingEngine::match(track, PlaylistMatchingEngine::prepareLibrary(library));
}

// Puts the value of a task where a waiting loop can see it. The optional stays empty until the
// task has ended, so has_value() doubles as the sign of completion. What out points to must
// outlive the task.
template <typename T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

// Turns the event loop in short steps, because callbacks and resumed coroutines need it. The
// condition is evaluated once more at the end, so one that came true in the last step still
// counts.
template <typename F>
bool runUntil(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < jukora::test::kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// On a timeout the test is marked as failed and gets a default-constructed value, so it runs on
// instead of hanging. T therefore needs a default constructor.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto wrapper = storeResult(std::move(task), &out);
    QElapsedTimer timer;
    timer.start();
    while (!out && timer.elapsed() < jukora::test::kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!out)
        ADD_FAILURE() << "task did not finish";
    return out.value_or(T {});
}

} // namespace

TEST(TextNormalizer, WorkedExamples)
{
    // Some pairs differ by a detail: an ampersand becomes "and" only when it stands alone between
    // spaces, and "feat" becomes "ft" only when something follows it. Brackets go with their
    // content, nested ones included; a stray closing bracket just vanishes, while an unclosed one
    // takes the rest of the text, so "a)b(c" gives "ab".
    const struct {
        const char16_t *raw;
        const char16_t *normalized;
    } cases[] = {
        {u"Song (Radio Edit)", u"song"},
        {u"Salt & Pepper", u"salt and pepper"},
        {u"Salt&Pepper", u"saltpepper"},
        {u"X feat. Y", u"x ft y"},
        {u"X feat.", u"x feat"},
        {u"Song Featuring Z", u"song ft z"},
        {u"a(b(c)d)e", u"ae"},
        {u"a)b(c", u"ab"},
        {u"  Hello,   World!  ", u"hello world"},
        {u"AB/CD", u"abcd"},
        {u"Café Noir", u"caf noir"},
        {u"Déjà Vu", u"dj vu"},
        {u"Cafe\u0301", u"caf"},               // decomposed é is one character, removed whole
        {u"Track ½ \u0663", u"track \u00bd \u0663"}, // numeric characters of any script stay
        {u"x\u00a0y\tz", u"xyz"},            // no-break space and tab are removed
        {u"FEATURING", u"ft"},
    };
    for (const auto &c : cases) {
        const QString raw = QString::fromUtf16(c.raw);
        EXPECT_EQ(normalizeForMatching(raw).text, QString::fromUtf16(c.normalized)) << raw.toStdString();
    }
}

TEST(TextNormalizer, BigramsCountUserPerceivedCharacters)
{
    // Text of fewer than two characters is returned whole as a single piece, so the list is not
    // empty even for an empty string.
    EXPECT_EQ(matchingBigrams(QString()), QStringList {QString()});
    EXPECT_EQ(matchingBigrams(QStringLiteral("a")), QStringList {QStringLiteral("a")});
    // Repeats are kept, in the order of the text. The score counts them, as the "aaaa" cases below
    // show.
    EXPECT_EQ(matchingBigrams(QStringLiteral("abab")),
              (QStringList {QStringLiteral("ab"), QStringLiteral("ba"), QStringLiteral("ab")}));
    // A digit with a combining mark is one character.
    const QString combined = QStringLiteral("1\u0301") + QStringLiteral("2");
    // Three code units but two characters, hence a single bigram that holds all three.
    EXPECT_EQ(matchingBigrams(combined), QStringList {combined});
    EXPECT_EQ(graphemeClusters(QStringLiteral("e\u0301x")).size(), 2);
}

// Plain ASCII text has a quicker route through normalizeForMatching(). It must give what the ICU
// route gives, so both run over the same 3000 random texts.
TEST(TextNormalizer, AsciiShortcutAgreesWithIcuPath)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Chosen for the characters the rules react to: brackets, ampersand, several kinds of white
    // space and the letters of "featuring".
    const QString alphabet = QStringLiteral("aAbBzZ09 ()&.,/-'\t\r\n\v\ffeatuingFEAT");
    for (int n = 0; n < 3000; ++n) {
        QString text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(random() % alphabet.size())));
        // Random letters seldom spell the word, so about one text in four gets it at a random
        // place.
        if (random() % 4 == 0)
            text.insert(int(random() % (text.size() + 1)), QStringLiteral(" feat "));
        const NormalizedText quick = normalizeForMatching(text);
        const NormalizedText icu = detail::normalizeWithIcu(text);
        ASSERT_EQ(quick.text, icu.text) << text.toStdString();
        // The unfiltered text has to agree too, not just the filtered one.
        ASSERT_EQ(quick.unfiltered, icu.unfiltered) << text.toStdString();
    }
}

// The expected scores weigh the title with 0.6 and the artist with 0.4. A difference in length of
// at most 5 s adds 0.1, but not beyond 1, and a candidate needs 0.7. Same title with another
// artist thus gives 0.6 and is dropped, while the bonus lifts it to exactly 0.7 and keeps it.
TEST(MatchingEngine, WorkedScores)
{
    // 295 s long, so the entries of 293 and 301 s below are 2 s and 6 s away.
    const SpotifyTrack night = playlistTrack(QStringLiteral("Night Drive"), QStringLiteral("The Examples"), 295000);
    // Likeness is twice the shared bigrams over the sum of both counts. "aaaa" has "aa" three
    // times and "aa" has it once, which gives 2 * 3 / (3 + 1) = 1.5. "caf" shares both of its
    // bigrams with the three of "cafe", which gives 2 * 2 / (2 + 3) = 0.8. The reason is not
    // checked in rows with a negative score.
    struct Case {
        const char *name;
        SpotifyTrack track;
        RekordboxTrack entry;
        double score; // < 0: not a candidate
        MatchReason reason;
    } cases[] = {
        {"duration within 5 s", night, libraryTrack(QStringLiteral("Night Drive"), QStringLiteral("The Examples"), 293),
         1.0, MatchReason::titleArtistDuration},
        {"duration 6 s off", night, libraryTrack(QStringLiteral("Night Drive"), QStringLiteral("The Examples"), 301), 1.0,
         MatchReason::titleArtist},
        {"exactly 5 s earns the bonus", playlistTrack(QStringLiteral("ab"), QStringLiteral("zz"), 205000),
         libraryTrack(QStringLiteral("ab"), QStringLiteral("yy"), 200), 0.7, MatchReason::titleArtistDuration},
        {"repeated bigrams exceed 1 without bonus", playlistTrack(QStringLiteral("aaaa"), QStringLiteral("x"), 999000),
         libraryTrack(QStringLiteral("aa"), QStringLiteral("x"), 10), 1.5 * 0.6 + 0.4, MatchReason::titleArtist},
        {"bonus caps at 1", playlistTrack(QStringLiteral("aaaa"), QStringLiteral("x"), 10000),
         libraryTrack(QStringLiteral("aa"), QStringLiteral("x"), 10), 1.0, MatchReason::titleArtistDuration},
        {"zero durations earn the bonus", playlistTrack(QStringLiteral("ab"), QStringLiteral("zz"), 0),
         libraryTrack(QStringLiteral("ab"), QStringLiteral("yy"), 0), 0.7, MatchReason::titleArtistDuration},
        {"zero against 200 s does not", playlistTrack(QStringLiteral("ab"), QStringLiteral("zz"), 200000),
         libraryTrack(QStringLiteral("ab"), QStringLiteral("yy"), 0), -1, MatchReason::titleArtist},
        {"caf against cafe is not a full title match", playlistTrack(QStringLiteral("Café"), QStringLiteral("A"), 0),
         libraryTrack(QStringLiteral("Cafe"), QStringLiteral("A"), 100), 0.8 * 0.6 + 0.4, MatchReason::titleArtist},
        {"both titles filter to nothing, same text", playlistTrack(QStringLiteral("!!!"), QStringLiteral("Artist"), 0),
         libraryTrack(QStringLiteral("!!!"), QStringLiteral("Artist"), 100), 1.0, MatchReason::titleArtist},
        // Different titles in scripts the filter removes are not alike.
        {"different Cyrillic titles", playlistTrack(QStringLiteral("Звезда"), QStringLiteral("Artist"), 0),
         libraryTrack(QStringLiteral("Кино"), QStringLiteral("Artist"), 0), -1, MatchReason::titleArtist},
        {"same Cyrillic title", playlistTrack(QStringLiteral("Звезда (Live)"), QStringLiteral("Кино"), 0),
         libraryTrack(QStringLiteral("ЗВЕЗДА"), QStringLiteral("кино"), 0), 1.0, MatchReason::titleArtistDuration},
        // Only the digits are left of such titles: alike only as the same text.
        {"different Cyrillic titles with one number", playlistTrack(QStringLiteral("Звезда 1"), QStringLiteral("Artist"), 0),
         libraryTrack(QStringLiteral("Город 1"), QStringLiteral("Artist"), 0), -1, MatchReason::titleArtist},
        {"same Cyrillic title with a number", playlistTrack(QStringLiteral("Звезда 1"), QStringLiteral("Artist"), 0),
         libraryTrack(QStringLiteral("звезда 1"), QStringLiteral("Artist"), 0), 1.0, MatchReason::titleArtistDuration},
        {"a title of digits alone stays comparable", playlistTrack(QStringLiteral("1999!"), QStringLiteral("Artist"), 0),
         libraryTrack(QStringLiteral("1999"), QStringLiteral("Artist"), 0), 1.0, MatchReason::titleArtistDuration},
    };
    for (const Case &c : cases) {
        const PlaylistMatchResult result = matchOne(c.track, {c.entry});
        if (c.score < 0) {
            EXPECT_EQ(result.status.kind(), MatchStatus::Kind::notFound) << c.name;
            continue;
        }
        // A lone candidate is accepted whatever its score, even at 0.7, because there is no rival
        // it would have to lead.
        ASSERT_EQ(result.status.kind(), MatchStatus::Kind::fuzzyMatch) << c.name;
        // Compared with a small tolerance, since sums such as 0.6 + 0.1 are rounded in double.
        EXPECT_DOUBLE_EQ(result.status.score(), c.score) << c.name;
        ASSERT_TRUE(result.confirmedTrack) << c.name;
        EXPECT_EQ(result.confirmedTrack->id, c.entry.id) << c.name;
        // The reason travels only in candidates; check it through a twin entry.
        const PlaylistMatchResult twin = matchOne(c.track, {c.entry, c.entry});
        // The same entry twice gives two equal scores, so there is no lead and both are kept as
        // candidates.
        ASSERT_EQ(twin.status.kind(), MatchStatus::Kind::multipleMatches) << c.name;
        EXPECT_EQ(twin.status.candidates().first().matchReason, c.reason) << c.name;
    }
}

TEST(MatchingEngine, Classification)
{
    // Title "abcdefghijk" has 10 bigrams; sharing k of them with a library title
    // of 10 bigrams and the same artist, no bonus, scores 0.6 * k / 10 + 0.4.
    const auto titleSharing = [](int k) {
        // k + 1 letters hold k bigrams. For k = 5 that is "abcdef", filled up to "abcdef67890".
        QString title = QStringLiteral("abcdefghijk").left(k + 1);
        // Digits do not occur in the playlist title, so the filling shares no bigram with it, and
        // 11 characters keep the count at 10.
        while (title.size() < 11)
            title.append(QChar(char16_t(u'0' + title.size() % 10)));
        return title;
    };
    // 999 s against library entries of 1 or 2 s: the duration bonus stays out of these scores.
    const SpotifyTrack track = playlistTrack(QStringLiteral("abcdefghijk"), QStringLiteral("artist"), 999000);
    const RekordboxTrack best = libraryTrack(QStringLiteral("abcdefghijk"), QStringLiteral("artist"), 1);   // 1.0
    const RekordboxTrack s09 = libraryTrack(titleSharing(8), QStringLiteral("artist"), 1);                  // 0.88
    const RekordboxTrack s07 = libraryTrack(titleSharing(5), QStringLiteral("artist"), 1);                  // 0.7
    const RekordboxTrack below = libraryTrack(titleSharing(4), QStringLiteral("artist"), 1);                // 0.64

    EXPECT_EQ(matchOne(track, {}).status.kind(), MatchStatus::Kind::notFound);
    // 0.64 lies under the 0.7 a candidate needs, so the single entry is not even offered.
    EXPECT_EQ(matchOne(track, {below}).status.kind(), MatchStatus::Kind::notFound);

    // The entry at 0.64 is dropped before classification, which leaves the one at 0.7 without a
    // rival.
    const PlaylistMatchResult single = matchOne(track, {below, s07});
    ASSERT_EQ(single.status.kind(), MatchStatus::Kind::fuzzyMatch);
    EXPECT_EQ(single.confirmedTrack->id, s07.id);

    // The best entry stands second in the library, so it wins by score and not by position.
    const PlaylistMatchResult clear = matchOne(track, {s07, best});
    ASSERT_EQ(clear.status.kind(), MatchStatus::Kind::fuzzyMatch);
    EXPECT_EQ(clear.status.track()->id, best.id);
    // A track the engine confirms by itself is not marked as the user's choice.
    EXPECT_FALSE(clear.isManuallyResolved);

    // A lead of 0.12 over 0.88 is enough; a best score below 0.9 is not.
    EXPECT_EQ(matchOne(track, {s09, best}).status.kind(), MatchStatus::Kind::fuzzyMatch);
    // 0.88 leads 0.7 by 0.18, which would be enough, but the best score itself stays under 0.9.
    EXPECT_EQ(matchOne(track, {s07, s09}).status.kind(), MatchStatus::Kind::multipleMatches);

    // Four candidates with a tie at the top: the three best, equal scores in library order.
    const RekordboxTrack bestTwin = libraryTrack(QStringLiteral("abcdefghijk"), QStringLiteral("artist"), 2);
    // The scores are 0.7, 1.0, 0.88 and 1.0 in library order. Three candidates are kept, so the
    // one at 0.7 falls away although it came first.
    const PlaylistMatchResult ambiguous = matchOne(track, {s07, best, s09, bestTwin});
    ASSERT_EQ(ambiguous.status.kind(), MatchStatus::Kind::multipleMatches);
    const QList<ScoredMatch> &candidates = ambiguous.status.candidates();
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates.at(0).track.id, best.id);
    // Both score 1.0, so the sort must keep equal scores in library order or the list would change
    // without reason.
    EXPECT_EQ(candidates.at(1).track.id, bestTwin.id);
    EXPECT_EQ(candidates.at(2).track.id, s09.id);
    // With several candidates nothing is confirmed; the choice is left open.
    EXPECT_FALSE(ambiguous.confirmedTrack);
}

TEST(MatchingEngine, LeadIsComparedInDoubleArithmetic)
{
    // 1.0 - 0.9 is 0.09999999999999998 in double: ambiguous.
    EXPECT_LT(1.0 - 0.9, kRequiredLead);
    // The scores are handed straight to classifyCandidates(), because titles that score exactly
    // 0.9 would be hard to construct.
    ScoredMatch a;
    a.score = 1.0;
    ScoredMatch b;
    b.score = 0.9;
    EXPECT_EQ(classifyCandidates({}, {a, b}).status.kind(), MatchStatus::Kind::multipleMatches);
    // 0.95 - 0.85 also falls just short of 0.1 in double. A comparison with a tolerance would
    // accept both pairs and change the results.
    a.score = 0.95;
    b.score = 0.85;
    EXPECT_EQ(classifyCandidates({}, {a, b}).status.kind(), MatchStatus::Kind::multipleMatches);
}

namespace {

// Random library and playlist over a small vocabulary, so that many pairs
// share bigrams, many tie and many land around the thresholds.
struct RandomData {
    QList<RekordboxTrack> library;
    QList<SpotifyTrack> playlist;
};

// The data follows from the seed, so the seed in a failure message is enough to build the same
// lists again.
RandomData randomData(unsigned seed, int librarySize, int playlistSize)
{
    std::mt19937 random(seed);
    // The words are picked for trouble: near twins such as "night" and "nite", repeated bigrams
    // that score above 1, and pieces that the normalizer rewrites, shortens or removes altogether.
    const QStringList words {QStringLiteral("night"), QStringLiteral("drive"), QStringLiteral("nite"),
                             QStringLiteral("love"), QStringLiteral("(Remix)"), QStringLiteral("feat."),
                             QStringLiteral("&"), QStringLiteral("Café"), QStringLiteral("Звезда"),
                             QStringLiteral("aaaa"), QStringLiteral("aa"), QStringLiteral("DJ"),
                             QStringLiteral("2"), QStringLiteral("!!"), QStringLiteral("the"), QStringLiteral("d")};
    const auto text = [&](int maxWords) {
        QString out;
        // Zero words are possible, so empty titles and artists occur as well.
        const int count = int(random() % (maxWords + 1));
        for (int i = 0; i < count; ++i) {
            if (i)
                out.append(QLatin1Char(' '));
            out.append(words.at(int(random() % words.size())));
        }
        return out;
    };
    RandomData data;
    // Lengths run from 0 to 11 s, so many pairs lie within 5 s of each other and many do not.
    for (int i = 0; i < librarySize; ++i)
        data.library.append(libraryTrack(text(3), text(2), qint64(random() % 12)));
    for (int i = 0; i < playlistSize; ++i) {
        // Half of the playlist copies a library track, possibly changed.
        if (i % 2 == 0 && !data.library.isEmpty()) {
            const RekordboxTrack &source = data.library.at(int(random() % data.library.size()));
            const QString extra = random() % 2 ? QString() : QStringLiteral(" ") + text(1);
            // The length moves by -6000 to +5999 ms, which puts copies on both sides of the 5 s
            // limit. A short source can even end up with a negative length.
            data.playlist.append(
                playlistTrack(source.title + extra, source.artist, source.duration * 1000 + qint64(random() % 12000) - 6000));
        } else {
            data.playlist.append(playlistTrack(text(3), text(2), qint64(random() % 12000)));
        }
    }
    return data;
}

// Compares everything a result carries, with where naming the seed and track in a failure. The
// assertions leave this function but not the calling test, so the remaining tracks are still
// compared.
void expectSameResult(const PlaylistMatchResult &plain, const PlaylistMatchResult &fast, const QString &where)
{
    const std::string at = where.toStdString();
    ASSERT_EQ(plain.status.kind(), fast.status.kind()) << at;
    // A plain equality on purpose: the fast way has to do the same arithmetic in the same order,
    // or a pair close to a threshold could be classified differently.
    ASSERT_EQ(plain.status.score(), fast.status.score()) << at; // bit-identical
    // Whether there is a track is settled first, so the ids below are read when both sides have
    // one.
    ASSERT_EQ(plain.status.track() != nullptr, fast.status.track() != nullptr) << at;
    if (plain.status.track()) {
        ASSERT_EQ(plain.status.track()->id, fast.status.track()->id) << at;
    }
    // The loop counts by the plain result and reads the other list with the same index, so the
    // sizes have to match first.
    ASSERT_EQ(plain.status.candidates().size(), fast.status.candidates().size()) << at;
    for (qsizetype i = 0; i < plain.status.candidates().size(); ++i) {
        const ScoredMatch &p = plain.status.candidates().at(i);
        const ScoredMatch &f = fast.status.candidates().at(i);
        ASSERT_EQ(p.track.id, f.track.id) << at << " candidate " << i;
        ASSERT_EQ(p.score, f.score) << at << " candidate " << i;
        ASSERT_EQ(p.matchReason, f.matchReason) << at << " candidate " << i;
    }
    ASSERT_EQ(plain.confirmedTrack.has_value(), fast.confirmedTrack.has_value()) << at;
    if (plain.confirmedTrack) {
        ASSERT_EQ(plain.confirmedTrack->id, fast.confirmedTrack->id) << at;
    }
    ASSERT_EQ(plain.spotifyTrack.title, fast.spotifyTrack.title) << at;
}

} // namespace

TEST(MatchingEngine, IndexAgreesWithPlainScanOnRandomData)
{
    // Counts how often each outcome occurs. Agreement would prove little if nearly every track
    // ended as notFound.
    int kinds[4] = {};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // The libraries grow from 40 to 480 tracks with the seed, each against a playlist of 150.
        const RandomData data = randomData(seed, int(seed * 40), 150);
        const QList<LibraryEntry> entries = PlaylistMatchingEngine::prepareLibrary(data.library);
        // One index serves the whole playlist, so anything left over from one match would show up
        // as a difference in the next.
        MatchIndex index(data.library);
        for (qsizetype i = 0; i < data.playlist.size(); ++i) {
            const PlaylistMatchResult plain = PlaylistMatchingEngine::match(data.playlist.at(i), entries);
            const PlaylistMatchResult fast = index.match(data.playlist.at(i));
            ++kinds[int(plain.status.kind())];
            expectSameResult(plain, fast, QStringLiteral("seed %1 track %2 \"%3\"").arg(seed).arg(i).arg(data.playlist.at(i).title));
        }
    }
    // The data reaches every outcome the engine produces.
    EXPECT_GT(kinds[int(MatchStatus::Kind::multipleMatches)], 50);
    EXPECT_GT(kinds[int(MatchStatus::Kind::fuzzyMatch)], 50);
    EXPECT_GT(kinds[int(MatchStatus::Kind::notFound)], 50);
}

TEST(MatchingEngine, IndexAgreesWithPlainScanOnLibrariesWhoseTextsAllKeepTheirLetters)
{
    // Without a library text that lost its letters the index skips that
    // rule's look at each entry; playlist texts may still have lost theirs.
    for (unsigned seed = 21; seed <= 26; ++seed) {
        // The playlist is drawn before the library is thinned out, so it still has copies of the
        // removed tracks and with them texts that lost their letters.
        RandomData data = randomData(seed, int(seed * 20), 120);
        data.library.removeIf([](const RekordboxTrack &track) {
            return lostItsLetters(normalizeForMatching(track.title)) || lostItsLetters(normalizeForMatching(track.artist));
        });
        // Guards against a filter that removes so much that the comparison would mean little.
        ASSERT_GT(data.library.size(), 100);
        // Prepared after the removal; the scan and the index have to see the same list.
        const QList<LibraryEntry> entries = PlaylistMatchingEngine::prepareLibrary(data.library);
        MatchIndex index(data.library);
        for (qsizetype i = 0; i < data.playlist.size(); ++i)
            expectSameResult(PlaylistMatchingEngine::match(data.playlist.at(i), entries), index.match(data.playlist.at(i)),
                             QStringLiteral("seed %1 track %2").arg(seed).arg(i));
    }
}

TEST(MatchingEngine, MatchTracksReportsProgressOnTheMainThreadBeforeTheResults)
{
    // Twelve tracks, so twelve progress reports are expected.
    const RandomData data = randomData(99, 300, 12);
    PlaylistMatchingEngine engine;
    QList<double> progress;
    // The callback just notes what it sees, and the checks follow once the task is over.
    bool progressAfterResults = false;
    bool offMainThread = false;
    std::optional<QList<PlaylistMatchResult>> results;
    auto run = storeResult(engine.matchTracks(data.playlist, data.library,
                                              [&](double value) {
                                                  progress.append(value);
                                                  // results is filled when the task ends, so a value
                                                  // in it at this point means that the report came too
                                                  // late.
                                                  progressAfterResults |= results.has_value();
                                                  offMainThread |= QThread::currentThread() != qApp->thread();
                                              }),
                           &results);
    // The loop has to run here, because progress is delivered on the main thread, which is this
    // one.
    ASSERT_TRUE(runUntil([&] { return results.has_value(); }));
    QTest::qWait(20); // a short look: no progress comes after the results
    EXPECT_FALSE(progressAfterResults);
    EXPECT_FALSE(offMainThread);
    // One report per track, each with the share matched so far: 1/12 first and 12/12, which is
    // exactly 1, at the end.
    ASSERT_EQ(progress.size(), 12);
    EXPECT_DOUBLE_EQ(progress.first(), 1.0 / 12.0);
    EXPECT_EQ(progress.last(), 1.0);
    ASSERT_EQ(results->size(), 12);
    // The asynchronous run is held against the plain scan, in playlist order.
    const QList<LibraryEntry> entries = PlaylistMatchingEngine::prepareLibrary(data.library);
    for (qsizetype i = 0; i < 12; ++i)
        expectSameResult(PlaylistMatchingEngine::match(data.playlist.at(i), entries), results->at(i),
                         QStringLiteral("track %1").arg(i));

    // In batches of five: 5, 10 and 12 matched, each batch the next results
    // in order, all of them before the task ends.
    QList<qsizetype> matchedCounts;
    QList<PlaylistMatchResult> batched;
    bool batchAfterEnd = false;
    std::optional<QList<PlaylistMatchResult>> batchedResults;
    // Twelve tracks in batches of five make parts of 5, 5 and 2. The second argument is the
    // running total and not the size of the part.
    auto batchedRun = storeResult(engine.matchTracksInBatches(data.playlist, data.library, 5,
                                                              [&](const QList<PlaylistMatchResult> &part, qsizetype matched) {
                                                                  matchedCounts.append(matched);
                                                                  batched += part;
                                                                  batchAfterEnd |= batchedResults.has_value();
                                                              }),
                                  &batchedResults);
    ASSERT_TRUE(runUntil([&] { return batchedResults.has_value(); }));
    QTest::qWait(20); // a short look: no batch comes after the end
    EXPECT_FALSE(batchAfterEnd);
    EXPECT_EQ(matchedCounts, (QList<qsizetype> {5, 10, 12}));
    ASSERT_EQ(batched.size(), 12);
    // The first run has already been checked against the plain scan, so it can serve as the
    // reference here. Comparing by position also shows that no batch was lost, repeated or
    // swapped.
    for (qsizetype i = 0; i < 12; ++i)
        expectSameResult(batched.at(i), results->at(i), QStringLiteral("batched track %1").arg(i));

    // An empty playlist: no results, no progress.
    progress.clear();
    // The task still has to end when there is nothing to match, and the callback stays silent
    // since there is no share to report.
    const QList<PlaylistMatchResult> none = runTask(engine.matchTracks({}, data.library, [&](double v) { progress.append(v); }));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(progress.isEmpty());
}
