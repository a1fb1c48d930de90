/*
 * Runs an APIClient against a fake HTTP server and checks both directions: the method, path,
 * headers and body that a call sends, and the value or error it makes of the reply. The fixture
 * points the stored settings at the server and gives the client a fixed bearer token. Tests then
 * register a reply, run the coroutine to its end and read the recorded requests. Large tables hold
 * one deferred call per row, flattened by outcome() to a string that is empty on success. Further
 * tests expect certain calls to be refused before any request leaves, so they end by checking that
 * the server recorded nothing.
 */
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

// Erases the result type so that calls returning different ApiResult<T> fit into one table column.
// The task is taken by value and so lives in the coroutine's own frame until the co_await has
// finished. Success gives an empty string and failure gives the log text, so a failed comparison
// prints the reason directly.
template <typename T>
QCoro::Task<QString> outcome(QCoro::Task<ApiResult<T>> task)
{
    const ApiResult<T> result = co_await std::move(task);
    co_return result.ok() ? QString() : result.failure().logText();
}

class APIClientEndpoints : public ::testing::Test {
protected:
    // The body runs after the members are built, so the client already exists when the settings
    // are pointed at the server. That works because the client takes the address and the active
    // event from the settings at call time; several tests switch the event later and expect the
    // next call to follow.
    APIClientEndpoints()
    {
        // With no second argument the active event is "evt1", which is why calls that name no
        // event are expected under /api/events/evt1.
        test::pointSettingsAt(server.baseUrl());
        tokens.bearer = QStringLiteral("tok");
        // The client is given the address of tokens, not a copy. A test can therefore change the
        // tokens later, as MultipartUploads does with the refresh token, and the client sees the
        // change.
        client.setTokenSource(&tokens);
    }

    // Declaration order matters here. Members are built from top to bottom and destroyed in
    // reverse, so preferences is in place before the rest, and the client goes away before the
    // tokens it points to and the server it talks to.
    test::TestPreferences preferences;
    FakeHttpServer server;
    test::FixedTokens tokens;
    APIClient client;
};

// One row of the endpoint table: the call to make, the request it must produce and the reply it
// gets. The struct is filled by position, so a new field belongs at the end with a default, or the
// existing rows shift.
struct EndpointCase {
    const char *name;
    // Held as a function rather than a started task, so the call begins only when the loop has
    // cleared the server and registered the row's reply.
    std::function<QCoro::Task<QString>()> call;
    QByteArray method;
    QByteArray target;
    // An empty optional and an empty object are different expectations. A row with {} wants no
    // body at all, while a row with QJsonObject {} wants a JSON body without keys, as
    // activateContest does.
    std::optional<QJsonObject> body;  // nothing: no body
    bool bearer;
    // Rows that leave this out are answered with an empty object, which is enough for calls that
    // need nothing from the reply.
    QByteArray reply = "{}";
};

// A track that mixes filled and empty texts to show which empties are sent. In the uploadTracks
// row the empty genre travels as "", while the empty rekordboxId and externalId do not appear in
// the expected body. A change to these values must be mirrored in that row.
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

