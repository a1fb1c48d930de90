/*
 * Drives AuthStore through code sign-in, Apple sign-in, restore at launch, server switching, token
 * renewal and logout, with a local fake HTTP server, an in-memory secret store and a scripted
 * Apple provider around it. Most tests store items as an earlier run would have left them, script
 * the server's replies, run one coroutine to its end, then compare the store's state, the
 * remaining items and the requests that were sent. Two rules recur: a refresh token goes only to
 * the server that issued it, and only a definite refusal, not a failure to ask, costs the DJ the
 * stored sign-in. The later tests use a secret store that can hold its answers or fail chosen
 * reads, and they build their own objects because they free the store midway or need a new one per
 * case. One table test checks ServerTarget alone, which turns the settings into an address and a
 * token slot.
 */
#include "TestSupport.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/KeychainService.h"
#include "webservice/ServerTarget.h"

#include "model/LocalizedString.h"
#include "platform/Log.h"
#include "platform/SecretBackend.h"

#include "HeldSecretBackend.h"
#include "Waits.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::webservice;
using test::FakeHttpServer;
using test::run;

namespace {

// Answers each credential query with whatever the test put in state and records the user id it was
// asked about, so a test can tell "asked and refused" from "not asked at all". The default
// authorize result goes unused here, since the tests hand a finished Authorization straight to
// signInWithApple.
class FakeAppleSignIn : public AppleSignInProvider {
public:
    // No value stands for a query that failed, which is different from a credential that was found
    // to be revoked.
    std::optional<CredentialState> state;
    QStringList asked;

    bool isAvailable() const override { return true; }
    QCoro::Task<std::optional<CredentialState>> credentialState(QString userId) override
    {
        asked.append(userId);
        co_return state;
    }
    QCoro::Task<AuthorizeResult> authorize() override { co_return AuthorizeResult {}; }
};

// The members are built in declaration order and auth takes the keychain, client, Apple provider
// and settings above it, so it has to stay last. That also makes it the first to be destroyed,
// while everything it was given still exists.
class AuthStoreTest : public ::testing::Test {
protected:
    AuthStoreTest()
    {
        // Puts the settings into developer mode with the fake server as the dedicated address.
        // This is why the tests below expect the dedicated copies to be used unless they change
        // the settings themselves.
        test::pointSettingsAt(settingsStore, server.baseUrl());
        // A successful code sign-in or restore is followed by a profile request, so the reply is
        // set up for every test. Tests that expect the developer role rely on it.
        server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"dj-1","role":"developer"})"});
    }

    // The result's value is itself optional: no value means the item does not exist. That lets a
    // test compare with nullopt to prove that something was deleted or was not written.
    std::optional<QString> item(const char *account) const { return run(keychain.read(QString::fromLatin1(account))).value(); }
    void setItem(const char *account, const QString &value) { run(keychain.save(value, QString::fromLatin1(account))); }
    // A code sign-in stored for the dedicated server, as an earlier run leaves it.
    void storeDedicatedSignIn(const QString &token = QStringLiteral("rt-1"))
    {
        // The active token alone is not enough for a restore: it must belong to the server in the
        // settings, which is judged by that server's copy and, for a dedicated server, the
        // recorded address. kLoginMethod is left out on purpose of the set; a restore then treats
        // the sign-in as a code sign-in, as the log line checked in RestoreWithStoredRefreshToken
        // shows.
        setItem(AuthStore::kRefreshToken, token);
        setItem(AuthStore::kDJUuid, QStringLiteral("dj-1"));
        setItem(AuthStore::kRefreshTokenDedicated, token);
        setItem(AuthStore::kDJUuidDedicated, QStringLiteral("dj-1"));
        setItem(AuthStore::kDedicatedServer, server.baseUrl());
    }

    test::TestPreferences preferences;
    SettingsStore settingsStore {preferences.store()};
    FakeHttpServer server;
    platform::MemorySecretBackend backend;
    KeychainService keychain {backend};
    APIClient client;
    FakeAppleSignIn apple;
    AuthStore auth {keychain, client, apple, settingsStore};
};

TEST_F(AuthStoreTest, CodeSignIn)
{
    server.reply("POST", "/api/auth/otp/send", {200, R"({"success":true})"});
    // The additional field in the answer must be ignored and not make the decoding fail.
    server.reply("POST", "/api/auth/otp/verify",
                 {200, R"({"success":true,"djUuid":"dj-1","accessToken":"at-1","refreshToken":"rt-1","extra":1})"});
    QSignalSpy busy(&auth, &AuthStore::isBusyChanged);
    QSignalSpy state(&auth, &AuthStore::stateChanged);

    EXPECT_TRUE(run(auth.sendOTP(QStringLiteral("dj@example.org"))));
    // One signal when the call starts and one when it ends; a single signal would mean the busy
    // state got stuck or was not shown.
    EXPECT_EQ(busy.count(), 2);
    run(auth.verifyOTP(QStringLiteral("dj@example.org"), QStringLiteral("123456")));

    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    // The spy has watched since before the first call, so this also proves that sending the code
    // does not change the state; the one change is from Loading to Authenticated.
    EXPECT_EQ(state.count(), 1);
    EXPECT_FALSE(auth.isBusy());
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    EXPECT_EQ(auth.accessToken(), QStringLiteral("at-1"));
    EXPECT_EQ(auth.djUuid(), QStringLiteral("dj-1"));
    EXPECT_EQ(auth.userRole(), QStringLiteral("developer"));
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("rt-1"));
    EXPECT_EQ(item(AuthStore::kDJUuid), QStringLiteral("dj-1"));
    EXPECT_EQ(item(AuthStore::kLoginMethod), QStringLiteral("otp"));
    // Dedicated mode keeps its own copies; the production ones stay untouched.
    EXPECT_EQ(item(AuthStore::kRefreshTokenDedicated), QStringLiteral("rt-1"));
    EXPECT_EQ(item(AuthStore::kDJUuidDedicated), QStringLiteral("dj-1"));
    EXPECT_EQ(item(AuthStore::kRefreshTokenProd), std::nullopt);

    // Loaded anew instead of taken from settingsStore, so the e-mail address and role must have
    // been written out and not just kept in memory.
    const AppSettings settings = AppSettings::load();
    EXPECT_EQ(settings.djEmail, QStringLiteral("dj@example.org"));
    EXPECT_EQ(settings.lastKnownRole, QStringLiteral("developer"));

    // The order matters: the profile can only be asked for once the verify answer has supplied the
    // access token that the request carries.
    const QStringList expected {QStringLiteral("POST /api/auth/otp/send"), QStringLiteral("POST /api/auth/otp/verify"),
                                QStringLiteral("GET /api/dj/profile")};
    EXPECT_EQ(server.requestLines(), expected);
    EXPECT_EQ(test::jsonObject(server.requests().at(0).body), QJsonObject({{"email", "dj@example.org"}}));
    EXPECT_EQ(test::jsonObject(server.requests().at(1).body), QJsonObject({{"email", "dj@example.org"}, {"code", "123456"}}));
    // The verify request goes out before there is a session, so it must not carry a bearer header;
    // the profile request after it must carry the token just issued.
    EXPECT_FALSE(server.requests().at(1).hasHeader("Authorization"));
    EXPECT_EQ(server.requests().at(2).header("Authorization"), QByteArray("Bearer at-1"));
}

