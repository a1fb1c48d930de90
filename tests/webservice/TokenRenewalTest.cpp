// Access tokens that run out while the DJ works: every authorised request of
// the client against the stand-in service with 2-second tokens, checked in
// the service's journal and by reading its state back.

#include "TestSupport.h"
#include "Waits.h"

#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/JsonBody.h"
#include "webservice/KeychainService.h"

#include "model/LocalizedString.h"
#include "platform/SecretBackend.h"
#include "HoldingRelay.h"
#include "StandInService.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::webservice;
using test::run;

namespace {

// Longest wait, in milliseconds, for a condition in the relay test. A wait that runs out returns
// false and fails its assertion, so the test cannot hang.
constexpr int kLongWaitMs = jukora::test::kGiveUpMs;

// Encodes the picture in memory, without a file. The buffer writes into bytes through a pointer,
// so bytes has to be declared before it and outlive it.
QByteArray tinyPng()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Signed-in client with one event of its own, built anew for each test. The constructor cannot use
// the ASSERT macros, so it records how far it got in started, signedIn and eventId. A test has to
// check ready() before it sends anything.
class TokenRenewal : public ::testing::Test {
protected:
    TokenRenewal()
    {
        ServiceConfig config;
        config.journalEnabled = true;
        config.accessTokenLifetimeMs = 2000;
        started = service.start(config);
        EXPECT_TRUE(started);
        if (!started)
            return;
        // The address is set before the sign-in, because tokens are tied to the server that issued
        // them.
        test::pointSettingsAt(settings, service.base(), QString());
        // The store is built with the client, and the client takes its tokens from the store. A
        // pointer closes this circle once both exist.
        client.setTokenSource(&auth);
        signedIn = service.signIn(auth, QStringLiteral("renewal@example.org"));
        EXPECT_TRUE(signedIn);
        const ApiResult<QByteArray> created
            = run(client.authorizedPost(QStringLiteral("/api/events"),
                                        *jsonBody(QJsonObject {{"djName", "DJ Renewal"}, {"eventName", "Nachtschicht"}, {"djPin", "4321"}})));
        EXPECT_TRUE(created.ok());
        // A reply without an id leaves eventId empty, which ready() reports as not ready.
        if (created)
            eventId = test::jsonObject(*created).value(QStringLiteral("id")).toString();
        settings.update([&](AppSettings &s) { s.activeEventId = eventId; });
        // Drops the sign-in and the event's creation from the journal, so that a test counts just
        // its own requests.
        service.service().journal().clear();
    }

    bool ready() const { return started && signedIn && !eventId.isEmpty(); }
    // Counts requests as the service recorded them, not as the client believes it sent them. A
    // piece of the path is enough, such as "/active" for an event's full address.
    int count(const QByteArray &method, const QString &pathPart) const { return int(service.journalOf(method, pathPart).size()); }
    int refreshes() const { return count("POST", QStringLiteral("/api/auth/refresh")); }
    // Reads the state back from the service. A failed read returns false but also records a test
    // failure, so it cannot pass for an event that is offline.
    bool eventIsActive()
    {
        const ApiResult<DJEvent> event = run(client.fetchEvent(eventId));
        EXPECT_TRUE(event.ok());
        return event && event->isActive;
    }
    QList<ServerPlaylist> playlists()
    {
        const ApiResult<QList<ServerPlaylist>> list = run(client.fetchPlaylists(false));
        EXPECT_TRUE(list.ok());
        return list ? *list : QList<ServerPlaylist>();
    }
    qint64 newPlaylist(const QString &name)
    {
        const ApiResult<CreatePlaylistResponse> made = run(client.createPlaylist(name, QStringLiteral("manual"), name, {}));
        EXPECT_TRUE(made.ok());
        return made ? made->playlist.id : 0;
    }

