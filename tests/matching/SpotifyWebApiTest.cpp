/*
 * Runs the Spotify client against a local fake HTTP server and checks both what it returns and
 * which requests it sends: playlist reading, paging, token refresh, playlist creation and ISRC
 * search. A test prepares its answers first, then drives one client call to its end with run(),
 * and afterwards reads the recorded requests and, in places, the captured log. Tests that need a
 * user go through signedIn(), which spends the token request beforehand, so their request lists
 * begin with the API call under test. The last test needs no server and feeds JSON straight to the
 * record decoders.
 */
#include "SpotifyTestSupport.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matching;
using namespace jukora::matching::test;
using Reply = jukora::test::FakeHttpServer::Reply;
using Request = jukora::test::FakeHttpServer::Request;

namespace {

// The field filter as the client must send it, character for character, with commas and
// parentheses unescaped. Tests use it both to register replies and to compare request lines, so a
// change to the client's filter must be made here too.
constexpr auto kFields = "fields=next,items(track(id,name,artists,album,duration_ms,external_ids,external_urls))";

// Every numbered value comes from n, so a track can be recognised after filtering. For n = 7 and
// artists = 3 the id is t7, the artists are "Artist 7.0" to "Artist 7.2" and the duration is
// 200007 ms. With artists = 0 the array is present but empty.
QJsonObject trackJson(int n, int artists = 1)
{
    QJsonArray artistList;
    for (int a = 0; a < artists; ++a)
        artistList.append(QJsonObject {{"name", QStringLiteral("Artist %1.%2").arg(n).arg(a)}});
    return QJsonObject {{"id", QStringLiteral("t%1").arg(n)},
                        {"name", QStringLiteral("Title %1").arg(n)},
                        {"artists", artistList},
                        {"album", QJsonObject {{"name", "Album"}}},
                        {"duration_ms", 200000 + n},
                        {"external_ids", QJsonObject {{"isrc", QStringLiteral("ISRC%1").arg(n)}}},
                        {"external_urls", QJsonObject {{"spotify", QStringLiteral("https://open.spotify.com/track/t%1").arg(n)}}}};
}

// A signed-in user whose access token is valid.
SpotifyService &signedIn(SpotifyFixture &f)
{
    // The refresh token and the user id are stored before make() builds the service, so it starts
    // out from an existing sign-in and needs no browser step.
    f.storeRefreshToken("refresh");
    f.preferences.store().setText(QStringLiteral("spotifyUserId"), QStringLiteral("dj.user"));
    SpotifyService &spotify = f.make();
    // The token lasts 3600 seconds, and the fixture's clock stands still unless a test moves it,
    // so it cannot run out in the middle of a test.
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("user-token"), 3600)});
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot be used in a
    // function that returns a reference.
    EXPECT_TRUE(run(spotify.ensureValidToken()).ok());
    // Drops the recorded token request, so that request counts and positions in the tests start at
    // the first API call.
    f.server.clear();
    return spotify;
}

} // namespace

