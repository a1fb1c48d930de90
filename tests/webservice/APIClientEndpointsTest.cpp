#include "TestSupport.h"

#include "webservice/APIClient.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace jukora;
using namespace jukora::webservice;
using test::FakeHttpServer;
using test::run;

namespace {

template <typename T>
QCoro::Task<QString> outcome(QCoro::Task<ApiResult<T>> task)
{
    const ApiResult<T> result = co_await std::move(task);
    co_return result.ok() ? QString() : result.failure().description();
}

class APIClientEndpoints : public ::testing::Test {
protected:
    APIClientEndpoints()
    {
        test::pointSettingsAt(server.baseUrl());
        tokens.bearer = QStringLiteral("tok");
        client.setTokenSource(&tokens);
    }

    test::TestPreferences preferences;
    FakeHttpServer server;
    test::FixedTokens tokens;
    APIClient client;
};

struct EndpointCase {
    const char *name;
    std::function<QCoro::Task<QString>()> call;
    QByteArray method;
    QByteArray target;
    std::optional<QJsonObject> body;  // nothing: no body
    bool bearer;
    QByteArray reply = "{}";
};

TrackInput sampleTrack()
{
    TrackInput t;
    t.title = QStringLiteral("Song");
    t.artist = QStringLiteral("Artist");
    t.genre = QString();
    t.bpm = 124.5;
    t.duration = 215;
    t.rekordboxId = QString();
    t.externalId = QString();
    t.isrc = QStringLiteral("DEXX1");
    return t;
}

} // namespace

