// Confirming a request on the stand-in web service puts its track into the
// event playlist of a rekordbox database (a generated fixture), through the
// real manager, bridge, service and module.

#include "RekordboxFixture.h"

#include "StandInLiveObjectsTest.h"

#include "djsoftware/DJSoftwareManager.h"
#include "djsoftware/rekordbox/RekordboxBridge.h"
#include "live/DeckHandOff.h"
#include "live/EventSession.h"
#include "live/RequestDesk.h"
#include "live/RequestStore.h"

#include "Waits.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace jukora::djsoftware;

namespace {

// The settings, the event on the service, the saved event and the guests' posts all have to carry
// this same id.
constexpr auto kEventId = "rb-party";

// Returns a copy of the first request with this title, or nothing, so it serves both as a wait
// condition and as the source for the confirmation.
std::optional<MusicRequest> requestTitled(const RequestStore &store, const QString &title)
{
    for (const MusicRequest &request : store.requests()) {
        if (request.title == title)
            return request;
    }
    return std::nullopt;
}

// The live objects over the stand-in with the real manager and bridge in place
// of the rig's fake of the DJ programs.
class RekordboxEventPlaylistTest : public StandInLiveObjectsTest {
protected:
    // The base is constructed before m_dj, so it receives a reference to an object that does not
    // exist yet and may only keep it, not call it.
    RekordboxEventPlaylistTest()
        : StandInLiveObjectsTest(m_dj)
    {
    }
    // The objects call the manager: they go first.
    ~RekordboxEventPlaylistTest() override { m_rig.drop(); }

    // The manager comes last because it is built from references to the bridges above it; members
    // are destroyed in reverse, so it also goes before them.
    jukora::test::RekordboxFixture m_fixture;
    // Answers that no program is running, so the result does not depend on what is open on the
    // machine that runs the test.
    RekordboxBridge m_rekordbox {RekordboxService::shared(), [](const QStringList &) { return false; }};
    SeratoBridge m_serato;
    VirtualDJBridge m_virtualDJ {1};
    DJSoftwareManager m_dj {DJSoftwareManagerParts {m_rekordbox, m_serato, m_virtualDJ, m_events, m_preferences.store(),
                                                    m_settings, nullptr, QString()}};
};

// Prepares the service, the settings and the saved event first, then builds the live objects,
// connects, and lets two guests' requests travel to the playlist.
TEST_F(RekordboxEventPlaylistTest, ConfirmedRequestsLandInTheRekordboxPlaylist)
{
    ASSERT_TRUE(m_fixture.ok()) << m_fixture.error().toStdString();
    // The test never sets paths on the bridge itself; they are handed over through these settings.
    ASSERT_TRUE(startService(false, [this](AppSettings &s) {
        s.activeEventId = QString::fromLatin1(kEventId);
        s.djName = QStringLiteral("DJ Live");
        s.djPin = QStringLiteral("2580");
        s.lastRekordboxPath = m_fixture.dbPath();
        s.lastRekordboxAppSupportPath = m_fixture.appSupportPath();
    }));

    ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@example.com")));
    ASSERT_TRUE(m_service.createEvent(m_client, QString::fromLatin1(kEventId), QStringLiteral("DJ Live"),
                                      QStringLiteral("Summer Party")));
    // The event's library holds two tracks of the DJ's rekordbox collection.
    QJsonArray tracks;
    // The rekordboxId values are content ids of the fixture. The guests' requests below carry only
    // title and artist, so the ids are given here.
    tracks.append(QJsonObject {{"title", "Track 5"}, {"artist", "Artist 5"}, {"rekordboxId", "1005"}});
    tracks.append(QJsonObject {{"title", "Track 7"}, {"artist", "Artist 2"}, {"rekordboxId", "1007"}});
    const auto imported = m_service.call("POST", QStringLiteral("/api/events/%1/tracks").arg(QString::fromLatin1(kEventId)),
                                         {{"tracks", tracks}}, *m_auth.bearerTokenForCurrentServer());
    ASSERT_LT(imported.status, 300) << imported.raw.toStdString();
    QList<SavedEvent> saved = SavedEvent::loadAll(m_preferences.store());
    // Makes sure there is an entry, since first() on an empty list is not allowed.
    if (saved.isEmpty()) {
        SavedEvent event;
        event.id = QString::fromLatin1(kEventId);
        event.eventName = QStringLiteral("Summer Party");
        event.djName = QStringLiteral("DJ Live");
        saved.append(event);
    }
    // Starts from the preferences already stored, or the defaults, so that only the chosen DJ
    // software changes. This is saved before the objects are made.
    EventPreferences eventPreferences = saved.first().preferences.value_or(EventPreferences::defaults());
    eventPreferences.activeDjSoftware = QStringLiteral("rekordbox");
    saved.first().preferences = eventPreferences;
    SavedEvent::saveAll(saved, m_preferences.store());

    // The rig's pointers are dereferenced right after this, so it has to come before the
    // references below.
    makeObjects();
    EventSession &session = *m_rig.session;
    RequestDesk &desk = *m_rig.requests;
    const RequestStore &requests = *m_rig.requestStore;
    QCoro::waitFor(session.connectToEvent());
    ASSERT_TRUE(session.isAuthenticated());
    QCoro::waitFor(m_rig.deck->refreshDJSoftware(QStringLiteral("Summer Party")));
    // Has to be an ASSERT, because the next line dereferences the id.
    ASSERT_TRUE(m_dj.djSoftwarePlaylistId()) << m_dj.lastError().value_or(QString()).toStdString();
    const QString playlistId = *m_dj.djSoftwarePlaylistId();
    // value(0) gives an empty row if the query finds nothing, so a missing playlist fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(m_fixture.rows(QStringLiteral("SELECT Name FROM djmdPlaylist WHERE ID = ?"), {playlistId}).value(0),
              QVariantList {QStringLiteral("Summer Party")});