// Walks the table of operations and compares the complete request of every row. The values up to
// the table are shared inputs and expected bodies; the lambdas capture them by reference, which
// holds because the loop runs inside the same function.
TEST_F(APIClientEndpoints, PathsBodiesAndBearerPerOperation)
{
    // This one profile feeds both createProfile and updateProfile. It sets no PIN, website or bio,
    // yet the expected body holds "0000" and two empty strings, so the defaults for unset fields
    // are under test as well.
    DJProfileEntry profile;
    profile.id = 12;
    profile.profileName = QStringLiteral("Main");
    profile.logoUrl = QStringLiteral("https://cdn/logo.png");
    profile.socials.instagram = QStringLiteral("@dj");

    // Despite the name, instagram is filled here, matching the profile above. The other networks
    // are unset and must still be sent as empty strings rather than left out.
    const QJsonObject emptySocials {{"instagram", "@dj"}, {"tiktok", ""}, {"soundcloud", ""}, {"youtube", ""},
                                    {"mixcloud", ""}, {"facebook", ""}, {"whatsappGroup", ""}};
    const QJsonObject emptyTips {{"paypal", ""}, {"venmo", ""}, {"cashapp", ""}, {"revolut", ""}, {"customLabel", ""}, {"customUrl", ""}};
    const QJsonObject profileCreate {{"profileName", "Main"}, {"djPin", "0000"}, {"website", ""}, {"bio", ""},
                                     {"socials", emptySocials}, {"tipSettings", emptyTips}};
    // The update body is the create body plus the logo address. The profile has a logo in both
    // calls, so the createProfile row also proves that creating leaves the logo out. The id 12 is
    // in neither body; for an update it stands in the path.
    QJsonObject profileUpdate = profileCreate;
    profileUpdate.insert("logoUrl", "https://cdn/logo.png");

    const QUuid adId = QUuid::createUuid();
    // Ad ids appear in paths as upper-case UUID text without braces. QUuid prints lower case, so
    // the expected text has to be converted here.
    const QByteArray adIdText = adId.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    // The creation sets no description and the expected body carries it as "". The second wrong
    // answer is set to an empty string and is expected to be missing from the body, so only
    // triviaWrongAnswer1 is sent.
    APIClient::ContestCreation trivia;
    trivia.type = ContestType::trivia;
    trivia.title = QStringLiteral("Quiz");
    trivia.prize = QStringLiteral("Shirt");
    trivia.emoji = QStringLiteral("?");
    trivia.eventId = QStringLiteral("evt1");
    trivia.notifyAllOnWin = true;
    trivia.triviaQuestion = QStringLiteral("Q");
    trivia.triviaAnswer = QStringLiteral("A");
    trivia.triviaWrongAnswer1 = QStringLiteral("W");
    trivia.triviaWrongAnswer2 = QString();
    // Serves the createContest and the duplicateContest row, since both decode a contest from the
    // reply. Its values need not match the creation sent: the prize is empty here although "Shirt"
    // was requested.
    const QByteArray contestReply = R"({"contest":{"id":"c2","type":"trivia","title":"Quiz","prize":"","description":"",)"
                                    R"("isActive":false,"participationCount":0,"createdAt":"x"}})";
    // Only the blocklist is set, so the other five values in the JSON below are the defaults of
    // ModerationSettings. Changing a default means changing that text, which is used twice: as the
    // reply to the fetch and, once parsed, as the expected body of the update.
    ModerationSettings moderation;
    moderation.nameBlocklist = {QStringLiteral("spam")};
    const QByteArray moderationJson = R"({"autoBanEnabled":true,"requestsPerWindow":20,"messagesPerWindow":15,)"
                                      R"("windowMinutes":10,"banDurationMinutes":60,"nameBlocklist":["spam"]})";

    // Rows read as name, call, method, target, body, bearer and optional reply. Targets are
    // written percent-encoded, exactly as they go over the wire: "rock & roll=1+2 #ü" becomes
    // rock%20%26%20roll%3D1%2B2%20%23%C3%BC. Null and empty parameters differ by call: fetchTracks
    // drops an empty search or source from the query, while deleteTracks with an empty source
    // still sends "?source=".
    const EndpointCase cases[] = {
        // Events, health, DJ authorisation
        {"checkHealth",
         [&] { return outcome(client.checkHealth()); },
         "GET",
         "/api/health",
         {},
         false,
         R"({"status":"ok"})"},
        {"authenticateWithPin", [&] { return outcome(client.authenticateWithPin("evt1", "1234")); }, "POST",
         "/api/events/evt1/dj-auth", QJsonObject {{"pin", "1234"}}, false, R"({"success":true})"},
        {"fetchEvent",
         [&] { return outcome(client.fetchEvent("evt1")); },
         "GET",
         "/api/events/evt1",
         {},
         false,
         R"({"id":"evt1"})"},
        {"fetchProfile",
         [&] { return outcome(client.fetchProfile()); },
         "GET",
         "/api/dj/profile",
         {},
         true,
         R"({"uuid":"u1"})"},
        {"fetchEvents",
         [&] { return outcome(client.fetchEvents()); },
         "GET",
         "/api/dj/events",
         {},
         true,
         R"({"events":[]})"},
        {"setEventActive", [&] { return outcome(client.setEventActive("evt1", false)); }, "PATCH",
         "/api/events/evt1/active", QJsonObject {{"active", false}}, true},
        // A signed-in DJ's copy or re-creation carries the bearer: the new event is the DJ's.
        {"createEvent again",
         [&] { return outcome(client.createEvent("DJ", "Party", "1234", QStringLiteral("evt1"))); }, "POST",
         "/api/events", QJsonObject {{"djName", "DJ"}, {"eventName", "Party"}, {"djPin", "1234"}, {"id", "evt1"}}, true,
         R"({"id":"evt1","djName":"DJ","eventName":"Party"})"},
        {"createEvent copy", [&] { return outcome(client.createEvent("DJ", "Copy", "1234", std::nullopt)); }, "POST",
         "/api/events", QJsonObject {{"djName", "DJ"}, {"eventName", "Copy"}, {"djPin", "1234"}}, true,
         R"({"id":"evt2","djName":"DJ","eventName":"Copy"})"},
        // Libraries, tracks, playlists
        {"fetchTracks bare",
         [&] { return outcome(client.fetchTracks(QString(), QString())); },
         "GET",
         "/api/events/evt1/tracks",
         {},
         false,
         R"({"tracks":[]})"},
        {"fetchTracks source only",
         [&] { return outcome(client.fetchTracks(std::nullopt, QStringLiteral("serato"))); },
         "GET",
         "/api/events/evt1/tracks?source=serato",
         {},
         false,
         R"({"tracks":[]})"},
        {"fetchTracks hostile search",
         [&] { return outcome(client.fetchTracks(QStringLiteral("rock & roll=1+2 #ü"), QStringLiteral("a&b"))); },
         "GET",
         "/api/events/evt1/tracks?q=rock%20%26%20roll%3D1%2B2%20%23%C3%BC&source=a%26b",
         {},
         false,
         R"({"tracks":[]})"},
        {"fetchLibraries",
         [&] { return outcome(client.fetchLibraries()); },
         "GET",
         "/api/libraries",
         {},
         true,
         R"({"libraries":[]})"},
        {"fetchLibraryTracks",
         [&] { return outcome(client.fetchLibraryTracks(7)); },
         "GET",
         "/api/libraries/7/tracks",
         {},
         true,
         R"({"tracks":[],"library_id":7})"},
        {"renameLibrary", [&] { return outcome(client.renameLibrary(7, "Neu")); }, "PATCH", "/api/libraries/7",
         QJsonObject {{"name", "Neu"}}, true},
        {"deleteLibrary", [&] { return outcome(client.deleteLibrary(7)); }, "DELETE", "/api/libraries/7", {}, true},
        {"uploadTracks", [&] { return outcome(client.uploadTracks({sampleTrack()}, QString(), std::nullopt)); }, "POST",
         "/api/events/evt1/tracks",
         QJsonObject {{"tracks", QJsonArray {QJsonObject {{"title", "Song"},
                                                          {"artist", "Artist"},
                                                          {"genre", ""},
                                                          {"bpm", 124.5},
                                                          {"duration", 215},
                                                          {"isrc", "DEXX1"}}}}},
         true, R"({"imported":1})"},
        {"uploadTracks named",
         [&] { return outcome(client.uploadTracks({}, QStringLiteral("Lib"), QStringLiteral("List"))); }, "POST",
         "/api/events/evt1/tracks",
         QJsonObject {{"tracks", QJsonArray {}}, {"libraryName", "Lib"}, {"playlistName", "List"}}, true,
         R"({"imported":0})"},
        {"deleteTracks",
         [&] { return outcome(client.deleteTracks("a&source=b")); },
         "DELETE",
         "/api/events/evt1/tracks?source=a%26source%3Db",
         {},
         true,
         R"({"deleted":3})"},
        {"deleteTracks empty source",
         [&] { return outcome(client.deleteTracks("")); },
         "DELETE",
         "/api/events/evt1/tracks?source=",
         {},
         true,
         R"({"deleted":0})"},
        {"setTrackHidden", [&] { return outcome(client.setTrackHidden(5, true)); }, "PATCH",
         "/api/events/evt1/tracks/5", QJsonObject {{"hidden", true}}, true},
        {"createPlaylist without tracks", [&] { return outcome(client.createPlaylist("P", "spotify", "", {})); },
         "POST", "/api/playlists", QJsonObject {{"name", "P"}, {"source", "spotify"}, {"sourcePlaylistId", ""}}, true,
         R"({"playlist":{"id":1,"name":"P"}})"},
        {"createPlaylist with tracks",
         [&] {
             // Two ids put a trackIds array into the body, whereas the row before this one passes
             // an empty list and expects the key to be missing. reorderPlaylist differs: there an
             // empty list is sent as an empty array.
             return outcome(client.createPlaylist("P", "applemusic", "pl.1", {1, 2}));
         },
         "POST", "/api/playlists",
         QJsonObject {{"name", "P"},
                      {"source", "applemusic"},
                      {"sourcePlaylistId", "pl.1"},
                      {"trackIds", QJsonArray {1, 2}}},
         true, R"({"playlist":{"id":1,"name":"P"}})"},
        {"fetchPlaylists",
         [&] { return outcome(client.fetchPlaylists(false)); },
         "GET",
         "/api/playlists",
         {},
         true,
         R"({"playlists":[]})"},
        {"fetchPlaylists with tracks",
         [&] { return outcome(client.fetchPlaylists(true)); },
         "GET",
         "/api/playlists?includeTracks=true",
         {},
         true,
         R"({"playlists":[]})"},
        {"deletePlaylist", [&] { return outcome(client.deletePlaylist(3)); }, "DELETE", "/api/playlists/3", {}, true},
        {"reorderPlaylist", [&] { return outcome(client.reorderPlaylist(3, {})); }, "PUT", "/api/playlists/3/reorder",
         QJsonObject {{"trackIds", QJsonArray {}}}, true},
        // Requests, messages, broadcast, now playing
        {"fetchRequests",
         [&] { return outcome(client.fetchRequests(std::nullopt)); },
         "GET",
         "/api/events/evt1/requests",
         {},
         false,
         R"({"requests":[]})"},
        {"fetchRequests declined",
         [&] { return outcome(client.fetchRequests(RequestStatus::declined)); },
         "GET",
         "/api/events/evt1/requests?status=declined",
         {},
         false,
         R"({"requests":[]})"},
        {"updateRequestStatus", [&] { return outcome(client.updateRequestStatus(42, RequestStatus::played)); }, "PATCH",
         "/api/events/evt1/requests/42", QJsonObject {{"status", "played"}}, true},
        {"fetchMessages",
         [&] { return outcome(client.fetchMessages()); },
         "GET",
         "/api/events/evt1/messages",
         {},
         true,
         R"({"messages":[]})"},
        {"deleteMessage",
         [&] { return outcome(client.deleteMessage(9)); },
         "DELETE",
         "/api/events/evt1/messages/9",
         {},
         true},
        {"deleteAllMessages",
         [&] { return outcome(client.deleteAllMessages()); },
         "DELETE",
         "/api/events/evt1/messages",
         {},
         true},
        {"replyToMessage", [&] { return outcome(client.replyToMessage(9, "Gleich!", "s/1")); }, "POST",
         "/api/events/evt1/messages/9/reply", QJsonObject {{"content", "Gleich!"}, {"sessionId", "s/1"}}, true},
        {"sendBroadcast", [&] { return outcome(client.sendBroadcast("Hallo", std::nullopt)); }, "POST",
         "/api/events/evt1/broadcast", QJsonObject {{"content", "Hallo"}}, true},
        {"sendBroadcast empty image", [&] { return outcome(client.sendBroadcast("Hallo", QString())); }, "POST",
         "/api/events/evt1/broadcast", QJsonObject {{"content", "Hallo"}, {"imageUrl", ""}}, true},
        {"updateNowPlaying", [&] { return outcome(client.updateNowPlaying("T", "A")); }, "POST",
         "/api/events/evt1/now-playing", QJsonObject {{"title", "T"}, {"artist", "A"}}, true},
        // Statistics and preferences
        {"fetchEventStats",
         [&] { return outcome(client.fetchEventStats()); },
         "GET",
         "/api/events/evt1/stats",
         {},
         false},
        {"fetchDJStats",
         [&] { return outcome(client.fetchDJStats()); },
         "GET",
         "/api/dj/stats",
         {},
         true,
         R"({"events":[]})"},
        {"fetchPreferences",
         [&] { return outcome(client.fetchPreferences()); },
         "GET",
         "/api/events/evt1/preferences",
         {},
         false,
         R"({"preferences":{}})"},
        // The forms bound to a named event ignore the active one ("evt1").
        {"fetchRequestsOf",
         [&] { return outcome(client.fetchRequestsOf("evt2", RequestStatus::pending)); },
         "GET",
         "/api/events/evt2/requests?status=pending",
         {},
         false,
         R"({"requests":[]})"},
        {"fetchMessagesOf",
         [&] { return outcome(client.fetchMessagesOf("evt2")); },
         "GET",
         "/api/events/evt2/messages",
         {},
         true,
         R"({"messages":[]})"},
        {"fetchEventStatsOf",
         [&] { return outcome(client.fetchEventStatsOf("evt2")); },
         "GET",
         "/api/events/evt2/stats",
         {},
         false},
        {"fetchTracksOf",
         [&] { return outcome(client.fetchTracksOf("evt2", std::nullopt, QStringLiteral("serato"))); },
         "GET",
         "/api/events/evt2/tracks?source=serato",
         {},
         false,
         R"({"tracks":[]})"},
        {"fetchPreferencesOf",
         [&] { return outcome(client.fetchPreferencesOf("evt2")); },
         "GET",
         "/api/events/evt2/preferences",
         {},
         false,
         R"({"preferences":{}})"},
        {"updateDJPin", [&] { return outcome(client.updateDJPin("9999", "evt2")); }, "PATCH",
         "/api/events/evt2/preferences", QJsonObject {{"djPin", "9999"}}, true},
        {"uploadTracksOf", [&] { return outcome(client.uploadTracksOf("evt2", {}, std::nullopt, std::nullopt)); },
         "POST", "/api/events/evt2/tracks", QJsonObject {{"tracks", QJsonArray()}}, true, R"({"imported":0})"},
        {"deleteTracksOf",
         [&] { return outcome(client.deleteTracksOf("evt2", "serato")); },
         "DELETE",
         "/api/events/evt2/tracks?source=serato",
         {},
         true,
         R"({"deleted":0})"},
        {"setTrackHiddenOf", [&] { return outcome(client.setTrackHiddenOf("evt2", 5, true)); }, "PATCH",
         "/api/events/evt2/tracks/5", QJsonObject {{"hidden", true}}, true},
        {"updateRequestStatusOf",
         [&] { return outcome(client.updateRequestStatusOf("evt2", 42, RequestStatus::played)); }, "PATCH",
         "/api/events/evt2/requests/42", QJsonObject {{"status", "played"}}, true},
        {"deleteMessageOf",
         [&] { return outcome(client.deleteMessageOf("evt2", 9)); },
         "DELETE",
         "/api/events/evt2/messages/9",
         {},
         true},
        {"deleteAllMessagesOf",
         [&] { return outcome(client.deleteAllMessagesOf("evt2", std::nullopt)); },
         "DELETE",
         "/api/events/evt2/messages",
         {},
         true},
        {"deleteAllMessagesOf up to an id",
         [&] { return outcome(client.deleteAllMessagesOf("evt2", 41)); },
         "DELETE",
         "/api/events/evt2/messages?upTo=41",
         {},
         true},
        {"replyToMessageOf", [&] { return outcome(client.replyToMessageOf("evt2", 9, "Gleich!", "s1")); }, "POST",
         "/api/events/evt2/messages/9/reply", QJsonObject {{"content", "Gleich!"}, {"sessionId", "s1"}}, true},
        {"sendBroadcastOf", [&] { return outcome(client.sendBroadcastOf("evt2", "Hallo", std::nullopt)); }, "POST",
         "/api/events/evt2/broadcast", QJsonObject {{"content", "Hallo"}}, true},
        {"updateNowPlayingOf", [&] { return outcome(client.updateNowPlayingOf("evt2", "T", "A")); }, "POST",
         "/api/events/evt2/now-playing", QJsonObject {{"title", "T"}, {"artist", "A"}}, true},
        // Profiles
        {"fetchProfiles",
         [&] { return outcome(client.fetchProfiles()); },
         "GET",
         "/api/dj/profiles",
         {},
         true,
         R"({"profiles":[]})"},
        {"createProfile", [&] { return outcome(client.createProfile(profile)); }, "POST", "/api/dj/profiles",
         profileCreate, true, R"({"profile":{"id":12}})"},
        {"updateProfile", [&] { return outcome(client.updateProfile(profile)); }, "PATCH", "/api/dj/profiles/12",
         profileUpdate, true, R"({"profile":{"id":12}})"},
        {"deleteProfile", [&] { return outcome(client.deleteProfile(12)); }, "DELETE", "/api/dj/profiles/12", {}, true},
        // Sponsor ads
        {"fetchAds", [&] { return outcome(client.fetchAds()); }, "GET", "/api/dj/ads", {}, true, R"({"ads":[]})"},
        {"duplicateAd", [&] { return outcome(client.duplicateAd(adId)); }, "POST",
         "/api/dj/ads/" + adIdText + "/duplicate", QJsonObject {}, true},
        {"activateAd", [&] { return outcome(client.activateAd("evt1", "<b>Bar</b>", "banner", 8)); }, "POST",
         "/api/events/evt1/ads/active",
         QJsonObject {{"html", "<b>Bar</b>"}, {"type", "banner"}, {"durationSeconds", 8}}, true},
        {"deactivateAd",
         [&] { return outcome(client.deactivateAd("evt1")); },
         "DELETE",
         "/api/events/evt1/ads/active",
         {},
         true},
        {"broadcastAd", [&] { return outcome(client.broadcastAd("evt1", "Drinks!", std::nullopt)); }, "POST",
         "/api/events/evt1/broadcast", QJsonObject {{"content", "Drinks!"}}, true},
        {"broadcastAd with html",
         [&] { return outcome(client.broadcastAd("evt1", "Drinks!", QStringLiteral("<i>x</i>"))); }, "POST",
         "/api/events/evt1/broadcast", QJsonObject {{"content", "Drinks!"}, {"ad_html", "<i>x</i>"}}, true},
        // Contests
        {"fetchContests",
         [&] { return outcome(client.fetchContests()); },
         "GET",
         "/api/dj/contests",
         {},
         true,
         R"({"contests":[]})"},
        {"createContest trivia", [&] { return outcome(client.createContest(trivia)); }, "POST", "/api/dj/contests",
         QJsonObject {{"type", "trivia"},
                      {"title", "Quiz"},
                      {"prize", "Shirt"},
                      {"description", ""},
                      {"emoji", "?"},
                      {"eventId", "evt1"},
                      {"notifyAllOnWin", true},
                      {"triviaQuestion", "Q"},
                      {"triviaAnswer", "A"},
                      {"triviaWrongAnswer1", "W"}},
         true, contestReply},
        {"activateContest", [&] { return outcome(client.activateContest("c1")); }, "PATCH",
         "/api/dj/contests/c1/activate", QJsonObject {}, true},
        {"deactivateContest", [&] { return outcome(client.deactivateContest("c1")); }, "PATCH",
         "/api/dj/contests/c1/deactivate", QJsonObject {}, true},
        {"drawContest", [&] { return outcome(client.drawContest("c1")); }, "POST", "/api/dj/contests/c1/draw",
         QJsonObject {}, true, R"({"winner":{"guestName":"Ann"}})"},
        {"pickContestWinner", [&] { return outcome(client.pickContestWinner("c1", "e7")); }, "POST",
         "/api/dj/contests/c1/pick-winner", QJsonObject {{"entryId", "e7"}}, true, R"({"winner":{"guestName":"Ann"}})"},
        {"duplicateContest", [&] { return outcome(client.duplicateContest("c1")); }, "POST",
         "/api/dj/contests/c1/duplicate", QJsonObject {}, true, contestReply},
        {"deleteContest",
         [&] { return outcome(client.deleteContest("c1")); },
         "DELETE",
         "/api/dj/contests/c1",
         {},
         true},
        {"resetContest", [&] { return outcome(client.resetContest("c1")); }, "POST", "/api/dj/contests/c1/reset",
         QJsonObject {}, true},
        {"deleteContestHistoryEntry",
         [&] { return outcome(client.deleteContestHistoryEntry("c1", "h/2")); },
         "DELETE",
         "/api/dj/contests/c1/history/h%2F2",
         {},
         true},
        {"updateContestDesign", [&] { return outcome(client.updateContestDesign("c1", ContestDesign().toJson())); },
         "PATCH", "/api/dj/contests/c1/design", ContestDesign().toJson(), true},
        {"updateContestMeta nothing",
         [&] { return outcome(client.updateContestMeta("c1", std::nullopt, std::nullopt)); }, "PATCH",
         "/api/dj/contests/c1/meta", QJsonObject {}, true},
        {"updateContestMeta flag off", [&] { return outcome(client.updateContestMeta("c1", std::nullopt, false)); },
         "PATCH", "/api/dj/contests/c1/meta", QJsonObject {{"notifyAllOnWin", false}}, true},
        // Moderation
        {"fetchBans",
         [&] { return outcome(client.fetchBans()); },
         "GET",
         "/api/moderation/bans",
         {},
         true,
         R"({"bans":[]})"},
        {"createBan plain",
         [&] { return outcome(client.createBan("d1", std::nullopt, "Manuell gesperrt", "permanent", std::nullopt)); },
         "POST", "/api/moderation/bans",
         QJsonObject {{"deviceId", "d1"}, {"reason", "Manuell gesperrt"}, {"banType", "permanent"}}, true,
         R"({"id":17})"},
        {"createBan temporary",
         [&] { return outcome(client.createBan("d1", QStringLiteral("evt1"), "r", "temp", 60)); }, "POST",
         "/api/moderation/bans",
         QJsonObject {{"deviceId", "d1"},
                      {"reason", "r"},
                      {"banType", "temp"},
                      {"eventId", "evt1"},
                      {"durationMinutes", 60}},
         true},
        {"deleteBan", [&] { return outcome(client.deleteBan(17)); }, "DELETE", "/api/moderation/bans/17", {}, true},
        {"fetchModerationSettings",
         [&] { return outcome(client.fetchModerationSettings()); },
         "GET",
         "/api/moderation/settings",
         {},
         true,
         moderationJson},
        {"updateModerationSettings", [&] { return outcome(client.updateModerationSettings(moderation)); }, "PATCH",
         "/api/moderation/settings", QJsonDocument::fromJson(moderationJson).object(), true},
        {"fetchGuestDevices",
         [&] { return outcome(client.fetchGuestDevices("evt1")); },
         "GET",
         "/api/events/evt1/moderation/guests",
         {},
         true,
         R"({"devices":[]})"},
        // Notifications, backups, migration
        {"fetchNotifications",
         [&] { return outcome(client.fetchNotifications()); },
         "GET",
         "/api/dj/notifications",
         {},
         true,
         R"({"notifications":[],"unread_count":0})"},
        {"markNotificationRead all", [&] { return outcome(client.markNotificationRead(std::nullopt)); }, "POST",
         "/api/dj/notifications/mark-read", QJsonObject {{"all", true}}, true},
        {"markNotificationRead one", [&] { return outcome(client.markNotificationRead(12)); }, "POST",
         "/api/dj/notifications/mark-read", QJsonObject {{"notificationId", 12}}, true},
        {"fetchBackups",
         [&] { return outcome(client.fetchBackups()); },
         "GET",
         "/api/backups",
         {},
         true,
         R"({"backups":[],"maxBackups":5})"},
        {"createBackup", [&] { return outcome(client.createBackup()); }, "POST", "/api/backups/create",
         QJsonObject {{"action", "create"}}, true, R"({"success":true})"},
        {"restoreBackup", [&] { return outcome(client.restoreBackup(5, "123456", "dj@example.org")); }, "POST",
         "/api/backups/5/restore", QJsonObject {{"otpCode", "123456"}, {"email", "dj@example.org"}}, true},
        {"sendSourceOTP", [&] { return outcome(client.sendSourceOTP("old@example.org")); }, "POST",
         "/api/migrate/send-source-otp", QJsonObject {{"email", "old@example.org"}}, true},
        {"importFromEmail",
         [&] { return outcome(client.importFromEmail("old@example.org", "654321", MigrationMode::merge)); }, "POST",
         "/api/migrate/import-from-email",
         QJsonObject {{"sourceEmail", "old@example.org"}, {"otpCode", "654321"}, {"mode", "merge"}}, true},
        {"resetAccount", [&] { return outcome(client.resetAccount("A1B2C3")); }, "POST", "/api/migrate/reset",
         QJsonObject {{"confirm", "RESET"}, {"otpCode", "A1B2C3"}}, true},
    };

    // The rows share one server and one client, so each round first clears what the round before
    // it recorded.
    for (const EndpointCase &c : cases) {
        // Adds the row's name to failure messages; without it a mismatch would show only the
        // loop's line and not which operation failed.
        SCOPED_TRACE(c.name);
        server.clear();
        // The reply is registered for the exact method and target expected, so a call that goes to
        // another path does not get this answer.
        server.reply(c.method, c.target, {200, c.reply});
        const QString failure = run(c.call());
        // This covers only success or failure. The decoded values are looked at in the later
        // tests.
        EXPECT_EQ(failure, QString());
        // Exactly one request rules out silent retries and additional calls. It has to be an
        // ASSERT because first() below needs a non-empty list; a failure ends the whole test, so
        // the remaining rows are not run.
        ASSERT_EQ(server.requests().size(), 1) << server.requestLines().join(QLatin1Char(',')).toStdString();
        const FakeHttpServer::Request &request = server.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        // The token source is set for all rows, so a row without bearer proves that the client
        // withholds the token there, not that it had none. A missing header is expected to read as
        // an empty byte array.
        EXPECT_EQ(request.header("Authorization"), c.bearer ? QByteArray("Bearer tok") : QByteArray());
        if (c.body) {
            // Both sides are compared as parsed objects, so key order and whitespace do not
            // matter, but an extra or missing key fails. The raw body is printed on a mismatch.
            EXPECT_EQ(test::jsonObject(request.body), *c.body) << request.body.toStdString();
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        } else {
            EXPECT_TRUE(request.body.isEmpty()) << request.body.toStdString();
        }
    }
}