TEST_F(APIClientEndpoints, PathsBodiesAndBearerPerOperation)
{
    DJProfileEntry profile;
    profile.id = 12;
    profile.profileName = QStringLiteral("Main");
    profile.logoUrl = QStringLiteral("https://cdn/logo.png");
    profile.socials.instagram = QStringLiteral("@dj");

    const QJsonObject emptySocials {{"instagram", "@dj"}, {"tiktok", ""}, {"soundcloud", ""}, {"youtube", ""},
                                    {"mixcloud", ""}, {"facebook", ""}, {"whatsappGroup", ""}};
    const QJsonObject emptyTips {{"paypal", ""}, {"venmo", ""}, {"cashapp", ""}, {"revolut", ""}, {"customLabel", ""}, {"customUrl", ""}};
    const QJsonObject profileCreate {{"profileName", "Main"}, {"djPin", "0000"}, {"website", ""}, {"bio", ""},
                                     {"socials", emptySocials}, {"tipSettings", emptyTips}};
    QJsonObject profileUpdate = profileCreate;
    profileUpdate.insert("logoUrl", "https://cdn/logo.png");

    const EndpointCase cases[] = {
        // Events, health, DJ authorisation
        {"checkHealth", [&] { return outcome(client.checkHealth()); }, "GET", "/api/health", {}, false, R"({"status":"ok"})"},
        {"authenticateWithPin", [&] { return outcome(client.authenticateWithPin("evt1", "1234")); }, "POST",
         "/api/events/evt1/dj-auth", QJsonObject {{"pin", "1234"}}, false, R"({"success":true})"},
        {"fetchEvent", [&] { return outcome(client.fetchEvent("evt1")); }, "GET", "/api/events/evt1", {}, false, R"({"id":"evt1"})"},
        {"fetchProfile", [&] { return outcome(client.fetchProfile()); }, "GET", "/api/dj/profile", {}, true, R"({"uuid":"u1"})"},
        {"fetchEvents", [&] { return outcome(client.fetchEvents()); }, "GET", "/api/dj/events", {}, true, R"({"events":[]})"},
        {"setEventActive", [&] { return outcome(client.setEventActive("evt1", false)); }, "PATCH", "/api/events/evt1/active",
         QJsonObject {{"active", false}}, true},
        {"createEvent again", [&] { return outcome(client.createEvent("DJ", "Party", "1234", QStringLiteral("evt1"))); }, "POST",
         "/api/events", QJsonObject {{"djName", "DJ"}, {"eventName", "Party"}, {"djPin", "1234"}, {"id", "evt1"}}, false,
         R"({"id":"evt1","djName":"DJ","eventName":"Party"})"},
        // Libraries, tracks, playlists
        {"fetchTracks bare", [&] { return outcome(client.fetchTracks(QString(), QString())); }, "GET", "/api/events/evt1/tracks",
         {}, false, R"({"tracks":[]})"},
        {"fetchTracks source only", [&] { return outcome(client.fetchTracks(std::nullopt, QStringLiteral("serato"))); }, "GET",
         "/api/events/evt1/tracks?source=serato", {}, false, R"({"tracks":[]})"},
        {"fetchTracks hostile search", [&] { return outcome(client.fetchTracks(QStringLiteral("rock & roll=1+2 #ü"), QStringLiteral("a&b"))); },
         "GET", "/api/events/evt1/tracks?q=rock%20%26%20roll%3D1%2B2%20%23%C3%BC&source=a%26b", {}, false, R"({"tracks":[]})"},
        {"fetchLibraries", [&] { return outcome(client.fetchLibraries()); }, "GET", "/api/libraries", {}, true, R"({"libraries":[]})"},
        {"fetchLibraryTracks", [&] { return outcome(client.fetchLibraryTracks(7)); }, "GET", "/api/libraries/7/tracks", {}, true,
         R"({"tracks":[],"library_id":7})"},
        {"renameLibrary", [&] { return outcome(client.renameLibrary(7, "Neu")); }, "PATCH", "/api/libraries/7", QJsonObject {{"name", "Neu"}}, true},
        {"deleteLibrary", [&] { return outcome(client.deleteLibrary(7)); }, "DELETE", "/api/libraries/7", {}, true},
        {"uploadTracks", [&] { return outcome(client.uploadTracks({sampleTrack()}, QString(), std::nullopt)); }, "POST",
         "/api/events/evt1/tracks",
         QJsonObject {{"tracks", QJsonArray {QJsonObject {{"title", "Song"}, {"artist", "Artist"}, {"genre", ""}, {"bpm", 124.5},
                                                          {"duration", 215}, {"isrc", "DEXX1"}}}}},
         true, R"({"imported":1})"},
        {"uploadTracks named", [&] { return outcome(client.uploadTracks({}, QStringLiteral("Lib"), QStringLiteral("List"))); }, "POST",
         "/api/events/evt1/tracks", QJsonObject {{"tracks", QJsonArray {}}, {"libraryName", "Lib"}, {"playlistName", "List"}}, true,
         R"({"imported":0})"},
        {"deleteTracks", [&] { return outcome(client.deleteTracks("a&source=b")); }, "DELETE",
         "/api/events/evt1/tracks?source=a%26source%3Db", {}, true, R"({"deleted":3})"},
        {"deleteTracks empty source", [&] { return outcome(client.deleteTracks("")); }, "DELETE", "/api/events/evt1/tracks?source=",
         {}, true, R"({"deleted":0})"},
        {"setTrackHidden", [&] { return outcome(client.setTrackHidden(5, true)); }, "PATCH", "/api/events/evt1/tracks/5",
         QJsonObject {{"hidden", true}}, true},
        {"createPlaylist without tracks", [&] { return outcome(client.createPlaylist("P", "spotify", "", {})); }, "POST",
         "/api/playlists", QJsonObject {{"name", "P"}, {"source", "spotify"}, {"sourcePlaylistId", ""}}, true,
         R"({"playlist":{"id":1,"name":"P"}})"},
        {"createPlaylist with tracks", [&] { return outcome(client.createPlaylist("P", "applemusic", "pl.1", {1, 2})); }, "POST",
         "/api/playlists", QJsonObject {{"name", "P"}, {"source", "applemusic"}, {"sourcePlaylistId", "pl.1"}, {"trackIds", QJsonArray {1, 2}}},
         true, R"({"playlist":{"id":1,"name":"P"}})"},
        {"fetchPlaylists", [&] { return outcome(client.fetchPlaylists(false)); }, "GET", "/api/playlists", {}, true, R"({"playlists":[]})"},
        {"fetchPlaylists with tracks", [&] { return outcome(client.fetchPlaylists(true)); }, "GET", "/api/playlists?includeTracks=true",
         {}, true, R"({"playlists":[]})"},
        {"deletePlaylist", [&] { return outcome(client.deletePlaylist(3)); }, "DELETE", "/api/playlists/3", {}, true},
        {"reorderPlaylist", [&] { return outcome(client.reorderPlaylist(3, {})); }, "PUT", "/api/playlists/3/reorder",
         QJsonObject {{"trackIds", QJsonArray {}}}, true},
        // Requests, messages, broadcast, now playing
        {"fetchRequests", [&] { return outcome(client.fetchRequests(std::nullopt)); }, "GET", "/api/events/evt1/requests", {}, false,
         R"({"requests":[]})"},
        {"fetchRequests declined", [&] { return outcome(client.fetchRequests(RequestStatus::declined)); }, "GET",
         "/api/events/evt1/requests?status=declined", {}, false, R"({"requests":[]})"},
        {"updateRequestStatus", [&] { return outcome(client.updateRequestStatus(42, RequestStatus::played)); }, "PATCH",
         "/api/events/evt1/requests/42", QJsonObject {{"status", "played"}}, true},
        {"fetchMessages", [&] { return outcome(client.fetchMessages()); }, "GET", "/api/events/evt1/messages", {}, false, R"({"messages":[]})"},
        {"deleteMessage", [&] { return outcome(client.deleteMessage(9)); }, "DELETE", "/api/events/evt1/messages/9", {}, true},
        {"deleteAllMessages", [&] { return outcome(client.deleteAllMessages()); }, "DELETE", "/api/events/evt1/messages", {}, true},
        {"replyToMessage", [&] { return outcome(client.replyToMessage(9, "Gleich!", "s/1")); }, "POST",
         "/api/events/evt1/messages/9/reply", QJsonObject {{"content", "Gleich!"}, {"sessionId", "s/1"}}, true},
        {"sendBroadcast", [&] { return outcome(client.sendBroadcast("Hallo", std::nullopt)); }, "POST", "/api/events/evt1/broadcast",
         QJsonObject {{"content", "Hallo"}}, true},
        {"sendBroadcast empty image", [&] { return outcome(client.sendBroadcast("Hallo", QString())); }, "POST",
         "/api/events/evt1/broadcast", QJsonObject {{"content", "Hallo"}, {"imageUrl", ""}}, true},
        {"updateNowPlaying", [&] { return outcome(client.updateNowPlaying("T", "A")); }, "POST", "/api/events/evt1/now-playing",
         QJsonObject {{"title", "T"}, {"artist", "A"}}, true},
        // Statistics and preferences
        {"fetchEventStats", [&] { return outcome(client.fetchEventStats()); }, "GET", "/api/events/evt1/stats", {}, false},
        {"fetchDJStats", [&] { return outcome(client.fetchDJStats()); }, "GET", "/api/dj/stats", {}, true, R"({"events":[]})"},
        {"fetchPreferences", [&] { return outcome(client.fetchPreferences()); }, "GET", "/api/events/evt1/preferences", {}, false,
         R"({"preferences":{}})"},
        {"updateDJPin", [&] { return outcome(client.updateDJPin("9999", "evt2")); }, "PATCH", "/api/events/evt2/preferences",
         QJsonObject {{"djPin", "9999"}}, true},
        // Profiles
        {"fetchProfiles", [&] { return outcome(client.fetchProfiles()); }, "GET", "/api/dj/profiles", {}, true, R"({"profiles":[]})"},
        {"createProfile", [&] { return outcome(client.createProfile(profile)); }, "POST", "/api/dj/profiles", profileCreate, true,
         R"({"profile":{"id":12}})"},
        {"updateProfile", [&] { return outcome(client.updateProfile(profile)); }, "PATCH", "/api/dj/profiles/12", profileUpdate, true,
         R"({"profile":{"id":12}})"},
        {"deleteProfile", [&] { return outcome(client.deleteProfile(12)); }, "DELETE", "/api/dj/profiles/12", {}, true},
    };

    for (const EndpointCase &c : cases) {
        SCOPED_TRACE(c.name);
        server.clear();
        server.reply(c.method, c.target, {200, c.reply});
        const QString failure = run(c.call());
        EXPECT_EQ(failure, QString());
        ASSERT_EQ(server.requests().size(), 1) << server.requestLines().join(QLatin1Char(',')).toStdString();
        const FakeHttpServer::Request &request = server.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("Authorization"), c.bearer ? QByteArray("Bearer tok") : QByteArray());
        if (c.body) {
            EXPECT_EQ(test::jsonObject(request.body), *c.body) << request.body.toStdString();
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        } else {
            EXPECT_TRUE(request.body.isEmpty()) << request.body.toStdString();
        }
    }
}