    // A guest asks, and the event's list is loaded again (as the live channel
    // would bring it) before the DJ confirms.
    const auto ask = [this, &session](const char *title, const char *artist, const char *device) {
        // Each guest gets an own device, and the session id is derived from it: "device-aaaa"
        // becomes "session-device-aaaa".
        const auto reply = m_service.guestPost(QString::fromLatin1(kEventId), QStringLiteral("requests"),
                                               {{"title", title}, {"artist", artist}, {"guestName", "Mia"},
                                                {"deviceId", device}, {"sessionId", QStringLiteral("session-") + device}});
        QCoro::waitFor(session.refreshAll());
        return reply;
    };
    ASSERT_EQ(ask("Track 7", "Artist 2", "device-aaaa").status, 201);
    // Waits until the store holds the request, since the confirmation dereferences the result of
    // the same search.
    ASSERT_TRUE(QTest::qWaitFor([&requests] { return requestTitled(requests, QStringLiteral("Track 7")).has_value(); }, jukora::test::kGiveUpMs));
    QCoro::waitFor(desk.confirmRequest(*requestTitled(requests, QStringLiteral("Track 7"))));
    // Polls the database itself, so the row may also arrive after confirmRequest has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_fixture.playlistContent(playlistId) == QStringList {"1007"}; }, jukora::test::kGiveUpMs))
        << m_fixture.playlistContent(playlistId).join(u',').toStdString() << m_dj.lastError().value_or(QString()).toStdString();

    ASSERT_EQ(ask("Track 5", "Artist 5", "device-bbbb").status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&requests] { return requestTitled(requests, QStringLiteral("Track 5")).has_value(); }, jukora::test::kGiveUpMs));
    QCoro::waitFor(desk.confirmRequest(*requestTitled(requests, QStringLiteral("Track 5"))));
    // Waits for the number of entries only; which tracks they are is compared afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_fixture.playlistContent(playlistId).size() == 2; }, jukora::test::kGiveUpMs))
        << m_dj.lastError().value_or(QString()).toStdString();
    QStringList content = m_fixture.playlistContent(playlistId);
    // Sorted because the order of the two tracks is not the subject here, only that both are in
    // the list.
    content.sort();
    EXPECT_EQ(content, (QStringList {"1005", "1007"}));
    EXPECT_EQ(m_dj.lastError(), std::nullopt);
    session.disconnectFromEvent();
}

} // namespace
