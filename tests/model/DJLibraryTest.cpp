/*
 * Checks how playlists, libraries and upload replies are decoded, with most attention on the
 * playlist's origin. A playlist needs only its id and fills the rest with defaults, while the
 * summary records for libraries and created playlists require more. An older key for rekordbox
 * playlists is still read and folded into the general source fields, but is not written again.
 * List replies are all or nothing: one bad library, playlist or nested track fails the reply with
 * a path leading to it.
 */
#include "model/DJLibrary.h"

#include "DecodeOutcome.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(ServerPlaylist, MinimalObjectTakesDefaults)
{
    const auto p = json::decode<ServerPlaylist>(R"({"id":3})");
    ASSERT_TRUE(p.ok());
    ServerPlaylist expected;
    expected.id = 3;
    EXPECT_EQ(*p, expected);
    EXPECT_FALSE(p->tracks.has_value());

    // An empty track list differs from no track list: the first holds a value with no elements,
    // the second holds none. Equality must tell them apart, and null counts as no list.
    const auto empty = json::decode<ServerPlaylist>(R"({"id":3,"tracks":[]})");
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->tracks.has_value());
    EXPECT_TRUE(empty->tracks->isEmpty());
    EXPECT_NE(*empty, expected);
    EXPECT_FALSE(json::decode<ServerPlaylist>(R"({"id":3,"tracks":null})")->tracks.has_value());
}

TEST(ServerPlaylist, OriginRule)
{
    struct Case {
        const char *name;
        const char *json;
        const char *source;
        const char *sourcePlaylistId;
    };
    // The source decides which id is used. In the first row it is empty, so the older key wins:
    // the source becomes rekordbox and 42 replaces "x". In the second, serato is set, so "s" stays
    // and 42 is ignored. Without either, as in the third, "x" is dropped, because an id without a
    // source is not kept.
    const Case cases[] = {
        {"older rekordbox key fills an empty source",
         R"({"id":1,"source":"","source_playlist_id":"x","rekordbox_playlist_id":"42"})", "rekordbox", "42"},
        {"a source keeps its own id", R"({"id":1,"source":"serato","source_playlist_id":"s","rekordbox_playlist_id":"42"})",
         "serato", "s"},
        {"no source and no older key", R"({"id":1,"source_playlist_id":"x"})", "", ""},
        {"null source with older key", R"({"id":1,"source":null,"rekordbox_playlist_id":"9"})", "rekordbox", "9"},
    };
    for (const Case &c : cases) {
        const auto p = json::decode<ServerPlaylist>(QByteArray(c.json));
        ASSERT_TRUE(p.ok()) << c.name;
        EXPECT_EQ(p->source, QString::fromUtf8(c.source)) << c.name;
        EXPECT_EQ(p->sourcePlaylistId, QString::fromUtf8(c.sourcePlaylistId)) << c.name;
        EXPECT_FALSE(p->toJson().contains(QStringLiteral("rekordbox_playlist_id"))) << c.name;
    }
    // Null or a missing older key is fine, but a number is refused even though it looks like a
    // usable id.
    EXPECT_EQ(test::decodeOutcome<ServerPlaylist>(R"({"id":1,"rekordbox_playlist_id":42})"),
              QStringLiteral("rekordbox_playlist_id"));
}

TEST(ServerPlaylist, RoundTripWithTracks)
{
    const auto p = json::decode<ServerPlaylist>(
        R"({"id":8,"event_id":"e","name":"Warm-up","source":"rekordbox","source_playlist_id":"17","track_count":1,)"
        R"("created_at":"c","tracks":[{"id":1,"title":"T","artist":"A","folder_path":"/m/t.mp3"}]})");
    ASSERT_TRUE(p.ok());
    const QJsonObject o = p->toJson();
    // Eight keys go in and eight must come out, including the optional created_at and tracks.
    EXPECT_EQ(o.size(), 8);
    const auto back = json::decode<ServerPlaylist>(json::encodeToBytes(*p));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, *p);

    // Without a creation time or a track list the encoder leaves those keys out, which keeps the
    // difference between no list and an empty one across a round trip.
    ServerPlaylist bare;
    EXPECT_FALSE(bare.toJson().contains(QStringLiteral("tracks")));
    EXPECT_FALSE(bare.toJson().contains(QStringLiteral("created_at")));
}

TEST(LibraryRecords, WholeReplyFailsOnOneBadPart)
{
    struct Case {
        const char *name;
        QString outcome;
        QString expected;
    };
    const QString ok = QStringLiteral("ok");
    // The same field can follow different rules: track_count is required for a library, but may be
    // null in a full playlist. Likewise a name may be missing from a playlist in a list, but not
    // from the reply to creating one.
    const Case cases[] = {
        {"library list", test::decodeOutcome<LibrariesResponse>(R"({"libraries":[{"id":1,"name":"Main","track_count":20}]})"), ok},
        {"library without track_count", test::decodeOutcome<LibrariesResponse>(R"({"libraries":[{"id":1,"name":"Main"}]})"),
         QStringLiteral("libraries[0].track_count")},
        {"playlist list", test::decodeOutcome<PlaylistsResponse>(R"({"playlists":[{"id":1},{"id":2,"track_count":null}]})"), ok},
        {"playlist with a bad track",
         test::decodeOutcome<PlaylistsResponse>(R"({"playlists":[{"id":1,"tracks":[{"id":1,"title":"t","artist":2}]}]})"),
         QStringLiteral("playlists[0].tracks[0].artist")},
        {"playlist name as number", test::decodeOutcome<PlaylistsResponse>(R"({"playlists":[{"id":1,"name":5}]})"),
         QStringLiteral("playlists[0].name")},
        {"created without playlist", test::decodeOutcome<CreatePlaylistResponse>(R"({"success":true})"),
         QStringLiteral("playlist")},
        {"created payload without name", test::decodeOutcome<CreatePlaylistResponse>(R"({"playlist":{"id":4}})"),
         QStringLiteral("playlist.name")},
        {"upload without imported", test::decodeOutcome<ImportTracksResponse>(R"({"library_id":3})"), QStringLiteral("imported")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.name;
}

TEST(LibraryRecords, OptionalReplies)
{
    const auto upload = json::decode<ImportTracksResponse>(R"({"imported":0})");
    ASSERT_TRUE(upload.ok());
    // Zero imported tracks is a valid reply and must not be mistaken for a missing count; only
    // library_id may be absent.
    EXPECT_EQ(*upload, (ImportTracksResponse {0, std::nullopt}));

    const auto created = json::decode<CreatePlaylistResponse>(R"({"playlist":{"id":4,"name":"P","track_count":0}})");
    ASSERT_TRUE(created.ok());
    // success is optional here, so a caller should treat the presence of the playlist as the
    // result. Being absent, it is also not written below.
    EXPECT_FALSE(created->success.has_value());
    EXPECT_EQ(created->playlist.trackCount, 0);
    EXPECT_EQ(json::encodeToBytes(*created), QByteArray(R"({"playlist":{"id":4,"name":"P","track_count":0}})"));
}
