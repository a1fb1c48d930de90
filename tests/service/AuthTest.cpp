/*
 * Drives the service's sign-in over HTTP and checks the status codes, tokens and account ids that
 * come back. Each test builds its own ServiceHarness, so codes, counters and sessions do not leak
 * between tests. Tests that need other limits or lifetimes change a ServiceConfig first and then
 * construct the harness from it. The usual path is to request a code, verify it, and use the
 * access token on a DJ route.
 */
#include "ServiceHarness.h"

#include <gtest/gtest.h>

TEST(Auth, CodeSignInGivesTokensThatOpenTheProfile)
{
    ServiceHarness h;
    // The capitals and the trailing space are part of the test: the profile must show the trimmed,
    // lower-case address, and the plain spelling must lead to the same djUuid.
    const auto s = h.signIn("DJ@Example.com ");
    ASSERT_FALSE(s.accessToken.isEmpty());
    EXPECT_FALSE(s.refreshToken.isEmpty());
    const auto profile = h.get("/api/dj/profile", s.accessToken);
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.json.value("uuid").toString(), s.djUuid);
    EXPECT_EQ(profile.json.value("email").toString(), "dj@example.com");

    // A second sign-in with the same address is the same account.
    EXPECT_EQ(h.signIn("dj@example.com").djUuid, s.djUuid);
}

TEST(Auth, WrongCodesAreCountedAndEndTheCode)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.otpMaxAttempts = 3;
    ServiceHarness h(config);
    h.send("POST", "/api/auth/otp/send", {{"email", "a@example.com"}});
    const QString code = h.get("/api/dev/otp?email=a@example.com").json.value("code").toString();
    ASSERT_EQ(code.size(), 6);
    // The real code could itself be 000000, so the guess switches to 111111 in that case and is
    // sure to be wrong.
    const QString wrong = code == "000000" ? "111111" : "000000";
    // With otpMaxAttempts at 3, the tries i = 0, 1 and 2 each answer 401 and use up the allowance.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.send("POST", "/api/auth/otp/verify", {{"email", "a@example.com"}, {"code", wrong}}).status, 401);
    // Now even the right code is refused: the code is used up.
    EXPECT_EQ(h.send("POST", "/api/auth/otp/verify", {{"email", "a@example.com"}, {"code", code}}).status, 429);
    // The 429 is given once. After it the code no longer exists, so the right digits answer 401
    // like a wrong code.
    EXPECT_EQ(h.send("POST", "/api/auth/otp/verify", {{"email", "a@example.com"}, {"code", code}}).status, 401);
}

TEST(Auth, CodeRequestsPerAddressAreLimited)
{
    ServiceConfig config = ServiceHarness::testConfig();
    // Two sends pass and the third answers 429, while another address still gets 200, so the count
    // is kept per address.
    config.otpSendsPerWindow = 2;
    ServiceHarness h(config);
    EXPECT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "b@example.com"}}).status, 200);
    EXPECT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "b@example.com"}}).status, 200);
    EXPECT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "b@example.com"}}).status, 429);
    EXPECT_EQ(h.send("POST", "/api/auth/otp/send", {{"email", "c@example.com"}}).status, 200);
}

TEST(Auth, ExpiredAccessTokenIs401AndRefreshGivesAWorkingOne)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.accessTokenLifetimeMs = 0; // every token is born expired
    ServiceHarness h(config);
    const auto s = h.signIn("dj@example.com");
    EXPECT_EQ(h.get("/api/dj/events", s.accessToken).status, 401);

    // The new lifetime goes to a second harness, which needs a sign-in of its own; from here on t
    // is the session in use.
    config.accessTokenLifetimeMs = 60'000;
    ServiceHarness fresh(config);
    const auto t = fresh.signIn("dj@example.com");
    const auto renewed = fresh.send("POST", "/api/auth/refresh", {{"refreshToken", t.refreshToken}});
    ASSERT_EQ(renewed.status, 200);
    const QString access = renewed.json.value("accessToken").toString();
    EXPECT_NE(access, t.accessToken);
    EXPECT_EQ(fresh.get("/api/dj/events", access).status, 200);
}

TEST(Auth, LogoutRevokesRefreshAndItsAccessTokens)
{
    ServiceHarness h;
    const auto s = h.signIn("dj@example.com");
    EXPECT_EQ(h.send("POST", "/api/auth/logout", {{"refreshToken", s.refreshToken}}).status, 200);
    // Only the refresh token was sent to logout, yet the access token from the same sign-in must
    // stop working too.
    EXPECT_EQ(h.send("POST", "/api/auth/refresh", {{"refreshToken", s.refreshToken}}).status, 401);
    EXPECT_EQ(h.get("/api/dj/profile", s.accessToken).status, 401);
}

TEST(Auth, BearerTokensThatCannotBeCheckedAreRefused)
{
    ServiceHarness h;
    const auto s = h.signIn("dj@example.com");
    // The last case is a live token of the wrong kind: a refresh token must not pass as a bearer
    // token.
    const QString cases[] = {QStringLiteral("apple-001234.abcdef"), QStringLiteral(""), QStringLiteral("jka_unknown"),
                             s.refreshToken};
    for (const QString &token : cases) {
        const auto r = h.get("/api/dj/profile", token);
        EXPECT_EQ(r.status, 401) << token.toStdString();
        EXPECT_FALSE(r.error().isEmpty());
    }
    EXPECT_EQ(h.get("/api/dj/profile").status, 401); // no header at all
    EXPECT_EQ(h.send("POST", "/api/auth/refresh", {{"refreshToken", "apple:001234"}}).status, 401);
}

TEST(Auth, CodeRouteAnswersOnlyInDevMode)
{
    ServiceConfig config = ServiceHarness::testConfig();
    config.devMode = false;
    ServiceHarness h(config);
    // A code is requested first, so the 404 cannot be explained by there being no code to show.
    h.send("POST", "/api/auth/otp/send", {{"email", "a@example.com"}});
    EXPECT_EQ(h.get("/api/dev/otp?email=a@example.com").status, 404);
}

TEST(Auth, MalformedBodiesAre400)
{
    ServiceHarness h;
    struct Case
    {
        const char *path;
        QByteArray body;
    };
    // The bodies fail at different depths: a missing field, a number where text belongs, text that
    // is no address, an array instead of an object, and text that is not JSON.
    const Case cases[] = {
        {"/api/auth/otp/send", "{}"},
        {"/api/auth/otp/send", "{\"email\":42}"},
        {"/api/auth/otp/send", "{\"email\":\"not-an-address\"}"},
        {"/api/auth/otp/verify", "{\"email\":\"a@example.com\"}"},
        {"/api/auth/otp/verify", "[\"a@example.com\",\"123456\"]"},
        {"/api/auth/refresh", "not json"},
        {"/api/auth/logout", ""},
    };
    for (const Case &c : cases) {
        // request() takes the raw bytes, which lets bodies through that could not be written as a
        // JSON object.
        const auto r = h.request("POST", c.path, c.body);
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body.toStdString();
        EXPECT_FALSE(r.error().isEmpty());
    }
}
