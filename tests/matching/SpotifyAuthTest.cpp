#include "SpotifyTestSupport.h"

#include "matching/AuthorizationSession.h"
#include "platform/Log.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matching;
using namespace jukora::matching::test;
using Reply = jukora::test::FakeHttpServer::Reply;

namespace {

// Queues the two answers a complete sign-in uses: the code exchange, then the profile request that
// supplies the user id and display name. The refresh token is a parameter, passed on to the token
// body.
void planSignIn(jukora::test::FakeHttpServer &server, const std::optional<QString> &refresh = QStringLiteral("refresh-1"))
{
    server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("access-1"), 3600, refresh)});
    server.reply("GET", "/v1/me", Reply {200, R"({"id":"dj.user","display_name":"DJ Name"})"});
}

} // namespace

// The verifier is random, so it is checked by shape and by two calls differing. 86 characters is
// what 64 bytes take in base64url without padding (512 bits / 6, rounded up). The challenge is a
// pure function of the verifier, so it can be compared with a fixed pair.
TEST(SpotifyAuth, PkceValues)
{
    const QString verifier = SpotifyService::generateCodeVerifier();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{86}$")).match(verifier).hasMatch()) << verifier.toStdString();
    EXPECT_NE(verifier, SpotifyService::generateCodeVerifier());
    // The example pair of the PKCE standard.
    EXPECT_EQ(SpotifyService::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(SpotifyAuth, SignInExchangesTheCodeAndKeepsTheRefreshTokenInTheSecretStore)
{
    // One sign-in is followed from the authorization address through the code exchange to the
    // stored state, then a second client is built on the same fixture to show what survives a
    // restart.
    SpotifyFixture f;
    planSignIn(f.server);
    SpotifyService &spotify = f.make();
    const SpotifyStatus status = run(spotify.login());
    ASSERT_TRUE(status.ok()) << status.failure().description().toStdString();

    // The authorisation address: the items in order, a random state, the redirect last.
    const QString query = f.authorization.lastAddress.query(QUrl::FullyEncoded);
    // Splits the raw query by hand, so the list shows the items exactly in the order sent, with
    // any duplicate or extra item included.
    const QStringList names = [&] {
        QStringList out;
        for (const QString &item : query.split(QLatin1Char('&')))
            out.append(item.section(QLatin1Char('='), 0, 0));
        return out;
    }();
    EXPECT_EQ(names, (QStringList {"client_id", "response_type", "scope", "code_challenge_method", "code_challenge",
                                   "state", "redirect_uri"}));
    // Checked on the encoded text: the scopes must be separated by %20. A "+" would decode to a
    // space in some readers and stay a plus sign in others.
    EXPECT_TRUE(query.contains(QStringLiteral("scope=playlist-read-private%20playlist-read-collaborative%20")));
    EXPECT_TRUE(query.endsWith(QStringLiteral("&redirect_uri=jukora%3A%2F%2Fspotify-callback")));
    EXPECT_EQ(f.authorization.lastAddress.path(), QStringLiteral("/authorize"));
    // A lower bound is enough here, as the state is random; its job is to tie the callback to this
    // sign-in.
    EXPECT_GE(f.authorization.lastState.size(), 40);

    // The code exchange: form body with the verifier whose challenge was sent.
    const auto &exchange = f.server.requests().at(0);
    EXPECT_EQ(exchange.line(), QStringLiteral("POST /api/token"));
    EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
    // This exchange is proven by the PKCE verifier, so it carries neither an Authorization header
    // nor, as checked further down, the client secret in its body.
    EXPECT_FALSE(exchange.hasHeader("Authorization"));
    const QUrlQuery form = formOf(exchange.body);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code")), QStringLiteral("the-code"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client123"));
    const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"));
    // The verifier differs from run to run, so the test takes it from the form and recomputes the
    // challenge. Equality shows that the address and the exchange used the same verifier; a fresh
    // one for the exchange would be refused by a real server.
    EXPECT_EQ(QUrlQuery(f.authorization.lastAddress).queryItemValue(QStringLiteral("code_challenge")),
              SpotifyService::generateCodeChallenge(verifier));
    EXPECT_FALSE(exchange.body.contains("s3cret"));

    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(spotify.userName(), QStringLiteral("DJ Name"));
    EXPECT_EQ(spotify.userId(), QStringLiteral("dj.user"));
    // 3600 seconds granted less the 60 second margin gives 3540 from the fixture's clock.
    EXPECT_EQ(spotify.tokenExpiresAt(), f.clock.addSecs(3540));
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("refresh-1"));
    // The refresh token may be in the secret store only; the display name is not secret and stays
    // in the preferences, where a restart finds it.
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("spotifyRefreshToken")));
    EXPECT_EQ(f.preferences.store().text(QStringLiteral("spotifyUserName")), QStringLiteral("DJ Name"));

    // A restart restores the sign-in without a request.
    f.server.clear();
    // Frees the first client before the second is made, so the new one can know only what was
    // stored. The reference taken from the first make() must not be used from here on.
    f.service.reset();
    SpotifyService &again = f.make();
    EXPECT_TRUE(again.isLoggedIn());
    EXPECT_EQ(again.userName(), QStringLiteral("DJ Name"));
    // The access token is not stored. A restored client counts as signed in on the strength of its
    // refresh token and has no access token until a request needs one.
    EXPECT_FALSE(again.accessToken());
    EXPECT_TRUE(f.server.requests().isEmpty());
}

