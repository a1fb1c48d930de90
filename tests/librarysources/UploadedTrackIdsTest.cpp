// The ids of uploaded tracks found again among the server's tracks.

#include "librarysources/UploadedTrackIds.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::librarysources;

namespace {

Track serverTrack(qint64 id, QString title, QString artist, QString sourceId)
{
    Track track;
    track.id = id;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.sourceId = std::move(sourceId);
    return track;
}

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
    for (const Case &c : cases)
        EXPECT_EQ(uploadedTrackIds({c.record}, fetched), c.ids) << c.name;

    // Several records may give the same id; order is the upload's.
    const QList<TrackInput> records {uploadRecord("Same", "Artist", "nope"), uploadRecord("Other", "Artist", "sp:1"),
                                     uploadRecord("Same", "Artist", std::nullopt)};
    EXPECT_EQ(uploadedTrackIds(records, fetched), (QList<qint64> {1, 1, 1}));
    EXPECT_TRUE(uploadedTrackIds(records, {}).isEmpty());
}
