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

#include <algorithm>
#include <functional>
#include <memory>

using namespace jukora;
using namespace jukora::webservice;
using test::run;

// Sends each write through a relay that passes it on and then drops the connection. The journal
// shows how often it arrived, the returned status shows what the client made of the silence, and a
// read shows the effect.
TEST(WritesActOnce, AWriteForwardedAndLeftUnansweredIsNotSentAgain)
{
    test::StandInService service;
    ServiceConfig config;
    config.journalEnabled = true;
    ASSERT_TRUE(service.start(config));
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    // Needs the port of a running service, so it is built after the start.
    test::HoldingRelay relay(quint16(service.service().port()));
    test::pointSettingsAt(settings, relay.baseUrl(), QString());
    test::FixedTokens tokens;
    // The token is put in by hand, without an AuthStore, so no token renewal by the store plays a
    // part here.
    tokens.bearer = service.signInForToken(QStringLiteral("once@example.org"));
    ASSERT_FALSE(tokens.bearer->isEmpty());
    APIClient client;
    client.setTokenSource(&tokens);

    const QString eventId = QStringLiteral("evt-once");
    ASSERT_EQ(
        service.createEvent(*tokens.bearer, eventId, QStringLiteral("DJ Once"), QStringLiteral("Sommerfest")).status,
        201);
    // Takes the event offline first. The write under test switches it online, so isLive can only
    // turn true if that write took effect.
    ASSERT_TRUE(run(client.setEventActive(eventId, false)).ok());

    const auto isLive = [&] {
        const ApiResult<DJEvent> event = run(client.fetchEvent(eventId));
        EXPECT_TRUE(event.ok());
        return event && event->isActive;
    };
    // A failed read gives -1, which can be confused neither with an empty list nor with the
    // expected 1.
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
             // Reduces the typed result to a plain status, so that both writes fit the same table.
             const ApiResult<CreatePlaylistResponse> made = run(
                 client.createPlaylist(QStringLiteral("Peak"), QStringLiteral("manual"), QStringLiteral("p1"), {}));
             return made ? ApiStatus(Done {}) : ApiStatus(made.failure());
         },
         [&] { return playlistCount() == 1; }},
    };
    for (const auto &write : writes) {
        SCOPED_TRACE(write.name);
        service.service().journal().clear();
        // Has to be armed before the write starts, and is armed anew for each case.
        relay.closeAfterForwarding(write.requestLine);
        const ApiStatus status = write.write();
        // The service acted, the client heard nothing: a call without an answer.
        EXPECT_EQ(service.journalOf(write.method, write.path).size(), 1);
        // Stops the test here, because the next line reads the failure, which a successful status
        // does not have.
        ASSERT_FALSE(status.ok());
        // The pointer is null when the failure is of another kind, such as a refusal by the
        // service. It is therefore checked before it is used.
        const TransportError *lost = status.failure().transportError();
        ASSERT_NE(lost, nullptr);
        EXPECT_NE(lost->code, QNetworkReply::NoError);
        // Read back through the relay, which passes later requests as usual.
        EXPECT_TRUE(write.actedOnce());
    }
}

namespace {

// The stand-in behind a relay, a signed-in client through the relay and a live
// event with guests' messages.
struct RelayedEvent {
    test::StandInService service;
    test::TestPreferences preferences;
    SettingsStore settings {preferences.store()};
    // Created in start() and not with the other members, because its port is known only once the
    // service is running.
    std::unique_ptr<test::HoldingRelay> relay;
    test::FixedTokens tokens;
    APIClient client;
    // Fixed, so that the tests can write out the request lines the relay looks for.
    const QString eventId = QStringLiteral("evt-once");

    ::testing::AssertionResult start()
    {
        ServiceConfig config;
        config.journalEnabled = true;
        // Setup reports through a returned result, since the ASSERT macros cannot be used in a
        // function that returns a value. A failed start is handed on with its own message, and the
        // caller asserts on it.
        if (auto started = service.start(config); !started)
            return started;
        relay = std::make_unique<test::HoldingRelay>(quint16(service.service().port()));
        test::pointSettingsAt(settings, relay->baseUrl(), QString());
        tokens.bearer = service.signInForToken(QStringLiteral("once@example.org"));
        client.setTokenSource(&tokens);
        if (service.createEvent(*tokens.bearer, eventId, QStringLiteral("DJ Once"), QStringLiteral("Sommerfest")).status
            != 201)
            return ::testing::AssertionFailure() << "no event";
        if (!run(client.setEventActive(eventId, true)).ok())
            return ::testing::AssertionFailure() << "not online";
        return ::testing::AssertionSuccess();
    }