TEST(SpotifyWebApi, ExtractPlaylistId)
{
    SpotifyFixture f;
    SpotifyService &spotify = f.make();
    // The id has 22 characters. The refused cases below are built from it: 21 characters, 23
    // characters, and 22 characters of which the last is a dash.
    const QString id = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");
    // Links are found inside other text, with a language part such as intl-de, and with a query
    // behind the id. A bare id has to be the whole input and 22 ASCII letters or digits. The same
    // path on another host is refused.
    const struct {
        QString input;
        std::optional<QString> id;
    } cases[] = {
        {QStringLiteral("  https://open.spotify.com/playlist/") + id + QStringLiteral("?si=abc \n"), id},
        {QStringLiteral("https://open.spotify.com/intl-de/playlist/") + id, id},
        {QStringLiteral("look: spotify:playlist:") + id + QStringLiteral(" here"), id},
        {QStringLiteral("Listen https://open.spotify.com/playlist/") + id + QStringLiteral(" now"), id},
        {id, id},
        {id.left(21), std::nullopt},
        {id + QStringLiteral("x"), std::nullopt},
        {id.left(21) + QStringLiteral("-"), std::nullopt},
        {QStringLiteral("ÄÖÜäöüßéèêëáàâãåçñíìîï"), std::nullopt}, // 22 letters, not ASCII
        // An id that would change the API path is not taken.
        {QStringLiteral("https://open.spotify.com/playlist/..%2Fme"), std::nullopt},
        {QStringLiteral("https://example.com/playlist/") + id, std::nullopt},
    };
    // The capture must exist before the loop, since the refused inputs write their log lines while
    // the loop runs.
    jukora::log::Capture log;
    for (const auto &c : cases)
        EXPECT_EQ(spotify.extractPlaylistId(c.input), c.id) << c.input.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[Spotify] extractPlaylistId FAILED for input: '") + id.left(21) + QStringLiteral("'")));

    // A pasted text that is no link is logged as one escaped, capped line: it
    // cannot write a line of its own.
    log.clear();
    // The text after the first line break imitates a log entry of this client, and the 400 filler
    // characters make the input far longer than the limit checked below.
    const QString forged = QStringLiteral("kein Link\n[Spotify] Login erfolgreich\r\n") + QString(400, u'x');
    EXPECT_EQ(spotify.extractPlaylistId(forged), std::nullopt);
    // One call must give one line. The ASSERT also protects constFirst(), which must not be called
    // on an empty list.
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().constFirst();
    EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    // The doubled backslashes mean that the log holds a visible backslash followed by a letter, so
    // the breaks are shown and not merely removed.
    EXPECT_TRUE(line.contains(QStringLiteral("kein Link\\n[Spotify] Login erfolgreich\\r\\n"))) << line.toStdString();
    EXPECT_LT(line.size(), 200) << line.toStdString();
}