    // The order of these members matters: settings needs preferences, keychain needs backend, and
    // auth needs keychain, client, apple and settings. Members are constructed from top to bottom,
    // so each has to follow what it refers to.
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    test::StandInService service;
    bool started = false;
    bool signedIn = false;
    QString eventId;
    platform::MemorySecretBackend backend;
    KeychainService keychain {backend};
    APIClient client;
    UnavailableAppleSignIn apple;
    AuthStore auth {keychain, client, apple, settings};
};

TEST_F(TokenRenewal, EveryKindOfAuthorisedRequestRenewsOnceAndRepeatsOnce)
{
    ASSERT_TRUE(ready());
    // Captured by reference: the POST case stores the id here, and the PUT and DELETE cases read
    // it when they run, not when the table is built.
    qint64 playlistId = 0;
    struct Case {
        const char *name;
        QByteArray method;
        QString pathPart;
        std::function<bool()> act;        // the request; true when it succeeded
        std::function<bool()> readBack;   // the service holds what the request changed
    };
    // The cases build on each other and must keep this order. POST creates the one playlist, PUT
    // reorders it, and DELETE removes it, which leaves the list empty.
    const Case cases[] = {
        {"GET", "GET", QStringLiteral("/api/dj/events"),
         [&] { return run(client.fetchEvents()).ok(); }, [] { return true; }},
        {"PATCH", "PATCH", QStringLiteral("/active"),
         [&] { return run(client.setEventActive(eventId, false)).ok(); }, [&] { return !eventIsActive(); }},
        {"POST", "POST", QStringLiteral("/api/playlists"),
         [&] {
             const ApiResult<CreatePlaylistResponse> made
                 = run(client.createPlaylist(QStringLiteral("Warm-up"), QStringLiteral("manual"), QStringLiteral("w1"), {}));
             playlistId = made ? made->playlist.id : 0;
             return made.ok();
         },
         [&] { return playlists().size() == 1 && playlists().first().name == QStringLiteral("Warm-up"); }},
        {"PUT", "PUT", QStringLiteral("/reorder"),
         [&] { return run(client.reorderPlaylist(playlistId, {})).ok(); }, [] { return true; }},
        {"DELETE", "DELETE", QStringLiteral("/api/playlists/"),
         [&] { return run(client.deletePlaylist(playlistId)).ok(); }, [&] { return playlists().isEmpty(); }},
        {"multipart upload", "POST", QStringLiteral("/upload"),
         [&] {
             const ApiResult<QString> url = run(client.uploadImage(tinyPng(), QStringLiteral("banner"), eventId));
             // A returned address is not enough: the picture must also be retrievable from it.
             // This extra GET does not disturb the count, which looks for POST.
             return url.ok() && service.call("GET", *url).status == 200;
         },
         [&] {
             const ApiResult<EventPreferences> stored = run(client.fetchPreferencesOf(eventId));
             return stored.ok() && !stored->bannerUrl.value_or(QString()).isEmpty();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with a fresh token. Unless it is expired again, the next request
        // would pass at once and the count of renewals would be 0, not 1.
        service.expireAccessTokens();
        service.service().journal().clear();
        EXPECT_TRUE(c.act());
        // Renewed once and repeated once (the service refuses the first from
        // its head, before its journal sees it).
        EXPECT_EQ(count(c.method, c.pathPart), 1);
        EXPECT_EQ(refreshes(), 1);
        // Comes after the counts because reading back sends requests of its own.
        EXPECT_TRUE(c.readBack());
    }
    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
}

TEST_F(TokenRenewal, RefusalsThatMeetShareOneRenewal)
{
    ASSERT_TRUE(ready());
    // The replies pass a relay that lets them wait, so that refusals arrive
    // while the exchange is under way and after it has ended.
    test::HoldingRelay relay(quint16(service.service().port()));
    settings.update([&](AppSettings &s) { s.dedicatedServerURL = relay.baseUrl(); });
    // Tokens belong to the server they were issued by: sign in again there.
    ASSERT_TRUE(service.signIn(auth, QStringLiteral("renewal@example.org")));
    service.expireAccessTokens();
    service.service().journal().clear();
    // Holding starts after the sign-in, whose own answers also travel through the relay and would
    // otherwise be stuck.
    relay.hold();

    // Waits until the relay holds more bytes than before, the sign that the service has answered
    // one more request. The wait keeps the event loop turning, so the pending calls can go on.
    auto heldGrows = [&relay](qsizetype before) {
        return QTest::qWaitFor([&] { return relay.heldBytes() > before; }, kLongWaitMs);
    };
    // The task starts running as soon as it is created. It is kept without being awaited, so that
    // further requests can be sent while its refusal is held.
    QCoro::Task<ApiStatus> offline = client.setEventActive(eventId, false);
    ASSERT_TRUE(heldGrows(0));
    qsizetype held = relay.heldBytes();
    QCoro::Task<ApiResult<CreatePlaylistResponse>> created
        = client.createPlaylist(QStringLiteral("Peak"), QStringLiteral("manual"), QStringLiteral("p1"), {});
    ASSERT_TRUE(heldGrows(held));

    // Both refusals come in; the first starts the exchange, whose answer waits.
    relay.release();
    relay.hold();
    // One refresh in the journal shows that the exchange reached the service, and held bytes show
    // that its answer has not reached the client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes() == 1 && relay.heldBytes() > 0; }, kLongWaitMs));
    held = relay.heldBytes();
    // A request sent now still carries the old token.
    QCoro::Task<ApiResult<QList<DJOwnedEvent>>> events = client.fetchEvents();
    ASSERT_TRUE(heldGrows(held));
    // Lets the exchange's answer and the third refusal through together. That late refusal must
    // lead to a repeat with the new token, not to a second exchange.
    relay.release();

    EXPECT_TRUE(run(std::move(offline)).ok());
    EXPECT_TRUE(run(std::move(created)).ok());
    EXPECT_TRUE(run(std::move(events)).ok());
    // Three refusals, one renewal. Each request is then in the journal once, as its repeat.
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(count("PATCH", QStringLiteral("/active")), 1);
    EXPECT_EQ(count("POST", QStringLiteral("/api/playlists")), 1);
    EXPECT_EQ(count("GET", QStringLiteral("/api/dj/events")), 1);
    EXPECT_FALSE(eventIsActive());
    EXPECT_EQ(playlists().size(), 1);
}

TEST_F(TokenRenewal, AFailedRenewalFailsTheCallAndKeepsTheDJSignedIn)
{
    ASSERT_TRUE(ready());
    const std::optional<QString> refreshToken = run(keychain.read(QString::fromLatin1(AuthStore::kRefreshToken))).value();
    ASSERT_TRUE(refreshToken.has_value());
    // The service forgets the refresh token (revoked elsewhere) and the access token runs out.
    ASSERT_EQ(service.call("POST", QStringLiteral("/api/auth/logout"), {{"refreshToken", *refreshToken}}).status, 200);
    service.expireAccessTokens();
    service.service().journal().clear();

    const ApiStatus offline = run(client.setEventActive(eventId, false));
    ASSERT_FALSE(offline.ok());
    EXPECT_TRUE(offline.failure().is(APIError::Kind::Unauthorized));
    // The service's own text never reaches the DJ; the DJ is asked to sign in again.
    EXPECT_EQ(offline.failure().localizedDescription(preferences.store()),
              localizedString(QStringLiteral("error_session_expired"), preferences.store()));
    EXPECT_EQ(count("PATCH", QStringLiteral("/active")), 0); // refused from its head, never repeated
    EXPECT_EQ(refreshes(), 1);

    EXPECT_EQ(auth.state(), AuthStore::State::Authenticated);
    // A failed renewal must not clear the keychain: the same refresh token is still stored.
    EXPECT_EQ(run(keychain.read(QString::fromLatin1(AuthStore::kRefreshToken))).value(), refreshToken);
    // The refused request changed nothing. The read itself must also succeed here, although no
    // token can be renewed.
    EXPECT_TRUE(eventIsActive());
}

} // namespace