// All cases share one AuthStore and one secret store, so anything a failed attempt left behind
// would show up in the cases after it.
TEST_F(AuthStoreTest, CodeSignInFailures)
{
    struct Case {
        const char *name;
        QByteArray target;
        FakeHttpServer::Reply reply;
        QString expectedError;
    };
    // The text in the server's answer is not shown to the user. A refused send gives the general
    // message with the status filled in, here 429, while both ways of failing to verify give the
    // same message about the code.
    const Case cases[] = {
        {"send refused", "/api/auth/otp/send", {429, R"({"error":"Zu viele Versuche"})"},
         localizedString(QStringLiteral("error_action_refused")).arg(429)},
        {"send says false", "/api/auth/otp/send", {200, R"({"success":false})"}, localizedString(QStringLiteral("otp_send_failed_error"))},
        {"verify 401", "/api/auth/otp/verify", {401, R"({"error":"Falscher Code"})"}, localizedString(QStringLiteral("otp_verify_failed_error"))},
        {"verify says false", "/api/auth/otp/verify",
         {200, R"({"success":false,"djUuid":"dj-1","accessToken":"at","refreshToken":"rt"})"},
         localizedString(QStringLiteral("otp_verify_failed_error"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", c.target, c.reply);
        // The path decides which call is made, so a new case must use a path ending in "send" to
        // exercise sendOTP; any other path runs verifyOTP.
        if (c.target.endsWith("send"))
            EXPECT_FALSE(run(auth.sendOTP(QStringLiteral("dj@example.org"))));
        else
            run(auth.verifyOTP(QStringLiteral("dj@example.org"), QStringLiteral("000000")));
        EXPECT_EQ(auth.errorMessage(), c.expectedError);
        EXPECT_FALSE(auth.isBusy());
        // A failed attempt is not a sign-out: with no restore run and no sign-in completed, the
        // state stays where the constructor left it.
        EXPECT_EQ(auth.state(), AuthStore::State::Loading);
        EXPECT_EQ(item(AuthStore::kRefreshToken), std::nullopt);
    }
    // A verify answer without tokens fails to decode; nothing is stored.
    server.reply("POST", "/api/auth/otp/verify", {200, R"({"success":true,"djUuid":"dj-1","accessToken":"at"})"});
    // The answer says success but lacks the refresh token. It has to be decoded as a whole before
    // anything is saved, otherwise a user id or access token could be kept without the token
    // needed to renew it.
    run(auth.verifyOTP(QStringLiteral("dj@example.org"), QStringLiteral("000000")));
    EXPECT_EQ(auth.errorMessage(), localizedString(QStringLiteral("error_action_unreadable")));
    EXPECT_TRUE(backend.items().isEmpty());
}

TEST_F(AuthStoreTest, RestoreWithStoredRefreshToken)
{
    storeDedicatedSignIn();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-2","refreshToken":"ignored"})"});
    log::Capture capture;
    // With no login method stored, the restore takes the code path: it sends rt-1 for renewal,
    // gets at-2 and then asks for the profile with at-2. The request checks below follow that
    // order.
    run(auth.restoreSession());

    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    EXPECT_EQ(auth.accessToken(), QStringLiteral("at-2"));
    EXPECT_EQ(auth.djUuid(), QStringLiteral("dj-1"));
    EXPECT_EQ(auth.userRole(), QStringLiteral("developer"));
    // The renewal answer carries a refresh token of its own, but the stored one is kept. If it
    // were taken over, the active token and the dedicated copy would no longer agree.
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("rt-1"));
    EXPECT_EQ(test::jsonObject(server.requests().at(0).body), QJsonObject({{"refreshToken", "rt-1"}}));
    EXPECT_EQ(server.requests().at(1).header("Authorization"), QByteArray("Bearer at-2"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AuthStore] restoreSession: method=otp")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AuthStore] restoreOTPSession: target server=") + server.baseUrl()
                                 + QStringLiteral(", devMode=true, mode=dedicated")));
    // The log may name the method, server and mode, but neither token may appear in any captured
    // line.
    for (const QString &line : capture.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("rt-1")) || line.contains(QStringLiteral("at-2"))) << line.toStdString();
}

TEST_F(AuthStoreTest, FailedRestore)
{
    // Refused by the service: the active sign-in goes, the copies stay.
    storeDedicatedSignIn();
    // Stored explicitly so that its removal can be observed below; storeDedicatedSignIn leaves it
    // out.
    setItem(AuthStore::kLoginMethod, QStringLiteral("otp"));
    server.reply("POST", "/api/auth/refresh", {401, R"({"error":"revoked"})"});
    run(auth.restoreSession());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(item(AuthStore::kRefreshToken), std::nullopt);
    EXPECT_EQ(item(AuthStore::kDJUuid), std::nullopt);
    EXPECT_EQ(item(AuthStore::kLoginMethod), std::nullopt);
    EXPECT_EQ(item(AuthStore::kRefreshTokenDedicated), QStringLiteral("rt-1"));
    // A refused restore ends the session but leaves the server choice alone, unlike logout, which
    // goes back to production.
    EXPECT_EQ(AppSettings::load().serverMode, ServerMode::dedicated);
}