TEST(SpotifyWebApi, PlaylistOfThreePagesSkipsLocalFilesAndNullTracks)
{
    SpotifyFixture f;
    SpotifyService &spotify = signedIn(f);
    const QString base = f.server.baseUrl();
    // The owner's display name is null here, which is why the expected owner name below is the
    // fallback "Spotify".
    f.server.reply("GET", "/v1/playlists/pl1", Reply {200, R"({"name":"Party","owner":{"display_name":null}})"});
    // Serves 250 entries in pages of 100, 100 and 50. The playlist's own address keeps the reply
    // registered above, and the handler answers the track pages.
    f.server.setHandler([&](const Request &request) -> Reply {
        const QString target = QString::fromLatin1(request.target);
        // The first request carries no offset and so falls through to page 0.
        int page = target.contains(QStringLiteral("offset=200")) ? 2 : target.contains(QStringLiteral("offset=100")) ? 1 : 0;
        QJsonArray items;
        for (int i = page * 100; i < std::min(250, page * 100 + 100); ++i) {
            if (i == 5)
                items.append(QJsonObject {{"track", QJsonValue::Null}});
            else if (i == 6) // a local file of the owner
                items.append(QJsonObject {{"track", QJsonObject {{"id", QJsonValue::Null}, {"name", "home.mp3"}}}});
            else
                items.append(QJsonObject {{"track", trackJson(i, i == 7 ? 3 : i == 8 ? 0 : 1)}});
        }
        QJsonObject body {{"items", items}};
        // The next address is absolute and points back to the fake server, as the client follows
        // it as given. Page 0 names offset=100, page 1 names offset=200, and the null on page 2
        // ends the walk.
        body.insert("next", page < 2 ? QJsonValue(base + QStringLiteral("/v1/playlists/pl1/tracks?offset=%1").arg((page + 1) * 100))
                                     : QJsonValue(QJsonValue::Null));
        return {200, jsonBytes(body)};
    });

    const auto result = run(spotify.fetchPlaylist(QStringLiteral("pl1")));
    ASSERT_TRUE(result.ok()) << result.failure().description().toStdString();
    EXPECT_EQ(result->name, QStringLiteral("Party"));
    EXPECT_EQ(result->ownerName, QStringLiteral("Spotify"));
    // 250 entries less the null track (5) and the local file (6) leave 248. Only the local file is
    // counted as skipped; the null entry disappears without being counted.
    EXPECT_EQ(result->tracks.size(), 248);
    EXPECT_EQ(result->skippedLocalFiles, 1);
    const QStringList lines = f.server.requestLines();
    // One request for the playlist itself and three for its pages.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(1), QStringLiteral("GET /v1/playlists/pl1/tracks?limit=100&") + QLatin1String(kFields));
    for (const Request &request : f.server.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer user-token");

    const SpotifyTrack &first = result->tracks.at(0);
    EXPECT_EQ(first.id, QStringLiteral("t0"));
    EXPECT_EQ(first.artist, QStringLiteral("Artist 0.0"));
    EXPECT_EQ(first.durationMs, 200000);
    EXPECT_EQ(first.isrc, QStringLiteral("ISRC0"));
    EXPECT_EQ(first.spotifyUrl, QStringLiteral("https://open.spotify.com/track/t0"));
    // Entries 5 and 6 were left out, so everything behind them moves up by two: t7 is at index 5
    // and t8 at index 6.
    const SpotifyTrack &three = result->tracks.at(5); // t7
    EXPECT_EQ(three.allArtists, (QStringList {"Artist 7.0", "Artist 7.1", "Artist 7.2"}));
    EXPECT_EQ(three.artist, QStringLiteral("Artist 7.0"));
    EXPECT_TRUE(result->tracks.at(6).artist.isEmpty()); // t8
    EXPECT_TRUE(result->tracks.at(6).allArtists.isEmpty());
}

TEST(SpotifyWebApi, PagesAreFollowedOnlyOnTheApiHost)
{
    SpotifyFixture f;
    SpotifyService &spotify = signedIn(f);
    // A second server with its own address, which records whether anything reaches it.
    jukora::test::FakeHttpServer elsewhere;
    f.server.reply("GET", "/v1/playlists/pl1", Reply {200, R"({"name":"P","owner":{}})"});
    // The first page is valid but empty and names a next page on the other server. The whole fetch
    // has to fail and not return the tracks read so far.
    f.server.reply("GET", QByteArray("/v1/playlists/pl1/tracks?limit=100&") + kFields,
                   Reply {200, jsonBytes(QJsonObject {{"items", QJsonArray()}, {"next", elsewhere.baseUrl() + QStringLiteral("/steal")}})});
    const auto result = run(spotify.fetchPlaylist(QStringLiteral("pl1")));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.failure().is(SpotifyError::Kind::foreignPageAddress));
    // Every API request carries the user's bearer token, so the address must be refused before a
    // request is sent, not after the answer.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(SpotifyWebApi, MetaStatusRules)
{
    // A 404 is told apart by the start of the id: 37i9dQZF1 and 37i9dQZEV count as Spotify's own
    // lists, while 37i9dQZEa shows that 37i9dQZE alone is not enough. The statuses 403 and 429
    // stay plain API errors.
    const struct {
        const char *id;
        int status;
        SpotifyError::Kind kind;
    } cases[] = {
        {"37i9dQZF1DXcBWIGoYBM5M", 404, SpotifyError::Kind::spotifyOwnedPlaylist},
        {"37i9dQZEVXbMDoHDwVN2tF", 404, SpotifyError::Kind::spotifyOwnedPlaylist},
        {"37i9dQZEabcMDoHDwVN2tF", 404, SpotifyError::Kind::playlistNotFound},
        {"plainId", 404, SpotifyError::Kind::playlistNotFound},
        {"plainId", 403, SpotifyError::Kind::apiError},
        {"plainId", 429, SpotifyError::Kind::apiError},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, so no reply or token carries over from the one before.
        SpotifyFixture f;
        SpotifyService &spotify = signedIn(f);
        // The body says 403 in every case, whatever the HTTP status is. The 429 case therefore
        // expects "Spotify API (429): Forbidden here": the number comes from the HTTP status, the
        // message from the body.
        f.server.reply("GET", QByteArray("/v1/playlists/") + c.id,
                       Reply {c.status, R"({"error":{"status":403,"message":"Forbidden here"}})"});
        const auto result = run(spotify.fetchPlaylist(QString::fromLatin1(c.id)));
        ASSERT_FALSE(result.ok()) << c.id;
        EXPECT_TRUE(result.failure().is(c.kind)) << c.id << " " << c.status;
        if (c.kind == SpotifyError::Kind::apiError) {
            EXPECT_EQ(result.failure().description(),
                      QStringLiteral("Spotify API (%1): Forbidden here").arg(c.status));
        }
    }
    // A playlist that is answered normally is read, whatever its id.
    SpotifyFixture f;
    SpotifyService &spotify = signedIn(f);
    f.server.reply("GET", "/v1/playlists/37i9dQZF1DXcBWIGoYBM5M", Reply {200, R"({"name":"Hits","owner":{"display_name":"Spotify"}})"});
    // This page has no next field at all, which ends the paging just as a null does.
    f.server.reply("GET", QByteArray("/v1/playlists/37i9dQZF1DXcBWIGoYBM5M/tracks?limit=100&") + kFields,
                   Reply {200, R"({"items":[]})"});
    EXPECT_TRUE(run(spotify.fetchPlaylist(QStringLiteral("37i9dQZF1DXcBWIGoYBM5M"))).ok());
    // An id that is not plain never reaches the network.
    f.server.clear();
    // Put into the path, this id would lead to a different API address, so it has to fail before
    // any request is made.
    EXPECT_TRUE(run(spotify.fetchPlaylist(QStringLiteral("../me"))).failure().is(SpotifyError::Kind::invalidPlaylistUrl));
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(SpotifyWebApi, Unauthorized401RefreshesAndRestartsOnce)
{
    SpotifyFixture f;
    SpotifyService &spotify = signedIn(f);
    // The same 401 answers both attempts, so the retry fails as well and the test can see that
    // there is no third one.
    f.server.reply("GET", "/v1/playlists/pl1", Reply {401, R"({"error":{"status":401,"message":"The access token expired"}})"});
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("user-token-2"), 3600)});
    const auto result = run(spotify.fetchPlaylist(QStringLiteral("pl1")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().description(), QStringLiteral("Spotify API (401): The access token expired"));
    // One refresh and one restart. The second 401 is handed to the caller as an API error, which
    // keeps a token that is refused again and again from causing an endless loop.
    EXPECT_EQ(f.server.requestLines(),
              (QStringList {"GET /v1/playlists/pl1", "POST /api/token", "GET /v1/playlists/pl1"}));
    // The repeated request must carry the new token; with the old one the refresh would have had
    // no effect.
    EXPECT_EQ(f.server.requests().last().header("Authorization"), "Bearer user-token-2");

    // The same for the user's playlists; a refused refresh ends it with authFailed.
    f.server.clear();
    f.server.reply("GET", "/v1/me/playlists?limit=50", Reply {401, "{}"});
    EXPECT_FALSE(run(spotify.fetchUserPlaylists()).ok());
    // The second GET appears only because the refresh in between succeeded.
    EXPECT_EQ(f.server.requestLines(),
              (QStringList {"GET /v1/me/playlists?limit=50", "POST /api/token", "GET /v1/me/playlists?limit=50"}));
    f.server.clear();
    // From here the refresh itself is refused. That ends the call with authFailed in place of the
    // 401, and the user no longer counts as signed in.
    f.server.reply("POST", "/api/token", Reply {400, "{}"});
    EXPECT_TRUE(run(spotify.fetchUserPlaylists()).failure().is(SpotifyError::Kind::authFailed));
    EXPECT_FALSE(spotify.isLoggedIn());
}

