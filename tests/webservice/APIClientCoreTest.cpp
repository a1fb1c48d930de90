/*
 * Drives the API client against a fake HTTP server and checks both ends: the requests that arrived
 * and the result or failure handed back. A typical test points the settings at a server's base
 * URL, queues replies by method and path, runs the returned coroutine to its end with run() and
 * then reads the recorded requests. Replies queued for the same method and path go out in the
 * order they were queued, which is how a refusal followed by a repeat is staged. The client and
 * the test share one token source, so a test sets the tokens before the call and reads the
 * renewals after it. The error texts and the status check are tested directly, without a server.
 */
#include "TestSupport.h"

#include "webservice/APIClient.h"

#include "model/LocalizedString.h"
#include "platform/Log.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::webservice;
using test::FakeHttpServer;
using test::run;

namespace {

// GoogleTest builds a new fixture for each test, so requests and tokens do not carry over between
// tests. Inside a test that loops over cases they do, and the loop has to reset them itself.
class APIClientCore : public ::testing::Test {
protected:
    // The body runs once the members below exist, so the server already has a base URL to hand
    // out.
    APIClientCore()
    {
        test::pointSettingsAt(server.baseUrl());
        client.setTokenSource(&tokens);
    }

    // Member order matters: members are destroyed in reverse, so the client goes first, while the
    // token source it was given a pointer to and the server are still there.
    test::TestPreferences preferences;
    FakeHttpServer server;
    test::FixedTokens tokens;
    APIClient client;
};

// The comparison is exact, down to the en dash in the unauthorized text. A bare server error
// carries its status in the log text (500), while a server message shows only the service's words:
// the 409 does not appear.
TEST(APIErrorText, Descriptions)
{
    EXPECT_EQ(APIError::serverError(500).logText(), QStringLiteral("Server error (500)"));
    EXPECT_EQ(APIError::serverMessage(409, QStringLiteral("Schon vergeben")).logText(), QStringLiteral("Schon vergeben"));
    EXPECT_EQ(APIError::unauthorized().logText(), QStringLiteral("Authentication failed \u2013 check your DJ PIN"));
    EXPECT_EQ(APIError::notFound().logText(), QStringLiteral("Event not found"));
    EXPECT_EQ(APIError::invalidURL().logText(), QStringLiteral("Invalid server URL"));
    EXPECT_EQ(APIError::invalidResponse().logText(), QStringLiteral("Invalid server response"));
    EXPECT_EQ(APIError::noActiveEvent().logText(), QStringLiteral("No active event selected"));
}

// Calls the status check directly with a status and an optional body. An expected value of nothing
// means the answer passes as a success.
TEST(APIClientStatusCheck, Table)
{
    // Two kinds of absence are kept apart: a body that is not handed in becomes a null pointer,
    // while an empty body is a pointer to an empty array.
    struct Case {
        const char *name;
        std::optional<int> status;
        std::optional<QByteArray> body;  // nothing: the body is not handed in
        std::optional<APIError> expected;
    };
    // The same text goes with several statuses to show where it is read: 401, 409 and 500 turn it
    // into a server message, 404 stays "not found" and 299 is a success regardless.
    const QByteArray withText = R"({"error":"Nope"})";
    // The service's text counts only when the body is a JSON object whose "error" is a string.
    // {"error":5}, a list or HTML falls back to the error of the bare status, so 401 gives
    // unauthorized and 500 gives serverError(500). A 302 is an error too, as only the 2xx cases
    // pass.
    const Case cases[] = {
        {"not http", std::nullopt, std::nullopt, APIError::invalidResponse()},
        {"200", 200, std::nullopt, std::nullopt},
        {"204 empty", 204, QByteArray(), std::nullopt},
        {"299", 299, withText, std::nullopt},
        {"404 with text", 404, withText, APIError::notFound()},
        {"401 body not handed in", 401, std::nullopt, APIError::unauthorized()},
        {"401 with text", 401, withText, APIError::serverMessage(401, QStringLiteral("Nope"))},
        {"401 empty object", 401, QByteArray("{}"), APIError::unauthorized()},
        {"401 list", 401, QByteArray(R"(["error"])"), APIError::unauthorized()},
        {"401 number", 401, QByteArray(R"({"error":5})"), APIError::unauthorized()},
        {"500 not json", 500, QByteArray("<html>"), APIError::serverError(500)},
        {"500 number", 500, QByteArray(R"({"error":5})"), APIError::serverError(500)},
        {"500 with text", 500, withText, APIError::serverMessage(500, QStringLiteral("Nope"))},
        {"500 text not handed in", 500, std::nullopt, APIError::serverError(500)},
        {"302", 302, QByteArray(), APIError::serverError(302)},
        {"409 with text", 409, withText, APIError::serverMessage(409, QStringLiteral("Nope"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<APIError> result = APIClient::validateResponse(c.status, c.body ? &*c.body : nullptr);
        EXPECT_EQ(result, c.expected);
    }
}

// Sends each generic operation to the same path and compares the request with its table row: a
// content type goes out only with a body, and the token only with the authorized operations.
TEST_F(APIClientCore, GenericOperationsSendTheirMethodHeadersAndBody)
{
    tokens.bearer = QStringLiteral("tok-1");
    // The handler gives the same answer whatever is asked, so no reply has to be queued per case.
    server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply {200, "{\"ok\":true}"}; });
    const QMap<QString, QString> map {{QStringLiteral("k"), QStringLiteral("v")}};
    const QByteArray raw = R"({"raw":1})";

    struct Case {
        const char *name;
        // A function rather than a started task: the request must not begin before the loop has
        // cleared the server.
        std::function<QCoro::Task<ApiResult<QByteArray>>()> call;
        QByteArray method;
        bool contentType;
        bool authorization;
        QByteArray body;
    };
    const Case cases[] = {
        {"getWithoutAuth", [&] { return client.getWithoutAuth(QStringLiteral("/api/a")); }, "GET", false, false, ""},
        {"postWithoutAuth", [&] { return client.postWithoutAuth(QStringLiteral("/api/a"), map); }, "POST", true, false, R"({"k":"v"})"},
        {"authorizedGet", [&] { return client.authorizedGet(QStringLiteral("/api/a")); }, "GET", false, true, ""},
        {"authorizedPatch", [&] { return client.authorizedPatch(QStringLiteral("/api/a"), raw); }, "PATCH", true, true, raw},
        {"authorizedPost", [&] { return client.authorizedPost(QStringLiteral("/api/a"), raw); }, "POST", true, true, raw},
        {"authorizedPut", [&] { return client.authorizedPut(QStringLiteral("/api/a"), raw); }, "PUT", true, true, raw},
        {"authorizedDelete", [&] { return client.authorizedDelete(QStringLiteral("/api/a")); }, "DELETE", false, true, ""},
        {"authorizedPostStrings", [&] { return client.authorizedPostStrings(QStringLiteral("/api/a"), map); }, "POST", true, true, R"({"k":"v"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's request, so that the count of 1 and first() below speak of
        // this case alone.
        server.clear();
        const ApiResult<QByteArray> result = run(c.call());
        // Has to stop the test on a failure, because the next line dereferences the result.
        ASSERT_TRUE(result.ok()) << result.failure().logText().toStdString();
        EXPECT_EQ(*result, QByteArray("{\"ok\":true}"));
        ASSERT_EQ(server.requests().size(), 1);
        const FakeHttpServer::Request &request = server.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, QByteArray("/api/a"));
        EXPECT_EQ(request.hasHeader("Content-Type"), c.contentType);
        if (c.contentType) {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        }
        // A missing header reads as an empty array here, so the operations without authorization
        // are compared with QByteArray().
        EXPECT_EQ(request.header("Authorization"), c.authorization ? QByteArray("Bearer tok-1") : QByteArray());
        EXPECT_EQ(request.body, c.body);
    }
}

// Four operations meet four different refusals on one path, which shows that the outcome depends
// on the operation as well as on the status.
TEST_F(APIClientCore, RefusalsByOperation)
{
    // Only the operations that hand the body to the status check see the
    // service's text; a 401 on an authorised request that cannot renew (no
    // refresh token here) is unauthorized, its text unread.
    server.reply("GET", "/api/x", {401, R"({"error":"Token abgelaufen"})"});
    // Unlike the plain 401 above, this reply marks the token itself as refused, the case in which
    // a renewal would be tried if there were a refresh token.
    server.reply("POST", "/api/x", FakeHttpServer::tokenRefused(R"({"error":"Token abgelaufen"})"));
    server.reply("DELETE", "/api/x", {500, R"({"error":"Datenbank weg"})"});
    server.reply("PATCH", "/api/x", {404, R"({"error":"Kein Event"})"});

    const ApiResult<QByteArray> get = run(client.getWithoutAuth(QStringLiteral("/api/x")));
    ASSERT_FALSE(get.ok());
    EXPECT_TRUE(get.failure().is(APIError::Kind::Unauthorized));

    const ApiResult<QByteArray> post = run(client.authorizedPost(QStringLiteral("/api/x"), "{}"));
    ASSERT_FALSE(post.ok());
    EXPECT_TRUE(post.failure().is(APIError::Kind::Unauthorized));

    const ApiResult<QByteArray> del = run(client.authorizedDelete(QStringLiteral("/api/x")));
    ASSERT_FALSE(del.ok());
    // DELETE hands its body in, so the text of the 500 reaches the caller as a server message.
    EXPECT_EQ(*del.failure().apiError(), APIError::serverMessage(500, QStringLiteral("Datenbank weg")));

    const ApiResult<QByteArray> patch = run(client.authorizedPatch(QStringLiteral("/api/x"), "{}"));
    ASSERT_FALSE(patch.ok());
    // A 404 maps to NotFound before any text counts, so "Kein Event" is not passed on.
    EXPECT_TRUE(patch.failure().is(APIError::Kind::NotFound));

    // One request per operation: no exchange was attempted and nothing was repeated.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_TRUE(tokens.renewed.isEmpty());
}

// Runs every operation through every case, so that the renewal behaves the same for all five
// methods. The full path is: request refused, refresh token exchanged, request repeated with the
// new token; each case ends it at a certain step.
TEST_F(APIClientCore, AuthorisedRequestsRenewOnceAndRepeatOnce)
{
    struct Case {
        const char *name;
        // Nothing here means there is no refresh token, which ends the path after the first
        // request.
        std::optional<QString> refreshToken;
        // The exchange and retry replies are left empty in cases that end before they would be
        // asked for.
        FakeHttpServer::Reply exchange;
        FakeHttpServer::Reply retry;
        int expectedRequests; // 1: refused only; 2: and the exchange; 3: and the repeat
        bool ok;
        // The failure when not ok: unauthorized, or else the exchange's own
        // (the service could not take it, so the sign-in still stands).
        std::optional<APIError> exchangeFailure = std::nullopt;
        // Otherwise the failure's kind: the sign-in ended only when the exchange was refused.
        APIError::Kind failure = APIError::Kind::Unauthorized;
    };
    // The line between a refused exchange and a service fault runs between 499 and 500: 499 ends
    // the sign-in as unauthorized, 500 comes back as serverError(500). A 200 without an access
    // token counts as refused as well.
    const Case cases[] = {
        {"no refresh token", std::nullopt, {}, {}, 1, false},
        {"exchange refused", QStringLiteral("rt"), {401, R"({"error":"revoked"})"}, {}, 2, false},
        {"exchange answer without token", QStringLiteral("rt"), {200, "{}"}, {}, 2, false},
        {"exchange met a service fault",
         QStringLiteral("rt"),
         {503, R"({"error":"maintenance"})"},
         {},
         2,
         false,
         APIError::serverError(503)},
        // 500 is the first status of a service fault: the sign-in stands.
        {"exchange met a 500",
         QStringLiteral("rt"),
         {500, R"({"error":"database gone"})"},
         {},
         2,
         false,
         APIError::serverError(500)},
        {"exchange refused with 499", QStringLiteral("rt"), {499, R"({"error":"closed"})"}, {}, 2, false},
        {"retry succeeds",
         QStringLiteral("rt"),
         {200, R"({"accessToken":"new-tok"})"},
         {200, R"({"events":[]})"},
         3,
         true},
        // A 401 to the repeat, whatever text it carries, refused the token
        // just renewed (aged on a slow way): not an ended sign-in.
        {"retry still 401",
         QStringLiteral("rt"),
         {200, R"({"accessToken":"new-tok"})"},
         FakeHttpServer::tokenRefused(R"({"error":"x"})"),
         3,
         false,
         std::nullopt,
         APIError::Kind::TokenRefusedAgain},
    };
    // The body is listed beside the call that sends it, so that the repeated request can be
    // compared with it; nothing stands for an empty body.
    struct Operation {
        QByteArray method;
        std::optional<QByteArray> body;
        std::function<QCoro::Task<ApiResult<QByteArray>>(APIClient &)> call;
    };
    const QString path = QStringLiteral("/api/dj/events");
    const Operation operations[] = {
        {"GET", std::nullopt, [path](APIClient &c) { return c.authorizedGet(path); }},
        {"POST", QByteArray(R"({"a":1})"), [path](APIClient &c) { return c.authorizedPost(path, R"({"a":1})"); }},
        {"PATCH", QByteArray(R"({"b":2})"), [path](APIClient &c) { return c.authorizedPatch(path, R"({"b":2})"); }},
        {"PUT", QByteArray(R"({"c":3})"), [path](APIClient &c) { return c.authorizedPut(path, R"({"c":3})"); }},
        {"DELETE", std::nullopt, [path](APIClient &c) { return c.authorizedDelete(path); }},
    };
    for (const Operation &operation : operations) {
        for (const Case &c : cases) {
            SCOPED_TRACE(operation.method.toStdString() + " / " + c.name);
            // A new server for each run: a case that ends early leaves its retry reply queued, and
            // on a shared server the next run would receive it.
            test::FakeHttpServer local;
            test::pointSettingsAt(local.baseUrl());
            // The token source outlives the single run, so it is put back to the same start.
            // Otherwise the renewals would pile up and the check for exactly one "new-tok" would
            // fail.
            tokens.bearer = QStringLiteral("old-tok");
            tokens.refresh = c.refreshToken;
            tokens.renewed.clear();
            // Order matters: the refusal must be queued before the retry reply, since both wait on
            // the same method and path.
            local.reply(operation.method, "/api/dj/events", FakeHttpServer::tokenRefused());
            local.reply(operation.method, "/api/dj/events", c.retry);
            local.reply("POST", "/api/auth/refresh", c.exchange);

            // Starts before the call and ends with the run, so only this run's log lines are
            // counted.
            log::Capture capture;
            const ApiResult<QByteArray> result = run(operation.call(client));
            const QString line = QString::fromLatin1(operation.method) + QStringLiteral(" /api/dj/events");
            QStringList expectedLines {line, QStringLiteral("POST /api/auth/refresh"), line};
            // Cuts the full path to the expected length: 1 keeps the refused request, 2 adds the
            // exchange, 3 the repeat, whose line equals the first.
            expectedLines = expectedLines.mid(0, c.expectedRequests);
            EXPECT_EQ(local.requestLines(), expectedLines);
            EXPECT_EQ(result.ok(), c.ok);
            // When the service could not take the exchange, the caller gets that failure, such as
            // the 503, and not the 401 that led to it.
            if (!result.ok() && c.exchangeFailure) {
                ASSERT_NE(result.failure().apiError(), nullptr);
                EXPECT_EQ(*result.failure().apiError(), *c.exchangeFailure);
                // The DJ must not be told that the session expired while the sign-in still stands.
                EXPECT_NE(result.failure().localizedDescription(preferences.store()),
                          localizedString(QStringLiteral("error_session_expired"), preferences.store()));
            } else if (!result.ok()) {
                EXPECT_TRUE(result.failure().is(c.failure));
                // Only Unauthorized may show the session-expired text; for TokenRefusedAgain the
                // comparison below must come out false.
                const bool expired = c.failure == APIError::Kind::Unauthorized;
                EXPECT_EQ(result.failure().localizedDescription(preferences.store())
                              == localizedString(QStringLiteral("error_session_expired"), preferences.store()),
                          expired);
                EXPECT_FALSE(result.failure().mayHaveActed()) << "a refused request did nothing";
            }
            // One base-URL line for the request and one for the exchange; none for the repeat.
            EXPECT_EQ(capture.lines().filter(QStringLiteral("[APIClient] serverUrl: ")).size(), c.expectedRequests >= 2 ? 2 : 1);

            // The size is tested again because the expectation on the request lines does not stop
            // the run, and at(1) needs two requests.
            if (c.expectedRequests >= 2 && local.requests().size() >= 2) {
                const FakeHttpServer::Request &exchange = local.requests().at(1);
                EXPECT_EQ(test::jsonObject(exchange.body), QJsonObject({{QStringLiteral("refreshToken"), QStringLiteral("rt")}}));
                // The exchange is authorised by the refresh token in its body, so the refused
                // bearer token must not go along.
                EXPECT_FALSE(exchange.hasHeader("Authorization"));
            }
            if (c.expectedRequests == 3 && local.requests().size() == 3) {
                EXPECT_EQ(local.requests().at(0).header("Authorization"), QByteArray("Bearer old-tok"));
                EXPECT_EQ(local.requests().at(2).header("Authorization"), QByteArray("Bearer new-tok"));
                // The repeat is the same request: same body, same content type.
                EXPECT_EQ(local.requests().at(2).body, operation.body.value_or(QByteArray()));
                EXPECT_EQ(local.requests().at(2).header("Content-Type"), local.requests().at(0).header("Content-Type"));
                // Exactly one renewal reached the token source, even when the repeat was refused
                // too.
                EXPECT_EQ(tokens.renewed, QStringList {QStringLiteral("new-tok")});
            }
            if (c.ok) {
                EXPECT_EQ(*result, QByteArray(R"({"events":[]})"));
            }
        }
    }
}

// Sends the same account reset through different refusals and checks which of them lead to an
// exchange and a repeat.
TEST_F(APIClientCore, OnlyARefusedTokenIsRenewed)
{
    // A wrong e-mail code answered as a refused token would cost a second
    // try and tell the DJ the sign-in expired; the challenge decides.
    using Header = QPair<QByteArray, QByteArray>;
    struct Case {
        const char *name;
        FakeHttpServer::Reply refusal;
        // When true, the call ends well and the expected error is not looked at, so those rows
        // carry unknownError as a filler.
        bool renews;
        APIError expected; // when it does not renew
    };
    // Only a Bearer challenge whose error is invalid_token renews; quotes and the case of the
    // header name or scheme make no difference. The insufficient_scope row has invalid_token in
    // its description, so searching the whole header for that word would renew wrongly. With
    // attemptsLeft 0 the answer is still wrongCode(0); only the code_expired answer becomes
    // codeExpired.
    const Case cases[] = {
        {"token refused", FakeHttpServer::tokenRefused(), true, APIError::unknownError()},
        {"token refused, bare value", {401, "{}", "application/json", {Header("www-authenticate", "bearer error=invalid_token")}},
         true, APIError::unknownError()},
        {"401 without challenge", {401, R"({"error":"wrong PIN"})"}, false, APIError::serverMessage(401, "wrong PIN")},
        {"challenge without error", {401, R"({"error":"x"})", "application/json", {Header("WWW-Authenticate", R"(Bearer realm="jukora")")}},
         false, APIError::serverMessage(401, "x")},
        {"another error", {401, R"({"error":"y"})", "application/json",
                           {Header("WWW-Authenticate", R"(Bearer error="insufficient_scope", error_description="invalid_token")")}},
         false, APIError::serverMessage(401, "y")},
        {"wrong code", {422, R"({"error":"the code is wrong","code":"wrong_code","attemptsLeft":4})"}, false,
         APIError::wrongCode(4)},
        {"last wrong code", {422, R"({"error":"the code is wrong","code":"wrong_code","attemptsLeft":0})"}, false,
         APIError::wrongCode(0)},
        {"code used up", {429, R"({"error":"too many","code":"code_expired"})"}, false, APIError::codeExpired()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer local;
        test::pointSettingsAt(local.baseUrl());
        tokens.bearer = QStringLiteral("tok-1");
        tokens.refresh = QStringLiteral("rt");
        tokens.renewed.clear();
        local.reply("POST", "/api/migrate/reset", c.refusal);
        // This reply and the exchange below are queued for every case. A case that renewed when it
        // should not would then succeed, and the checks below would notice.
        local.reply("POST", "/api/migrate/reset", {200, R"({"success":true})"});
        local.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"tok-2"})"});
        const ApiStatus result = run(client.resetAccount(QStringLiteral("123456")));
        if (c.renews) {
            EXPECT_TRUE(result.ok());
            // The refused request, the exchange and the repeat.
            EXPECT_EQ(local.requests().size(), 3);
            continue;
        }
        // A single line means that the refusal was final: no exchange and no second try with the
        // same code.
        EXPECT_EQ(local.requestLines(), QStringList {QStringLiteral("POST /api/migrate/reset")});
        ASSERT_FALSE(result.ok());
        ASSERT_NE(result.failure().apiError(), nullptr);
        EXPECT_EQ(*result.failure().apiError(), c.expected);
    }

    // The remaining checks need no server: they compare the texts shown to the DJ, which come from
    // the failure and the language in the preferences.
    EXPECT_EQ(ApiFailure(APIError::wrongCode(3)).localizedDescription(preferences.store()),
              localizedCount(QStringLiteral("error_wrong_code"), 3, preferences.store()));
    // The text for a single remaining try must still name the number.
    EXPECT_TRUE(ApiFailure(APIError::wrongCode(1)).localizedDescription(preferences.store()).contains(QLatin1Char('1')));
    EXPECT_NE(ApiFailure(APIError::wrongCode(2)).localizedDescription(preferences.store()),
              localizedString(QStringLiteral("error_session_expired"), preferences.store()));
    EXPECT_EQ(ApiFailure(APIError::codeExpired()).localizedDescription(preferences.store()),
              localizedString(QStringLiteral("error_code_expired"), preferences.store()));
}

// The 401 here has no challenge, yet it leads to a renewal, because the request went out without a
// token. With a token, the same plain 401 would be final, as the test above shows.
TEST_F(APIClientCore, WithoutTokenNoAuthorizationHeaderButStillRenews)
{
    tokens.bearer.reset();
    tokens.refresh = QStringLiteral("rt");
    server.reply("GET", "/api/dj/profile", {401, "{}"});
    server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"u"})"});
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"fresh"})"});
    const ApiResult<QByteArray> result = run(client.authorizedGet(QStringLiteral("/api/dj/profile")));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_FALSE(server.requests().at(0).hasHeader("Authorization"));
    // The repeat carries the token from the exchange, although the first request had none to
    // replace.
    EXPECT_EQ(server.requests().at(2).header("Authorization"), QByteArray("Bearer fresh"));
}

