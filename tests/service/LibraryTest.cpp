/*
 * Exercises a DJ's track libraries and playlists through the service's HTTP API, from import to
 * deletion. Tracks are imported into an event and land in a library; the tests then read them back
 * through the event, the library or a playlist, using the ids that earlier replies returned. A
 * second signed-in DJ, who does not own the event, repeats many of the calls to show that
 * ownership is enforced. Steps within a test build on each other, so their order matters.
 */
#include "ServiceHarness.h"

#include <gtest/gtest.h>

namespace {

// The fixed values are read back by the import test under other names: `duration` returns as
// `duration_seconds` and `key` as `key_notation`. Source and source id together identify a track
// when it is imported again.
QJsonObject track(const QString &title, const QString &source, const QString &sourceId)
{
    return {{"title", title}, {"artist", "Artist"}, {"source", source}, {"sourceId", sourceId}, {"bpm", 124.5},
            {"duration", 200}, {"key", "5A"}, {"genre", "House"}};
}

// GoogleTest builds a new fixture for each test, so each starts with an empty service of its own.
// The harness must stay the first member: the sessions and the event are initialised through it,
// in declaration order.
struct LibraryFixture : ::testing::Test
{
    ServiceHarness h;
    ServiceHarness::Session dj = h.signIn("dj@example.com");
    ServiceHarness::Session other = h.signIn("other@example.com");
    QString event = h.createEvent(dj.accessToken, "e1");

