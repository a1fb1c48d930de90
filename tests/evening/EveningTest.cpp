// A whole evening against the stand-in web service whose access tokens live
// two seconds: sign-in by e-mail code, the event, guests through the guest
// routes, confirm, decline, reply, played, a ban, a live reconnect, a contest
// draw, an ad, an import, an export and a restart. The tokens run out between
// the steps (by the clock, or expired by the service at once where a step
// must meet a refused token); every step checks what the service holds, not
// only what the application shows.

#include "StandInAppStoreTest.h"
#include "Waits.h"

#include "djsoftware/PlaylistExportService.h"
#include "platform/Log.h"
#include "promotions/AdService.h"
#include "promotions/AdsApi.h"
#include "promotions/ContestService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

namespace {

// A wait ends as soon as its condition holds, so this limit costs time only when a step fails.
constexpr int kWaitMs = jukora::test::kGiveUpMs;
// The test picks the id itself, so routes, saved event and log lines can be written down before
// the service has answered.
const QString kEvening = QStringLiteral("evening-1");

using HttpReply = jukora::test::StandInService::Reply;

class EveningTest : public StandInAppStoreTest {
protected:
    void SetUp() override
    {
        ServiceConfig config;
        // count() and refreshes() read the journal, so it has to be on.
        config.journalEnabled = true;
        // Short enough for tokenRanOut to wait for a real expiry, yet a renewed token must still
        // last for the calls that follow it in the same step.
        config.accessTokenLifetimeMs = 2000;
        config.randomSeed = 7;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the evening does not
        // run against a service that did not start.
        ASSERT_TRUE(startService(config, [](AppSettings &s) {
            s.djName = QStringLiteral("DJ Abend");
            s.djPin = QStringLiteral("2580");
        }));
    }

    int count(const QByteArray &method, const QString &pathPart) const { return int(journal(method, pathPart).size()); }
    // The number grows over the whole evening. A step therefore notes it beforehand and compares
    // the difference, as in renewals + 1.
    int refreshes() const { return count("POST", QStringLiteral("/api/auth/refresh")); }

    // Waits until the service refuses the DJ's access token by its age alone.
    bool tokenRanOut(const webservice::AuthStore &auth) const
    {
        // The token is copied once and sent by hand, past m_client. The polling thus watches this
        // one token die and does not set off the renewal that the next step wants to count.
        const QString token = auth.accessToken().value_or(QString());
        return QTest::qWaitFor([&] { return m_service.call("GET", QStringLiteral("/api/libraries"), {}, token).status == 401; },
                               kWaitMs);
    }

    // The session is derived from the device: device-mo writes as session-device-mo. Later checks
    // compare with that form. The body is taken by value because both ids are added to it.
    HttpReply guest(const QString &what, const QString &device, QJsonObject body) const
    {
        body.insert(QStringLiteral("deviceId"), device);
        body.insert(QStringLiteral("sessionId"), QStringLiteral("session-") + device);
        return m_service.guestPost(kEvening, what, body);
    }

    // The event's requests as the service holds them (its open read).
    std::optional<MusicRequest> serviceRequest(const QString &title)
    {
        // Asks the service again on each call, so the answer is never older than the step before
        // it. A failed fetch marks the test as failed and then counts as an empty list.
        const webservice::ApiResult<QList<MusicRequest>> requests = QCoro::waitFor(m_client.fetchRequestsOf(kEvening, std::nullopt));
        EXPECT_TRUE(requests.ok());
        for (const MusicRequest &request : requests ? *requests : QList<MusicRequest>()) {
            if (request.title == title)
                return request;
        }
        return std::nullopt;
    }
    // Also false when the service holds no request of that title.
    bool serviceStatus(const QString &title, RequestStatus status)
    {
        const std::optional<MusicRequest> request = serviceRequest(title);
        return request && request->status == status;
    }