// A service that cannot be asked at launch keeps the stored sign-in, and the
// sign-in page says why the DJ is signed out and offers to try again; the
// line goes once a try succeeds.
TEST_F(AuthStoreTest, RestoreWithoutReachableServiceKeepsTheSignIn)
{
    storeDedicatedSignIn();
    // A 503 says nothing about the token, so unlike the 401 in FailedRestore it must not delete
    // it.
    server.reply("POST", "/api/auth/refresh", {503, R"({"error":"maintenance"})"});
    run(auth.restoreSession());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("rt-1"));
    // Two messages are nested: the inner one gets the status 503, and the result fills the
    // placeholder of the outer one, so the DJ sees both that the service could not be reached and
    // why.
    EXPECT_EQ(auth.errorMessage(), localizedString(QStringLiteral("auth_service_unreachable"))
                                       .arg(localizedString(QStringLiteral("error_action_refused")).arg(503)));
    EXPECT_TRUE(auth.restoreFailed());

    // No connection at all: the line says so.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    // The address in the settings and the recorded address must change together. If only the
    // settings changed, the token would count as belonging to another server and be dropped
    // without an attempt to connect, and the connection error would not be reached.
    test::pointSettingsAt(settingsStore, closed);
    setItem(AuthStore::kDedicatedServer, closed);
    run(auth.retryRestore());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(auth.errorMessage(), localizedString(QStringLiteral("auth_service_unreachable"))
                                       .arg(localizedString(QStringLiteral("error_action_no_connection"))));
    EXPECT_TRUE(auth.restoreFailed());
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("rt-1"));

    // The service answers again: the DJ is signed in and the line is gone.
    test::pointSettingsAt(settingsStore, server.baseUrl());
    setItem(AuthStore::kDedicatedServer, server.baseUrl());
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-2","refreshToken":"ignored"})"});
    run(auth.retryRestore());
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    // Both the message and the flag have to go, since the flag is separate from errorMessage and
    // would otherwise still mark the restore as failed.
    EXPECT_FALSE(auth.restoreFailed());
}

TEST_F(AuthStoreTest, RestoreNeverSendsATokenOfAnotherServer)
{
    // No token at all: no request.
    run(auth.restoreSession());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);

    // A token issued by production while the settings now point elsewhere.
    setItem(AuthStore::kRefreshToken, QStringLiteral("prod-rt"));
    // Only the production copy exists, while the fixture's settings select the dedicated slot, so
    // nothing ties the active token to the current server.
    setItem(AuthStore::kRefreshTokenProd, QStringLiteral("prod-rt"));
    run(auth.restoreSession());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_TRUE(server.requests().isEmpty());
    // The active token is dropped because it is of no use on this server, but the production copy
    // stays, so that a later switch back can still use it.
    EXPECT_EQ(item(AuthStore::kRefreshToken), std::nullopt);
    EXPECT_EQ(item(AuthStore::kRefreshTokenProd), QStringLiteral("prod-rt"));
}