    // Posts as a guest directly to the service, then finds the new message's id by reading the
    // list through the client. It returns the highest id, so it relies on ids that grow: with 3
    // and 5 in the list, it returns 5. The session follows from the device, as in
    // "session-device-0002". An empty list gives 0.
    qint64 guestWrites(const QString &text, const QString &device = QStringLiteral("device-0001"))
    {
        const auto reply = service.guestPost(eventId, QStringLiteral("messages"),
                                             {{"content", text},
                                              {"guestName", "Mia"},
                                              {"deviceId", device},
                                              {"sessionId", QStringLiteral("session-") + device}});
        EXPECT_EQ(reply.status, 201);
        const QList<GuestMessage> list = messages();
        return list.isEmpty() ? 0 : std::max_element(list.cbegin(), list.cend(), [](const auto &a, const auto &b) {
                                        return a.id < b.id;
                                    })->id;
    }

    // A failed read returns an empty list and also records a failure, so a check for "no messages
    // left" cannot pass unnoticed on a broken read.
    QList<GuestMessage> messages()
    {
        const ApiResult<QList<GuestMessage>> list = run(client.fetchMessagesOf(eventId));
        EXPECT_TRUE(list.ok());
        return list ? *list : QList<GuestMessage>();
    }

    QList<GuestBan> bans()
    {
        const ApiResult<QList<GuestBan>> list = run(client.fetchBans());
        EXPECT_TRUE(list.ok());
        return list ? *list : QList<GuestBan>();
    }
};

} // namespace

// A write without a body (every delete) acts once too: Qt does not send it
// again on a new connection when the relay closed the first without an answer.
TEST(WritesActOnce, ADeleteForwardedAndLeftUnansweredIsNotSentAgain)
{
    RelayedEvent e;
    ASSERT_TRUE(e.start());
    // Two messages are needed: deleting the first must leave exactly one, and that one gives the
    // delete of all messages something to remove.
    const qint64 first = e.guestWrites(QStringLiteral("Hallo"));
    e.guestWrites(QStringLiteral("Noch eins"), QStringLiteral("device-0002"));
    const ApiResult<qint64> ban = run(e.client.createBan(
        QStringLiteral("device-0003"), e.eventId, QStringLiteral("spam"), QStringLiteral("permanent"), std::nullopt));
    ASSERT_TRUE(ban.ok());
    // The id becomes part of the request path below, so a missing one must stop the test here.
    ASSERT_GT(*ban, 0);

    // The single message has to go before all messages do, because its check expects one message
    // to remain.
    const struct {
        const char *name;
        QString path;
        // For all messages, this text ends in a space. The space closes the path, so the line
        // cannot match the delete of one message, where a slash and an id follow.
        QByteArray requestLine;
        std::function<ApiStatus()> write;
        std::function<bool()> actedOnce;
    } deletes[] = {
        {"one message", QStringLiteral("/messages/%1").arg(first),
         QStringLiteral("DELETE /api/events/evt-once/messages/%1").arg(first).toLatin1(),
         [&] { return run(e.client.deleteMessageOf(e.eventId, first)); }, [&] { return e.messages().size() == 1; }},
        {"all messages", QStringLiteral("/messages"), "DELETE /api/events/evt-once/messages ",
         [&] { return run(e.client.deleteAllMessagesOf(e.eventId, std::nullopt)); },
         [&] { return e.messages().isEmpty(); }},
        {"a ban", QStringLiteral("/api/moderation/bans/%1").arg(*ban),
         QStringLiteral("DELETE /api/moderation/bans/%1").arg(*ban).toLatin1(),
         [&] { return run(e.client.deleteBan(*ban)); }, [&] { return e.bans().isEmpty(); }},
    };
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.name);
        e.service.service().journal().clear();
        e.relay->closeAfterForwarding(d.requestLine);
        const ApiStatus status = d.write();
        // The journal was emptied for this case, so a second copy sent by Qt or by the client
        // would make this 2.
        EXPECT_EQ(e.service.journalOf("DELETE", d.path).size(), 1);
        EXPECT_FALSE(status.ok());
        // EXPECT_FALSE lets the test go on, so the failure is read only if there is one. It must
        // say that the delete may have taken effect, since a lost answer leaves that open.
        if (!status.ok())
            EXPECT_TRUE(status.failure().mayHaveActed()) << status.failure().logText().toStdString();
        EXPECT_TRUE(d.actedOnce());
    }
}