    // Looks in the application's store, not in the service. Messages reach it some time after the
    // guest has sent them, so callers poll this inside qWaitFor. The store is a parameter because
    // the test uses a second one after the restart.
    static std::optional<GuestMessage> messageSaying(const AppStore &store, const QString &content)
    {
        for (const GuestMessage &message : store.messageStore()->messages()) {
            if (message.content == content)
                return message;
        }
        return std::nullopt;
    }

    // Belongs to the fixture and so outlives both stores of the test, which are given a reference
    // to it.
    FakeDJManager m_dj;
};

// The steps build on each other: the same three requests, the message and its session id, and the
// sign-in are carried from one to the next. ASSERT stands where later steps could not go on,
// EXPECT where they can.
TEST_F(EveningTest, AWholeEveningWithTokensThatRunOut)
{
    // ---- Sign-in by e-mail code.
    ASSERT_TRUE(m_service.signIn(m_auth, QStringLiteral("dj@abend.example")));
    EXPECT_EQ(count("POST", QStringLiteral("/api/auth/otp/verify")), 1);
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/dj/profile"), {}, *m_auth.accessToken()).status, 200);

    // ---- The DJ's event, and the console connected to it.
    ASSERT_TRUE(m_service.createEvent(m_client, kEvening, QStringLiteral("DJ Abend"), QStringLiteral("Abendschicht")));
    const webservice::ApiResult<DJEvent> created = QCoro::waitFor(m_client.fetchEvent(kEvening));
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created->eventName, QStringLiteral("Abendschicht"));
    SavedEvent saved;
    saved.id = kEvening;
    saved.eventName = QStringLiteral("Abendschicht");
    saved.djName = QStringLiteral("DJ Abend");
    // connectToEvent takes no event, so the saved event and the active id must be in place before
    // it is called. Both lie in the preferences, and the store built after the restart finds them
    // there again.
    SavedEvent::saveAll({saved}, m_preferences.store());
    m_settings.update([](AppSettings &s) { s.activeEventId = kEvening; });