// Looks at the values and errors that calls make of replies, which the endpoint table leaves out.
// Most steps register one reply and run one call, so a step can be read by itself.
TEST_F(APIClientEndpoints, ResultsTakenFromReplies)
{
    server.reply("GET", "/api/health", {200, R"({"status":"OK","db":"up"})"});
    // The call succeeds, but its value is false: a status of "OK" in capitals does not count as
    // healthy, even with code 200. The star reads the value of a successful result, so this is not
    // a test for a failed call.
    EXPECT_FALSE(*run(client.checkHealth()));

    server.reply("GET", "/api/events/evt1/tracks", {200, R"({"tracks":[{"id":1,"title":"a","artist":"b"}],"library_id":4})"});
    const ApiResult<TracksResponse> tracks = run(client.fetchTracks(std::nullopt, std::nullopt));
    ASSERT_TRUE(tracks.ok());
    EXPECT_EQ(tracks->tracks.size(), 1);
    // The library id stands beside the track list under library_id in the reply and must survive
    // decoding together with the tracks.
    EXPECT_EQ(tracks->libraryId, 4);

    server.reply("DELETE", "/api/events/evt1/tracks?source=serato", {200, R"({"deleted":17})"});
    EXPECT_EQ(*run(client.deleteTracks("serato")), 17);

    // Replies that do not decode fail with the decoder's error, nothing partial.
    server.reply("GET", "/api/events/evt1/requests", {200, R"({"reqs":[]})"});
    // The reply is valid JSON with code 200 but has "reqs" instead of "requests". A missing list
    // is an error here and not an empty result, and the error's path names the key that was
    // expected. fetchBans and fetchAds are more lenient, as their tests show.
    const ApiResult<QList<MusicRequest>> requests = run(client.fetchRequests(std::nullopt));
    ASSERT_FALSE(requests.ok());
    // The pointer is null for failures of another kind, so it is asserted before the next line
    // reads through it.
    ASSERT_NE(requests.failure().decodeError(), nullptr);
    EXPECT_EQ(requests.failure().decodeError()->path, QStringLiteral("requests"));

    server.reply("GET", "/api/health", {503, R"({"error":"down"})"});
    const ApiResult<bool> down = run(client.checkHealth());
    ASSERT_FALSE(down.ok());
    // An unhealthy answer with code 200 is a value, but code 503 is a failure that carries the
    // status. Callers have to tell the two apart.
    EXPECT_EQ(*down.failure().apiError(), APIError::serverError(503));

    // A PIN check never reads the refusal's text.
    server.reply("POST", "/api/events/evt1/dj-auth", {401, R"({"error":"Falsche PIN"})"});
    const ApiResult<DJAuthResponse> pin = run(client.authenticateWithPin("evt1", "0"));
    ASSERT_FALSE(pin.ok());
    // A 401 is reported as the kind Unauthorized, and no message from the body is expected with
    // it.
    EXPECT_TRUE(pin.failure().is(APIError::Kind::Unauthorized));
}