// Apple sessions are told apart by the login method and by the "apple:" prefix of the stored
// token. The part after the prefix is the user id the provider is asked about, and no token
// renewal takes place.
TEST_F(AuthStoreTest, ApplePaths)
{
    struct Case {
        const char *name;
        QString token;
        std::optional<AppleSignInProvider::CredentialState> credential;
        bool signedIn;
        QStringList asked;
    };
    using S = AppleSignInProvider::CredentialState;
    // For "apple:001.abc" the provider is asked about "001.abc". For a bare "apple:" the id is
    // empty and the query is still made, while a token without the prefix is rejected before any
    // query. A query without an answer ends the session just as a revoked credential does.
    const Case cases[] = {
        {"authorized", QStringLiteral("apple:001.abc"), S::Authorized, true, {QStringLiteral("001.abc")}},
        {"empty identifier asks anyway", QStringLiteral("apple:"), S::Authorized, true, {QString()}},
        {"revoked", QStringLiteral("apple:001.abc"), S::Revoked, false, {QStringLiteral("001.abc")}},
        {"query failed", QStringLiteral("apple:001.abc"), std::nullopt, false, {QStringLiteral("001.abc")}},
        {"no prefix", QStringLiteral("001.abc"), S::Authorized, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new backend empties the very object the keychain was built on, so the
        // keychain sees the change. clearSession then drops what auth remembers from the previous
        // case, and the recorded requests are cleared after both, so each case starts from none.
        backend = platform::MemorySecretBackend();
        run(auth.clearSession());
        server.clear();
        apple.asked.clear();
        apple.state = c.credential;
        setItem(AuthStore::kRefreshToken, c.token);
        setItem(AuthStore::kLoginMethod, QStringLiteral("apple"));
        run(auth.restoreSession());
        EXPECT_EQ(apple.asked, c.asked);
        EXPECT_EQ(auth.state(), c.signedIn ? AuthStore::State::Authenticated : AuthStore::State::Unauthenticated);
        if (c.signedIn) {
            // Skips the six characters of "apple:". "apple:001.abc" gives the id "001.abc" and the
            // access token "apple-001.abc"; the bare prefix gives an empty id and the access token
            // "apple-".
            const QString id = c.token.mid(6);
            EXPECT_EQ(auth.accessToken(), QStringLiteral("apple-") + id);
            EXPECT_EQ(auth.djUuid(), id);
            EXPECT_EQ(server.requestLines(), QStringList {QStringLiteral("GET /api/dj/profile")});
            // The Apple session's refresh token is never offered for renewal.
            EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), std::nullopt);
        } else {
            EXPECT_EQ(item(AuthStore::kRefreshToken), std::nullopt);
            EXPECT_TRUE(server.requests().isEmpty());
        }
    }

    // A completed authorisation signs in without a server call.
    backend = platform::MemorySecretBackend();
    run(auth.clearSession());
    server.clear();
    const AppleSignInProvider::Authorization withoutUser {std::nullopt};
    // An authorisation without a user id cannot identify anyone, so it must leave the store signed
    // out.
    run(auth.signInWithApple(withoutUser));
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    const AppleSignInProvider::Authorization withUser {QStringLiteral("002.xyz")};
    run(auth.signInWithApple(withUser));
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    // The token is saved with the prefix that the restore cases above depend on; saving the bare
    // id would end the session at the next launch.
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("apple:002.xyz"));
    EXPECT_EQ(item(AuthStore::kDJUuid), QStringLiteral("002.xyz"));
    EXPECT_EQ(item(AuthStore::kLoginMethod), QStringLiteral("apple"));
    // Being authenticated is not enough for the web console: an Apple session gets no fragment,
    // even with a valid event id.
    EXPECT_EQ(auth.webConsoleURL(QStringLiteral("evt1")), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthStoreTest, UnavailableAppleSignInTreatsStoredSessionAsRevoked)
{
    UnavailableAppleSignIn unavailable;
    // A second store on the fixture's keychain, so item() sees what this one deletes.
    AuthStore linuxAuth(keychain, client, unavailable, settingsStore);
    EXPECT_FALSE(linuxAuth.appleSignInAvailable());
    setItem(AuthStore::kRefreshToken, QStringLiteral("apple:001.abc"));
    setItem(AuthStore::kLoginMethod, QStringLiteral("apple"));
    run(linuxAuth.restoreSession());
    EXPECT_EQ(linuxAuth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(item(AuthStore::kRefreshToken), std::nullopt);
    const AppleSignInProvider::AuthorizeResult attempt = run(unavailable.authorize());
    EXPECT_FALSE(attempt.authorization);
    // The failure must not look like a prompt the user cancelled, and it must come with a
    // description that can be shown.
    EXPECT_NE(attempt.errorCode, AppleSignInProvider::kCancelledCode);
    EXPECT_FALSE(attempt.errorDescription.isEmpty());
}

TEST_F(AuthStoreTest, SwitchingServersUsesEachServersOwnCopy)
{
    // Signed in on production; the dedicated server has a copy of its own.
    setItem(AuthStore::kRefreshToken, QStringLiteral("prod-rt"));
    setItem(AuthStore::kRefreshTokenProd, QStringLiteral("prod-rt"));
    setItem(AuthStore::kDJUuidProd, QStringLiteral("dj-prod"));
    setItem(AuthStore::kRefreshTokenDedicated, QStringLiteral("ded-rt"));
    setItem(AuthStore::kDJUuidDedicated, QStringLiteral("dj-ded"));
    setItem(AuthStore::kDedicatedServer, server.baseUrl());
    // Set to the method that does not fit the dedicated copy, so the check after the switch proves
    // that the method is rewritten and not merely left as it was.
    setItem(AuthStore::kLoginMethod, QStringLiteral("apple"));

    // Before the switch the production token is not offered to this server.
    EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), std::nullopt);

    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"ded-at"})"});
    // The switch renews with the slot's own copy, "ded-rt", and only after that succeeds does the
    // copy become the active sign-in together with its user id "dj-ded". The production copy is
    // left for the way back.
    EXPECT_TRUE(run(auth.switchServerMode()));
    EXPECT_EQ(test::jsonObject(server.requests().at(0).body), QJsonObject({{"refreshToken", "ded-rt"}}));
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    EXPECT_EQ(auth.accessToken(), QStringLiteral("ded-at"));
    EXPECT_EQ(auth.djUuid(), QStringLiteral("dj-ded"));
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("ded-rt"));
    EXPECT_EQ(item(AuthStore::kLoginMethod), QStringLiteral("otp"));
    EXPECT_EQ(item(AuthStore::kRefreshTokenProd), QStringLiteral("prod-rt"));
    EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), QStringLiteral("ded-rt"));
    EXPECT_EQ(auth.bearerTokenForCurrentServer(), QStringLiteral("ded-at"));

    // Back to production (developer mode off): the dedicated tokens stay here.
    settingsStore.update([](AppSettings &s) { s.developerModeEnabled = false; });
    // The session is still in memory, but with developer mode off the target is production, and
    // both tokens came from the dedicated server. Callers get no token rather than one for the
    // wrong server.
    EXPECT_EQ(auth.bearerTokenForCurrentServer(), std::nullopt);
    EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), std::nullopt);

    // A server without a copy: nothing is sent, nothing changes.
    settingsStore.update([](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::development;
    });
    server.clear();
    // No development copy was stored above, so the switch gives up before sending anything and the
    // dedicated session goes on.
    EXPECT_FALSE(run(auth.switchServerMode()));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("ded-rt"));
}

TEST_F(AuthStoreTest, DedicatedCopyIsNeverSentToANewlyTypedAddress)
{
    // Signed in by code on the dedicated address; then the DJ types another one.
    server.reply("POST", "/api/auth/otp/verify",
                 {200, R"({"success":true,"djUuid":"dj-1","accessToken":"at-1","refreshToken":"rt-1"})"});
    run(auth.verifyOTP(QStringLiteral("dj@example.com"), QStringLiteral("123456")));
    ASSERT_EQ(auth.state(), AuthStore::State::Authenticated);
    // The slot alone cannot tell two dedicated servers apart, so the address that issued the
    // tokens is recorded beside them. The checks below depend on it.
    EXPECT_EQ(item(AuthStore::kDedicatedServer), server.baseUrl());
    EXPECT_EQ(auth.bearerTokenForCurrentServer(), QStringLiteral("at-1"));

    FakeHttpServer other;
    // This server would accept a renewal, so a token sent by mistake would lead to a success and a
    // recorded request instead of passing unnoticed.
    other.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"stolen"})"});
    test::pointSettingsAt(settingsStore, other.baseUrl());
    EXPECT_EQ(auth.bearerTokenForCurrentServer(), std::nullopt);
    EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), std::nullopt);
    EXPECT_FALSE(run(auth.switchServerMode()));
    run(auth.restoreSession());
    EXPECT_TRUE(other.requests().isEmpty());

    // Back on the address that issued it, the copy is used again.
    test::pointSettingsAt(settingsStore, server.baseUrl());
    // The restore against the other address dropped the active token, so it is put back here. The
    // dedicated copy and the recorded address are not, which shows that they survived.
    setItem(AuthStore::kRefreshToken, QStringLiteral("rt-1"));
    EXPECT_EQ(run(auth.refreshTokenForCurrentServer()), QStringLiteral("rt-1"));
}