// A read is the one request Qt may send again by itself: it changes nothing.
TEST(WritesActOnce, AReadLeftUnansweredIsSentAgain)
{
    RelayedEvent e;
    ASSERT_TRUE(e.start());
    e.guestWrites(QStringLiteral("Hallo"));
    // guestWrites reads the message list itself to find the id. Without this clearing, the journal
    // would hold 3 reads below instead of 2.
    e.service.service().journal().clear();
    e.relay->closeAfterForwarding("GET /api/events/evt-once/messages ");
    // The read succeeds although its first connection was closed: the relay drops one request and
    // lets the repeat through.
    EXPECT_EQ(e.messages().size(), 1);
    // Both copies reached the service, the one left unanswered and the one sent again.
    EXPECT_EQ(e.service.journalOf("GET", QStringLiteral("/api/events/evt-once/messages")).size(), 2);
}

// A delete whose record the service no longer has (deleted by an earlier copy
// whose answer was lost, or by someone else) is done: the service answers 404
// with the record's "…_not_found" code. A 404 that says something else (the
// event is gone, no such route) is still a failure.
TEST(WritesActOnce, ADeleteOfWhatIsGoneIsDoneButNotOfAGoneEventOrAnUnknownRoute)
{
    RelayedEvent e;
    ASSERT_TRUE(e.start());
    // The message, and below it the ban, are created and removed successfully first, so that the
    // table can delete them a second time.
    const qint64 message = e.guestWrites(QStringLiteral("Hallo"));
    ASSERT_TRUE(run(e.client.deleteMessageOf(e.eventId, message)).ok());
    const ApiResult<qint64> ban = run(e.client.createBan(
        QStringLiteral("device-0003"), e.eventId, QStringLiteral("spam"), QStringLiteral("permanent"), std::nullopt));
    ASSERT_TRUE(ban.ok());
    ASSERT_TRUE(run(e.client.deleteBan(*ban)).ok());
    // This id and the next are well formed but belong to nothing that the test created, so the
    // service has no record to delete.
    const QString noContest = QStringLiteral("7d0c35e4-7a4e-4d6f-9a64-1d3c1c2e0f11");
    const QUuid noAd = QUuid::fromString(QStringLiteral("{5b2b8a1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b}"));

    // Cases marked true lack only the record itself and must count as done. In those marked false,
    // the event or the route is missing, and the same 404 status must stay a failure.
    const struct {
        const char *name;
        std::function<ApiStatus()> call;
        bool done;
    } cases[] = {
        {"a message deleted before", [&] { return run(e.client.deleteMessageOf(e.eventId, message)); }, true},
        {"a ban lifted before", [&] { return run(e.client.deleteBan(*ban)); }, true},
        {"a library", [&] { return run(e.client.deleteLibrary(987654)); }, true},
        {"a playlist", [&] { return run(e.client.deletePlaylist(987654)); }, true},
        {"a profile", [&] { return run(e.client.deleteProfile(987654)); }, true},
        {"a contest", [&] { return run(e.client.deleteContest(noContest)); }, true},
        {"a contest's history entry",
         [&] { return run(e.client.deleteContestHistoryEntry(noContest, QStringLiteral("1"))); }, true},
        {"an ad",
         [&] {
             // authorizedDelete is told by its caller which error codes mean that the record is
             // already gone. Any other code in a 404 is passed on as a failure.
             const QStringList gone {QStringLiteral("ad_not_found")};
             const ApiResult<QByteArray> r = run(e.client.authorizedDelete(APIClient::adPath(noAd), gone));
             return r ? ApiStatus(Done {}) : ApiStatus(r.failure());
         },
         true},
        {"a message of a gone event",
         [&] { return run(e.client.deleteMessageOf(QStringLiteral("evt-gone"), message)); }, false},
        {"all messages of a gone event",
         [&] { return run(e.client.deleteAllMessagesOf(QStringLiteral("evt-gone"), std::nullopt)); }, false},
        {"the tracks of a gone event",
         [&] {
             // This delete returns a number on success, which is dropped here: the table only
             // compares success with failure.
             const ApiResult<qint64> r
                 = run(e.client.deleteTracksOf(QStringLiteral("evt-gone"), QStringLiteral("serato")));
             return r ? ApiStatus(Done {}) : ApiStatus(r.failure());
         },
         false},
        {"no such route",
         [&] {
             // The accepted code is supplied on purpose, although the path leads nowhere. It shows
             // that the 404 alone is not enough and that the code in the answer has to match.
             const QStringList gone {QStringLiteral("ban_not_found")};
             const ApiResult<QByteArray> r
                 = run(e.client.authorizedDelete(QStringLiteral("/api/moderation/banz/1"), gone));
             return r ? ApiStatus(Done {}) : ApiStatus(r.failure());
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ApiStatus status = c.call();
        EXPECT_EQ(status.ok(), c.done);
        // Makes sure that the failure is the service's 404 and not, for example, a lost
        // connection, which would also give a status that is not ok.
        if (!c.done)
            EXPECT_TRUE(status.failure().is(APIError::Kind::NotFound)) << status.failure().logText().toStdString();
    }
}
