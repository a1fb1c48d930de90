// A write reaches the service once, also when a relay in front of it forwards
// the request and then closes the connection without an answer: the client
// does not send it again by itself. Against the stand-in service, through a
// relay, checked in the service's journal and by reading its state back.

#include "TestSupport.h"

#include "webservice/APIClient.h"

#include "HoldingRelay.h"
#include "StandInService.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::webservice;
using test::run;

TEST(WritesActOnce, AWriteForwardedAndLeftUnansweredIsNotSentAgain)
{
    test::StandInService service;
    ServiceConfig config;
    config.journalEnabled = true;
    ASSERT_TRUE(service.start(config));
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    test::HoldingRelay relay(quint16(service.service().port()));
    test::pointSettingsAt(settings, relay.baseUrl(), QString());
    test::FixedTokens tokens;
    tokens.bearer = service.signInForToken(QStringLiteral("once@example.org"));
    ASSERT_FALSE(tokens.bearer->isEmpty());
    APIClient client;
    client.setTokenSource(&tokens);

    const QString eventId = QStringLiteral("evt-once");
    ASSERT_EQ(
        service.createEvent(*tokens.bearer, eventId, QStringLiteral("DJ Once"), QStringLiteral("Sommerfest")).status,
        201);
    ASSERT_TRUE(run(client.setEventActive(eventId, false)).ok());

    const auto isLive = [&] {
        const ApiResult<DJEvent> event = run(client.fetchEvent(eventId));
        EXPECT_TRUE(event.ok());
        return event && event->isActive;
    };
    const auto playlistCount = [&] {
        const ApiResult<QList<ServerPlaylist>> list = run(client.fetchPlaylists(false));
        EXPECT_TRUE(list.ok());
        return list ? int(list->size()) : -1;
    };
    const struct {
        const char *name;
        QByteArray method;
        QString path;
        QByteArray requestLine; // what the relay closes after
        std::function<ApiStatus()> write;
        std::function<bool()> actedOnce;
    } writes[] = {
        {"take online", "PATCH", QStringLiteral("/active"), "PATCH /api/events/evt-once/active",
         [&] { return run(client.setEventActive(eventId, true)); }, isLive},
        {"create a playlist", "POST", QStringLiteral("/api/playlists"), "POST /api/playlists",
         [&] {
             const ApiResult<CreatePlaylistResponse> made = run(
                 client.createPlaylist(QStringLiteral("Peak"), QStringLiteral("manual"), QStringLiteral("p1"), {}));
             return made ? ApiStatus(Done {}) : ApiStatus(made.failure());
         },
         [&] { return playlistCount() == 1; }},
    };
    for (const auto &write : writes) {
        SCOPED_TRACE(write.name);
        service.service().journal().clear();
        relay.closeAfterForwarding(write.requestLine);
        const ApiStatus status = write.write();
        // The service acted, the client heard nothing: a call without an answer.
        EXPECT_EQ(service.journalOf(write.method, write.path).size(), 1);
        ASSERT_FALSE(status.ok());
        const TransportError *lost = status.failure().transportError();
        ASSERT_NE(lost, nullptr);
        EXPECT_NE(lost->code, QNetworkReply::NoError);
        // Read back through the relay, which passes later requests as usual.
        EXPECT_TRUE(write.actedOnce());
    }
}