// Checks the logged base URL, and that one client follows a change of the settings without being
// rebuilt.
TEST_F(APIClientCore, BaseUrlLogLineAndServerSwitch)
{
    // A 204 has no body, and the result is a success holding an empty array, not a failure.
    server.reply("GET", "/api/health", {204, ""});
    log::Capture capture;
    const ApiResult<QByteArray> empty = run(client.getWithoutAuth(QStringLiteral("/api/health")));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());
    // Comparing whole lists also proves that one request logs the line just once.
    EXPECT_EQ(capture.lines().filter(QStringLiteral("[APIClient]")),
              QStringList {QStringLiteral("[APIClient] serverUrl: ") + server.baseUrl() + QStringLiteral(" (devMode=true, mode=dedicated)")});

    // The next request reads the settings again.
    FakeHttpServer other;
    other.reply("GET", "/api/health", {200, R"({"status":"ok"})"});
    test::pointSettingsAt(other.baseUrl());
    ASSERT_TRUE(run(client.getWithoutAuth(QStringLiteral("/api/health"))).ok());
    // The first server's count stays at 1, so the second request went to the new address alone.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(other.requests().size(), 1);

    // A base URL ending in "/" is joined as it is; the network layer sends the
    // doubled slash as one.
    test::pointSettingsAt(other.baseUrl() + QStringLiteral("/"));
    ASSERT_TRUE(run(client.getWithoutAuth(QStringLiteral("/api/health"))).ok());
    EXPECT_EQ(other.requests().last().target, QByteArray("/api/health"));
}