    // Held by pointer so that the restart step can destroy it in the middle of the test.
    auto store = std::make_unique<AppStore>(services(m_dj));
    // Must start before the console connects, since the join is recognised by its log line. It
    // runs to the end, so the joins add up: 1 here, 2 after the reconnect, 3 after the restart.
    log::Capture capture;
    const QString joined = QStringLiteral("DJ console joined event ") + kEvening;
    QCoro::waitFor(store->session()->connectToEvent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.lines().filter(joined).size() == 1; }, kWaitMs));

    // ---- Guests ask, vote and write, as the guest page does.
    ASSERT_EQ(guest(QStringLiteral("requests"), QStringLiteral("device-anna"),
                    {{"title", "Ersti"}, {"artist", "Band A"}, {"guestName", "Anna"}}).status, 201);
    ASSERT_EQ(guest(QStringLiteral("requests"), QStringLiteral("device-ben"),
                    {{"title", "Zweiti"}, {"artist", "Band B"}, {"guestName", "Ben"}}).status, 201);
    ASSERT_EQ(guest(QStringLiteral("requests"), QStringLiteral("device-cleo"),
                    {{"title", "Dritti"}, {"artist", "Band C"}, {"guestName", "Cleo"}}).status, 201);
    // The guests' posts have been answered by now, but the console learns of them separately and
    // may lag behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->requestStore()->requests().size() == 3; }, kWaitMs));
    // The ids are given out by the service. They are kept because the routes and the error lookups
    // below need them, even after the status has changed.
    const qint64 first = serviceRequest(QStringLiteral("Ersti"))->id;
    const qint64 second = serviceRequest(QStringLiteral("Zweiti"))->id;
    // Ben votes for Anna's song. The count of 1 also shows that asking for a song is not itself
    // counted as a vote.
    EXPECT_EQ(guest(QStringLiteral("requests/%1/vote").arg(first), QStringLiteral("device-ben"), {}).status, 200);
    EXPECT_EQ(serviceRequest(QStringLiteral("Ersti"))->voteCount, 1);
    ASSERT_EQ(guest(QStringLiteral("messages"), QStringLiteral("device-mo"),
                    {{"content", "Mehr Bass!"}, {"guestName", "Mo"}}).status, 201);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageSaying(*store, QStringLiteral("Mehr Bass!")).has_value(); }, kWaitMs));
    // The console joined as the event's owner: the service names the guest's own session.
    const GuestMessage bass = *messageSaying(*store, QStringLiteral("Mehr Bass!"));
    EXPECT_EQ(bass.sessionId, QStringLiteral("session-device-mo"));

    // ---- The token runs out while the DJ looks at the requests; confirm and decline still land.
    ASSERT_TRUE(tokenRanOut(m_auth));
    // Read after the token has died and before the first action, so that the renewal falls between
    // the two readings.
    int renewals = refreshes();
    QCoro::waitFor(store->requests()->confirmRequest(*serviceRequest(QStringLiteral("Ersti"))));
    QCoro::waitFor(store->requests()->declineRequest(*serviceRequest(QStringLiteral("Zweiti"))));
    // Two actions but a single renewal: the first one to meet the dead token renews it, and the
    // next goes out with the new one.
    EXPECT_EQ(refreshes(), renewals + 1);
    // The refusal never reaches the service's journal (refused from its head); the repeat does.
    EXPECT_EQ(count("PATCH", QStringLiteral("/requests/%1").arg(first)), 1);
    EXPECT_TRUE(serviceStatus(QStringLiteral("Ersti"), RequestStatus::confirmed));
    EXPECT_TRUE(serviceStatus(QStringLiteral("Zweiti"), RequestStatus::declined));
    // The refusal in between is settled by the renewal and the repeat, so it must not show up as
    // an error on either request or on the connection.
    EXPECT_EQ(store->requests()->requestActionError(first), std::nullopt);
    EXPECT_EQ(store->requests()->requestActionError(second), std::nullopt);
    EXPECT_EQ(store->connectionError(), std::nullopt);

    // ---- A reply to the guest's message.
    m_service.expireAccessTokens();
    renewals = refreshes();
    // The reply is addressed with the session id that came with the message over the live channel,
    // which is why that id was checked above.
    const webservice::ApiStatus replied = QCoro::waitFor(store->messages()->sendReply(
        live::ReplyTarget {kEvening, bass.sessionId, bass.id, bass.sessionId}, QStringLiteral("Kommt gleich!")));
    EXPECT_TRUE(replied.ok());
    EXPECT_EQ(refreshes(), renewals + 1);
    // Read the way the guest would, by session id and without a token.
    const HttpReply conversation
        = m_service.call("GET", QStringLiteral("/api/guest/events/%1/conversation?sessionId=session-device-mo").arg(kEvening));
    const QJsonArray chat = conversation.json.value(QStringLiteral("messages")).toArray();
    // The guest's message and the reply, oldest first. The size is asserted because the next lines
    // read index 1.
    ASSERT_EQ(chat.size(), 2);
    EXPECT_EQ(chat.at(1).toObject().value(QStringLiteral("content")), QStringLiteral("Kommt gleich!"));
    EXPECT_TRUE(chat.at(1).toObject().value(QStringLiteral("is_dj_reply")).toBool());

    // ---- The confirmed song is played.
    m_service.expireAccessTokens();
    // Returns no result to test, so the outcome is read from the status that the service holds and
    // from the store's connection error.
    QCoro::waitFor(store->requests()->markRequestPlayed(first));
    EXPECT_TRUE(serviceStatus(QStringLiteral("Ersti"), RequestStatus::played));
    EXPECT_EQ(store->connectionError(), std::nullopt);

    // ---- The writing guest is banned.
    m_service.expireAccessTokens();
    // The ban goes by device, not by guest name or session. Mo's next message from the same device
    // is refused with 403, while another device can still write in the next step.
    const webservice::ApiResult<qint64> ban = QCoro::waitFor(
        m_client.createBan(QStringLiteral("device-mo"), kEvening, QStringLiteral("Spam"), QStringLiteral("permanent"), std::nullopt));
    ASSERT_TRUE(ban.ok()) << ban.failure().logText().toStdString();
    EXPECT_EQ(guest(QStringLiteral("messages"), QStringLiteral("device-mo"), {{"content", "Noch mehr!"}, {"guestName", "Mo"}}).status,
              403);

    // ---- The live channel drops while the token is dead; its join after the
    // reconnect carries a renewed token and the console is the owner again.
    m_service.expireAccessTokens();
    renewals = refreshes();
    // The tokens are expired before the channel is closed. The other way round, the console could
    // rejoin with a token that is still good, and no renewal would be counted.
    m_service.service().live().closeAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.lines().filter(joined).size() == 2; }, kWaitMs));
    EXPECT_EQ(refreshes(), renewals + 1);
    ASSERT_EQ(guest(QStringLiteral("messages"), QStringLiteral("device-nia"), {{"content", "Danke!"}, {"guestName", "Nia"}}).status,
              201);
    // A second join line alone does not show that messages flow again, so a new one has to arrive.
    // Its session id shows that the console is back as the owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageSaying(*store, QStringLiteral("Danke!")).has_value(); }, kWaitMs));
    EXPECT_EQ(messageSaying(*store, QStringLiteral("Danke!"))->sessionId, QStringLiteral("session-device-nia"));

    // ---- A contest: created and started, two guests take part, the DJ draws.
    webservice::APIClient::ContestCreation form;
    form.title = QStringLiteral("Freigetränk");
    form.prize = QStringLiteral("Ein Getränk");
    form.eventId = kEvening;
    const webservice::ApiResult<ContestDTO> contest = QCoro::waitFor(m_client.createContest(form));
    ASSERT_TRUE(contest.ok()) << contest.failure().logText().toStdString();
    // The contest is started before the guests enter and is drawn only after both entries have
    // been accepted.
    ASSERT_TRUE(QCoro::waitFor(m_client.activateContest(contest->id)).ok());
    for (const QString &name : {QStringLiteral("Anna"), QStringLiteral("Cleo")}) {
        // The lower-cased name gives the device from the requests above: Anna enters as
        // device-anna.
        ASSERT_EQ(guest(QStringLiteral("contests/%1/enter").arg(contest->id), QStringLiteral("device-") + name.toLower(),
                        {{"guestName", name}}).status, 201);
    }
    m_service.expireAccessTokens();
    const webservice::ApiResult<ContestWinnerDTO> winner = QCoro::waitFor(m_client.drawContest(contest->id));
    ASSERT_TRUE(winner.ok()) << winner.failure().logText().toStdString();
    // Either guest may win. What must agree is this answer and the winner that the contest service
    // loads below.
    EXPECT_TRUE(winner->guestName == QStringLiteral("Anna") || winner->guestName == QStringLiteral("Cleo"));
    // A new object that knows nothing of the draw, so the winner it shows can only come from the
    // service.
    contests::ContestService contestService(m_client);
    m_service.expireAccessTokens();
    QCoro::waitFor(contestService.loadContests());
    // loadContests hands back no result; a load that failed would show here as an empty list.
    ASSERT_EQ(contestService.contests().size(), 1);
    ASSERT_TRUE(contestService.contests().first().winner.has_value());
    EXPECT_EQ(contestService.contests().first().winner->guestName, winner->guestName);

    // ---- A sponsor ad on the guest page.
    ads::APIClientAdsApi adsApi(m_client);
    ManualScheduler adClock;
    // The parts are built before the service that uses them, so they are destroyed after it.
    ads::AdService adService(ads::AdServiceParts {adsApi, m_preferences.store(), adClock, [] { return QSet<QUuid>(); }});
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.name = QStringLiteral("Bar");
    AdDesign design;
    design.headline = QStringLiteral("Happy Hour an der Bar");
    design.textColor = QStringLiteral("#FFFFFF");
    design.accentColor = QStringLiteral("#FF9500");
    ad.design = design;
    m_service.expireAccessTokens();
    const ads::AdsFailure shown = QCoro::waitFor(adService.activateAd(ad, kEvening));
    // The failure is optional, and an empty one means that the ad was put up.
    EXPECT_EQ(shown, std::nullopt);
    // Fetched without a token, as a guest's page would. The text looked for is the headline of the
    // design.
    const HttpReply adPage = m_service.call("GET", QStringLiteral("/api/guest/events/%1/ad").arg(kEvening));
    EXPECT_EQ(adPage.status, 200);
    EXPECT_TRUE(adPage.raw.contains("Happy Hour an der Bar"));

    // ---- The DJ imports two tracks into a library with a playlist.
    QTemporaryDir music;
    ASSERT_TRUE(music.isValid());
    QList<TrackInput> tracks;
    // The titles double as file names, and the same names are looked for in the exported list at
    // the end.
    for (const QString &title : {QStringLiteral("Nachtfahrt"), QStringLiteral("Morgengrauen")}) {
        QFile file(music.filePath(title + QStringLiteral(".mp3")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
        TrackInput track;
        track.title = title;
        track.artist = QStringLiteral("Band D");
        track.source = QStringLiteral("virtualdj");
        // Despite its name, the field gets the full path of the file, not the folder. The file
        // itself is closed at the end of each round, so its bytes are on disk before the upload
        // starts.
        track.folderPath = file.fileName();
        tracks.append(track);
    }
    // Here the token dies by the clock instead of being expired by the service, so the upload is
    // the call that meets it.
    ASSERT_TRUE(tokenRanOut(m_auth));
    const webservice::ApiResult<ImportTracksResponse> imported
        = QCoro::waitFor(m_client.uploadTracks(tracks, QStringLiteral("Abend"), QStringLiteral("Abend-Set")));
    ASSERT_TRUE(imported.ok()) << imported.failure().logText().toStdString();
    EXPECT_EQ(imported->imported, 2);
    const webservice::ApiResult<TracksResponse> eventTracks
        = QCoro::waitFor(m_client.fetchTracksOf(kEvening, std::nullopt, std::nullopt));
    ASSERT_TRUE(eventTracks.ok());
    ASSERT_EQ(eventTracks->tracks.size(), 2);
    // The import makes its playlist of the tracks it finds again.
    QList<qint64> trackIds;
    // createPlaylist wants the service's ids, which the local tracks do not have, so they are
    // taken from the fetched ones.
    for (const Track &track : eventTracks->tracks)
        trackIds.append(track.id);
    m_service.expireAccessTokens();
    const webservice::ApiResult<CreatePlaylistResponse> playlist = QCoro::waitFor(
        m_client.createPlaylist(QStringLiteral("Abend-Set"), QStringLiteral("virtualdj"), QStringLiteral("abend-set"), trackIds));
    ASSERT_TRUE(playlist.ok()) << playlist.failure().logText().toStdString();

    // ---- ... and exports the playlist to VirtualDJ.
    m_service.expireAccessTokens();
    const int playlistReads = count("GET", QStringLiteral("/api/playlists"));
    const webservice::ApiResult<QList<ServerPlaylist>> playlists = QCoro::waitFor(m_client.fetchPlaylists(true));
    ASSERT_TRUE(playlists.ok()) << playlists.failure().logText().toStdString();
    // The token was dead, yet the journal shows one more read, not two: the refused attempt is not
    // journaled, the repeat is.
    EXPECT_EQ(count("GET", QStringLiteral("/api/playlists")), playlistReads + 1);
    const auto set = std::find_if(playlists->cbegin(), playlists->cend(),
                                  [](const ServerPlaylist &p) { return p.name == QStringLiteral("Abend-Set"); });
    // Checked before set is dereferenced for its tracks and name.
    ASSERT_NE(set, playlists->cend());
    QTemporaryDir virtualDJ;
    ASSERT_TRUE(virtualDJ.isValid());
    // The tracks may be missing from the answer. They then become an empty list, which the count
    // of 2 below would bring to light.
    const djsoftware::DJResult<djsoftware::ExportResult> exported = djsoftware::PlaylistExportService::exportToVirtualDJ(
        set->tracks.value_or(QList<Track>()), set->name, std::nullopt, virtualDJ.path());
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported.value().exported, 2);
    // The playlist name becomes the file name as it is, without the "Jukora " prefix that lists
    // created through the bridge get.
    QFile list(virtualDJ.filePath(QStringLiteral("MyLists/Abend-Set.vdjfolder")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray listText = list.readAll();
    EXPECT_TRUE(listText.contains("Nachtfahrt.mp3"));
    EXPECT_TRUE(listText.contains("Morgengrauen.mp3"));

    // ---- Restart: a new client chain over the same preferences and keychain
    // restores the session from the refresh token and reconnects as the owner.
    store.reset();
    // Waits until the last access token is dead as well, so that the new session cannot live on it
    // and has to use the refresh token.
    ASSERT_TRUE(tokenRanOut(m_auth));
    SettingsStore settings {m_preferences.store()};
    // Opened over the same secrets as before, which is how the refresh token outlives the old
    // objects.
    webservice::KeychainService keychain {m_secrets};
    webservice::APIClient client;
    webservice::AuthStore auth {keychain, client, m_apple, settings};
    // The auth store needs the client to be built, and the client needs the auth store for its
    // tokens. The circle is closed here, after both exist and before the first call.
    client.setTokenSource(&auth);
    APIClientEventService events {client};
    renewals = refreshes();
    QCoro::waitFor(auth.restoreSession());
    ASSERT_EQ(auth.state(), webservice::AuthStore::State::Authenticated);
    // Restoring costs exactly one renewal, and the token it brings is then tried on the DJ's own
    // profile.
    EXPECT_EQ(refreshes(), renewals + 1);
    EXPECT_EQ(m_service.call("GET", QStringLiteral("/api/dj/profile"), {}, *auth.accessToken()).status, 200);
    // No event is set again: the active id comes from the preferences. The last part, given in the
    // first store by the fixture's services(), is left null here.
    AppStore restarted(AppStoreServices {events, auth, m_notifier, m_dj, m_cdj, m_cdjLog, m_contests, m_ads, m_overlay,
                                         m_preferences.store(), settings, nullptr});
    QCoro::waitFor(restarted.session()->connectToEvent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.lines().filter(joined).size() == 3; }, kWaitMs));
    // Checked without a further wait: once the join is logged, the three requests from before the
    // restart must already be loaded.
    ASSERT_EQ(restarted.requestStore()->requests().size(), 3);
    m_service.expireAccessTokens();
    // Dritti has been left untouched all evening, so there is still a request to confirm with the
    // restored session.
    QCoro::waitFor(restarted.requests()->confirmRequest(*serviceRequest(QStringLiteral("Dritti"))));
    EXPECT_TRUE(serviceStatus(QStringLiteral("Dritti"), RequestStatus::confirmed));
    EXPECT_EQ(restarted.connectionError(), std::nullopt);
    ASSERT_EQ(guest(QStringLiteral("messages"), QStringLiteral("device-ole"), {{"content", "Zugabe!"}, {"guestName", "Ole"}}).status,
              201);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageSaying(restarted, QStringLiteral("Zugabe!")).has_value(); }, kWaitMs));
    // The guest's own session id again, so the restarted console has joined as the owner too.
    EXPECT_EQ(messageSaying(restarted, QStringLiteral("Zugabe!"))->sessionId, QStringLiteral("session-device-ole"));
    // Leaves the event while the client and the sign-in still exist. The locals then go in reverse
    // order, the store before the services it refers to.
    restarted.session()->disconnectFromEvent();
}

} // namespace