// The stored sign-in comes from the secret store, which may wait for an
// unlock prompt: the client shows it once the answer came, a request waits
// for it, and a client freed meanwhile is left alone.
TEST(SpotifyAuth, StoredSignInFromAWaitingSecretStore)
{
    // Three rounds on one backend: a request that waits for the read, a client freed during the
    // read, and a sign-out during the read. Each holds the backend before making its client, so
    // that the constructor's own read is caught too.
    SpotifyFixture f;
    f.storeRefreshToken("stored-refresh");
    f.preferences.store().setText(QStringLiteral("spotifyUserName"), QStringLiteral("DJ Name"));
    // The answer brings no new refresh token, so the stored one must still be there in the later
    // rounds.
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("access-2"), 3600, std::nullopt)});
    f.backend.hold();
    SpotifyService &spotify = f.make();
    // While the read is unanswered the client reports signed out, although a token is stored.
    EXPECT_FALSE(spotify.isLoggedIn());
    // Declared before the task that writes to it, so it is destroyed after that task.
    std::optional<SpotifyStatus> valid;
    auto asking = storeInto(spotify.ensureValidToken(), &valid);
    ASSERT_TRUE(waitUntil([&] { return f.backend.waiting == 2; })); // the constructor's read and the request's
    // The request neither fails as "not logged in" nor goes out without a token; it stays pending
    // until the store has answered.
    EXPECT_FALSE(valid);
    EXPECT_TRUE(f.server.requests().isEmpty());

    f.backend.release();
    ASSERT_TRUE(waitUntil([&] { return valid.has_value(); }));
    EXPECT_TRUE(valid->ok()) << valid->failure().description().toStdString();
    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(spotify.userName(), QStringLiteral("DJ Name"));
    // Two reads were waiting, yet their answers lead to a single refresh.
    ASSERT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(formOf(f.server.requests().at(0).body).queryItemValue(QStringLiteral("refresh_token")),
              QStringLiteral("stored-refresh"));
    EXPECT_EQ(spotify.accessToken(), QStringLiteral("access-2"));

    // Freed while the read waits: the answer changes nothing.
    f.backend.hold();
    f.service.reset();
    f.make();
    // Only the constructor's read waits this time, as no request was made. Waiting for it ensures
    // that the client is freed during the read and not before it began.
    ASSERT_TRUE(waitUntil([&] { return f.backend.waiting == 1; }));
    f.service.reset();
    f.backend.release();
    ASSERT_TRUE(waitUntil([&] { return f.backend.waiting == 0; }));
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("stored-refresh"));

    // A sign-out while the read waits is not undone by its answer.
    f.backend.hold();
    SpotifyService &later = f.make();
    later.logout();
    f.backend.release();
    // Both conditions are needed: the held read has to be answered and the removal carried out
    // before the sign-in state says anything about which of them won.
    ASSERT_TRUE(waitUntil([&] { return f.backend.waiting == 0 && !f.storedRefreshToken(); }));
    EXPECT_FALSE(later.isLoggedIn());
}

