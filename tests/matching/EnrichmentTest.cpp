/*
 * Checks how streaming tracks get artwork, previews and ids: first the single catalogue lookups,
 * then whole runs of TrackEnrichmentManager. A run loads the libraries and their tracks, finds an
 * ISRC for a track, asks Apple Music with it, turns to Spotify when artwork is still missing, and
 * keeps the result in a cache in the preferences. Beatport and Tidal are played by a local HTTP
 * server, the rest by fakes in EnrichmentFixture. The fixture also owns the clock and the secret
 * store, so a test can move time or hold a run at the token.
 */
#include "SpotifyTestSupport.h"

#include "matching/TrackEnrichmentManager.h"
#include "model/AppSettings.h"
#include "platform/Log.h"

#include "HeldSecretBackend.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matching;
using namespace jukora::matching::test;
using Reply = jukora::test::FakeHttpServer::Reply;

namespace {

// An Apple Music platform on which just the term search can find something. The lookups by ISRC
// and by id answer with nothing, so a match in these tests has to come through searchSongs.
class FakeCatalogue : public AppleMusicPlatform {
public:
    QMap<QString, QList<AppleMusicCatalogSong>> search; // term -> songs
    QStringList terms;
    bool isAvailable() const override { return true; }
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithIsrc(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> songsWithId(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QList<AppleMusicCatalogSong>>> searchSongs(QString term, int limit) override
    {
        // The limit is recorded along with the term, as in "GB1/5", so a test can check both with
        // one string.
        terms.append(QStringLiteral("%1/%2").arg(term).arg(limit));
        // A term that is not in the table is answered like a failed search, which is not the same
        // as a search with an empty list.
        if (!search.contains(term))
            co_return std::nullopt;
        co_return search.value(term);
    }
    QCoro::Task<std::variant<int, AppleMusicRequestFailure>> postLibraryRequest(QString, QByteArray) override { co_return 0; }
    QCoro::Task<AppleMusicScriptOutcome> runMusicAppScript(QString) override { co_return AppleMusicScriptOutcome {}; }
};

// The title is made from the id, so status texts can be foretold: id 10 shows up as "Track 10".
// Without an ISRC argument the track has none, and the manager has to get it from the track's
// service.
Track streamingTrack(qint64 id, const QString &service, const QString &serviceId, const std::optional<QString> &isrc = std::nullopt)
{
    Track track;
    track.id = id;
    track.title = QStringLiteral("Track %1").arg(id);
    track.streamingService = service;
    track.streamingServiceId = serviceId;
    track.isrc = isrc;
    return track;
}

} // namespace

TEST(StreamingCatalogues, BeatportAndTidalLookups)
{
    jukora::test::FakeHttpServer server;
    FakeCatalogue apple;
    // The Tidal host has a path of its own here, so the Tidal requests below also show that this
    // path is kept in front of v2/tracks.
    StreamingEnrichmentService service({QUrl(server.baseUrl()), QUrl(server.baseUrl() + QStringLiteral("/tidal/"))}, apple);
    server.reply("GET", "/v4/catalog/tracks/123/", Reply {200, R"({"isrc":"USABC1234567"})"});
    server.reply("GET", "/v4/catalog/tracks/124/", Reply {200, R"({"isrc":""})"});
    server.reply("GET", "/v4/catalog/tracks/125/", Reply {200, R"({"isrc":null})"});
    server.reply("GET", "/v4/catalog/tracks/126/", Reply {404, R"({"isrc":"X"})"});
    EXPECT_EQ(run(service.fetchBeatportISRC(QStringLiteral("123"))), QStringLiteral("USABC1234567"));
    // An empty ISRC is still an answer and comes back as an empty string, while a JSON null and a
    // 404 give no value. The 404 carries an ISRC in its body, which must not be used.
    EXPECT_EQ(run(service.fetchBeatportISRC(QStringLiteral("124"))), QString());
    EXPECT_FALSE(run(service.fetchBeatportISRC(QStringLiteral("125"))));
    EXPECT_FALSE(run(service.fetchBeatportISRC(QStringLiteral("126"))));
    EXPECT_FALSE(server.requests().first().hasHeader("Authorization"));
    // An id cannot leave the track resource.
    server.clear();
    // ".." sends no request. The second id does go out, but with its slashes encoded as %2F, so it
    // stays one path segment below tracks. That is why a single request line is expected for the
    // two calls.
    EXPECT_FALSE(run(service.fetchBeatportISRC(QStringLiteral(".."))));
    EXPECT_FALSE(run(service.fetchBeatportISRC(QStringLiteral("1/../../admin"))));
    EXPECT_EQ(server.requestLines(), (QStringList {"GET /v4/catalog/tracks/1%2F..%2F..%2Fadmin/"}));

    server.clear();
    server.reply("GET", "/tidal/v2/tracks/77?countryCode=US",
                 Reply {200, R"({"data":[{"attributes":{"externalIds":{"isrc":["GBX1","GBX2"]}}}]})"});
    EXPECT_EQ(run(service.fetchTidalISRC(QStringLiteral("77"), QStringLiteral("tok"))), QStringLiteral("GBX1"));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok");
    // With an empty token the header is left out altogether, instead of being sent as "Bearer"
    // with nothing behind it.
    EXPECT_EQ(run(service.fetchTidalISRC(QStringLiteral("77"), QString())), QStringLiteral("GBX1"));
    EXPECT_FALSE(server.requests().last().hasHeader("Authorization"));

    // The reply parser on its own, without the server. The ISRC may be plain text or a list whose
    // first entry is text. An empty list, a number, a missing externalIds, a data member that is
    // no list or is empty, and text that is no JSON give no value.
    const struct {
        const char *body;
        std::optional<QString> isrc;
    } tidal[] = {
        {R"({"data":[{"attributes":{"externalIds":{"isrc":"GBPLAIN"}}}]})", QStringLiteral("GBPLAIN")},
        {R"({"data":[{"attributes":{"externalIds":{"isrc":[]}}}]})", std::nullopt},
        {R"({"data":[{"attributes":{"externalIds":{"isrc":[1]}}}]})", std::nullopt},
        {R"({"data":[]})", std::nullopt},
        {R"({"data":{"attributes":{"externalIds":{"isrc":"X"}}}})", std::nullopt},
        {R"({"data":[{"attributes":{}}]})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &c : tidal)
        EXPECT_EQ(StreamingEnrichmentService::tidalIsrcOf(c.body), c.isrc) << c.body;
}

TEST(StreamingCatalogues, AppleMusicSearchTakesTheFirstExactIsrc)
{
    FakeCatalogue apple;
    // Song a differs in case and b has no ISRC, so both are passed over. c is the first exact
    // match and is taken although it has no artwork; d also matches and has some, but comes later.
    apple.search.insert(QStringLiteral("GB1"), {{QStringLiteral("a"), QStringLiteral("gb1"), QStringLiteral("https://art/a"), std::nullopt},
                                                {QStringLiteral("b"), std::nullopt, QStringLiteral("https://art/b"), std::nullopt},
                                                {QStringLiteral("c"), QStringLiteral("GB1"), std::nullopt, QStringLiteral("https://pre/c")},
                                                {QStringLiteral("d"), QStringLiteral("GB1"), QStringLiteral("https://art/d"), std::nullopt}});
    apple.search.insert(QStringLiteral("GB2"), {{QStringLiteral("x"), QStringLiteral("gb2"), std::nullopt, std::nullopt}});
    StreamingEnrichmentService service({}, apple);
    EXPECT_EQ(run(service.searchAppleMusicByISRC(QStringLiteral("GB1"))),
              (AppleMusicIsrcMatch {QStringLiteral("c"), std::nullopt, QStringLiteral("https://pre/c")}));
    EXPECT_EQ(apple.terms.first(), QStringLiteral("GB1/5"));
    // The one song found has its ISRC in lower case, so the result is an empty match, the same as
    // when nothing was found.
    EXPECT_EQ(run(service.searchAppleMusicByISRC(QStringLiteral("GB2"))), AppleMusicIsrcMatch {});
    // Not available on this system: no answer.
    StreamingEnrichmentService onLinux({}, UnavailableAppleMusicPlatform::shared());
    EXPECT_EQ(run(onLinux.searchAppleMusicByISRC(QStringLiteral("GB1"))), AppleMusicIsrcMatch {});
    EXPECT_FALSE(run(onLinux.fetchAppleMusicISRC(QStringLiteral("a"))));
}

namespace {

// Everything one manager needs, with the answers as plain members a test can change between runs.
// The manager is declared last and so is destroyed first, while the catalogues, the preferences
// and the fakes it works with still exist.
struct EnrichmentFixture {
    jukora::test::TestPreferences preferences;
    jukora::test::FakeHttpServer server; // Beatport and Tidal
    FakeCatalogue apple;
    std::unique_ptr<StreamingEnrichmentService> catalogues;
    QList<DJLibrary> libraries;
    QMap<qint64, QList<Track>> tracks;
    QSet<qint64> failingLibraries;
    QMap<QString, SpotifyIsrcHit> spotify;
    QStringList spotifyAsked;
    // Fixed, so that stored times can be compared exactly; it moves when a test sets it.
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    int libraryDelayMs = 0; // the library list answers after this long
    jukora::test::HeldSecretBackend secretStore; // answers at once until held
    StreamingSecrets secrets {secretStore, preferences.store(), SettingsAccess {}};
    std::unique_ptr<TrackEnrichmentManager> manager;

    EnrichmentFixture()
    {
        secretStore.release();
        secretStore.setItem(QString::fromLatin1(StreamingSecrets::kService), QString::fromLatin1(StreamingSecrets::kTidalToken),
                            "tidal-token");
    }

    // With a delay set, the run is suspended here, which gives a test time to start a second one.
    QCoro::Task<webservice::ApiResult<QList<DJLibrary>>> librariesAnswer()
    {
        if (libraryDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(libraryDelayMs));
        // A member named in co_return is moved out by this compiler: copy it.
        const QList<DJLibrary> answer = libraries;
        co_return answer;
    }
    // An id without an entry gives an empty track list and not an error; a failure has to be asked
    // for through failingLibraries.
    QCoro::Task<webservice::ApiResult<QList<Track>>> tracksAnswer(qint64 id)
    {
        if (failingLibraries.contains(id))
            co_return webservice::APIError::serverError(500);
        co_return tracks.value(id);
    }
    // Asked ISRCs are recorded before the lookup, so misses show up in spotifyAsked too.
    QCoro::Task<std::optional<SpotifyIsrcHit>> spotifyAnswer(QString isrc)
    {
        spotifyAsked.append(isrc);
        if (!spotify.contains(isrc))
            co_return std::nullopt;
        co_return spotify.value(isrc);
    }

    // Waits as long as the secret store holds back its answer, so hold() stops a run at this
    // point.
    QCoro::Task<std::optional<QString>> tidalAnswer() { co_return (co_await secrets.loadTidalToken()).value(); }

    // Builds a manager on the fixture's preferences, so calling it again acts like a restart with
    // the stored cache. It replaces the catalogues before the manager, so free the old manager
    // first, as the tests do; otherwise it would outlive the catalogues it was given.
    TrackEnrichmentManager &make()
    {
        catalogues = std::make_unique<StreamingEnrichmentService>(
            StreamingEnrichmentService::Hosts {QUrl(server.baseUrl()), QUrl(server.baseUrl())}, apple);
        TrackEnrichmentManager::Sources sources;
        // Plain lambdas around member coroutines: a coroutine lambda would
        // keep a reference to its closure.
        sources.fetchLibraries = [this] { return librariesAnswer(); };
        sources.fetchLibraryTracks = [this](qint64 id) { return tracksAnswer(id); };
        sources.searchSpotifyByIsrc = [this](QString isrc) { return spotifyAnswer(isrc); };
        sources.tidalToken = [this] { return tidalAnswer(); };
        // Reads the member at each call, so moving the clock also takes effect for a manager that
        // already exists.
        sources.now = [this] { return clock; };
        // Zero, so that the manager's own delay does not slow the tests down.
        sources.delay = std::chrono::milliseconds(0);
        manager = std::make_unique<TrackEnrichmentManager>(sources, *catalogues, preferences.store());
        return *manager;
    }
};

} // namespace

TEST(TrackEnrichment, OneRunOverAllLibraries)
{
    EnrichmentFixture f;
    f.libraries = {DJLibrary {1, QStringLiteral("A"), 0, std::nullopt}, DJLibrary {2, QStringLiteral("B"), 0, std::nullopt}};
    // Seven tracks over two libraries, one for each way a lookup can go: ISRC from Beatport, ISRC
    // already on the track, services without a lookup, a local track, ISRC from Tidal, and a
    // Beatport id that is not found.
    f.tracks[1] = {streamingTrack(10, QStringLiteral("beatport"), QStringLiteral("555")),
                   streamingTrack(11, QStringLiteral("spotify"), QStringLiteral("sp"), QStringLiteral("ISRC-SP")),
                   streamingTrack(12, QStringLiteral("soundcloud"), QStringLiteral("sc")),
                   streamingTrack(13, QStringLiteral("mixcloud"), QStringLiteral("mc"))};
    Track local;
    local.id = 14;
    f.tracks[2] = {local, streamingTrack(15, QStringLiteral("tidal"), QStringLiteral("77")),
                   streamingTrack(16, QStringLiteral("beatport_legacy"), QStringLiteral("404"))};
    f.server.reply("GET", "/v4/catalog/tracks/555/", Reply {200, R"({"isrc":"ISRC-BP"})"});
    f.server.reply("GET", "/v4/catalog/tracks/404/", Reply {404, "{}"});
    f.server.reply("GET", "/v2/tracks/77?countryCode=US", Reply {200, R"({"data":[{"attributes":{"externalIds":{"isrc":"ISRC-TD"}}}]})"});
    f.apple.search.insert(QStringLiteral("ISRC-BP"), {{QStringLiteral("am1"), QStringLiteral("ISRC-BP"), QStringLiteral("https://art/1"), QStringLiteral("https://pre/1")}});
    f.apple.search.insert(QStringLiteral("ISRC-SP"), {{QStringLiteral("am2"), QStringLiteral("ISRC-SP"), std::nullopt, QStringLiteral("https://pre/2")}});
    f.spotify.insert(QStringLiteral("ISRC-SP"), {QStringLiteral("spid"), QStringLiteral("https://img/sp"), std::nullopt});

    TrackEnrichmentManager &manager = f.make();
    QStringList statuses;
    QList<double> progress;
    // The text and the progress are read from the manager at the moment of the signal, so the
    // lists hold the states in between as well. Connected before the run, or the first status
    // would be missed.
    QObject::connect(&manager, &TrackEnrichmentManager::statusTextChanged, [&] { statuses.append(manager.statusText()); });
    QObject::connect(&manager, &TrackEnrichmentManager::progressChanged, [&] { progress.append(manager.progress()); });
    EXPECT_TRUE(run(manager.enrichAllLibraries()));

    EXPECT_EQ(statuses.first(), QStringLiteral("Bibliotheken werden geladen…"));
    EXPECT_EQ(statuses.at(1), QStringLiteral("1 / 6: Track 10"));
    // The total is 6, but 2 and 3 make 5: a track can count towards the progress without being
    // enriched or failed. Neither the mixcloud nor the local track is in the two counts.
    EXPECT_EQ(statuses.last(), QStringLiteral("2 angereichert, 3 ohne Treffer."));
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_DOUBLE_EQ(progress.at(progress.size() - 2), 5.0 / 6.0);
    EXPECT_FALSE(manager.isRunning());
    EXPECT_EQ(manager.enrichedCount(), 2);
    EXPECT_EQ(manager.failedCount(), 3); // soundcloud without ISRC, the Beatport 404, and the Tidal ISRC nobody knows
    // Apple Music and Spotify never reach this server, so its requests are Beatport 555, Tidal 77
    // and Beatport 404 in that order, and index 1 is the Tidal one.
    EXPECT_EQ(f.server.requests().at(1).header("Authorization"), "Bearer tidal-token");

    // Only the id is set, which is enough because cached entries are found by the track id alone.
    Track probe;
    probe.id = 10;
    const auto apple = manager.cachedEnrichment(probe);
    ASSERT_TRUE(apple);
    EXPECT_EQ(apple->artworkUrl, QStringLiteral("https://art/1"));
    EXPECT_EQ(apple->appleMusicId, QStringLiteral("am1"));
    EXPECT_FALSE(apple->spotifyId);
    probe.id = 11; // Apple without artwork: Spotify's artwork, Apple's preview
    EXPECT_EQ(manager.cachedEnrichment(probe),
              (StreamingEnrichmentData {QStringLiteral("https://img/sp"), QStringLiteral("https://pre/2"), QStringLiteral("am2"),
                                        QStringLiteral("spid"), f.clock}));
    probe.id = 15; // nobody knows the ISRC: kept, without anything
    ASSERT_TRUE(manager.cachedEnrichment(probe));
    EXPECT_FALSE(manager.cachedEnrichment(probe)->artworkUrl);
    // No ISRC was found for this track, so it gets no entry at all. Track 15 had an ISRC that led
    // nowhere and got an empty entry, and that difference decides below which of them is retried
    // at once.
    probe.id = 16;
    EXPECT_FALSE(manager.cachedEnrichment(probe));
    // ISRC-BP is not in the list: Apple Music already had artwork for it, so Spotify was not
    // asked.
    EXPECT_EQ(f.spotifyAsked, (QStringList {"ISRC-SP", "ISRC-TD"}));

    // The cache survives a restart; the next run retries only what may be retried.
    f.manager.reset();
    TrackEnrichmentManager &again = f.make();
    probe.id = 11;
    EXPECT_TRUE(again.cachedEnrichment(probe));
    f.server.clear();
    EXPECT_TRUE(run(again.enrichAllLibraries()));
    // Tracks 10 and 11 come from the cache and are not counted again, hence 0 enriched.
    EXPECT_EQ(again.statusText(), QStringLiteral("0 angereichert, 2 ohne Treffer."));
    // 12 (soundcloud) and 16 (Beatport 404) again; 15 waits 7 days.
    EXPECT_EQ(f.server.requestLines(), (QStringList {"GET /v4/catalog/tracks/404/"}));
    // Exactly the waiting time and not a second more: an entry is due again as soon as the limit
    // is reached.
    f.clock = f.clock.addSecs(TrackEnrichmentManager::kRetryAfterSecs);
    f.server.clear();
    EXPECT_TRUE(run(again.enrichAllLibraries()));
    EXPECT_EQ(f.server.requestLines(), (QStringList {"GET /v2/tracks/77?countryCode=US", "GET /v4/catalog/tracks/404/"}));
}

TEST(TrackEnrichment, FailuresAndRefusals)
{
    EnrichmentFixture f;
    TrackEnrichmentManager &manager = f.make();
    // True means that the run took place, not that it found something; with no libraries there is
    // nothing to do, and no cache is written either.
    EXPECT_TRUE(run(manager.enrichAllLibraries()));
    EXPECT_EQ(manager.statusText(), QStringLiteral("Alle Streaming-Tracks sind bereits angereichert."));
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("streamingEnrichmentCache")));

    f.libraries = {DJLibrary {1, QStringLiteral("A"), 0, std::nullopt}, DJLibrary {2, QStringLiteral("B"), 0, std::nullopt}};
    f.tracks[1] = {streamingTrack(10, QStringLiteral("spotify"), QStringLiteral("x"), QStringLiteral("I"))};
    // Library 1 can be read, and its track would leave an entry in the cache. That the cache stays
    // empty shows that no lookup begins until the tracks of both libraries are there. The run
    // still returns true; the failure is told through the status.
    f.failingLibraries.insert(2);
    EXPECT_TRUE(run(manager.enrichAllLibraries()));
    EXPECT_TRUE(manager.statusText().startsWith(QStringLiteral("Fehler: "))) << manager.statusText().toStdString();
    EXPECT_TRUE(manager.cache().isEmpty());

    // The status speaks the interface language of the moment, its failure too.
    AppSettings english = AppSettings::load();
    english.language = QStringLiteral("en");
    english.save();
    EXPECT_TRUE(run(manager.enrichAllLibraries()));
    EXPECT_EQ(manager.statusText(), QStringLiteral("Error: ") + webservice::ApiFailure(webservice::APIError::serverError(500)).localizedDescription())
        << manager.statusText().toStdString();
    // Put aside and restored below, because the "already enriched" text needs a run without
    // libraries.
    const QList<DJLibrary> libraries = f.libraries;
    f.libraries.clear();
    EXPECT_TRUE(run(manager.enrichAllLibraries()));
    EXPECT_EQ(manager.statusText(), QStringLiteral("All streaming tracks are already enriched."));
    english.language = QStringLiteral("de");
    english.save();
    f.libraries = libraries;

    // A run while another one is going is refused.
    f.failingLibraries.clear();
    // Long enough for the first run to be still waiting for its library list when the second call
    // comes.
    f.libraryDelayMs = 50;
    std::optional<bool> first;
    // The task is kept in a variable while it runs, and its result goes into first, so the test
    // can go on without waiting for it.
    auto running = storeInto(manager.enrichAllLibraries(), &first);
    EXPECT_FALSE(run(manager.enrichAllLibraries()));
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_EQ(manager.enrichedCount(), 0);
    EXPECT_EQ(manager.failedCount(), 1); // the ISRC nobody knows
    // The refusal ends with the run that caused it: once that one is done, a new run is accepted.
    EXPECT_TRUE(run(manager.enrichAllLibraries()));

    // An undecodable stored cache counts as empty.
    f.preferences.store().setBytes(QStringLiteral("streamingEnrichmentCache"), R"({"10":{"artworkUrl":"x"}})");
    f.manager.reset();
    EXPECT_TRUE(f.make().cache().isEmpty());
}

// The Tidal token comes from the secret store, which may keep the run waiting
// for an unlock prompt: a manager freed meanwhile is left alone when the
// answer comes, and nothing is looked up or stored for it.
TEST(TrackEnrichment, AManagerFreedWhileTheSecretStoreWaitsIsLeftAlone)
{
    EnrichmentFixture f;
    f.libraries = {DJLibrary {1, QStringLiteral("A"), 0, std::nullopt}};
    f.tracks[1] = {streamingTrack(15, QStringLiteral("tidal"), QStringLiteral("77"))};
    TrackEnrichmentManager &manager = f.make();
    f.secretStore.hold();
    std::optional<bool> ended;
    auto running = storeInto(manager.enrichAllLibraries(), &ended);
    // One waiting request means that the run has got as far as the token and is suspended there.
    // Freeing the manager any earlier would not test the wait.
    ASSERT_TRUE(waitUntil([&] { return f.secretStore.waiting == 1; }));
    EXPECT_TRUE(manager.isRunning());

    f.manager.reset();
    // Lets the suspended run go on after its manager is gone. It has to notice that before
    // touching any member, and it ends with false.
    f.secretStore.release();
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(*ended);
    EXPECT_TRUE(f.server.requests().isEmpty());
    EXPECT_FALSE(f.preferences.store().contains(QStringLiteral("streamingEnrichmentCache")));
}

// Absent fields are left out of the JSON instead of being written as null. The time is stored as
// seconds since the start of 2001 in UTC, so one minute past midnight on that day is 60. Decoding
// must give back an equal value, or the cache would not survive a restart.
TEST(TrackEnrichment, CacheCoding)
{
    const StreamingEnrichmentData data {QStringLiteral("https://a"), std::nullopt, QStringLiteral("am"), std::nullopt,
                                        QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)};
    const QJsonObject json = data.toJson();
    EXPECT_EQ(json, (QJsonObject {{"artworkUrl", "https://a"}, {"appleMusicId", "am"}, {"enrichedAt", 60.0}}));
    EXPECT_EQ(*json::decode<StreamingEnrichmentData>(QJsonDocument(json).toJson()), data);
}