TEST_F(APIClientEndpoints, ResultsTakenFromReplies)
{
    server.reply("GET", "/api/health", {200, R"({"status":"OK","db":"up"})"});
    EXPECT_FALSE(*run(client.checkHealth()));

    server.reply("GET", "/api/events/evt1/tracks", {200, R"({"tracks":[{"id":1,"title":"a","artist":"b"}],"library_id":4})"});
    const ApiResult<TracksResponse> tracks = run(client.fetchTracks(std::nullopt, std::nullopt));
    ASSERT_TRUE(tracks.ok());
    EXPECT_EQ(tracks->tracks.size(), 1);
    EXPECT_EQ(tracks->libraryId, 4);

    server.reply("DELETE", "/api/events/evt1/tracks?source=serato", {200, R"({"deleted":17})"});
    EXPECT_EQ(*run(client.deleteTracks("serato")), 17);

    // Replies that do not decode fail with the decoder's error, nothing partial.
    server.reply("GET", "/api/events/evt1/requests", {200, R"({"reqs":[]})"});
    const ApiResult<QList<MusicRequest>> requests = run(client.fetchRequests(std::nullopt));
    ASSERT_FALSE(requests.ok());
    ASSERT_NE(requests.failure().decodeError(), nullptr);
    EXPECT_EQ(requests.failure().decodeError()->path, QStringLiteral("requests"));

    server.reply("GET", "/api/health", {503, R"({"error":"down"})"});
    const ApiResult<bool> down = run(client.checkHealth());
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(*down.failure().apiError(), APIError::serverError(503));

    // A PIN check never reads the refusal's text.
    server.reply("POST", "/api/events/evt1/dj-auth", {401, R"({"error":"Falsche PIN"})"});
    const ApiResult<DJAuthResponse> pin = run(client.authenticateWithPin("evt1", "0"));
    ASSERT_FALSE(pin.ok());
    EXPECT_TRUE(pin.failure().is(APIError::Kind::Unauthorized));
}