// A sign-in that fails before the exchange must send nothing to the server, and one refused by the
// server must not leave the client signed in.
TEST(SpotifyAuth, SignInFailures)
{
    // One row per way the authorization step can end badly: either a callback address the client
    // has to reject, or an error reported by the session itself.
    struct Case {
        const char *name;
        QString callback;
        QString sessionError;
        bool exchanges;
    } cases[] = {
        {"state of another sign-in", QStringLiteral("jukora://spotify-callback?code=c&state=forged"), {}, false},
        {"error instead of code", QStringLiteral("jukora://spotify-callback?error=access_denied&state=%STATE%"), {}, false},
        {"empty code", QStringLiteral("jukora://spotify-callback?code=&state=%STATE%"), {}, false},
        {"cancelled", {}, QStringLiteral("cancelled"), false},
    };
    for (const Case &c : cases) {
        // A new fixture for each row keeps requests and sign-in state of one case out of the next.
        SpotifyFixture f;
        // The server is ready to accept the sign-in, so a callback wrongly let through would show
        // up as a success and as recorded requests.
        planSignIn(f.server);
        f.authorization.callback = c.callback;
        f.authorization.error = c.sessionError;
        SpotifyService &spotify = f.make();
        const SpotifyStatus status = run(spotify.login());
        ASSERT_FALSE(status.ok()) << c.name;
        // A bad callback is the client's own finding and gives authFailed; an error from the
        // session is passed on as an authorization failure, so a cancelled sign-in can be told
        // apart.
        if (c.sessionError.isEmpty())
            EXPECT_TRUE(status.failure().is(SpotifyError::Kind::authFailed)) << c.name;
        else
            EXPECT_TRUE(status.failure().authorizationFailure()) << c.name;
        EXPECT_TRUE(f.server.requests().isEmpty()) << c.name;
        EXPECT_FALSE(spotify.isLoggedIn()) << c.name;
    }

    // No client id: nothing is attempted.
    SpotifyFixture f(QString {});
    SpotifyService &spotify = f.make();
    EXPECT_TRUE(run(spotify.login()).failure().is(SpotifyError::Kind::configMissing));
    // The missing id is noticed before the session is asked, so no address was ever handed over
    // for opening.
    EXPECT_TRUE(f.authorization.lastAddress.isEmpty());

    // A refused exchange leaves the state as it was.
    SpotifyFixture refused;
    // Here the callback is fine and the exchange itself is refused, which covers the failure after
    // the authorization step.
    refused.server.reply("POST", "/api/token", Reply {400, R"({"error":"invalid_grant"})"});
    SpotifyService &refusedService = refused.make();
    EXPECT_TRUE(run(refusedService.login()).failure().is(SpotifyError::Kind::authFailed));
    EXPECT_FALSE(refusedService.isLoggedIn());
}

