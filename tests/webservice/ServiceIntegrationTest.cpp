// The client and the sign-in store against the local web service, in-process.

#include "TestSupport.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/JsonBody.h"
#include "webservice/KeychainService.h"
#include "webservice/UrlEncoding.h"

#include "platform/SecretBackend.h"
#include "StandInService.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::webservice;
using test::run;

namespace {

// Gives each test a running service, empty secret storage and a signed-out store, wired together
// as in the app. GoogleTest builds a new fixture for each test, so no sign-in carries over from
// one to the next.
class ServiceIntegration : public ::testing::Test {
protected:
    ServiceIntegration()
    {
        // The outcome is kept in a flag because an ASSERT cannot leave a constructor. Each test
        // asserts the flag first and stops there if the service did not start.
        const ::testing::AssertionResult result = service.start();
        started = result;
        EXPECT_TRUE(result);
        // The empty text replaces the default event id of the helper, so no event is active until
        // a test creates one.
        test::pointSettingsAt(settings, service.base(), QString());
    }

    // The code the service "mailed", from its loopback-only test route.
    QString lastCode(const QString &email)
    {
        // The address is encoded before it joins the query, where a bare plus sign is commonly
        // read as a space.
        const ApiResult<QByteArray> reply = run(client.getWithoutAuth(QStringLiteral("/api/dev/otp?email=") + queryValue(email)));
        EXPECT_TRUE(reply.ok());
        return reply ? test::jsonObject(*reply).value(QStringLiteral("code")).toString() : QString();
    }

    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    test::StandInService service;
    bool started = false;
    platform::MemorySecretBackend backend;
    KeychainService keychain {backend};
    APIClient client;
    UnavailableAppleSignIn apple;
    // Built from the four members named here, so it must stay below them: members are initialised
    // in the order of their declaration and destroyed in reverse.
    AuthStore auth {keychain, client, apple, settings};
};

TEST_F(ServiceIntegration, SignInByCodeThenReadTheDJsEvents)
{
    ASSERT_TRUE(started);
    // The plus sign makes the address a test of the query encoding in lastCode as well.
    const QString email = QStringLiteral("dj+set@example.org");

    ASSERT_TRUE(run(auth.sendOTP(email)));
    const QString code = lastCode(email);
    ASSERT_EQ(code.size(), 6);

    // A wrong code first: refused, nothing stored.
    run(auth.verifyOTP(email, code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000")));
    // The guess is 000000 unless that happens to be the real code, in which case it is 111111, so
    // it is wrong in either case. The real code must still work after this failed attempt.
    EXPECT_NE(auth.state(), AuthStore::State::Authenticated);
    EXPECT_TRUE(auth.errorMessage().has_value());
    EXPECT_EQ(run(keychain.read(QString::fromLatin1(AuthStore::kRefreshToken))).value(), std::nullopt);

    run(auth.verifyOTP(email, code));
    ASSERT_EQ(auth.state(), AuthStore::State::Authenticated) << auth.errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(auth.djUuid().value_or(QString()).isEmpty());
    EXPECT_EQ(auth.userRole(), QStringLiteral("dj"));

    // An event made by the event screen's authorised POST belongs to the DJ.
    const QJsonObject body {{"djName", "DJ Test"}, {"eventName", "Sommerfest"}, {"djPin", "4321"}};
    // The client already carries the access token here, because the successful verification signed
    // it in through the shared auth store.
    const ApiResult<QByteArray> created = run(client.authorizedPost(QStringLiteral("/api/events"), *jsonBody(body)));
    ASSERT_TRUE(created.ok()) << created.failure().logText().toStdString();
    const QString eventId = test::jsonObject(*created).value(QStringLiteral("id")).toString();

    const ApiResult<QList<DJOwnedEvent>> events = run(client.fetchEvents());
    ASSERT_TRUE(events.ok()) << events.failure().logText().toStdString();
    // Exactly one event comes back, and its id is the one the POST returned, so the list belongs
    // to this DJ.
    ASSERT_EQ(events->size(), 1);
    EXPECT_EQ(events->first().id, eventId);
    EXPECT_EQ(events->first().eventName, QStringLiteral("Sommerfest"));
    EXPECT_EQ(events->first().djPin, QStringLiteral("4321"));

    // The open reads of the active event work without a token.
    settings.update([&eventId](AppSettings &s) { s.activeEventId = eventId; });
    // The outer star opens the result of the call and EXPECT_TRUE checks the answer inside it.
    EXPECT_TRUE(*run(client.checkHealth()));
    EXPECT_TRUE(run(client.fetchRequests(std::nullopt)).ok());
    EXPECT_TRUE(run(client.authenticateWithPin(eventId, QStringLiteral("4321")))->success);
}

TEST_F(ServiceIntegration, RestoreAtNextLaunchAndLogout)
{
    ASSERT_TRUE(started);
    const QString email = QStringLiteral("restore@example.org");
    ASSERT_TRUE(run(auth.sendOTP(email)));
    run(auth.verifyOTP(email, lastCode(email)));
    ASSERT_EQ(auth.state(), AuthStore::State::Authenticated);

    // A second launch: a new store over the same keychain.
    {
        // A client of its own, so the event read below works only if restoring the session
        // supplied it with a token. The keychain is all that carries the sign-in over.
        APIClient nextClient;
        AuthStore next(keychain, nextClient, apple, settings);
        run(next.restoreSession());
        EXPECT_EQ(next.state(), AuthStore::State::Authenticated);
        EXPECT_EQ(next.djUuid(), auth.djUuid());
        EXPECT_TRUE(run(nextClient.fetchEvents()).ok());
        run(next.logout());
        // Logging out clears every item in the store, not just the refresh token.
        EXPECT_TRUE(backend.items().isEmpty());
    }

    // The revoked refresh token no longer signs anyone in.
    run(keychain.save(QStringLiteral("revoked"), QString::fromLatin1(AuthStore::kRefreshToken)));
    // The same unusable text goes under both refresh token names, so the restore finds it
    // whichever of the two it reads.
    run(keychain.save(QStringLiteral("revoked"), QString::fromLatin1(AuthStore::kRefreshTokenDedicated)));
    APIClient lastClient;
    AuthStore last(keychain, lastClient, apple, settings);
    run(last.restoreSession());
    EXPECT_EQ(last.state(), AuthStore::State::Unauthenticated);
    // The refused token is also deleted, so a later launch does not try it again.
    EXPECT_EQ(run(keychain.read(QString::fromLatin1(AuthStore::kRefreshToken))).value(), std::nullopt);
}

} // namespace