// Event ids are placed into the path, so characters with a meaning in URLs must be encoded or the
// id would change which resource is addressed. The first loop checks the encoded form on the wire,
// the second the two ids for which encoding does not help.
TEST_F(APIClientEndpoints, HostileIdentifiersStayOnePathSegment)
{
    struct Case {
        QString eventId;
        QByteArray target;
    };
    // Letters, digits and "-", "_", ".", "~" stay as they are. A slash becomes %2F, so
    // "x/../../admin" remains a single segment; a literal percent sign becomes %25, so "100%"
    // turns into 100%25; "Ü" is encoded as its two UTF-8 bytes, C3 and 9C; and a space becomes
    // %20, not a plus sign.
    const Case cases[] = {
        {QStringLiteral("evt-1_a.b~c"), "/api/events/evt-1_a.b~c/requests/1"},
        {QStringLiteral("x/../../admin"), "/api/events/x%2F..%2F..%2Fadmin/requests/1"},
        {QStringLiteral("a?b=c#d"), "/api/events/a%3Fb%3Dc%23d/requests/1"},
        {QStringLiteral("100%"), "/api/events/100%25/requests/1"},
        {QStringLiteral("Ü ber"), "/api/events/%C3%9C%20ber/requests/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.eventId.toStdString());
        // Only the settings change between rounds while the client stays the same, so this also
        // checks that the active event is read anew for a call.
        test::pointSettingsAt(server.baseUrl(), c.eventId);
        server.clear();
        server.reply("PATCH", c.target, {200, "{}"});
        const ApiStatus status = run(client.updateRequestStatus(1, RequestStatus::confirmed));
        EXPECT_TRUE(status.ok());
        ASSERT_EQ(server.requests().size(), 1);
        // The comparison is made on the target as the server received it, so an encoding that was
        // undone or applied twice on the way would show up.
        EXPECT_EQ(server.requests().first().target, c.target);
    }

    // "." and ".." cannot be sent safely at all: the network layer would
    // resolve them, encoded or not.
    server.clear();
    // Both ways for an id to reach a path are tried: updateRequestStatus takes it from the
    // settings and fetchEvent takes it as an argument. Both must report InvalidURL.
    for (const QString &id : {QStringLiteral(".."), QStringLiteral(".")}) {
        test::pointSettingsAt(server.baseUrl(), id);
        const ApiStatus status = run(client.updateRequestStatus(1, RequestStatus::confirmed));
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.failure().is(APIError::Kind::InvalidURL));
        EXPECT_TRUE(run(client.fetchEvent(id)).failure().is(APIError::Kind::InvalidURL));
    }
    // The server was cleared before the loop, so an empty list proves that the refusals were made
    // locally.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Reads are refused too: "/api/events//requests" would reach the service as
// "/api/events/requests", the path of an event named "requests".
TEST_F(APIClientEndpoints, EventCallsWithoutAnEventAreRefusedBeforeSending)
{
    // An empty event id stands for "no event chosen". The forms without an event argument read it
    // from here, while the rows that name an event pass an empty QString themselves.
    test::pointSettingsAt(server.baseUrl(), QString());
    struct Case {
        const char *name;
        std::function<QCoro::Task<QString>()> call;
    };
    // Calls are compared by log text because outcome() has already dropped the error's type. One
    // shared string means that these rows must fail for the same reason, not merely fail.
    const QString refusal = APIError::noActiveEvent().logText();
    // The remaining arguments are chosen to be acceptable, so that the missing event is what stops
    // the call. The image type "banner", for instance, passes the check on image types. A new
    // operation that works on an event needs a row here, both for the form using the active event
    // and for the form naming one.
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
        {"updateTemplatePreferences",
         [&] { return outcome(client.updateTemplatePreferences(EventPreferences(), QString())); }},
        {"updateDJPin", [&] { return outcome(client.updateDJPin("1", QString())); }},
        {"setEventActive", [&] { return outcome(client.setEventActive(QString(), true)); }},
        {"uploadImage", [&] { return outcome(client.uploadImage("png", "banner", std::nullopt)); }},
        {"uploadTracksOf", [&] { return outcome(client.uploadTracksOf(QString(), {}, std::nullopt, std::nullopt)); }},
        {"deleteTracksOf", [&] { return outcome(client.deleteTracksOf(QString(), "serato")); }},
        {"setTrackHiddenOf", [&] { return outcome(client.setTrackHiddenOf(QString(), 1, true)); }},
        {"updateRequestStatusOf",
         [&] { return outcome(client.updateRequestStatusOf(QString(), 1, RequestStatus::played)); }},
        {"deleteMessageOf", [&] { return outcome(client.deleteMessageOf(QString(), 1)); }},
        {"deleteAllMessagesOf", [&] { return outcome(client.deleteAllMessagesOf(QString(), std::nullopt)); }},
        {"replyToMessageOf", [&] { return outcome(client.replyToMessageOf(QString(), 1, "x", "s")); }},
        {"updateNowPlayingOf", [&] { return outcome(client.updateNowPlayingOf(QString(), "t", "a")); }},
        {"uploadImageOf", [&] { return outcome(client.uploadImageOf(QString(), "png", "banner")); }},
        {"fetchRequests", [&] { return outcome(client.fetchRequests(std::nullopt)); }},
        {"fetchMessages", [&] { return outcome(client.fetchMessages()); }},
        {"fetchEventStats", [&] { return outcome(client.fetchEventStats()); }},
        {"fetchTracks", [&] { return outcome(client.fetchTracks(std::nullopt, std::nullopt)); }},
        {"fetchPreferences", [&] { return outcome(client.fetchPreferences()); }},
        {"fetchRequestsOf", [&] { return outcome(client.fetchRequestsOf(QString(), RequestStatus::pending)); }},
        {"fetchMessagesOf", [&] { return outcome(client.fetchMessagesOf(QString())); }},
        {"fetchEventStatsOf", [&] { return outcome(client.fetchEventStatsOf(QString())); }},
        {"fetchTracksOf", [&] { return outcome(client.fetchTracksOf(QString(), QStringLiteral("x"), std::nullopt)); }},
        {"fetchPreferencesOf", [&] { return outcome(client.fetchPreferencesOf(QString())); }},
        {"fetchEvent", [&] { return outcome(client.fetchEvent(QString())); }},
        {"authenticateWithPin", [&] { return outcome(client.authenticateWithPin(QString(), "1234")); }},
        {"fetchGuestDevices", [&] { return outcome(client.fetchGuestDevices(QString())); }},
        {"activateAd", [&] { return outcome(client.activateAd(QString(), "<p>", "themed", 10)); }},
        {"deactivateAd", [&] { return outcome(client.deactivateAd(QString())); }},
        {"broadcastAd", [&] { return outcome(client.broadcastAd(QString(), "x", std::nullopt)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.call()), refusal);
    }
    // The broadcast keeps its own refusal text.
    EXPECT_EQ(run(outcome(client.sendBroadcast("x", std::nullopt))), QStringLiteral("Kein aktives Event ausgewählt"));
    // The form that names its event gives the same German text as the one using the active event.
    EXPECT_EQ(run(outcome(client.sendBroadcastOf(QString(), "x", std::nullopt))), QStringLiteral("Kein aktives Event ausgewählt"));
    // Covers the whole table and both broadcasts at once, since nothing clears the server in
    // between. The request lines are printed to show which call got through.
    EXPECT_TRUE(server.requests().isEmpty()) << server.requestLines().join(QLatin1Char(',')).toStdString();
}

// Checks that the preference body is put together from two sources: the preferences passed in and
// the reply templates kept in the stored settings. The body is sent once for the active event and
// once for a named one, and the two are then compared.
TEST_F(APIClientEndpoints, PreferenceBodyCarriesTemplatesAndPlaylist)
{
    // The settings are loaded, changed and saved as a whole so that the server address and active
    // event stored by the fixture are kept. Saving a fresh AppSettings instead would lose them,
    // and the calls below would not reach the fake server.
    AppSettings settings = AppSettings::load();
    // The templates have ids locally, but the expected array holds only text and language, in the
    // same order as here.
    settings.replyTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("Kommt gleich"), QStringLiteral("de")},
                               ReplyTemplate {QUuid::createUuid(), QStringLiteral("Coming up"), QStringLiteral("en")}};
    settings.save();

    EventPreferences preferences;
    preferences.eventName = QStringLiteral("Party");
    server.reply("PATCH", "/api/events/evt1/preferences", {200, "{}"});
    server.reply("PATCH", "/api/events/evt2/preferences", {200, "{}"});
    ASSERT_TRUE(run(client.updatePreferences(preferences)).ok());
    // The same object is reused with just the playlist changed, which is what makes the comparison
    // of the two bodies at the end meaningful.
    preferences.activePlaylistId = 7;
    ASSERT_TRUE(run(client.updateTemplatePreferences(preferences, "evt2")).ok());
    ASSERT_EQ(server.requests().size(), 2);

    const QJsonObject first = test::jsonObject(server.requests().at(0).body);
    EXPECT_EQ(first.value("eventName"), QJsonValue("Party"));
    // An unset playlist must be sent as an explicit null. For a missing key, value() gives an
    // undefined QJsonValue, for which isNull() is false; the contains() check states the same rule
    // openly.
    EXPECT_TRUE(first.value("activePlaylistId").isNull());
    EXPECT_TRUE(first.contains("activePlaylistId"));
    EXPECT_EQ(first.value("replyTemplates"),
              QJsonArray({QJsonObject {{"text", "Kommt gleich"}, {"language", "de"}}, QJsonObject {{"text", "Coming up"}, {"language", "en"}}}));
    // Template lists without entries are sent as empty arrays and are not left out.
    EXPECT_EQ(first.value("guestMessageTemplates"), QJsonArray());
    EXPECT_EQ(first.value("broadcastTemplates"), QJsonArray());

    QJsonObject second = test::jsonObject(server.requests().at(1).body);
    EXPECT_EQ(second.value("activePlaylistId"), QJsonValue(7));
    // Sets the one intended difference, 7 against null, back to null. The comparison that follows
    // then covers all other keys, including ones added later.
    second.insert("activePlaylistId", QJsonValue::Null);
    EXPECT_EQ(second, first);  // the same body apart from the playlist
}

