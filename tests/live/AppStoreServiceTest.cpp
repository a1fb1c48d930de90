// AppStore against the stand-in web service, started in-process on a free
// loopback port: e-mail code sign-in, the connect chain, a guest's request
// arriving live, confirm/decline/played round trips, export refusals and a
// preferences change coming back over the live channel.

#include "StandInAppStoreTest.h"

#include "platform/Log.h"
#include "Waits.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

namespace {

constexpr auto kEventId = "party-1";

using HttpReply = jukora::test::StandInService::Reply;

QStringList appStoreLogLines(const log::Capture &capture)
{
    QStringList out;
    for (const QString &line : capture.lines()) {
        if (line.startsWith(QStringLiteral("[AppStore]")))
            out << line;
    }
    return out;
}

std::optional<MusicRequest> requestTitled(const AppStore &store, const QString &title)
{
    for (const MusicRequest &request : store.requestStore()->requests()) {
        if (request.title == title)
            return request;
    }
    return std::nullopt;
}

bool hasStatus(const AppStore &store, const QString &title, RequestStatus status)
{
    const std::optional<MusicRequest> request = requestTitled(store, title);
    return request && request->status == status;
}

// The service, a signed-out client pointed at it, and fakes for the neighbours.
class AppStoreServiceTest : public StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startService(false, [](AppSettings &s) {
            s.activeEventId = QString::fromLatin1(kEventId);
            s.djName = QStringLiteral("DJ Live");
            s.djPin = QStringLiteral("2580");
            s.notifyOnNewRequest = true;
        }));
    }

    AppStore &makeStore()
    {
        m_store = std::make_unique<AppStore>(services(m_dj));
        return *m_store;
    }

    // Signs the DJ in, creates the event with the bearer token (so that the DJ
    // owns it) and saves it as the DJ's event.
    [[nodiscard]] bool signInWithTheirEvent(SavedEvent &saved)
    {
        if (!m_service.signIn(m_auth, QStringLiteral("dj@example.com")) ||
            !m_service.createEvent(m_client, QString::fromLatin1(kEventId), QStringLiteral("DJ Live"),
                                   QStringLiteral("Summer Party"), QStringLiteral("2580")))
            return false;
        saved.id = QString::fromLatin1(kEventId);
        saved.eventName = QStringLiteral("Summer Party");
        saved.djName = QStringLiteral("DJ Live");
        SavedEvent::saveAll({saved}, m_preferences.store());
        return true;
    }

    HttpReply guestRequest(const QString &title, const QString &device)
    {
        return m_service.guestPost(QString::fromLatin1(kEventId), QStringLiteral("requests"),
                                   {{"title", title}, {"artist", "Guest Artist"}, {"guestName", "Mia"}, {"deviceId", device},
                                    {"sessionId", "session-" + device}});
    }

    FakeDJManager m_dj;
    std::unique_ptr<AppStore> m_store;
};

