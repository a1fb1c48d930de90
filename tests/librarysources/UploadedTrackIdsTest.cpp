// The ids of uploaded tracks found again among the server's tracks.

#include "librarysources/UploadedTrackIds.h"

#include <gtest/gtest.h>

#include <random>

using namespace jukora;
using namespace jukora::librarysources;

namespace {

// The source stays at its default here. The random test sets it afterwards, since it matters just
// for the sameSource mode.
Track serverTrack(qint64 id, QString title, QString artist, QString sourceId)
{
    Track track;
    track.id = id;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.sourceId = std::move(sourceId);
    return track;
}

// A sourceId can be absent or present but empty. Both make the search go by title and artist, and
// the cases below hold one of each.
TrackInput uploadRecord(QString title, QString artist, std::optional<QString> sourceId)
{
    TrackInput record;
    record.title = std::move(title);
    record.artist = std::move(artist);
    record.sourceId = std::move(sourceId);
    return record;
}

} // namespace

TEST(UploadedTrackIds, SourceIdFirstThenTitleAndArtistFirstTrackWins)
{
    // Tracks 1 and 2 share title and artist, tracks 2 and 3 share a sourceId, so both kinds of key
    // have a duplicate whose first holder must win. Track 5 is empty throughout: an empty sourceId
    // in a record must not find it.
    const QList<Track> fetched {
        serverTrack(1, "Same", "Artist", "sp:1"),
        serverTrack(2, "Same", "Artist", "sp:2"),
        serverTrack(3, "Other", "Artist", "sp:2"),       // a later track with a known sourceId
        serverTrack(4, QString::fromUtf8("Caf\u00E9"), "Ann", "x"),
        serverTrack(5, "", "", ""),
    };
    struct Case {
        const char *name;
        TrackInput record;
        QList<qint64> ids;
    };
    const QList<Case> cases {
        {"by sourceId", uploadRecord("Anything", "Else", "sp:2"), {2}},
        {"sourceId unknown: by title and artist", uploadRecord("Same", "Artist", "sp:9"), {1}},
        {"empty sourceId: by title and artist", uploadRecord("Same", "Artist", QString()), {1}},
        {"no sourceId", uploadRecord("Other", "Artist", std::nullopt), {3}},
        {"case counts", uploadRecord("same", "Artist", std::nullopt), {}},
        {"canonical equivalence", uploadRecord(QString::fromUtf8("Cafe\u0301"), "Ann", std::nullopt), {4}},
        {"nothing matches", uploadRecord("Missing", "Nobody", "sp:404"), {}},
    };
    // A record without a match adds no placeholder, so the result can be shorter than the upload
    // and its positions need not line up with the records.
    for (const Case &c : cases)
        EXPECT_EQ(uploadedTrackIds({c.record}, fetched), c.ids) << c.name;

    // Several records may give the same id; order is the upload's.
    const QList<TrackInput> records {uploadRecord("Same", "Artist", "nope"), uploadRecord("Other", "Artist", "sp:1"),
                                     uploadRecord("Same", "Artist", std::nullopt)};
    // "nope" is unknown, so title and artist give 1. "sp:1" gives 1 although the title "Other"
    // would have led to 3. The last record has no sourceId and gives 1 again.
    EXPECT_EQ(uploadedTrackIds(records, fetched), (QList<qint64> {1, 1, 1}));
    EXPECT_TRUE(uploadedTrackIds(records, {}).isEmpty());
}

// The indexes give what a plain walk of the fetched list gives, in both
// modes, over lists full of repeated keys and texts in both Unicode forms.
TEST(UploadedTrackIds, SameAnswersAsTheLinearSearch)
{
    // The reference answer: plain loops that stop at the first hit, comparing in composed form
    // (NFC). A change to the matching rule has to be made here as well.
    const auto linear = [](const QList<TrackInput> &records, const QList<Track> &fetched, SourceIdMatch match) {
        const auto nfc = [](const QString &s) { return s.normalized(QString::NormalizationForm_C); };
        QList<qint64> ids;
        for (const TrackInput &r : records) {
            std::optional<qint64> id;
            if (r.sourceId && !r.sourceId->isEmpty()) {
                for (const Track &t : fetched) {
                    const bool sourceOk = match == SourceIdMatch::anySource || nfc(t.source) == nfc(r.source.value_or(QString()));
                    if (sourceOk && nfc(t.sourceId) == nfc(*r.sourceId)) {
                        id = t.id;
                        break;
                    }
                }
            }
            // The test of id in the loop condition does two jobs: it skips this pass when the
            // sourceId already decided, and it ends the pass at the first title and artist that
            // match.
            for (qsizetype i = 0; !id && i < fetched.size(); ++i) {
                if (nfc(fetched[i].title) == nfc(r.title) && nfc(fetched[i].artist) == nfc(r.artist))
                    id = fetched[i].id;
            }
            if (id)
                ids.append(*id);
        }
        return ids;
    };
    // "é" composed for even numbers, decomposed for odd ones.
    const auto text = [](const char *stem, unsigned n) {
        // Two neighbouring numbers give the same text in two forms: 6 gives "é3" composed, 7 gives
        // "é3" decomposed. A comparison without normalization would miss such pairs.
        return QString::fromLatin1(stem) + (n % 2 ? QStringLiteral("e\u0301") : QStringLiteral("\u00e9")) + QString::number(n / 2);
    };
    const QString sources[] = {QStringLiteral("serato"), QStringLiteral("rekordbox"), QString()};
    // The seed is fixed, so a failure comes back when the test is run again.
    std::mt19937 random(18);
    QList<Track> fetched;
    for (int i = 0; i < 400; ++i) {
        Track t = serverTrack(i + 1, text("T", random() % 60), text("A", random() % 6), text("/m/", random() % 80));
        t.source = sources[random() % 3];
        fetched << t;
    }
    QList<TrackInput> records;
    for (int i = 0; i < 300; ++i) {
        const unsigned kind = random() % 5;
        // Kind 0 has no sourceId, kind 1 an empty one, the others a path. Paths run to 120 while
        // the fetched tracks stop at 80, so some are unknown and fall back to title and artist.
        std::optional<QString> sourceId = kind == 0 ? std::nullopt : kind == 1 ? std::optional<QString>(QString()) : text("/m/", random() % 120);
        TrackInput r = uploadRecord(text("T", random() % 80), text("A", random() % 8), sourceId);
        if (random() % 4)
            r.source = sources[random() % 3];
        records << r;
    }
    for (SourceIdMatch match : {SourceIdMatch::anySource, SourceIdMatch::sameSource}) {
        const QList<qint64> expected = linear(records, fetched, match);
        // These two bounds guard the test itself: with no matches, or with a match for each
        // record, equal lists would prove little.
        EXPECT_GT(expected.size(), 100);
        EXPECT_LT(expected.size(), records.size());
        EXPECT_EQ(uploadedTrackIds(records, fetched, match), expected);
    }
}