TEST_F(AuthStoreTest, FailedSwitchChangesNothing)
{
    storeDedicatedSignIn(QStringLiteral("ded-rt"));
    server.reply("POST", "/api/auth/refresh", {401, "{}"});
    log::Capture capture;
    // Here a 401 only makes the switch fail. In a restore the same answer deletes the active
    // token; a switch must leave the current sign-in as it was, whatever the other server says.
    EXPECT_FALSE(run(auth.switchServerMode()));
    EXPECT_EQ(auth.state(), AuthStore::State::Loading);
    EXPECT_EQ(item(AuthStore::kRefreshToken), QStringLiteral("ded-rt"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[AuthStore] Stored server token failed for dedicated: ")));
}

TEST_F(AuthStoreTest, LogoutRevokesAndForgetsEveryCopy)
{
    storeDedicatedSignIn();
    setItem(AuthStore::kRefreshTokenProd, QStringLiteral("prod-rt"));
    setItem(AuthStore::kRefreshTokenDev, QStringLiteral("dev-rt"));
    setItem(AuthStore::kDJUuidDev, QStringLiteral("dj-dev"));
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at"})"});
    // Revoking the token fails on purpose: the local sign-out must be completed even when the
    // server cannot carry out its part.
    server.reply("POST", "/api/auth/logout", {500, "oops"});
    run(auth.restoreSession());
    ASSERT_EQ(auth.state(), AuthStore::State::Authenticated);

    run(auth.logout());
    EXPECT_EQ(server.requestLines().last(), QStringLiteral("POST /api/auth/logout"));
    // Only the active token is sent for revocation; the production and development copies are not
    // offered to this server.
    EXPECT_EQ(test::jsonObject(server.requests().last().body), QJsonObject({{"refreshToken", "rt-1"}}));
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
    EXPECT_EQ(auth.accessToken(), std::nullopt);
    EXPECT_EQ(auth.userRole(), QStringLiteral("user"));
    // The whole store is checked and not just the active items, so the copies of all three servers
    // and the recorded address must be gone.
    EXPECT_TRUE(backend.items().isEmpty());

    // Logout also undoes the server choice and clears the typed address, so the next sign-in
    // starts on production.
    const AppSettings settings = AppSettings::load();
    EXPECT_FALSE(settings.developerModeEnabled);
    EXPECT_EQ(settings.serverMode, ServerMode::production);
    EXPECT_TRUE(settings.dedicatedServerURL.isEmpty());
}

TEST_F(AuthStoreTest, LogoutOfAppleSessionMakesNoServerCall)
{
    const AppleSignInProvider::Authorization authorization {QStringLiteral("001.abc")};
    run(auth.signInWithApple(authorization));
    // The Apple session holds no token issued by the service, so there is nothing to revoke there
    // and the logout stays local.
    run(auth.logout());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(auth.state(), AuthStore::State::Unauthenticated);
}

TEST_F(AuthStoreTest, RoleFetch)
{
    storeDedicatedSignIn();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at"})"});
    run(auth.restoreSession());
    // Attached after the restore, so the change to developer made by the restore is not counted;
    // what remains is the one from developer to user.
    QSignalSpy roles(&auth, &AuthStore::userRoleChanged);

    // A profile without a role means the plain "user" role. This is a valid answer and replaces
    // the known role, unlike a failed request, which keeps it.
    server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"dj-1"})"});
    // Clears the recorded requests only; the reply set just before stays in place and is the one
    // fetchRole gets.
    server.clear();
    run(auth.fetchRole());
    EXPECT_EQ(auth.userRole(), QStringLiteral("user"));
    EXPECT_EQ(AppSettings::load().lastKnownRole, QStringLiteral("user"));
    EXPECT_EQ(roles.count(), 1);
}

TEST_F(AuthStoreTest, FailedRoleFetchKeepsTheRole)
{
    storeDedicatedSignIn();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at"})"});
    run(auth.restoreSession());
    ASSERT_EQ(auth.userRole(), QStringLiteral("developer"));

    FakeHttpServer broken;
    broken.reply("GET", "/api/dj/profile", {500, "{}"});
    const QString brokenUrl = broken.baseUrl();
    // Moves only the address, with the session still open, so that the next profile request meets
    // the failing server.
    settingsStore.update([&brokenUrl](AppSettings &s) { s.dedicatedServerURL = brokenUrl; });
    log::Capture capture;
    run(auth.fetchRole());
    EXPECT_EQ(auth.userRole(), QStringLiteral("developer"));
    EXPECT_EQ(AppSettings::load().lastKnownRole, QStringLiteral("developer"));
    // The logged 500 proves that the request was really made and refused, so the role was kept in
    // spite of a failure and not because nobody asked.
    EXPECT_TRUE(capture.contains(QStringLiteral("[AuthStore] fetchRole failed: Server error (500)")));
}

TEST_F(AuthStoreTest, RenewalThroughTheStore)
{
    storeDedicatedSignIn();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-1"})"});
    run(auth.restoreSession());
    server.clear();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-2"})"});
    // Two replies to the same request, given in turn: the first refuses the access token, the
    // store renews it from at-1 to at-2, and the repeated request gets the list. The caller sees
    // only the success.
    server.reply("GET", "/api/dj/events", FakeHttpServer::tokenRefused("{}"));
    server.reply("GET", "/api/dj/events", {200, R"({"events":[]})"});
    const ApiResult<QList<DJOwnedEvent>> events = run(client.fetchEvents());
    ASSERT_TRUE(events.ok());
    EXPECT_EQ(auth.accessToken(), QStringLiteral("at-2"));
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
}