// JSON has no notation for NaN, and Qt's JSON classes write it as null. The client therefore has
// to notice such a number itself and refuse the upload, or the value would be lost without a word.
TEST_F(APIClientEndpoints, BodiesJsonCannotCarryAreRefused)
{
    TrackInput track = sampleTrack();
    track.bpm = std::nan("");
    const ApiResult<ImportTracksResponse> result = run(client.uploadTracks({track}, std::nullopt, std::nullopt));
    ASSERT_FALSE(result.ok());
    // Asserted first because the next line reads through the pointer, which is null if the failure
    // is of another kind.
    ASSERT_NE(result.failure().encodeError(), nullptr);
    // The message must locate the bad value by list index and field, so that one broken track can
    // be found in a large upload.
    EXPECT_TRUE(result.failure().encodeError()->message.contains(QStringLiteral("tracks[0].bpm")));
    // A refused body must not lead to a request, not even one without the bad track.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Covers image uploads, whose bodies are multipart rather than JSON: first the exact bytes of the
// parts, then the handling of refusals, including a repeat after the token was renewed.
TEST_F(APIClientEndpoints, MultipartUploads)
{
    server.reply("POST", "/api/events/evt1/upload", {200, R"({"url":"https://cdn/banner.png"})"});
    server.reply("POST", "/api/events/evt9/upload", {200, R"({"url":"https://cdn/logo.png"})"});
    server.reply("POST", "/api/dj/profiles/12/upload-logo", {200, R"({"url":"https://cdn/p.png"})"});
    // The length is given because the data contains a zero byte. Built from the literal alone, the
    // array would end after 8 of the 10 bytes, and the test could not tell whether binary data
    // passes through whole.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);

    // Without an event the upload goes to the active one, evt1. The next call names evt9 and goes
    // there instead. The result of a successful upload is the address taken from the reply.
    EXPECT_EQ(*run(client.uploadImage(png, "banner", std::nullopt)), QStringLiteral("https://cdn/banner.png"));
    EXPECT_EQ(*run(client.uploadImage(png, "logo", QStringLiteral("evt9"))), QStringLiteral("https://cdn/logo.png"));
    EXPECT_EQ(*run(client.uploadProfileLogo(12, png)), QStringLiteral("https://cdn/p.png"));
    ASSERT_EQ(server.requests().size(), 3);

    // The boundary is the word "Boundary-" followed by 36 characters from upper-case hex digits
    // and hyphens. The capture group keeps it, as the body checks below need the very same text.
    const QRegularExpression boundaryPattern(QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F-]{36})$"));
    QStringList boundaries;
    for (const FakeHttpServer::Request &request : server.requests()) {
        const auto match = boundaryPattern.match(QString::fromLatin1(request.header("Content-Type")));
        ASSERT_TRUE(match.hasMatch()) << request.header("Content-Type").toStdString();
        boundaries.append(match.captured(1));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
    }
    // A new boundary is made for a new upload; the two compared here carry the same image but go
    // to different events.
    EXPECT_NE(boundaries.at(0), boundaries.at(1));

    const QByteArray b0 = boundaries.at(0).toLatin1();
    // Compared byte by byte, as line ends and hyphens matter in multipart data. Lines end in CRLF,
    // a blank line separates a part's headers from its content, and the last boundary has two more
    // hyphens at its end. The type comes first as its own part and also forms the file name:
    // "banner" gives banner.png.
    EXPECT_EQ(server.requests().at(0).body,
              "--" + b0 + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nbanner\r\n--" + b0
                  + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"banner.png\"\r\nContent-Type: image/png\r\n\r\n"
                  + png + "\r\n--" + b0 + "--\r\n");
    const QByteArray b2 = boundaries.at(2).toLatin1();
    // A profile logo has just the image part, with the fixed file name logo.png. The profile is
    // identified by the path, here 12, and not by the body.
    EXPECT_EQ(server.requests().at(2).body,
              "--" + b2 + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"logo.png\"\r\nContent-Type: image/png\r\n\r\n"
                  + png + "\r\n--" + b2 + "--\r\n");

    // Refusals: the service's text is never read. A 401 renews the token and
    // sends the same upload once more with the new one.
    server.clear();
    // The fixture sets no refresh token. Adding one here lets the client renew its bearer after a
    // 401; the change reaches it through the pointer given to setTokenSource.
    tokens.refresh = QStringLiteral("rt");
    // Two replies are registered for the same target and are used in order: the first upload gets
    // the 401, the repeat gets the address. The refresh reply supplies the token "renewed" in
    // between.
    server.reply("POST", "/api/dj/profiles/13/upload-logo", FakeHttpServer::tokenRefused(R"({"error":"x"})"));
    server.reply("POST", "/api/dj/profiles/13/upload-logo", {200, R"({"url":"https://cdn/l13.png"})"});
    server.reply("POST", "/api/auth/refresh", {200, R"({"accessToken":"renewed"})"});
    server.reply("POST", "/api/dj/profiles/14/upload-logo", {500, R"({"error":"kaputt"})"});
    EXPECT_EQ(run(client.uploadProfileLogo(13, png)).value(), QStringLiteral("https://cdn/l13.png"));
    // A 500 is not repeated: profile 14 appears just once in the request lines below. The error
    // carries the status, and the text "kaputt" is not part of the expected value.
    EXPECT_EQ(*run(client.uploadProfileLogo(14, png)).failure().apiError(), APIError::serverError(500));
    // The full order is fixed: upload, refresh, the same upload again, then the separate upload
    // for profile 14. The indexes used below, 0 for the first try and 2 for the repeat, depend on
    // it.
    ASSERT_EQ(server.requestLines(), (QStringList {QStringLiteral("POST /api/dj/profiles/13/upload-logo"),
                                                   QStringLiteral("POST /api/auth/refresh"),
                                                   QStringLiteral("POST /api/dj/profiles/13/upload-logo"),
                                                   QStringLiteral("POST /api/dj/profiles/14/upload-logo")}));
    // The repeat must be the same bytes under the same Content-Type. As the boundary is in both, a
    // repeat with a new boundary in only one of them could not be read by the receiver. The
    // Authorization header is the part that changes.
    EXPECT_EQ(server.requests().at(2).body, server.requests().at(0).body);
    EXPECT_EQ(server.requests().at(2).header("Content-Type"), server.requests().at(0).header("Content-Type"));
    EXPECT_EQ(server.requests().at(2).header("Authorization"), QByteArray("Bearer renewed"));
}

// The image type is written into a part header and the file name: anything
// but a plain lowercase word is refused before a request is made.
TEST_F(APIClientEndpoints, UploadImageRefusesATypeThatIsNoPlainWord)
{
    // The image itself is the same as in the successful uploads, and the event is named, so the
    // type is the one thing left to be refused.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x01", 10);
    // The entries cover an empty text, a capital letter, a dot, a quote that would end the file
    // name early, a line break that would start a new header, a path, a letter outside ASCII and a
    // digit. "logo2" shows how narrow the rule is: only a to z are accepted, so a new type name
    // with a digit would need a change in the client.
    for (const QString &type : {QStringLiteral(""), QStringLiteral("Banner"), QStringLiteral("logo.png"),
                                QStringLiteral("a\"; filename=\"x.sh"), QStringLiteral("banner\r\nX-Evil: 1"),
                                QStringLiteral("../logo"), QStringLiteral("bänner"), QStringLiteral("logo2")}) {
        SCOPED_TRACE(type.toStdString());
        const ApiResult<QString> result = run(client.uploadImage(png, type, QStringLiteral("evt9")));
        ASSERT_FALSE(result.ok());
        ASSERT_NE(result.failure().encodeError(), nullptr);
        // The message has to name the permitted characters, which also shows that this check and
        // not another one refused the call.
        EXPECT_TRUE(result.failure().logText().contains(QStringLiteral("a-z")))
            << result.failure().logText().toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Actions without parameters still send a JSON body, and it must be exactly the two characters.
// The endpoint table compares parsed objects, which would also accept an empty object written with
// a line break inside, so the raw bytes are compared here.
TEST_F(APIClientEndpoints, EmptyBodiesAreTheTwoBytes)
{
    // A handler answers any request alike, so the three targets need no replies of their own.
    server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply {200, "{}"}; });
    ASSERT_TRUE(run(client.activateContest("c1")).ok());
    ASSERT_TRUE(run(client.resetContest("c1")).ok());
    ASSERT_TRUE(run(client.updateContestMeta("c1", std::nullopt, std::nullopt)).ok());
    for (const FakeHttpServer::Request &request : server.requests())
        EXPECT_EQ(request.body, QByteArray("{}"));
}

// Follows ads in both directions: what createAd sends with and without a design, which id it
// returns, how a duplicate gets its id, and which entries of a fetched list are kept.
TEST_F(APIClientEndpoints, AdsOnTheWire)
{
    // The fields set here are those that must appear in the body. No design is given, which is the
    // case checked first.
    EventAd plain;
    plain.id = QUuid::createUuid();
    plain.name = QStringLiteral("Bar");
    plain.displayMode = AdDisplayMode::interstitial;
    plain.schedule.mode = AdScheduleMode::interval;
    plain.showInOverlay = true;
    const QString plainId = plain.id.toString(QUuid::WithoutBraces).toUpper();

    // Copied before the design is added, so both ads share id, name and schedule and differ in the
    // design alone.
    EventAd designed = plain;
    AdDesign design;
    design.headline = QStringLiteral("Happy Hour");
    design.emoji = QStringLiteral("🍹");
    design.fontPreset = AdFontPreset::neon;
    design.backgroundStyle = AdBackground::dark();
    design.textColor = QStringLiteral("#FFFFFF");
    design.accentColor = QStringLiteral("#F59E0B");
    designed.design = design;

    // Without a design: an empty design object and the megaphone.
    server.reply("POST", "/api/dj/ads", {200, "{}"});
    // The reply has no id, so the result is the id the ad was sent with, in upper case and without
    // braces.
    EXPECT_EQ(*run(client.createAd(plain)), plainId);
    EXPECT_EQ(test::jsonObject(server.requests().last().body),
              QJsonObject({{"id", plainId}, {"name", "Bar"}, {"displayMode", "interstitial"}, {"scheduleMode", "interval"},
                           {"emoji", QString::fromUtf8("\xF0\x9F\x93\xA3")}, {"design", QJsonObject()}, {"showInOverlay", true}}));

    server.reply("POST", "/api/dj/ads", {200, R"({"ad":{"id":"srv-9"}})"});
    // An id in the reply takes precedence over the one sent. "srv-9" is no UUID, so the text is
    // handed on as it came.
    EXPECT_EQ(*run(client.createAd(designed)), QStringLiteral("srv-9"));
    const QJsonObject sent = test::jsonObject(server.requests().last().body);
    // With a design its emoji also becomes the emoji of the ad itself, in place of the megaphone.
    // It therefore appears twice in the body.
    EXPECT_EQ(sent.value("emoji"), QJsonValue(QStringLiteral("🍹")));
    // The subtext and showLogo were not set and are sent with their defaults, "" and false. The
    // background style is written as the key bgType with the value "dark".
    EXPECT_EQ(sent.value("design").toObject(),
              QJsonObject({{"headline", "Happy Hour"}, {"subtext", ""}, {"emoji", "🍹"}, {"fontPreset", "neon"}, {"textColor", "#FFFFFF"},
                           {"accentColor", "#F59E0B"}, {"showLogo", false}, {"bgType", "dark"}}));

    // A reply that is not JSON fails, also after the service stored the ad.
    server.reply("POST", "/api/dj/ads", {200, "stored"});
    EXPECT_NE(run(client.createAd(plain)).failure().decodeError(), nullptr);

    // Duplicates without an id in the reply get a fresh one every time.
    server.reply("POST", "/api/dj/ads/" + plainId.toLatin1() + "/duplicate", {200, "{}"});
    // The single registered reply answers both calls, so the difference between the two ids has to
    // come from the client.
    const QString first = *run(client.duplicateAd(plain.id));
    const QString second = *run(client.duplicateAd(plain.id));
    EXPECT_NE(first, second);
    // fromString gives a null UUID for text it cannot read, so this proves that the generated id
    // is a well-formed one.
    EXPECT_FALSE(QUuid::fromString(first).isNull());

    struct Case {
        const char *name;
        QByteArray reply;
        qsizetype count;
    };
    // An entry that decodes, built once and used several times below. Its UUID is random, so
    // nothing may depend on its value.
    const QByteArray good = R"({"id":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + R"(","name":"A"})";
    // In all of these cases the call succeeds, and only the number of ads differs. An object with
    // an id that is no UUID is skipped by itself, and two entries with the same id are both kept,
    // hence 2. An element that is not an object empties the whole list, so the valid ad beside the
    // 3 is lost too. A list at the top level also counts as no ads.
    const Case lists[] = {
        {"empty", R"({"ads":[]})", 0},
        {"a list", "[" + good + "]", 0},
        {"without uuid skipped", R"({"ads":[)" + good + R"(,{"id":"nope"},)" + good + "]}", 2},
        {"non-object element", R"({"ads":[)" + good + ",3]}", 0},
    };
    for (const Case &c : lists) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "/api/dj/ads", {200, c.reply});
        const ApiResult<QList<EventAd>> ads = run(client.fetchAds());
        ASSERT_TRUE(ads.ok());
        EXPECT_EQ(ads->size(), c.count);
    }
}

TEST_F(APIClientEndpoints, AdOperationsWithoutAnEventAreRefusedBeforeSending)
{
    // The ad operations name their event themselves; an empty one is refused,
    // whatever event the settings hold, and nothing reaches the service.
    const QString refusal = APIError::noActiveEvent().logText();
    // With "evt1" active, a call could fall back to that event as uploadImage does when it is
    // given none; the first round proves that these do not. The second round leaves no event at
    // all and must give the same refusal.
    for (const QString &active : {QStringLiteral("evt1"), QString()}) {
        SCOPED_TRACE(active.toStdString());
        test::pointSettingsAt(server.baseUrl(), active);
        EXPECT_EQ(run(outcome(client.activateAd(QString(), "<b>Bar</b>", "banner", 8))), refusal);
        EXPECT_EQ(run(outcome(client.deactivateAd(QString()))), refusal);
        EXPECT_EQ(run(outcome(client.broadcastAd(QString(), "Drinks!", std::nullopt))), refusal);
        // The form with HTML is tried as well, since it sends a different body and must not skip
        // the check.
        EXPECT_EQ(run(outcome(client.broadcastAd(QString(), "Drinks!", QStringLiteral("<i>x</i>")))), refusal);
    }
    EXPECT_TRUE(server.requests().isEmpty()) << server.requestLines().join(QLatin1Char(',')).toStdString();
}

// Checks how forgiving the moderation calls are. Lists in an unexpected shape become empty
// results, a created ban may come back without an id, and text that is not JSON is still an error.
TEST_F(APIClientEndpoints, ModerationReplies)
{
    struct Case {
        const char *name;
        QByteArray reply;
        QList<qint64> ids;
    };
    // Expected are the ids of the bans that remain. An object without an id is dropped by itself,
    // so 3 stays; an entry that is no object discards the whole list, including the valid ban 3. A
    // top-level list and an object without "bans" both give an empty result, and the call still
    // succeeds.
    const Case cases[] = {
        {"empty", R"({"bans":[]})", {}},
        {"entry without id dropped", R"({"bans":[{"id":3,"device_id":"d"},{"device_id":"e"}]})", {3}},
        {"non-object entry", R"({"bans":[{"id":3,"device_id":"d"},"x"]})", {}},
        {"a list", R"([{"id":3,"device_id":"d"}])", {}},
        {"empty object", "{}", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "/api/moderation/bans", {200, c.reply});
        const ApiResult<QList<GuestBan>> bans = run(client.fetchBans());
        ASSERT_TRUE(bans.ok());
        QList<qint64> ids;
        for (const GuestBan &ban : *bans)
            ids.append(ban.id);
        EXPECT_EQ(ids, c.ids);
    }
    server.reply("GET", "/api/moderation/bans", {200, "<html>"});
    // This separates the two outcomes: JSON of the wrong shape reads as no bans, but a page of
    // HTML is a failure, so it cannot be mistaken for an empty ban list.
    EXPECT_NE(run(client.fetchBans()).failure().decodeError(), nullptr);

    server.reply("POST", "/api/moderation/bans", {200, R"({"success":true})"});
    // 0 stands for "created, but no id was given". A caller that wants to delete the ban later has
    // to check for it first.
    EXPECT_EQ(*run(client.createBan("d", std::nullopt, "r", "permanent", std::nullopt)), 0);
    server.reply("POST", "/api/moderation/bans", {201, R"({"id":41})"});
    EXPECT_EQ(*run(client.createBan("d", std::nullopt, "r", "permanent", std::nullopt)), 41);
    // A 201 or 204 without a body made the ban: success without an id.
    for (const int status : {201, 204}) {
        // There is nothing to decode in an empty body, so this would fail if the client insisted
        // on JSON. It would then report an error for a ban that exists.
        server.reply("POST", "/api/moderation/bans", {status, ""});
        const ApiResult<qint64> created = run(client.createBan("d", std::nullopt, "r", "permanent", std::nullopt));
        ASSERT_TRUE(created.ok()) << status;
        EXPECT_EQ(*created, 0);
    }
    server.reply("POST", "/api/moderation/bans", {200, "<html>"});
    // The leniency is limited to empty bodies: text that is there but is not JSON fails, even with
    // code 200.
    EXPECT_NE(run(client.createBan("d", std::nullopt, "r", "permanent", std::nullopt)).failure().decodeError(), nullptr);
    server.reply("GET", "/api/events/evt1/moderation/guests", {200, R"({"other":[]})"});
    // A missing "devices" key is read as no devices, in line with the ban list and unlike
    // fetchRequests, which reports the missing key.
    EXPECT_TRUE(run(client.fetchGuestDevices("evt1"))->isEmpty());
}

// Shows the stricter side of decoding: replies that lack a needed key fail, while a negative
// answer in the right shape is a successful call.
TEST_F(APIClientEndpoints, DecodedRepliesOfContestsAndBackups)
{
    server.reply("POST", "/api/dj/contests/c1/draw", {200, R"({"drawn":{}})"});
    // The draw needs the key "winner", as in the drawContest row of the endpoint table. A reply
    // without it is an error, so a draw cannot succeed without naming someone.
    EXPECT_NE(run(client.drawContest("c1")).failure().decodeError(), nullptr);
    server.reply("GET", "/api/backups", {200, R"({"backups":[]})"});
    // The list alone is not enough. The reply in the endpoint table that is accepted has
    // maxBackups as well, and leaving it out makes decoding fail.
    EXPECT_NE(run(client.fetchBackups()).failure().decodeError(), nullptr);
    server.reply("POST", "/api/backups/create", {200, R"({"success":false})"});
    const ApiResult<BackupCreateResponse> created = run(client.createBackup());
    // ok() says only that the reply arrived and was decoded. Whether a backup was made is in the
    // success field, so callers must check both.
    ASSERT_TRUE(created.ok());
    EXPECT_FALSE(created->success);
    // The reply has no backup entry, and that must be visible as an absent value instead of a
    // default-filled one.
    EXPECT_FALSE(created->backup);
}

} // namespace