// The session has at most one waiting sign-in. deliver() returns true only if it hands the
// callback to that one; any other address is turned away and leaves the wait in place.
TEST(SpotifyAuth, BrowserSessionTakesOnlyTheCallbackOfTheWaitingSignIn)
{
    QUrl opened;
    // Takes the place of opening a browser: it records the address and reports success.
    BrowserAuthorizationSession session([&](const QUrl &url) {
        opened = url;
        return true;
    });
    // Nothing waits yet, so even a well-formed callback is refused.
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=s"))));

    std::optional<AuthorizationOutcome> outcome;
    auto waiting = storeInto(session.authorize(QUrl(QStringLiteral("https://accounts.example/authorize")), QStringLiteral("s1")),
                             &outcome);
    // Checked without waiting, since authorize() opens the address as soon as it is called.
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://accounts.example/authorize")));
    // Three near misses, each wrong in one respect: another state, another host, and no state at
    // all. The sign-in must still be waiting afterwards, or a stray address could end it.
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=s2"))));
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://elsewhere?code=x&state=s1"))));
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x"))));
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=s1"))));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->callback, QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=s1")));
    // The same address again is refused, because the sign-in it belonged to is over. A callback
    // counts once.
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=s1"))));

    // A second sign-in ends the first; each gets its own end.
    std::optional<AuthorizationOutcome> first;
    std::optional<AuthorizationOutcome> second;
    auto a = storeInto(session.authorize(QUrl(QStringLiteral("https://a")), QStringLiteral("a")), &first);
    auto b = storeInto(session.authorize(QUrl(QStringLiteral("https://b")), QStringLiteral("b")), &second);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    // The replaced sign-in finishes without a callback instead of waiting forever, while the
    // second is still open.
    EXPECT_FALSE(first->callback);
    EXPECT_FALSE(second);
    // The state of the replaced sign-in is no longer accepted, even though a sign-in is waiting.
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("jukora://spotify-callback?code=x&state=a"))));
    // cancel() ends the one still waiting, with an error text and no callback.
    session.cancel();
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(second->callback);
    EXPECT_FALSE(second->error.isEmpty());
}

TEST(SpotifyAuth, RefreshKeepsOrReplacesTheRefreshTokenAndSignsOutWhenRefused)
{
    SpotifyFixture f;
    // These characters have a meaning of their own in form data: an unescaped "+" would be read as
    // a space, and the server would see a different token.
    f.storeRefreshToken("old+/=");
    f.preferences.store().setText(QStringLiteral("spotifyUserName"), QStringLiteral("DJ"));
    SpotifyService &spotify = f.make();
    ASSERT_TRUE(spotify.isLoggedIn());

    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("a1"), 60)});
    ASSERT_TRUE(run(spotify.ensureValidToken()).ok());
    // "+", "/" and "=" travel escaped in the form body.
    EXPECT_TRUE(f.server.requests().last().body.contains("refresh_token=old%2B%2F%3D"));
    // An answer without a refresh token keeps the old one, in the client and in the secret store
    // alike.
    EXPECT_EQ(spotify.refreshToken(), QStringLiteral("old+/="));
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("old+/="));
    // expires_in 60 counts as expired at once: the next check refreshes again.
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("a2"), 3600, QStringLiteral("new"))});
    ASSERT_TRUE(run(spotify.ensureValidToken()).ok());
    EXPECT_EQ(spotify.accessToken(), QStringLiteral("a2"));
    // A refresh token in the answer replaces the stored one. Keeping the old one would fail at the
    // next refresh if the server accepts each token once.
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("new"));
    // The request count is noted to show that the next check sends nothing: 3539 seconds after the
    // grant is one second short of the 3540 limit.
    const qsizetype sent = f.server.requests().size();
    f.clock = f.clock.addSecs(3539);
    ASSERT_TRUE(run(spotify.ensureValidToken()).ok());
    EXPECT_EQ(f.server.requests().size(), sent);

    // A refused refresh signs out and forgets the user.
    f.clock = f.clock.addSecs(1);
    // The clock now stands at exactly 3540 seconds, which already counts as expired, so the check
    // refreshes and meets this refusal.
    f.server.reply("POST", "/api/token", Reply {400, R"({"error":"invalid_grant"})"});
    EXPECT_TRUE(run(spotify.ensureValidToken()).failure().is(SpotifyError::Kind::authFailed));
    EXPECT_FALSE(spotify.isLoggedIn());
    EXPECT_FALSE(f.storedRefreshToken());
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("spotifyUserName")));
    // With the refresh token gone, a further check fails with a different kind, notLoggedIn, as
    // there is nothing left to refresh with.
    EXPECT_TRUE(run(spotify.ensureValidToken()).failure().is(SpotifyError::Kind::notLoggedIn));
}