TEST_F(APIClientEndpoints, HostileIdentifiersStayOnePathSegment)
{
    struct Case {
        QString eventId;
        QByteArray target;
    };
    const Case cases[] = {
        {QStringLiteral("evt-1_a.b~c"), "/api/events/evt-1_a.b~c/requests/1"},
        {QStringLiteral("x/../../admin"), "/api/events/x%2F..%2F..%2Fadmin/requests/1"},
        {QStringLiteral("a?b=c#d"), "/api/events/a%3Fb%3Dc%23d/requests/1"},
        {QStringLiteral("100%"), "/api/events/100%25/requests/1"},
        {QStringLiteral("Ü ber"), "/api/events/%C3%9C%20ber/requests/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.eventId.toStdString());
        test::pointSettingsAt(server.baseUrl(), c.eventId);
        server.clear();
        server.reply("PATCH", c.target, {200, "{}"});
        const ApiStatus status = run(client.updateRequestStatus(1, RequestStatus::confirmed));
        EXPECT_TRUE(status.ok());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().target, c.target);
    }

    // "." and ".." cannot be sent safely at all: the network layer would
    // resolve them, encoded or not.
    server.clear();
    for (const QString &id : {QStringLiteral(".."), QStringLiteral(".")}) {
        test::pointSettingsAt(server.baseUrl(), id);
        const ApiStatus status = run(client.updateRequestStatus(1, RequestStatus::confirmed));
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.failure().is(APIError::Kind::InvalidURL));
        EXPECT_TRUE(run(client.fetchEvent(id)).failure().is(APIError::Kind::InvalidURL));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(APIClientEndpoints, ChangesWithoutActiveEventAreRefusedBeforeSending)
{
    test::pointSettingsAt(server.baseUrl(), QString());
    struct Case {
        const char *name;
        std::function<QCoro::Task<QString>()> call;
    };
    const QString refusal = APIError::noActiveEvent().description();
    const Case cases[] = {
        {"uploadTracks", [&] { return outcome(client.uploadTracks({}, std::nullopt, std::nullopt)); }},
        {"deleteTracks", [&] { return outcome(client.deleteTracks("serato")); }},
        {"setTrackHidden", [&] { return outcome(client.setTrackHidden(1, true)); }},
        {"updateRequestStatus", [&] { return outcome(client.updateRequestStatus(1, RequestStatus::played)); }},
        {"deleteMessage", [&] { return outcome(client.deleteMessage(1)); }},
        {"deleteAllMessages", [&] { return outcome(client.deleteAllMessages()); }},
        {"replyToMessage", [&] { return outcome(client.replyToMessage(1, "x", "s")); }},
        {"updateNowPlaying", [&] { return outcome(client.updateNowPlaying("t", "a")); }},
        {"updatePreferences", [&] { return outcome(client.updatePreferences(EventPreferences())); }},
        {"updateTemplatePreferences", [&] { return outcome(client.updateTemplatePreferences(EventPreferences(), QString())); }},
        {"updateDJPin", [&] { return outcome(client.updateDJPin("1", QString())); }},
        {"setEventActive", [&] { return outcome(client.setEventActive(QString(), true)); }},
        {"uploadImage", [&] { return outcome(client.uploadImage("png", "banner", std::nullopt)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.call()), refusal);
    }
    // The broadcast keeps its own refusal text.
    EXPECT_EQ(run(outcome(client.sendBroadcast("x", std::nullopt))), QStringLiteral("Kein aktives Event ausgewählt"));
    EXPECT_TRUE(server.requests().isEmpty()) << server.requestLines().join(QLatin1Char(',')).toStdString();
}

TEST_F(APIClientEndpoints, PreferenceBodyCarriesTemplatesAndPlaylist)
{
    AppSettings settings = AppSettings::load();
    settings.replyTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("Kommt gleich"), QStringLiteral("de")},
                               ReplyTemplate {QUuid::createUuid(), QStringLiteral("Coming up"), QStringLiteral("en")}};
    settings.save();

    EventPreferences preferences;
    preferences.eventName = QStringLiteral("Party");
    server.reply("PATCH", "/api/events/evt1/preferences", {200, "{}"});
    server.reply("PATCH", "/api/events/evt2/preferences", {200, "{}"});
    ASSERT_TRUE(run(client.updatePreferences(preferences)).ok());
    preferences.activePlaylistId = 7;
    ASSERT_TRUE(run(client.updateTemplatePreferences(preferences, "evt2")).ok());
    ASSERT_EQ(server.requests().size(), 2);

    const QJsonObject first = test::jsonObject(server.requests().at(0).body);
    EXPECT_EQ(first.value("eventName"), QJsonValue("Party"));
    EXPECT_TRUE(first.value("activePlaylistId").isNull());
    EXPECT_TRUE(first.contains("activePlaylistId"));
    EXPECT_EQ(first.value("replyTemplates"),
              QJsonArray({QJsonObject {{"text", "Kommt gleich"}, {"language", "de"}}, QJsonObject {{"text", "Coming up"}, {"language", "en"}}}));
    EXPECT_EQ(first.value("guestMessageTemplates"), QJsonArray());
    EXPECT_EQ(first.value("broadcastTemplates"), QJsonArray());

    QJsonObject second = test::jsonObject(server.requests().at(1).body);
    EXPECT_EQ(second.value("activePlaylistId"), QJsonValue(7));
    second.insert("activePlaylistId", QJsonValue::Null);
    EXPECT_EQ(second, first);  // the same body apart from the playlist
}

