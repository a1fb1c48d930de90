/*
 * Drives a running service over its HTTP port and checks what comes back. Where framing matters,
 * the tests write raw bytes and inspect the raw reply; elsewhere the harness builds the request
 * and hands back a parsed status and JSON. Each test starts its own harness, so neither journal
 * entries nor connections carry over from one test to the next.
 */
#include "ServiceHarness.h"

#include <gtest/gtest.h>

// The hand-written HTTP/1.1 layer: framing, limits and refusals.

TEST(HttpLayer, AnswersTwoRequestsOnOneKeepAliveConnection)
{
    ServiceHarness h;
    // Both requests go out in one write. The connection stays open after the replies, so the
    // predicate ends the read once two whole replies are in.
    const QByteArray out = h.raw("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                                 "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n",
                                 [](const QByteArray &r) { return wholeReplies(r) == 2; });
    EXPECT_EQ(out.count("HTTP/1.1 200 OK"), 2) << out.toStdString();
    EXPECT_EQ(out.count("{\"status\":\"ok\"}"), 2);
}

TEST(HttpLayer, RefusesMalformedAndUnsupportedRequests)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QByteArray status;
    };
    // Only the size is used: the case announces 2,097,152 bytes and sends none, so the 413 has to
    // come from the header alone.
    const QByteArray big(2 * 1024 * 1024, 'x');
    const Case cases[] = {
        {"garbage request line", "HELLO\r\n\r\n", "400"},
        {"lower-case method", "get /api/health HTTP/1.1\r\n\r\n", "400"},
        {"unknown version", "GET /api/health HTTP/2.0\r\n\r\n", "505"},
        {"folded header", "GET /api/health HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "400"},
        {"chunked body", "POST /api/events HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "501"},
        {"negative length", "POST /api/events HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "400"},
        {"oversized body", "POST /api/events HTTP/1.1\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n", "413"},
        {"head too large", "GET /" + QByteArray(20'000, 'a') + " HTTP/1.1\r\n\r\n", "431"},
        {"upgrade elsewhere", "GET /api/health HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "400"},
    };
    ServiceHarness h;
    for (const Case &c : cases) {
        const QByteArray out = h.raw(c.bytes); // each refusal closes the connection
        EXPECT_TRUE(out.startsWith("HTTP/1.1 " + c.status)) << c.name << ": " << out.left(200).toStdString();
        EXPECT_TRUE(out.contains("\"error\"")) << c.name;
    }
    // The service is still there afterwards.
    EXPECT_EQ(h.get("/api/health").status, 200);
}

TEST(HttpLayer, SendsContinueBeforeReadingAnAnnouncedBody)
{
    ServiceHarness h;
    // The length counts the 25 bytes of JSON plus the two trailing spaces, 27 in all. The
    // predicate waits for two replies because the interim 100 counts as one.
    const QByteArray out = h.raw("POST /api/auth/otp/send HTTP/1.1\r\nContent-Length: 27\r\nExpect: 100-continue\r\n\r\n"
                                 "{\"email\":\"x@example.com\"}  ",
                                 [](const QByteArray &r) { return wholeReplies(r) == 2; });
    EXPECT_TRUE(out.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK")) << out.toStdString();
}

TEST(HttpLayer, UnknownPathIs404AndWrongMethodIs405WithJsonError)
{
    ServiceHarness h;
    const auto missing = h.get("/api/nothing/here");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.error().isEmpty());
    const auto wrongMethod = h.request("DELETE", "/api/health");
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_FALSE(wrongMethod.error().isEmpty());
}

TEST(HttpLayer, JournalKeepsRequestsWithoutSecrets)
{
    ServiceHarness h;
    // Emptied first, so that the size check below counts just the request that follows.
    h.service().journal().clear();
    // The event was never created and the status is not looked at: the request must be journaled
    // whatever its outcome, body included, but without the header that carried the token.
    h.send("POST", "/api/events/x/dj-auth", {{"pin", "1"}}, QStringLiteral("secret-token"));
    const auto entries = h.service().journal().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().method, "POST");
    EXPECT_EQ(entries.first().path, "/api/events/x/dj-auth");
    EXPECT_EQ(entries.first().body, "{\"pin\":\"1\"}");
    for (const auto &header : entries.first().headers)
        EXPECT_NE(header.first, "authorization");
}