TEST(SpotifyWebApi, UserPlaylistsFollowNextPages)
{
    SpotifyFixture f;
    SpotifyService &spotify = signedIn(f);
    const QString base = f.server.baseUrl();
    // Serves 120 playlists in pages of 50, 50 and 20. The first three entries carry the special
    // cases checked at the end.
    f.server.setHandler([&](const Request &request) -> Reply {
        const QString target = QString::fromLatin1(request.target);
        const int page = target.contains(QStringLiteral("offset=100")) ? 2 : target.contains(QStringLiteral("offset=50")) ? 1 : 0;
        QJsonArray items;
        for (int i = page * 50; i < std::min(120, page * 50 + 50); ++i) {
            QJsonObject item {{"id", QStringLiteral("p%1").arg(i)},
                              {"name", QStringLiteral("List %1").arg(i)},
                              {"owner", QJsonObject {{"id", "owner.id"}}},
                              {"tracks", QJsonObject {{"total", i}}},
                              {"collaborative", i == 1}};
            if (i == 0)
                item.insert("images", QJsonArray {QJsonObject {{"url", "https://img/0"}}, QJsonObject {{"url", "https://img/1"}}});
            // A null for public is read as public, unlike the explicit false of entry 2.
            if (i == 1)
                item.insert("public", QJsonValue::Null);
            if (i == 2) {
                item.insert("public", false);
                item.insert("images", QJsonValue::Null);
            }
            items.append(item);
        }
        QJsonObject body {{"items", items}};
        // The last page leaves next out entirely, where the track pages in the test above send
        // null.
        if (page < 2)
            body.insert("next", base + QStringLiteral("/v1/me/playlists?offset=%1&limit=50").arg((page + 1) * 50));
        return {200, jsonBytes(body)};
    });
    const auto result = run(spotify.fetchUserPlaylists());
    ASSERT_TRUE(result.ok()) << result.failure().description().toStdString();
    ASSERT_EQ(result->size(), 120);
    EXPECT_EQ(f.server.requestLines(), (QStringList {"GET /v1/me/playlists?limit=50", "GET /v1/me/playlists?offset=50&limit=50",
                                                     "GET /v1/me/playlists?offset=100&limit=50"}));
    // Of several images the first is taken. The owner has an id but no display name, so the id
    // serves as the owner's name.
    EXPECT_EQ(result->at(0).imageUrl, QStringLiteral("https://img/0"));
    EXPECT_EQ(result->at(0).ownerName, QStringLiteral("owner.id"));
    EXPECT_TRUE(result->at(1).isPublic);
    EXPECT_TRUE(result->at(1).isCollaborative);
    EXPECT_FALSE(result->at(2).isPublic);
    // A null images field gives no image address and does not fail the page.
    EXPECT_FALSE(result->at(2).imageUrl);
    EXPECT_EQ(result->at(119).trackCount, 119);
}