TEST_F(APIClientEndpoints, BodiesJsonCannotCarryAreRefused)
{
    TrackInput track = sampleTrack();
    track.bpm = std::nan("");
    const ApiResult<ImportTracksResponse> result = run(client.uploadTracks({track}, std::nullopt, std::nullopt));
    ASSERT_FALSE(result.ok());
    ASSERT_NE(result.failure().encodeError(), nullptr);
    EXPECT_TRUE(result.failure().encodeError()->message.contains(QStringLiteral("tracks[0].bpm")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(APIClientEndpoints, MultipartUploads)
{
    server.reply("POST", "/api/events/evt1/upload", {200, R"({"url":"https://cdn/banner.png"})"});
    server.reply("POST", "/api/events/evt9/upload", {200, R"({"url":"https://cdn/logo.png"})"});
    server.reply("POST", "/api/dj/profiles/12/upload-logo", {200, R"({"url":"https://cdn/p.png"})"});
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);

    EXPECT_EQ(*run(client.uploadImage(png, "banner", std::nullopt)), QStringLiteral("https://cdn/banner.png"));
    EXPECT_EQ(*run(client.uploadImage(png, "logo", QStringLiteral("evt9"))), QStringLiteral("https://cdn/logo.png"));
    EXPECT_EQ(*run(client.uploadProfileLogo(12, png)), QStringLiteral("https://cdn/p.png"));
    ASSERT_EQ(server.requests().size(), 3);

    const QRegularExpression boundaryPattern(QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F-]{36})$"));
    QStringList boundaries;
    for (const FakeHttpServer::Request &request : server.requests()) {
        const auto match = boundaryPattern.match(QString::fromLatin1(request.header("Content-Type")));
        ASSERT_TRUE(match.hasMatch()) << request.header("Content-Type").toStdString();
        boundaries.append(match.captured(1));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
    }
    EXPECT_NE(boundaries.at(0), boundaries.at(1));

    const QByteArray b0 = boundaries.at(0).toLatin1();
    EXPECT_EQ(server.requests().at(0).body,
              "--" + b0 + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nbanner\r\n--" + b0
                  + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"banner.png\"\r\nContent-Type: image/png\r\n\r\n"
                  + png + "\r\n--" + b0 + "--\r\n");
    const QByteArray b2 = boundaries.at(2).toLatin1();
    EXPECT_EQ(server.requests().at(2).body,
              "--" + b2 + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"logo.png\"\r\nContent-Type: image/png\r\n\r\n"
                  + png + "\r\n--" + b2 + "--\r\n");

    // Refusals: no renewal, and the service's text is never read.
    server.clear();
    tokens.refresh = QStringLiteral("rt");
    server.reply("POST", "/api/dj/profiles/13/upload-logo", {401, R"({"error":"x"})"});
    server.reply("POST", "/api/dj/profiles/14/upload-logo", {500, R"({"error":"kaputt"})"});
    EXPECT_TRUE(run(client.uploadProfileLogo(13, png)).failure().is(APIError::Kind::Unauthorized));
    EXPECT_EQ(*run(client.uploadProfileLogo(14, png)).failure().apiError(), APIError::serverError(500));
    EXPECT_EQ(server.requests().size(), 2);
}