TEST(SpotifyAuth, ClearTextSecretsMoveIntoTheSecretStoreOnce)
{
    SpotifyFixture f;
    // Setting the item and then removing it leaves the backend without a client secret, whatever
    // the fixture had put there, so the clear-text one is the only one to be found.
    f.backend.setItem(QString::fromLatin1(StreamingSecrets::kService),
                      QString::fromLatin1(StreamingSecrets::kSpotifyClientSecret), QByteArray());
    f.backend.removeItem(QString::fromLatin1(StreamingSecrets::kService), QString::fromLatin1(StreamingSecrets::kSpotifyClientSecret));
    f.preferences.store().setText(QStringLiteral("spotifyRefreshToken"), QStringLiteral("legacy-refresh"));
    // Loading, changing two fields and saving leaves the other settings as they were; the client
    // id is checked below for that reason.
    AppSettings settings = AppSettings::load(f.preferences.store());
    settings.spotifyClientSecret = QStringLiteral("legacy-secret");
    settings.tidalClientToken = QStringLiteral("legacy-tidal");
    settings.save(f.preferences.store());

    // Making the client is enough to trigger the move; no request is needed.
    SpotifyService &spotify = f.make();
    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("legacy-refresh"));
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("spotifyRefreshToken")));
    const AppSettings after = AppSettings::load(f.preferences.store());
    // Moving means removing the clear-text copy too, but only the secret fields are emptied.
    EXPECT_TRUE(after.spotifyClientSecret.isEmpty());
    EXPECT_TRUE(after.tidalClientToken.isEmpty());
    EXPECT_EQ(after.spotifyClientId, QStringLiteral("client123"));
    EXPECT_EQ(run(f.secrets->loadSpotifyClientSecret()).value(), QStringLiteral("legacy-secret"));
    EXPECT_EQ(run(f.secrets->loadTidalToken()).value(), QStringLiteral("legacy-tidal"));
    // Looks at the raw file as well as the settings, since a value gone from the store object
    // could still be on disk. A file that was never written counts as empty.
    EXPECT_FALSE(QString::fromUtf8(QFile(f.preferences.filePath()).exists() ? [&] {
        QFile file(f.preferences.filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }() : QByteArray()).contains(QStringLiteral("legacy")));
}

// A secret may be removed from the preferences only once the secret store has taken it. Until then
// the clear-text copy is the only one, and losing it would sign the user out.
TEST(SpotifyAuth, SecretsStayWhereTheyAreWhileTheSecretStoreRefuses)
{
    SpotifyFixture f;
    f.preferences.store().setText(QStringLiteral("spotifyRefreshToken"), QStringLiteral("legacy-refresh"));
    AppSettings settings = AppSettings::load(f.preferences.store());
    settings.spotifyClientSecret = QStringLiteral("legacy-secret");
    settings.save(f.preferences.store());
    f.backend.setUnavailable(true);

    SpotifyService &spotify = f.make();
    // Reads fall back to the preferences, so the client works as usual while the store is
    // unavailable.
    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(f.preferences.store().text(QStringLiteral("spotifyRefreshToken")), QStringLiteral("legacy-refresh"));
    EXPECT_EQ(run(f.secrets->loadSpotifyClientSecret()).value(), QStringLiteral("legacy-secret"));

    // Once the store answers again, the next read moves them.
    f.backend.setUnavailable(false);
    // Only the refresh token is read here, yet the client secret leaves the settings too: one read
    // moves what is still in clear text.
    EXPECT_EQ(run(f.secrets->loadSpotifyRefreshToken()).value(), QStringLiteral("legacy-refresh"));
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("spotifyRefreshToken")));
    EXPECT_TRUE(AppSettings::load(f.preferences.store()).spotifyClientSecret.isEmpty());
}