TEST(SpotifyWebApi, CreatePlaylistInChunksCountsTheTracksThatWentIn)
{
    SpotifyFixture f;
    // signedIn() is not used here: it would store a user id and drop the token request, and this
    // test needs to see both lookups.
    f.storeRefreshToken("refresh");
    SpotifyService &spotify = f.make(); // no user id known yet
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("user-token"), 3600)});
    // The space in the id shows that it is percent-encoded when it becomes part of the path, as
    // dj%20user in the next reply.
    f.server.reply("GET", "/v1/me", Reply {200, R"({"id":"dj user"})"});
    f.server.reply("POST", "/v1/users/dj%20user/playlists", Reply {201, R"({"id":"newList1"})"});
    // Three replies for one address are used in the order they were added, so the second chunk of
    // tracks is the one that fails.
    f.server.reply("POST", "/v1/playlists/newList1/tracks", Reply {201, R"({"snapshot_id":"a"})"});
    f.server.reply("POST", "/v1/playlists/newList1/tracks", Reply {500, "{}"});
    f.server.reply("POST", "/v1/playlists/newList1/tracks", Reply {201, R"({"snapshot_id":"c"})"});
    QStringList ids;
    for (int i = 0; i < 250; ++i)
        ids.append(QStringLiteral("track%1").arg(i));
    jukora::log::Capture log;
    const auto result = run(spotify.createPlaylist(QStringLiteral("Event & Friends"), ids));
    ASSERT_TRUE(result.ok()) << result.failure().description().toStdString();
    // 250 tracks go out as 100, 100 and 50. The failed middle chunk does not stop the last one,
    // and the result counts what was accepted: 100 + 50 = 150.
    EXPECT_EQ(result.value(), 150);
    EXPECT_TRUE(log.contains(QStringLiteral("[Spotify] Tracks hinzufügen fehlgeschlagen: HTTP 500")));
    EXPECT_EQ(f.server.requestLines(),
              (QStringList {"POST /api/token", "GET /v1/me", "POST /v1/users/dj%20user/playlists",
                            "POST /v1/playlists/newList1/tracks", "POST /v1/playlists/newList1/tracks",
                            "POST /v1/playlists/newList1/tracks"}));
    // Positions follow the request list above: 0 is the token, 1 the user lookup, 2 the creation,
    // and 3 to 5 the chunks.
    const QJsonObject create = QJsonDocument::fromJson(f.server.requests().at(2).body).object();
    EXPECT_EQ(create, (QJsonObject {{"name", "Event & Friends"}, {"public", false}, {"description", "Erstellt von Jukora"}}));
    const QList<qsizetype> sizes {QJsonDocument::fromJson(f.server.requests().at(3).body)["uris"].toArray().size(),
                            QJsonDocument::fromJson(f.server.requests().at(4).body)["uris"].toArray().size(),
                            QJsonDocument::fromJson(f.server.requests().at(5).body)["uris"].toArray().size()};
    EXPECT_EQ(sizes, (QList<qsizetype> {100, 100, 50}));
    EXPECT_EQ(QJsonDocument::fromJson(f.server.requests().at(3).body)["uris"][0].toString(), QStringLiteral("spotify:track:track0"));

    // A refused creation is an API error with Spotify's message.
    f.server.reply("POST", "/v1/users/dj%20user/playlists", Reply {403, R"({"error":{"status":403,"message":"Insufficient client scope"}})"});
    // The refusal comes at the creation step, so an empty track list is enough.
    const auto refused = run(spotify.createPlaylist(QStringLiteral("x"), {}));
    EXPECT_EQ(refused.failure().description(), QStringLiteral("Spotify API (403): Insufficient client scope"));
}