// The bases fail in different ways: no scheme, a scheme other than HTTP, and http without a host.
// Each must give InvalidURL rather than a network error.
TEST_F(APIClientCore, UnusableBaseUrlsSendNothing)
{
    const QString bases[] = {QStringLiteral("not a url"), QStringLiteral("file:///etc"), QStringLiteral("ftp://example.org"),
                             QStringLiteral("http://")};
    for (const QString &base : bases) {
        SCOPED_TRACE(base.toStdString());
        test::pointSettingsAt(base);
        const ApiResult<QByteArray> result = run(client.getWithoutAuth(QStringLiteral("/api/health")));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.failure().is(APIError::Kind::InvalidURL));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// A failure below HTTP must come back as a transport error with the network layer's own code, not
// turned into an API error.
TEST_F(APIClientCore, TransportFailureIsPassedOn)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the server then leaves a port where nobody
    // listens, so the connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Must be read before close(), since a server that is not listening reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    test::pointSettingsAt(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const ApiResult<QByteArray> result = run(client.authorizedGet(QStringLiteral("/api/dj/events")));
    ASSERT_FALSE(result.ok());
    // The pointer is null for other kinds of failure, so the test stops here before reading the
    // code.
    ASSERT_NE(result.failure().transportError(), nullptr);
    EXPECT_EQ(result.failure().transportError()->code, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(result.failure().logText().isEmpty());
}

} // namespace