TEST(SpotifyAuth, ClientCredentialsToken)
{
    SpotifyFixture f;
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("cc-1"), 3600)});
    SpotifyService &spotify = f.make();
    // Capturing starts before the request, so the log lines of the token fetch are included.
    jukora::log::Capture log;
    const SpotifyResult<QString> token = run(spotify.clientCredentialsToken());
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.value(), QStringLiteral("cc-1"));
    const auto &request = f.server.requests().first();
    // Unlike the code exchange, this grant identifies the application itself: client id and
    // secret, joined by a colon, go in Base64 in the Authorization header and stay out of the
    // body.
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("client123:s3cret").toBase64());
    EXPECT_EQ(request.body, "grant_type=client_credentials");
    EXPECT_TRUE(log.contains(QStringLiteral("[Spotify] Client Credentials Token erhalten (gültig für 3600s)")));
    // The log may state the lifetime but neither the token nor the client secret.
    EXPECT_FALSE(log.contains(QStringLiteral("cc-1")));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));

    // Reused until shortly before it expires; signing out keeps it.
    spotify.logout();
    // This token belongs to the application and not to the user, so logout() leaves it alone and
    // the request count stays at one.
    EXPECT_EQ(run(spotify.clientCredentialsToken()).value(), QStringLiteral("cc-1"));
    EXPECT_EQ(f.server.requests().size(), 1);
    // 3600 less the 60 second margin: the token counts as expired exactly now, and the next call
    // has to ask the server.
    f.clock = f.clock.addSecs(3540);
    f.server.reply("POST", "/api/token", Reply {401, R"({"error":"invalid_client"})"});
    EXPECT_TRUE(run(spotify.clientCredentialsToken()).failure().is(SpotifyError::Kind::authFailed));
    EXPECT_TRUE(log.contains(QStringLiteral("[Spotify] CC Token Fehler: {\"error\":\"invalid_client\"}")));
}

TEST(SpotifyAuth, OverlappingRefreshesShareOneRequest)
{
    SpotifyFixture f;
    f.storeRefreshToken("one-use");
    SpotifyService &spotify = f.make();
    // A refresh token is good for one use: a second refresh with it would be refused.
    int refreshes = 0;
    // Plays a server that accepts one refresh and refuses the next, so a second request would sign
    // the client out and fail the test by its effect as well as by the count.
    f.server.setHandler([&](const jukora::test::FakeHttpServer::Request &request) -> Reply {
        if (request.line() == QStringLiteral("POST /api/token"))
            return ++refreshes == 1 ? Reply {200, tokenBody(QStringLiteral("a1"), 3600, QStringLiteral("next"))}
                                    : Reply {400, R"({"error":"invalid_grant"})"};
        return {404, "{}"};
    });
    std::optional<SpotifyStatus> first;
    std::optional<SpotifyStatus> second;
    // Both checks start before either is waited for, so the second arrives while the first refresh
    // is under way and has to share its result.
    auto a = storeInto(spotify.ensureValidToken(), &first);
    auto b = storeInto(spotify.ensureValidToken(), &second);
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); }));
    EXPECT_TRUE(first->ok());
    EXPECT_TRUE(second->ok());
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("next"));
}