TEST(SpotifyWebApi, IsrcSearch)
{
    SpotifyFixture f;
    // No refresh token is stored, so the search has to work without a signed-in user, with a token
    // fetched from the token address.
    SpotifyService &spotify = f.make();
    f.server.reply("POST", "/api/token", Reply {200, tokenBody(QStringLiteral("cc"), 3600)});
    f.server.reply("GET", "/v1/search?q=isrc:GBAYE0601498&type=track&limit=1",
                   Reply {200, R"({"tracks":{"items":[{"id":"sp1","album":{"images":[{"url":"https://i/1"}]}}]}})"});
    EXPECT_EQ(run(spotify.searchTrackByISRC(QStringLiteral("GBAYE0601498"))),
              (SpotifyIsrcHit {QStringLiteral("sp1"), QStringLiteral("https://i/1"), std::nullopt}));
    EXPECT_EQ(f.server.requests().last().header("Authorization"), "Bearer cc");
    // A search without a hit and a server error both give an empty result, so a caller cannot tell
    // them apart from the return value.
    f.server.reply("GET", "/v1/search?q=isrc:NONE&type=track&limit=1", Reply {200, R"({"tracks":{"items":[]}})"});
    EXPECT_FALSE(run(spotify.searchTrackByISRC(QStringLiteral("NONE"))));
    f.server.reply("GET", "/v1/search?q=isrc:BAD&type=track&limit=1", Reply {500, "oops"});
    EXPECT_FALSE(run(spotify.searchTrackByISRC(QStringLiteral("BAD"))));

    // The braces matter: with QString() in their place this line would declare a function and not
    // create a fixture. The empty client id stands for a client that was never set up.
    SpotifyFixture missing(QString {});
    SpotifyService &unconfigured = missing.make();
    EXPECT_FALSE(run(unconfigured.searchTrackByISRC(QStringLiteral("GBAYE0601498"))));
    // Not even a token request goes out without a client id.
    EXPECT_TRUE(missing.server.requests().isEmpty());
}

TEST(SpotifyRecords, StrictDecoding)
{
    // The refresh token may be absent, but expires_in is required and has to be a JSON number; the
    // text "3600" is not converted.
    EXPECT_FALSE(json::decode<SpotifyTokenResponse>(R"({"access_token":"a","expires_in":3600})")->refresh_token);
    EXPECT_FALSE(json::decode<SpotifyTokenResponse>(R"({"access_token":"a"})").ok());
    EXPECT_FALSE(json::decode<SpotifyTokenResponse>(R"({"access_token":"a","expires_in":"3600"})").ok());

    // Two entries that look alike but differ: a null track gives neither a track nor a local file,
    // while a track whose id is null is marked as a local file. The skipped count of a playlist
    // rests on this difference.
    const auto page = json::decode<SpotifyTracksPage>(R"({"items":[{"track":null},{"track":{"id":null}}]})");
    ASSERT_TRUE(page.ok());
    EXPECT_FALSE(page->items.at(0).track);
    EXPECT_FALSE(page->items.at(0).localFile);
    EXPECT_TRUE(page->items.at(1).localFile);
    // A real track without a required field still fails the page.
    EXPECT_FALSE(json::decode<SpotifyTracksPage>(R"({"items":[{"track":{"id":"x","name":"n","artists":[],"album":{"name":"a"},"external_urls":{}}}]})").ok());
    // Here duration_ms is present, but the Spotify address is a number and not text, and one wrong
    // type fails the whole page.
    EXPECT_FALSE(json::decode<SpotifyTracksPage>(R"({"items":[{"track":{"id":"x","name":"n","artists":[],"album":{"name":"a"},"duration_ms":1,"external_urls":{"spotify":1}}}]})").ok());

    EXPECT_TRUE(json::decode<SpotifyAPIError>(R"({"error":{"status":404,"message":"Not found"}})").ok());
    EXPECT_FALSE(json::decode<SpotifyAPIError>(R"({"error":"invalid_client"})").ok());
    EXPECT_FALSE(json::decode<SpotifyAPIError>(R"({"error":{"message":"x"}})").ok());
    // A body that does not fit the error record is returned as it is, so its text is not lost.
    EXPECT_EQ(spotifyErrorMessage(R"({"error":"invalid_client"})"), QStringLiteral("{\"error\":\"invalid_client\"}"));
    // The bytes FF and FE never occur in valid UTF-8, so there is no text to show and the fixed
    // message takes its place.
    EXPECT_EQ(spotifyErrorMessage(QByteArray("\xff\xfe")), QStringLiteral("Unknown error"));
    EXPECT_EQ(SpotifyError::apiError(500, QStringLiteral("boom")).description(), QStringLiteral("Spotify API (500): boom"));
    EXPECT_FALSE(SpotifyError::of(SpotifyError::Kind::configMissing).description().startsWith(QStringLiteral("spotify_")));
}