TEST_F(AppStoreServiceTest, SignedInDJRunsTheEventLive)
{
    SavedEvent saved;
    ASSERT_TRUE(signInWithTheirEvent(saved));

    AppStore &store = makeStore();
    log::Capture capture;
    QCoro::waitFor(store.session()->connectToEvent());

    const QStringList lines = appStoreLogLines(capture);
    const QStringList expectedStart {
        "[AppStore] connectToEvent START for event: party-1",
        "[AppStore] [0] health check…",
        "[AppStore] [0] health OK",
        "[AppStore] [0] auth via Bearer token",
        "[AppStore] [0] WebSocket connecting…",
        "[AppStore] [0] loading event data…",
        "[AppStore] [0] event OK: Summer Party",
        "[AppStore] [0] loading requests…",
        "[AppStore] [0] requests OK: 0",
        "[AppStore] [0] loading messages…",
        "[AppStore] [0] messages OK: 0",
        "[AppStore] [0] loading stats…",
        "[AppStore] [0] stats OK",
        "[AppStore] [0] event loaded, isActive=true",
        "[AppStore] [0] loading tracks…",
        "[AppStore] [0] tracks OK: 0",
        "[AppStore] [0] preferences merged from server (activeDjSoftware=nil)",
        "[AppStore] connectToEvent DONE ✓",
        "[AppStore] about to configureBridges…",
        "[AppStore] configureBridges done",
    };
    ASSERT_GE(lines.size(), expectedStart.size()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, expectedStart.size()), expectedStart) << lines.join('\n').toStdString();
    for (const QString &line : lines)
        std::cout << line.toStdString() << '\n';
    EXPECT_TRUE(store.isAuthenticated());
    EXPECT_FALSE(store.connectionError());
    ASSERT_TRUE(store.event());
    EXPECT_EQ(store.event()->eventName, QStringLiteral("Summer Party"));
    ASSERT_TRUE(QTest::qWaitFor([&capture] { return capture.contains(QStringLiteral("DJ console joined event party-1")); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(store.webSocket()->state(), ConnectionState::connected());

    // Nothing confirmed yet.
    EXPECT_EQ(QCoro::waitFor(store.requests()->exportConfirmedRequests()).failure,
              std::optional<ExportFailure>(ExportError::noRequests()));

    // Three guests ask for songs; each arrives live as "new-request".
    ASSERT_EQ(guestRequest(QStringLiteral("First Song"), QStringLiteral("device-aaaa")).status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return store.requestStore()->requests().size() == 1; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(m_notifier.posted.size(), 1);
    EXPECT_EQ(m_notifier.posted.first().body, QStringLiteral("Guest Artist – First Song"));
    ASSERT_EQ(guestRequest(QStringLiteral("Second Song"), QStringLiteral("device-bbbb")).status, 201);
    ASSERT_EQ(guestRequest(QStringLiteral("Third Song"), QStringLiteral("device-cccc")).status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return store.requestStore()->requests().size() == 3; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(store.knownRequestIds().size(), 3);
    // Those within the window after a notification are told together when
    // it ends, named by the first of them.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_notifier.posted.constLast().body == QStringLiteral("Guest Artist – Second Song"); },
        jukora::test::kGiveUpMs));
    EXPECT_LE(m_notifier.posted.size(), 3);

    // A guest's message arrives live with the guest's own session: the console
    // joined as the event's owner, so the service names the guest, not an alias.
    const HttpReply message = m_service.guestPost(QString::fromLatin1(kEventId), QStringLiteral("messages"),
                                                  {{"content", "Play it loud"}, {"guestName", "Mia"},
                                                   {"deviceId", "device-eeee"}, {"sessionId", "session-device-eeee"}});
    ASSERT_EQ(message.status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return !store.messageStore()->messages().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(store.messageStore()->messages().first().sessionId, QStringLiteral("session-device-eeee"));

    // Confirm and decline: the status goes to the service and comes back as "requests-updated".
    QCoro::waitFor(store.requests()->confirmRequest(*requestTitled(store, QStringLiteral("First Song"))));
    QCoro::waitFor(store.requests()->declineRequest(*requestTitled(store, QStringLiteral("Second Song"))));
    EXPECT_FALSE(store.connectionError());
    ASSERT_TRUE(QTest::qWaitFor([&store] {
        return hasStatus(store, QStringLiteral("First Song"), RequestStatus::confirmed)
            && hasStatus(store, QStringLiteral("Second Song"), RequestStatus::declined);
    }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(requestTitled(store, QStringLiteral("First Song"))->confirmedAt);
    EXPECT_EQ(m_overlay.types().count(OverlayEventType::requestAccepted), 1);
    EXPECT_TRUE(m_dj.calls.contains(QStringLiteral("addTrackToEventPlaylist %1")
                                        .arg(requestTitled(store, QStringLiteral("First Song"))->id)));

    // Export: refused while rekordbox runs for a rekordbox event, then done.
    EventPreferences rekordbox;
    rekordbox.activeDjSoftware = QStringLiteral("rekordbox");
    saved.preferences = rekordbox;
    SavedEvent::saveAll({saved}, m_preferences.store());
    m_dj.rekordboxRunning = true;
    EXPECT_EQ(QCoro::waitFor(store.requests()->exportConfirmedRequests()).failure,
              std::optional<ExportFailure>(ExportError::djSoftwareRunning(QStringLiteral("Rekordbox"))));
    m_dj.rekordboxRunning = false;
    EXPECT_EQ(QCoro::waitFor(store.requests()->exportConfirmedRequests()).failure, std::nullopt);
    const qint64 firstId = requestTitled(store, QStringLiteral("First Song"))->id;
    EXPECT_EQ(store.exportedRequestIds(), QSet<qint64> {firstId});
    EXPECT_EQ(m_preferences.store().bytes(QStringLiteral("exportedRequestIds_party-1")),
              QByteArray("[") + QByteArray::number(firstId) + "]");

    // A player reports the (library-less) requests' track as played: open and confirmed ones are marked.
    m_cdj.rekordboxIds = {{0, QStringLiteral("4711")}};
    store.deck()->handleCDJTrackPlayed(QStringLiteral("4711"));
    ASSERT_TRUE(QTest::qWaitFor([&store] {
        return hasStatus(store, QStringLiteral("First Song"), RequestStatus::played)
            && hasStatus(store, QStringLiteral("Third Song"), RequestStatus::played);
    }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(hasStatus(store, QStringLiteral("Second Song"), RequestStatus::declined));

    // The DJ changes the vote-only preferences elsewhere; the change comes back and is kept locally.
    EventPreferences changed = EventPreferences::defaults();
    changed.eventName = QStringLiteral("Summer Party");
    changed.voteOnlyMode = true;
    changed.voteOnlyThreshold = 5;
    ASSERT_TRUE(QCoro::waitFor(m_client.updatePreferences(changed)));
    ASSERT_TRUE(QTest::qWaitFor([this] {
        const QList<SavedEvent> events = SavedEvent::loadAll(m_preferences.store());
        return !events.isEmpty() && events.first().preferences && events.first().preferences->voteOnlyMode;
    }, jukora::test::kGiveUpMs));
    const EventPreferences kept = *SavedEvent::loadAll(m_preferences.store()).first().preferences;
    EXPECT_EQ(kept.voteOnlyThreshold, 5);
    EXPECT_EQ(kept.activeDjSoftware, QStringLiteral("rekordbox"));

    store.session()->disconnectFromEvent();
    EXPECT_EQ(store.webSocket()->state(), ConnectionState::disconnected());
}

TEST_F(AppStoreServiceTest, LostEventIsRecreatedAndJoined)
{
    SavedEvent saved;
    saved.id = QString::fromLatin1(kEventId);
    saved.eventName = QStringLiteral("Kept Locally");
    saved.djName = QStringLiteral("DJ Saved");
    EventPreferences preferences;
    preferences.welcomeMessage = QStringLiteral("Welcome back");
    saved.preferences = preferences;
    SavedEvent::saveAll({saved}, m_preferences.store());

    // Signed in, but the service has lost the event (a fresh database).
    ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj2@example.com")));
    AppStore &store = makeStore();
    log::Capture capture;
    QCoro::waitFor(store.session()->connectToEvent());

    const QStringList lines = appStoreLogLines(capture);
    for (const QString &line : lines)
        std::cout << line.toStdString() << '\n';
    EXPECT_TRUE(lines.contains(QStringLiteral("[AppStore] [0] event not found on server, re-creating…")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[AppStore] [0] re-creating with djName=DJ Saved, eventName=Kept Locally, id=party-1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[AppStore] [0] event re-created OK")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[AppStore] [0] event OK: Kept Locally")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[AppStore] connectToEvent DONE ✓")));
    ASSERT_TRUE(store.event());
    EXPECT_EQ(store.event()->djName, QStringLiteral("DJ Saved"));

    // The live channel joins the event once it exists again, and guests' requests arrive.
    ASSERT_TRUE(QTest::qWaitFor([&capture] { return capture.contains(QStringLiteral("DJ console joined event party-1")); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(guestRequest(QStringLiteral("Back Again"), QStringLiteral("device-dddd")).status, 201);
    EXPECT_TRUE(QTest::qWaitFor([&store] { return store.requestStore()->requests().size() == 1; }, jukora::test::kGiveUpMs));

    // The re-created event answers to the DJ PIN of the settings.
    const HttpReply pin = m_service.call("POST", QStringLiteral("/api/events/party-1/dj-auth"), {{"pin", "2580"}});
    EXPECT_EQ(pin.status, 200);
    EXPECT_TRUE(pin.json.value(QStringLiteral("success")).toBool());
}

// The service closes the DJ's live channel; guests go on writing while it is
// down; it reconnects. The lists then hold every write at once, without a
// later push to carry them, and nothing twice.
TEST_F(AppStoreServiceTest, ListsHoldWhatGuestsWroteWhileTheLiveChannelWasDown)
{
    SavedEvent saved;
    ASSERT_TRUE(signInWithTheirEvent(saved));

    // The reconnect waits on the test clock, so the guests write while the channel is surely down.
    const auto clock = std::make_shared<ManualScheduler>();
    AppStoreServices withClock = services(m_dj);
    withClock.scheduler = clock;
    m_store = std::make_unique<AppStore>(withClock);
    AppStore &store = *m_store;
    log::Capture capture;
    const auto joins = [&capture] {
        return capture.lines().filter(QStringLiteral("DJ console joined event party-1")).size();
    };
    QCoro::waitFor(store.session()->connectToEvent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return joins() == 1; }, jukora::test::kGiveUpMs));
    ASSERT_EQ(guestRequest(QStringLiteral("Before"), QStringLiteral("device-aaaa")).status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&store] { return store.requestStore()->requests().size() == 1; }, jukora::test::kGiveUpMs));

    m_service.service().live().closeAll();
    ASSERT_TRUE(QTest::qWaitFor([&store] { return store.webSocket()->state().is(ConnectionState::Kind::error); }, jukora::test::kGiveUpMs));
    ASSERT_EQ(guestRequest(QStringLiteral("While Away 1"), QStringLiteral("device-bbbb")).status, 201);
    ASSERT_EQ(guestRequest(QStringLiteral("While Away 2"), QStringLiteral("device-cccc")).status, 201);
    ASSERT_EQ(m_service
                  .guestPost(QString::fromLatin1(kEventId), QStringLiteral("messages"),
                             {{"content", "Are you still there?"}, {"guestName", "Mia"}, {"deviceId", "device-bbbb"},
                              {"sessionId", "session-device-bbbb"}})
                  .status / 100,
              2);

    clock->advance(WebSocketManager::reconnectDelay(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return joins() == 2; }, jukora::test::kGiveUpMs));
    const auto titles = [&store] {
        QStringList out;
        for (const MusicRequest &request : store.requestStore()->requests())
            out << request.title;
        out.sort();
        return out;
    };
    const QStringList expected {"Before", "While Away 1", "While Away 2"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return titles() == expected; }, jukora::test::kGiveUpMs)) << titles().join(", ").toStdString();
    const auto hasMessage = [&store] {
        for (const GuestMessage &message : store.messageStore()->messages()) {
            if (message.content == QStringLiteral("Are you still there?"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(hasMessage, jukora::test::kGiveUpMs));
    EXPECT_EQ(store.messageStore()->messages().size(), 1);
}

} // namespace