// A refresh that outlives the sign-in must not bring it back: the answer has to be checked against
// the sign-in state at the time it arrives.
TEST(SpotifyAuth, ATokenAnswerArrivingAfterSignOutIsDropped)
{
    SpotifyFixture f;
    f.storeRefreshToken("refresh");
    SpotifyService &spotify = f.make();
    // The DJ signs out while the refresh is under way.
    f.server.setHandler([&](const jukora::test::FakeHttpServer::Request &) -> Reply {
        // Signing out inside the handler fixes the order: the request has been sent, the answer
        // has not. No timing is involved.
        spotify.logout();
        // The answer is a success with a new refresh token, so the failure below can come only
        // from the sign-out.
        return {200, tokenBody(QStringLiteral("late"), 3600, QStringLiteral("late-refresh"))};
    });
    const SpotifyStatus status = run(spotify.ensureValidToken());
    EXPECT_TRUE(status.failure().is(SpotifyError::Kind::notLoggedIn));
    EXPECT_FALSE(spotify.isLoggedIn());
    // Neither token of the late answer is kept, in memory or in the secret store; a stored one
    // would sign the user in again at the next start.
    EXPECT_FALSE(spotify.accessToken());
    EXPECT_FALSE(f.storedRefreshToken());
}

// The secret store cannot be read (its unlock prompt dismissed): the client
// secret and the stored sign-in are not taken as absent; the next request
// reads them again, and nothing stored is removed.
TEST(SpotifyAuth, AnUnreadableSecretStoreIsAskedAgain)
{
    SpotifyFixture f;
    f.storeRefreshToken("stored-refresh");
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("cc-1"), 3600)});
    // Failing reads differ from an unavailable store: here the result is the error
    // keychainUnreadable, not a fallback to the preferences.
    f.backend.setReadsFail(true);
    SpotifyService &spotify = f.make();
    const SpotifyResult<QString> refused = run(spotify.clientCredentialsToken());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.failure().is(SpotifyError::Kind::keychainUnreadable));
    EXPECT_TRUE(f.server.requests().isEmpty()); // no request with an empty secret
    EXPECT_FALSE(spotify.isLoggedIn());

    f.backend.setReadsFail(false);
    // The failed read was not remembered as "no secret", so the same client succeeds without being
    // made again. It uses the answer planned at the start, which no request had taken.
    const SpotifyResult<QString> token = run(spotify.clientCredentialsToken());
    ASSERT_TRUE(token.ok()) << token.failure().description().toStdString();
    EXPECT_EQ(f.server.requests().first().header("Authorization"), "Basic " + QByteArray("client123:s3cret").toBase64());
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("access-2"), 3600, std::nullopt)});
    // The stored sign-in is picked up in the same way: the constructor's read had failed, and this
    // check reads again before refreshing.
    EXPECT_TRUE(run(spotify.ensureValidToken()).ok());
    EXPECT_TRUE(spotify.isLoggedIn());
    EXPECT_EQ(f.storedRefreshToken(), QByteArray("stored-refresh"));
}

// The application's secrets read the standard preferences store of the
// moment: a store replaced meanwhile (reopened, or a test's own gone) is never
// read again.
TEST(SpotifyAuth, SharedSecretsFollowTheStandardPreferencesStore)
{
    platform::MemorySecretBackend backend;
    backend.setUnavailable(true); // the token stays in the preferences, where it is read
    // Default settings access means the standard preferences store, looked up at each read; the
    // object is made before either store of the loop exists.
    StreamingSecrets secrets(backend, SettingsAccess {});
    const QString key = QString::fromLatin1(StreamingSecrets::kSpotifyRefreshToken);
    // Each pass makes its own preferences and destroys them at the end, while the secrets object
    // lives on. Had it kept the store of the first pass, the second would read a destroyed object
    // or return "first".
    for (const char *token : {"first", "second"}) {
        jukora::test::TestPreferences preferences;
        preferences.store().setText(key, QString::fromLatin1(token));
        EXPECT_EQ(run(secrets.loadSpotifyRefreshToken()).value(), QString::fromLatin1(token));
    }
}
