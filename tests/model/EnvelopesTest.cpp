/*
 * Checks the outer objects of server replies: which keys each needs, and how an error inside a
 * list is reported. The helper outcome reduces a decode to "ok" or the error path, so most cases
 * fit on one line. Replies with optional parts are also encoded and decoded again, to show that
 * absent values stay absent and present ones survive.
 */
#include "model/Envelopes.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// "ok", or the path of the decoding error.
template <typename T>
QString outcome(const char *json)
{
    const auto r = json::decode<T>(QByteArray(json));
    return r.ok() ? QStringLiteral("ok") : r.error().path;
}

} // namespace

TEST(Envelopes, TracksLibraryId)
{
    struct Case {
        const char *json;
        std::optional<qint64> libraryId;
    };
    // Only the snake_case library_id is read. The camelCase spelling is ignored like any unknown
    // key, so that row leaves the id empty instead of giving 4.
    const Case cases[] = {
        {R"({"tracks":[]})", std::nullopt},
        {R"({"tracks":[],"library_id":null})", std::nullopt},
        {R"({"tracks":[],"libraryId":4})", std::nullopt},
        {R"({"tracks":[],"library_id":4})", 4},
    };
    for (const Case &c : cases) {
        const auto r = json::decode<TracksResponse>(c.json);
        // Stops the test before r is dereferenced, since a failed decode holds no reply to
        // compare.
        ASSERT_TRUE(r.ok()) << c.json;
        EXPECT_EQ(r->libraryId, c.libraryId) << c.json;
    }

    TracksResponse t;
    t.libraryId = 9;
    Track track;
    track.id = 3;
    track.title = QStringLiteral("Blue Monday");
    track.artist = QStringLiteral("Ordnung");
    t.tracks = {track};
    const QByteArray bytes = json::encodeToBytes(t);
    EXPECT_TRUE(bytes.contains("\"library_id\":9"));
    const auto back = json::decode<TracksResponse>(bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, t);
}

TEST(Envelopes, RequiredKeysAndElementFailures)
{
    const QString ok = QStringLiteral("ok");
    EXPECT_EQ(outcome<HealthResponse>(R"({"status":"ok"})"), ok);
    EXPECT_EQ(outcome<HealthResponse>(R"({})"), QStringLiteral("status"));
    // A required key must hold a value: null fails with the same path as a missing key.
    EXPECT_EQ(outcome<HealthResponse>(R"({"status":null})"), QStringLiteral("status"));
    EXPECT_EQ(outcome<RequestsResponse>(R"({"requests":[]})"), ok);
    EXPECT_EQ(outcome<RequestsResponse>(R"({"requests":{}})"), QStringLiteral("requests"));
    // The first request is complete, so the path must name index 1, and title as the first
    // required key the second one lacks.
    EXPECT_EQ(outcome<RequestsResponse>(
                  R"({"requests":[{"id":1,"title":"t","artist":"a","status":"played","created_at":"x"},{"id":2}]})"),
              QStringLiteral("requests[1].title"));
    // A message is strict about is_read and fails on text, whereas a notification would read the
    // same value as unread.
    EXPECT_EQ(outcome<MessagesResponse>(R"({"messages":[{"id":1,"content":"c","created_at":"x","is_read":"no"}]})"),
              QStringLiteral("messages[0].is_read"));
    EXPECT_EQ(outcome<MessagesResponse>(R"({})"), QStringLiteral("messages"));
    EXPECT_EQ(outcome<TracksResponse>(R"({"tracks":[{"id":1,"title":"t"}]})"), QStringLiteral("tracks[0].artist"));
    EXPECT_EQ(outcome<TracksResponse>(R"({"library_id":2})"), QStringLiteral("tracks"));
    EXPECT_EQ(outcome<UploadImageResponse>(R"({"url":5})"), QStringLiteral("url"));
    // deleted takes a number, not a text holding one.
    EXPECT_EQ(outcome<DeleteResponse>(R"({"deleted":3})"), ok);
    EXPECT_EQ(outcome<DeleteResponse>(R"({"deleted":"3"})"), QStringLiteral("deleted"));
}

TEST(Envelopes, AppVersion)
{
    // hasUpdate is the one key this reply cannot do without, even when a version is given.
    EXPECT_EQ(outcome<AppVersionResponse>(R"({"version":"2.0"})"), QStringLiteral("hasUpdate"));

    const auto bare = json::decode<AppVersionResponse>(R"({"hasUpdate":false,"notes":null})");
    ASSERT_TRUE(bare.ok());
    // The null notes are not written back, so the output holds hasUpdate alone.
    EXPECT_EQ(json::encodeToBytes(*bare), QByteArray(R"({"hasUpdate":false})"));

    // Sets each optional text, so the round trip covers the opposite case to the bare reply above.
    AppVersionResponse full {true, QStringLiteral("2.1"), QStringLiteral("Fixes"), QStringLiteral("https://x/y"),
                             QStringLiteral("2024-06-01T00:00:00Z")};
    const auto back = json::decode<AppVersionResponse>(json::encodeToBytes(full));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, full);
}