// Runs the event loop until the condition holds (or the shared deadline passes).
template <typename F>
bool authSettles(F condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles pending events for 10 ms at most, or returns sooner when there are none,
    // so the condition and the deadline are checked often.
    while (!condition() && timer.elapsed() < jukora::test::kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Evaluated once more, so a condition that became true in the last pass still counts after the
    // deadline.
    return condition();
}

// A request whose answer does not matter here (a pointer: coroutines take
// their parameters by value).
QCoro::Task<> fetchEventsOnce(APIClient *api)
{
    // Only the pointer is held across the wait, so the client must outlive the returned task.
    co_await api->fetchEvents();
}

// How many items differ between two states of the secret store.
int itemsChanged(const QMap<QPair<QString, QString>, QByteArray> &before,
                 const QMap<QPair<QString, QString>, QByteArray> &after)
{
    // The keys of both states are joined, so that added and removed items count as well as altered
    // ones. From {A, B} to {A, C} with A unchanged, the result is 2.
    QSet<QPair<QString, QString>> keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        keys.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        keys.insert(it.key());
    int changed = 0;
    // value() returns an empty array for a missing key, so comparing values alone would miss an
    // item that was added or removed with empty content. The comparison with contains() catches
    // that.
    for (const auto &key : std::as_const(keys))
        changed += before.value(key) != after.value(key) || before.contains(key) != after.contains(key) ? 1 : 0;
    return changed;
}

// The secret store may keep every call waiting for an unlock prompt. The
// launch stays Loading and sends nothing until the token was read; a store
// freed while one of its reads or writes waits is left alone when the answer
// comes: no request for it, no item written after it ended, no settings change.
TEST(AuthStoreWaitingKeychain, WaitsForTheTokenAndLeavesAFreedStoreAlone)
{
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    FakeHttpServer server;
    test::pointSettingsAt(settings, server.baseUrl());
    server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"dj-1","role":"developer"})"});
    test::HeldSecretBackend backend;
    KeychainService keychain {backend};
    FakeAppleSignIn apple;
    // Releases the backend first, because run() would otherwise wait for saves that are being
    // held. Calling it before each case also restores the items that an earlier case may have
    // changed.
    const auto storeSignIn = [&] {
        backend.release();
        run(keychain.save(QStringLiteral("rt-1"), QString::fromLatin1(AuthStore::kRefreshToken)));
        run(keychain.save(QStringLiteral("dj-1"), QString::fromLatin1(AuthStore::kDJUuid)));
        run(keychain.save(QStringLiteral("rt-1"), QString::fromLatin1(AuthStore::kRefreshTokenDedicated)));
        run(keychain.save(QStringLiteral("dj-1"), QString::fromLatin1(AuthStore::kDJUuidDedicated)));
        run(keychain.save(server.baseUrl(), QString::fromLatin1(AuthStore::kDedicatedServer)));
    };

    // The launch waits for the token.
    storeSignIn();
    backend.hold();
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-1"})"});
    APIClient client;
    auto auth = std::make_unique<AuthStore>(keychain, client, apple, settings);
    // The coroutine runs up to the held read and then returns here. The task is kept in a variable
    // so that the restore can go on once the backend is released.
    QCoro::Task<> restoring = auth->restoreSession();
    ASSERT_TRUE(authSettles([&] { return backend.waiting == 1; }));
    EXPECT_EQ(auth->state(), AuthStore::State::Loading);
    EXPECT_TRUE(server.requests().isEmpty());
    backend.release();
    // Waits for the role too, so that the profile request has been answered before the store is
    // freed below.
    ASSERT_TRUE(authSettles([&] { return auth->state() == AuthStore::State::Authenticated && auth->userRole() == QStringLiteral("developer"); }));
    EXPECT_EQ(auth->accessToken(), QStringLiteral("at-1"));
    EXPECT_EQ(auth->djUuid(), QStringLiteral("dj-1"));
    auth.reset();

    struct Case {
        const char *name;
        std::function<QCoro::Task<>(AuthStore &, APIClient &)> start;
    };
    // Each case stops at its first call to the secret store, but at a different point: the restore
    // before any request, the code sign-in after the verify answer when it begins to save, the
    // renewal after the events request was refused.
    const QList<Case> cases {
        {"restore reads", [](AuthStore &store, APIClient &) { return store.restoreSession(); }},
        {"code sign-in writes",
         [](AuthStore &store, APIClient &) { return store.verifyOTP(QStringLiteral("new@example.org"), QStringLiteral("123456")); }},
        {"renewal reads", [](AuthStore &, APIClient &api) { return fetchEventsOnce(&api); }},
        {"logout reads", [](AuthStore &store, APIClient &) { return store.logout(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeSignIn();
        server.clear();
        server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"dj-1","role":"developer"})"});
        server.reply("POST", "/api/auth/otp/verify",
                     {200, R"({"success":true,"djUuid":"dj-2","accessToken":"at-2","refreshToken":"rt-2"})"});
        server.reply("GET", "/api/dj/events", FakeHttpServer::tokenRefused("{}"));
        server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-3"})"});
        APIClient caseClient;
        // Held by pointer so that it can be destroyed while its coroutine is still suspended. The
        // client and the keychain live on until the end of the case.
        auto store = std::make_unique<AuthStore>(keychain, caseClient, apple, settings);
        // Gives the store an access token without a restore, which would itself read from the
        // secret store.
        store->setAccessToken(QStringLiteral("at-1"));
        backend.hold();
        QCoro::Task<> running = c.start(*store, caseClient);
        ASSERT_TRUE(authSettles([&] { return backend.waiting == 1; }));
        // Taken only once a call is waiting, so the requests that rightly came before it are not
        // blamed on the freed store.
        const QStringList sentBefore = server.requestLines();
        const auto itemsBefore = backend.items();

        store.reset(); // the application ends meanwhile
        backend.release();
        // The task must finish by itself after the store is gone; a coroutine that stayed
        // suspended would fail here at the deadline.
        ASSERT_TRUE(authSettles([&] { return running.isReady(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(server.requestLines(), sentBefore);
        // At most the one call that was waiting went through; nothing after it.
        EXPECT_LE(itemsChanged(itemsBefore, backend.items()), 1);
        EXPECT_TRUE(settings.current().djEmail.isEmpty());
    }
}

TEST_F(AuthStoreTest, WebConsoleFragment)
{
    EXPECT_EQ(auth.webConsoleURL(QStringLiteral("evt1")), std::nullopt);
    server.reply("POST", "/api/auth/otp/verify",
                 {200, R"({"success":true,"djUuid":"dj 1","accessToken":"a+b/c=&x","refreshToken":"rt"})"});
    run(auth.verifyOTP(QStringLiteral("dj@example.org"), QStringLiteral("123456")));
    // A session alone is not enough: without an event id there is no fragment.
    EXPECT_EQ(auth.webConsoleURL(QString()), std::nullopt);
    // Every value is percent-encoded by itself, so separators inside it stay part of the value:
    // "a+b/c=&x" becomes "a%2Bb%2Fc%3D%26x" and the space in "dj 1" becomes "%20". Left as it is,
    // the "&jkAccess=" in the event id would read as a second access field.
    EXPECT_EQ(auth.webConsoleURL(QStringLiteral("evt#1&jkAccess=evil")),
              QStringLiteral("jkAccess=a%2Bb%2Fc%3D%26x&jkEvent=evt%231%26jkAccess%3Devil&jkUuid=dj%201"));
}

// The stored mode is a wish and the token slot is the outcome. They differ when developer mode is
// off or the dedicated address is empty, and then both the address and the slot must fall back to
// production together, or tokens would be filed under the wrong server.
TEST(ServerTarget, AddressAndTokenSlotFollowTheSettings)
{
    const QString production = AppSettings::productionBaseURL();
    const QString development = AppSettings::developmentBaseURL();
    // The trailing slash is there to show that the address is passed on unchanged.
    const QString typed = QStringLiteral("http://10.0.0.5:8080/");
    struct Case {
        const char *name;
        bool developerMode;
        ServerMode mode;
        QString dedicatedUrl;
        QString baseUrl;
        ServerMode tokenSlot;
    };
    const Case cases[] = {
        {"developer mode off", false, ServerMode::production, QString(), production, ServerMode::production},
        {"developer mode off, development stored", false, ServerMode::development, QString(), production,
         ServerMode::production},
        {"developer mode off, dedicated stored", false, ServerMode::dedicated, typed, production, ServerMode::production},
        {"production", true, ServerMode::production, typed, production, ServerMode::production},
        {"development", true, ServerMode::development, typed, development, ServerMode::development},
        {"dedicated, taken as typed", true, ServerMode::dedicated, typed, typed, ServerMode::dedicated},
        {"dedicated without an address", true, ServerMode::dedicated, QString(), production, ServerMode::production},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.developerModeEnabled = c.developerMode;
        settings.serverMode = c.mode;
        settings.dedicatedServerURL = c.dedicatedUrl;
        const ServerTarget target = ServerTarget::fromSettings(settings);
        EXPECT_EQ(target.baseUrl, c.baseUrl);
        EXPECT_EQ(target.tokenSlot, c.tokenSlot);
        // These two report the settings as stored even after a fallback: dedicated without an
        // address gives the production slot, but mode still says dedicated.
        EXPECT_EQ(target.developerMode, c.developerMode);
        EXPECT_EQ(target.mode, c.mode);
    }
}

TEST_F(AuthStoreTest, CodeSignInKeepsTheCopiesOfTheServerThatIssuedThem)
{
    // The hosted services' fixed addresses lead to the fake server here.
    struct Routes {
        explicit Routes(const QString &local)
        {
            // The routes are static and so outlast this test. The destructor below takes them
            // back, also when an ASSERT leaves the test early, since the tests that follow need
            // the real mapping.
            ServerTarget::routeForTesting(AppSettings::productionBaseURL(), local);
            ServerTarget::routeForTesting(AppSettings::developmentBaseURL(), local);
        }
        ~Routes()
        {
            ServerTarget::routeForTesting(AppSettings::productionBaseURL(), QString());
            ServerTarget::routeForTesting(AppSettings::developmentBaseURL(), QString());
        }
    } routes(server.baseUrl());
    server.reply("POST", "/api/auth/otp/verify",
                 {200, R"({"success":true,"djUuid":"dj-1","accessToken":"at-1","refreshToken":"rt-1"})"});

    struct Case {
        const char *name;
        bool developerMode;
        ServerMode mode;
        // Kept apart from the mode so that an address can be stored while another server is in
        // use, as in the first case.
        bool withAddress;
        ServerMode slot;  // where the copies must land
    };
    const Case cases[] = {
        {"developer mode off: production, whatever is stored", false, ServerMode::development, true,
         ServerMode::production},
        {"development", true, ServerMode::development, false, ServerMode::development},
        {"dedicated without an address: production", true, ServerMode::dedicated, false, ServerMode::production},
        {"dedicated", true, ServerMode::dedicated, true, ServerMode::dedicated},
    };
    const std::pair<ServerMode, std::pair<const char *, const char *>> copyKeys[] = {
        {ServerMode::production, {AuthStore::kRefreshTokenProd, AuthStore::kDJUuidProd}},
        {ServerMode::development, {AuthStore::kRefreshTokenDev, AuthStore::kDJUuidDev}},
        {ServerMode::dedicated, {AuthStore::kRefreshTokenDedicated, AuthStore::kDJUuidDedicated}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString address = c.withAddress ? server.baseUrl() : QString();
        settingsStore.update([&](AppSettings &s) {
            s.developerModeEnabled = c.developerMode;
            s.serverMode = c.mode;
            s.dedicatedServerURL = address;
        });
        // A new secret store and AuthStore for each case, because copies left by an earlier case
        // would look like copies saved in the wrong slot.
        platform::MemorySecretBackend secrets;
        KeychainService fresh {secrets};
        APIClient freshClient;
        AuthStore signIn {fresh, freshClient, apple, settingsStore};
        server.clear();
        run(signIn.verifyOTP(QStringLiteral("dj@example.org"), QStringLiteral("123456")));
        ASSERT_EQ(signIn.state(), AuthStore::State::Authenticated);
        // value(0) yields an empty string when no request was recorded, so the check fails cleanly
        // instead of reading past the end of the list.
        EXPECT_EQ(server.requestLines().value(0), QStringLiteral("POST /api/auth/otp/verify"));

        // Checks all three slots each time: the expected one must hold both the token and the user
        // id, and the other two must hold neither.
        for (const auto &[slot, keys] : copyKeys) {
            const bool expected = slot == c.slot;
            EXPECT_EQ(run(fresh.read(QString::fromLatin1(keys.first))).value(),
                      expected ? std::optional<QString>(QStringLiteral("rt-1")) : std::nullopt)
                << keys.first;
            EXPECT_EQ(run(fresh.read(QString::fromLatin1(keys.second))).value(),
                      expected ? std::optional<QString>(QStringLiteral("dj-1")) : std::nullopt)
                << keys.second;
        }
        // The address is recorded only for the dedicated slot. In the first case an address is set
        // but production is used, so nothing may be recorded.
        EXPECT_EQ(run(fresh.read(QString::fromLatin1(AuthStore::kDedicatedServer))).value(),
                  c.slot == ServerMode::dedicated ? std::optional<QString>(server.baseUrl()) : std::nullopt);
        // The copies just saved must also satisfy the store's own check of which server the tokens
        // belong to, otherwise a new sign-in could not be used or renewed.
        EXPECT_EQ(signIn.bearerTokenForCurrentServer(), QStringLiteral("at-1"));
        EXPECT_EQ(run(signIn.refreshTokenForCurrentServer()), QStringLiteral("rt-1"));

        if (c.slot == ServerMode::development) {
            // Back to production: the development sign-in is not sent there.
            settingsStore.update([](AppSettings &s) { s.developerModeEnabled = false; });
            EXPECT_EQ(signIn.bearerTokenForCurrentServer(), std::nullopt);
            EXPECT_EQ(run(signIn.refreshTokenForCurrentServer()), std::nullopt);
        }
    }
}

// A keychain whose reads of some items fail (locked, its unlock prompt
// dismissed, no answer in time) while the items are there.
class UnreadableKeychain : public test::HeldSecretBackend {
public:
    QStringList failingAccounts;

    QCoro::Task<platform::SecretRead> readAsync(QString service, QString account) override
    {
        // The base class answers first, so holding, releasing and counting work as usual for
        // failing accounts. Only then is the result replaced, which leaves the stored item itself
        // untouched.
        platform::SecretRead read = co_await HeldSecretBackend::readAsync(service, account);
        if (failingAccounts.contains(account))
            read = platform::SecretRead::readFailed();
        co_return read;
    }
};

// Whichever read of the launch fails, the stored sign-in stays: the DJ is
// signed out for now with a message, and a retry signs in once the keychain
// answers. Each with reads that answer at once and reads that wait.
TEST(AuthStoreUnreadableKeychain, KeepsTheStoredSignInAndSignsInOnRetry)
{
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    FakeHttpServer server;
    test::pointSettingsAt(settings, server.baseUrl());
    server.reply("GET", "/api/dj/profile", {200, R"({"uuid":"dj-1","role":"developer"})"});
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"at-1"})"});
    // Each of these reads is made to fail on its own. A failed read must not be taken for a
    // missing item: a missing copy, for example, would make the token look like that of another
    // server and get it deleted.
    const char *const failingReads[] = {AuthStore::kRefreshToken, AuthStore::kLoginMethod, AuthStore::kDedicatedServer,
                                        AuthStore::kRefreshTokenDedicated, AuthStore::kDJUuid};
    for (const char *failing : failingReads) {
        for (const bool waiting : {false, true}) {
            SCOPED_TRACE(std::string(failing) + (waiting ? " (waiting)" : " (at once)"));
            UnreadableKeychain backend;
            backend.release();
            KeychainService keychain {backend};
            const std::pair<const char *, QString> stored[] = {
                {AuthStore::kRefreshToken, QStringLiteral("rt-1")}, {AuthStore::kDJUuid, QStringLiteral("dj-1")},
                {AuthStore::kLoginMethod, QStringLiteral("otp")}, {AuthStore::kRefreshTokenDedicated, QStringLiteral("rt-1")},
                {AuthStore::kDJUuidDedicated, QStringLiteral("dj-1")}, {AuthStore::kDedicatedServer, server.baseUrl()}};
            for (const auto &[account, value] : stored)
                run(keychain.save(value, QString::fromLatin1(account)));
            // Taken after the saves and compared twice below, once after the failed restore and
            // once after the retry.
            const auto before = backend.items();
            server.clear();
            APIClient client;
            FakeAppleSignIn apple;
            AuthStore auth {keychain, client, apple, settings};
            // Attached before the restore starts, because with reads that answer at once the
            // restore may already be over when the call returns.
            QSignalSpy failed(&auth, &AuthStore::restoreFailedChanged);

            backend.failingAccounts = {QString::fromLatin1(failing)};
            if (waiting)
                backend.hold();
            QCoro::Task<> restoring = auth.restoreSession();
            // Waiting: every read waits for its own answer, the store Loading meanwhile.
            const auto loading = [&] { return auth.state() == AuthStore::State::Loading; };
            // Lets the reads through one at a time until the restore ends. Without waiting the
            // body is skipped. The limit of ten steps keeps a restore that does not leave Loading
            // from looping on; the check after the loop then reports it.
            for (int step = 0; waiting && step < 10 && loading(); ++step) {
                ASSERT_TRUE(authSettles([&] { return backend.waiting == 1 || !loading(); }));
                // Noted before open(), since answering one read can start the next at once, and
                // that call has to be seen as new.
                const int calls = backend.calls;
                backend.open();
                authSettles([&] { return backend.calls > calls || !loading(); });
            }
            ASSERT_TRUE(authSettles([&] { return auth.state() == AuthStore::State::Unauthenticated; }));
            EXPECT_TRUE(auth.restoreFailed());
            EXPECT_EQ(failed.count(), 1);
            EXPECT_EQ(auth.errorMessage(), localizedString(QStringLiteral("auth_keychain_unreadable")));
            EXPECT_EQ(auth.accessToken(), std::nullopt);
            // Nothing may be deleted or rewritten, neither the active sign-in nor the copies,
            // because an unreadable keychain says nothing about whether they are valid.
            EXPECT_EQ(backend.items(), before);
            // This holds whichever of the five reads fails, so all of them must come before the
            // renewal request.
            EXPECT_TRUE(server.requests().isEmpty());

            // The keychain answers again: the retry signs in with what was stored.
            backend.failingAccounts.clear();
            // Ends the hold set for the waiting variant; without it the retry would be held up at
            // its first read.
            backend.release();
            run(auth.retryRestore());
            EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
            EXPECT_FALSE(auth.restoreFailed());
            EXPECT_EQ(auth.errorMessage(), std::nullopt);
            EXPECT_EQ(auth.accessToken(), QStringLiteral("at-1"));
            // The successful retry leaves the items exactly as they were stored at the start, so
            // no token is replaced and no copy is lost.
            EXPECT_EQ(backend.items(), before);
        }
    }
}

} // namespace
