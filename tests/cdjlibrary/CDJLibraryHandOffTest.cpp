// The live objects with the real library manager: what the players do
// reaches the web service as played, confirmed and now-playing changes.

#include "CDJLibraryFakes.h"

#include "LiveObjectsRig.h"

#include "live/EventSession.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace jukora;
using namespace jukora::cdjlibrary;
using namespace jukora::cdjlibrary::test;

// Follows two requests from a player's deck to the web service calls, with the real manager
// between fake network parts and the live objects' fake service. Request 7 is confirmed and its
// track gets played; request 8 is pending and its track gets tagged. The order carries the test:
// cache file, manager, connection, player in standby, player on the server, then the sync that
// offers the tracks.
TEST(CDJLibraryHandOff, PlayersMarkAndConfirmTheEventsRequests)
{
    ManagerFixture f;
    QDir().mkpath(f.cacheFolder());
    QFile cache(f.cacheFolder() + QStringLiteral("/tracks.json"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(R"([{"id": 701, "title": "Seven", "artist": "A"}, {"id": 801, "title": "Eight", "artist": "B"}])");
    cache.close();
    f.make();

    live::test::LiveObjectsRig rig({.cdjLibrary = f.manager.get()});
    MusicRequest confirmed = live::test::makeRequest(7, RequestStatus::confirmed);
    MusicRequest pending = live::test::makeRequest(8, RequestStatus::pending);
    rig.api.requests = [confirmed, pending](QString) { return webservice::ApiResult<QList<MusicRequest>>({confirmed, pending}); };
    Track seven;
    seven.id = confirmed.trackId;
    // The two tracks carry their ids in the two possible ways, one as its own id and one as a
    // source id, and both must lead back to their requests.
    seven.rekordboxId = QStringLiteral("701");
    Track eight;
    eight.id = pending.trackId;
    eight.source = QStringLiteral("rekordbox");
    eight.sourceId = QStringLiteral("801");
    rig.api.tracks = [seven, eight](QString) { return webservice::ApiResult<QList<Track>>({seven, eight}); };
    AppSettings settings = live::test::LiveObjectsRig::defaultSettings();
    settings.cdjLibraryEnabled = true;
    settings.cdjLinkSettings.playedAfterSeconds = 5;
    rig.make(settings);
    QCoro::waitFor(rig.session->connectToEvent());
    ASSERT_TRUE(rig.session->event());
    EXPECT_EQ(f.manager->mode(), CDJLibraryManager::Mode::standby);
    EXPECT_TRUE(f.manager->eventOnline());

    f.standbyReports({ManagerFixture::peer(QStringLiteral("CDJ"), 2, QStringLiteral("192.168.1.32"))});
    ASSERT_EQ(f.manager->mode(), CDJLibraryManager::Mode::active);
    // The server keeps its own list of players, and a deck counts only if its address is on it;
    // the report to the listener is not enough.
    f.serverReports({ManagerFixture::peer(QStringLiteral("CDJ"), 2, QStringLiteral("192.168.1.32"))});
    f.advance(300ms);  // the sync of the connection's requests
    EXPECT_EQ(f.manager->servedTrackCount(), 2);

    CDJDeckState deck;
    deck.player = 2;
    deck.address = QStringLiteral("192.168.1.32");
    deck.trackId = 701;
    deck.isPlaying = true;
    deck.fromLibrary = true;
    deck.updatedAt = f.now();
    // Both are needed: the callback announces the track, while the play time is counted from
    // decks() at each tick.
    f.link.decks = {{2, deck}};
    f.link.current->onDeckChanged(deck);
    // Three ticks of 2 s give 6 s, the first total past the 5 s limit. The time stamp is renewed
    // before each tick because a deck whose report has grown old stops counting.
    for (int tick = 0; tick < 3; ++tick) {
        f.link.decks[2].updatedAt = f.now();
        f.advance(2s);
    }
    f.link.current->onTagListChanged({801});
    live::test::drainEvents();

    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("updateNowPlaying Seven|A")));
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("updateRequestStatus 7 played")));
    EXPECT_TRUE(rig.api.calls.contains(QStringLiteral("updateRequestStatus 8 confirmed")));
    // Tagging confirms a request but must not mark it as played.
    EXPECT_FALSE(rig.api.calls.contains(QStringLiteral("updateRequestStatus 8 played")));
}