    // Always posts to e1 as its owner. The tracks are inserted last, so they would replace a
    // `tracks` key passed in `extra`.
    ServiceHarness::Reply import(const QJsonArray &tracks, const QJsonObject &extra = {})
    {
        QJsonObject body = extra;
        body.insert("tracks", tracks);
        return h.send("POST", "/api/events/e1/tracks", body, dj.accessToken);
    }
};

TEST_F(LibraryFixture, ImportFillsALibraryAndAReimportUpdatesInsteadOfDoubling)
{
    const auto first = import({track("One", "serato", "/m/1.mp3"), track("Two", "serato", "/m/2.mp3")}, {{"libraryName", "Main"}});
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    EXPECT_EQ(first.json.value("imported").toInt(), 2);
    const qint64 library = first.json.value("library_id").toInteger();

    // Track One comes back with the same source and source id but a new title, so it is updated,
    // while Three is new: 2 + 2 - 1 leaves three tracks. The same library name leads to the same
    // library id.
    const auto again = import({track("One (edit)", "serato", "/m/1.mp3"), track("Three", "rekordbox", "77")}, {{"libraryName", "Main"}});
    EXPECT_EQ(again.json.value("library_id").toInteger(), library);

    const auto tracks = h.get("/api/events/e1/tracks").json;
    EXPECT_EQ(tracks.value("library_id").toInteger(), library);
    const QJsonArray list = tracks.value("tracks").toArray();
    ASSERT_EQ(list.size(), 3);
    const QJsonObject one = list.at(0).toObject();
    EXPECT_EQ(one.value("title").toString(), "One (edit)");
    EXPECT_EQ(one.value("source_id").toString(), "/m/1.mp3");
    EXPECT_EQ(one.value("bpm").toDouble(), 124.5);
    EXPECT_EQ(one.value("duration_seconds").toInt(), 200);
    EXPECT_EQ(one.value("key_notation").toString(), "5A");
    EXPECT_FALSE(one.value("hidden").toBool());

    EXPECT_EQ(h.get("/api/events/e1/tracks?source=rekordbox").json.value("tracks").toArray().size(), 1);
    // The search ignores case: "thr" finds "Three".
    EXPECT_EQ(h.get("/api/events/e1/tracks?q=thr").json.value("tracks").toArray().size(), 1);
    // %25 decodes to a plain percent sign, which must be matched literally. Taken as an SQL
    // wildcard it would return all three tracks.
    EXPECT_EQ(h.get("/api/events/e1/tracks?q=%25").json.value("tracks").toArray().size(), 0);

    const auto libraries = h.get("/api/libraries", dj.accessToken).json.value("libraries").toArray();
    ASSERT_EQ(libraries.size(), 1);
    EXPECT_EQ(libraries.at(0).toObject().value("track_count").toInt(), 3);
    EXPECT_TRUE(h.get("/api/libraries", other.accessToken).json.value("libraries").toArray().isEmpty());
}

TEST_F(LibraryFixture, TracksAreHiddenDeletedBySourceAndLibrariesManaged)
{
    const qint64 library = import({track("One", "serato", "1"), track("Two", "serato", "2"), track("Three", "virtualdj", "3")})
                               .json.value("library_id").toInteger();
    const qint64 first = h.get("/api/events/e1/tracks").json.value("tracks").toArray().at(0).toObject().value("id").toInteger();
    EXPECT_EQ(h.send("PATCH", QStringLiteral("/api/events/e1/tracks/%1").arg(first), {{"hidden", true}}, dj.accessToken).status, 200);
    // Hiding sets a flag and does not drop the track: the event's list, read here without a token,
    // still contains it.
    EXPECT_TRUE(h.get("/api/events/e1/tracks").json.value("tracks").toArray().at(0).toObject().value("hidden").toBool());
    EXPECT_EQ(h.send("PATCH", "/api/events/e1/tracks/99999", {{"hidden", true}}, dj.accessToken).status, 404);

    // Deletes by source across the event: the two serato tracks go and the virtualdj one stays,
    // which the library's own list confirms below.
    const auto deleted = h.request("DELETE", "/api/events/e1/tracks?source=serato", {}, dj.accessToken);
    EXPECT_EQ(deleted.json.value("deleted").toInt(), 2);
    EXPECT_EQ(h.get("/api/events/e1/tracks").json.value("tracks").toArray().size(), 1);

    const QString path = QStringLiteral("/api/libraries/%1").arg(library);
    EXPECT_EQ(h.send("PATCH", path, {{"name", "Renamed"}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.get("/api/libraries", dj.accessToken).json.value("libraries").toArray().at(0).toObject().value("name").toString(), "Renamed");
    EXPECT_EQ(h.get(path + "/tracks", dj.accessToken).json.value("tracks").toArray().size(), 1);
    // To another DJ the library looks as if it did not exist: 404, not 403. These attempts come
    // before the owner's delete, since afterwards a 404 would prove nothing about ownership.
    EXPECT_EQ(h.get(path + "/tracks", other.accessToken).status, 404);
    EXPECT_EQ(h.send("PATCH", path, {{"name", "Mine now"}}, other.accessToken).status, 404);
    EXPECT_EQ(h.request("DELETE", path, {}, other.accessToken).status, 404);
    EXPECT_EQ(h.request("DELETE", path, {}, dj.accessToken).status, 200);
    // Deleting the library takes its remaining track out of the event as well.
    EXPECT_TRUE(h.get("/api/events/e1/tracks").json.value("tracks").toArray().isEmpty());
}

TEST_F(LibraryFixture, ImportRefusesBadTracksWholly)
{
    // The first track is valid even with an empty source and source id; the second lacks an
    // artist. The error names it by its zero-based index, and the empty list checked further down
    // shows that the valid one was not kept either.
    const auto r = import({track("Fine", "", ""), QJsonObject{{"title", "No artist"}}});
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(r.error().contains("tracks[1]")) << r.error().toStdString();
    // A number sent as a string is refused, not converted.
    EXPECT_EQ(import({QJsonObject{{"title", "x"}, {"artist", "y"}, {"bpm", "128"}}}).status, 400);
    EXPECT_EQ(h.send("POST", "/api/events/e1/tracks", {{"tracks", "none"}}, dj.accessToken).status, 400);
    EXPECT_TRUE(h.get("/api/events/e1/tracks").json.value("tracks").toArray().isEmpty());
    // The token is valid but the event belongs to someone else, so the answer is 403, unlike the
    // 404 for a foreign library.
    EXPECT_EQ(h.send("POST", "/api/events/e1/tracks", {{"tracks", QJsonArray{}}}, other.accessToken).status, 403);
}

TEST_F(LibraryFixture, PlaylistsAreCreatedListedReorderedAndDeleted)
{
    import({track("One", "serato", "1"), track("Two", "serato", "2")});
    const auto tracks = h.get("/api/events/e1/tracks").json.value("tracks").toArray();
    const qint64 t1 = tracks.at(0).toObject().value("id").toInteger();
    const qint64 t2 = tracks.at(1).toObject().value("id").toInteger();

    const auto created = h.send("POST", "/api/playlists",
                                {{"name", "Warmup"}, {"source", "spotify"}, {"sourcePlaylistId", "sp1"}, {"trackIds", QJsonArray{t1, t2}}},
                                dj.accessToken);
    ASSERT_EQ(created.status, 201) << created.raw.toStdString();
    const QJsonObject playlist = created.json.value("playlist").toObject();
    EXPECT_EQ(playlist.value("track_count").toInt(), 2);
    const qint64 id = playlist.value("id").toInteger();

    const QString reorder = QStringLiteral("/api/playlists/%1/reorder").arg(id);
    // A reorder must name the playlist's tracks in full: [t2, t1] is accepted, [t2] alone is
    // refused and does not remove t1.
    EXPECT_EQ(h.send("PUT", reorder, {{"trackIds", QJsonArray{t2, t1}}}, dj.accessToken).status, 200);
    EXPECT_EQ(h.send("PUT", reorder, {{"trackIds", QJsonArray{t2}}}, dj.accessToken).status, 400);
    // Asks for the original order on purpose: had this refused call taken effect, t1 would be
    // first again in the check below.
    EXPECT_EQ(h.send("PUT", reorder, {{"trackIds", QJsonArray{t1, t2}}}, other.accessToken).status, 404);

    const auto withTracks = h.get("/api/playlists?includeTracks=true", dj.accessToken).json.value("playlists").toArray();
    ASSERT_EQ(withTracks.size(), 1);
    const QJsonArray order = withTracks.at(0).toObject().value("tracks").toArray();
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order.at(0).toObject().value("id").toInteger(), t2);
    // Positions count from 0 and follow the new order.
    EXPECT_EQ(order.at(0).toObject().value("position").toInt(), 0);
    // Tracks are sent only on request; without `includeTracks` the key is absent, not an empty
    // array.
    EXPECT_FALSE(h.get("/api/playlists", dj.accessToken).json.value("playlists").toArray().at(0).toObject().contains("tracks"));

    // Another DJ's tracks cannot go into a playlist.
    EXPECT_EQ(h.send("POST", "/api/playlists", {{"name", "X"}, {"source", "s"}, {"sourcePlaylistId", ""}, {"trackIds", QJsonArray{t1}}},
                     other.accessToken).status, 400);
    // The other DJ tries first, while the playlist still exists, so the 404 comes from ownership;
    // the owner's delete then succeeds.
    EXPECT_EQ(h.request("DELETE", QStringLiteral("/api/playlists/%1").arg(id), {}, other.accessToken).status, 404);
    EXPECT_EQ(h.request("DELETE", QStringLiteral("/api/playlists/%1").arg(id), {}, dj.accessToken).status, 200);
    EXPECT_TRUE(h.get("/api/playlists", dj.accessToken).json.value("playlists").toArray().isEmpty());
}

} // namespace
