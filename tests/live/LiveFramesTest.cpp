/*
 * Checks the text frames of the live channel in both directions, along with the URL it connects to
 * and the heartbeat its open packet announces. Incoming frames are sorted by their leading
 * characters, and event frames decode into a typed event or into nothing; the outgoing side is the
 * join frame. Most tests walk a table whose rows carry a label or the frame itself, so a failure
 * says which row it was. The sample records exist twice, as JSON and as filled structs, and the
 * two must agree.
 */
#include "live/LiveFrames.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace std::chrono_literals;

namespace {

// Has to decode to exactly what requestA() builds. requestA() sets no status, so the comparison
// holds only while pending is the record's default.
const char *kRequestA = R"({"id":1,"title":"Song A","artist":"Artist A","status":"pending","created_at":"2024-05-01T20:00:00Z","vote_count":3})";
// Leaves out vote_count and carries confirmed_at, the reverse of kRequestA, so both keys are met
// present and absent. The umlauts come out wrong if a step reads the bytes as anything but UTF-8.
const char *kRequestB = R"({"id":2,"title":"Süß","artist":"Ünïcødé","status":"confirmed","created_at":"2024-05-01T20:01:00Z","confirmed_at":"2024-05-01T20:05:00Z"})";
const char *kMessage = R"({"id":7,"content":"Hallo DJ","created_at":"2024-05-01T20:02:00Z","is_read":0})";

QString frame(const char *text)
{
    return QString::fromUtf8(text);
}

QString frameWith(const char *prefix, const char *a, const char *b = "", const char *c = "")
{
    return QString::fromUtf8(prefix) + QString::fromUtf8(a) + QString::fromUtf8(b) + QString::fromUtf8(c);
}

MusicRequest requestA()
{
    MusicRequest r;
    r.id = 1;
    r.title = QStringLiteral("Song A");
    r.artist = QStringLiteral("Artist A");
    r.createdAt = QStringLiteral("2024-05-01T20:00:00Z");
    r.voteCount = 3;
    return r;
}

MusicRequest requestB()
{
    MusicRequest r;
    r.id = 2;
    r.title = QStringLiteral("Süß");
    r.artist = QStringLiteral("Ünïcødé");
    r.status = RequestStatus::confirmed;
    r.createdAt = QStringLiteral("2024-05-01T20:01:00Z");
    r.confirmedAt = QStringLiteral("2024-05-01T20:05:00Z");
    return r;
}

GuestMessage message7()
{
    GuestMessage m;
    m.id = 7;
    m.content = QStringLiteral("Hallo DJ");
    m.createdAt = QStringLiteral("2024-05-01T20:02:00Z");
    return m;
}

// Text that does not parse gives an empty object rather than an error, so a typo in a case's JSON
// shows up only as a mismatch.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The scheme changes by text replacement, and the path and query are appended to whatever the base
// holds. So "https" keeps its s and turns into "wss", and an http inside the base's own query
// turns into ws as well.
TEST(LiveFrames, ChannelUrl)
{
    const struct {
        const char *name;
        QString base;
        QString expected;
    } cases[] = {
        {"https becomes wss", "https://api.example.org", "wss://api.example.org/ws/?EIO=4&transport=websocket"},
        {"http keeps its trailing slash", "http://localhost:8080/",
         "ws://localhost:8080//ws/?EIO=4&transport=websocket"},
        {"ws passes unchanged", "ws://127.0.0.1:3000", "ws://127.0.0.1:3000/ws/?EIO=4&transport=websocket"},
        {"wss passes unchanged", "wss://host", "wss://host/ws/?EIO=4&transport=websocket"},
        {"every occurrence is replaced", "https://a/?next=http://b", "wss://a/?next=ws://b/ws/?EIO=4&transport=websocket"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(channelUrl(c.base), c.expected) << c.name;
}

// The first digit is the Engine.IO packet type; after a 4 the second digit is the Socket.IO one.
// Open, 40 and 44 frames match with or without a payload, while ping and pong must be the whole
// frame: "2" is a ping, "2probe" is not.
TEST(LiveFrames, ClassifiesFramesByTheirLeadingCharacters)
{
    const struct {
        const char *frame;
        FrameKind kind;
    } cases[] = {
        {R"(0{"sid":"a","pingInterval":25000})", FrameKind::open},
        {"0", FrameKind::open},
        {"2", FrameKind::ping},
        {"3", FrameKind::pong},
        {"2probe", FrameKind::other},
        {"3probe", FrameKind::other},
        {"40", FrameKind::namespaceConnected},
        {R"(40{"sid":"x"})", FrameKind::namespaceConnected},
        {R"(42["guest-count",3])", FrameKind::event},
        {"41", FrameKind::namespaceLeft},
        {R"(44{"message":"refused"})", FrameKind::namespaceRefused},
        {"44", FrameKind::namespaceRefused},
        {"1", FrameKind::other},
        {"6", FrameKind::other},
        {"43", FrameKind::other},
        {"", FrameKind::other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyFrame(QString::fromUtf8(c.frame)), c.kind) << c.frame;
}

// Each value is judged by itself. A positive whole number is clamped, so 300 becomes 1 s and
// 4294967296, too big for 32 bits, becomes 10 min; a text, a fraction or a negative number falls
// back to the default. In the last row 1.5 gives 25000 ms while the 4000 beside it is kept.
TEST(LiveFrames, HeartbeatFromOpenPacket)
{
    const struct {
        const char *frame;
        Heartbeat expected;
    } cases[] = {
        {R"(0{"sid":"a","upgrades":[],"pingInterval":3000,"pingTimeout":2000,"maxPayload":1000000})", {3000ms, 2000ms}},
        // Kept between 1 s and 10 min, so the watchdog's timer can hold the sum.
        {R"(0{"pingInterval":300,"pingTimeout":4294967296})", {1s, 10min}},
        {R"(0{"pingInterval":9000000000000000000,"pingTimeout":1})", {10min, 1s}},
        {"0", {25000ms, 20000ms}},
        {"0not json", {25000ms, 20000ms}},
        {R"(0{"pingInterval":"300","pingTimeout":-5})", {25000ms, 20000ms}},
        {R"(0{"pingInterval":1.5,"pingTimeout":4000})", {25000ms, 4000ms}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(heartbeatFromOpenPacket(QString::fromUtf8(c.frame)), c.expected) << c.frame;
    // The deadline is interval plus timeout: 25000 + 20000 = 45000 ms with the defaults.
    EXPECT_EQ(Heartbeat {}.deadline(), 45000ms);
}

TEST(LiveFrames, JoinFrameEscapesTheEventId)
{
    EXPECT_EQ(joinFrame(QStringLiteral("abc-123")), QStringLiteral(R"(42["join-dj",{"eventId":"abc-123"}])"));

    // An id that would break a pasted-together frame comes back intact.
    const QString awkward = QStringLiteral("ev\"},{\"x\":\\1\n\u00e9");
    const QString join = joinFrame(awkward);
    ASSERT_TRUE(join.startsWith(u"42"));
    const QJsonDocument document = QJsonDocument::fromJson(join.mid(2).toUtf8());
    ASSERT_TRUE(document.isArray());
    const QJsonArray packet = document.array();
    ASSERT_EQ(packet.size(), 2);
    EXPECT_EQ(packet.at(0).toString(), u"join-dj");
    // A badly escaped id could close its string early and add a key x; a single key shows that it
    // did not.
    EXPECT_EQ(packet.at(1).toObject().keys(), QStringList {QStringLiteral("eventId")});
    EXPECT_EQ(packet.at(1).toObject().value(u"eventId").toString(), awkward);
}

// A null string and an absent value both leave the key out; a token that is there is escaped as
// the id is, here with a quote in it.
TEST(LiveFrames, JoinFrameCarriesTheTokenOnlyWhenThereIsOne)
{
    EXPECT_EQ(joinFrame(QStringLiteral("e1"), QStringLiteral("tok\"en")),
              QStringLiteral(R"(42["join-dj",{"eventId":"e1","token":"tok\"en"}])"));
    EXPECT_EQ(joinFrame(QStringLiteral("e1"), QString()), QStringLiteral(R"(42["join-dj",{"eventId":"e1"}])"));
    EXPECT_EQ(joinFrame(QStringLiteral("e1"), std::nullopt), QStringLiteral(R"(42["join-dj",{"eventId":"e1"}])"));
}

// Lists are compared whole and in order. The preferences, contest and ad-show payloads are handed
// on as JSON objects, nested null included. ad-hide is the one event shown here without a payload,
// and elements beyond the payload are ignored.
TEST(LiveFrames, DecodesEachEvent)
{
    const struct {
        const char *name;
        QString frame;
        LiveEvent expected;
    } cases[] = {
        {"requests-updated", frameWith(R"(42["requests-updated",{"requests":[)", kRequestA, ",", kRequestB) + "]}]",
         event::RequestsUpdated {{requestA(), requestB()}}},
        {"requests-updated, empty list", frame(R"(42["requests-updated",{"requests":[]}])"), event::RequestsUpdated {}},
        {"new-request, other keys ignored", frameWith(R"(42["new-request",{"eventId":"e","requests":[)", kRequestA, "]}]"),
         event::NewRequest {{requestA()}}},
        {"new-message", frameWith(R"(42["new-message",{"messages":[)", kMessage, "]}]"),
         event::NewMessage {{message7()}}},
        {"guest-count", frame(R"(42["guest-count",42])"), event::GuestCount {42}},
        {"now-playing", frame(R"(42["now-playing",{"track_title":"T","track_artist":"A","updated_at":"now"}])"),
         event::NowPlaying {{QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("now")}}},
        {"preferences-updated", frame(R"(42["preferences-updated",{"voteOnlyMode":true,"n":[1,{"x":null}]}])"),
         event::PreferencesUpdated {object(R"({"voteOnlyMode":true,"n":[1,{"x":null}]})")}},
        {"contest-updated", frame(R"(42["contest-updated",{"id":"c1","status":"active"}])"),
         event::ContestUpdated {object(R"({"id":"c1","status":"active"})")}},
        {"contest-winner", frame(R"(42["contest-winner",{"winner":"Ana"}])"),
         event::ContestWinner {object(R"({"winner":"Ana"})")}},
        {"contest-entry", frame(R"(42["contest-entry",{}])"), event::ContestEntry {}},
        {"ad-show", frame(R"(42["ad-show",{"adId":"a"}])"), event::AdShow {object(R"({"adId":"a"})")}},
        {"ad-hide without payload", frame(R"(42["ad-hide"])"), event::AdHide {}},
        {"ad-hide with anything after", frame(R"(42["ad-hide",17,"x"])"), event::AdHide {}},
        {"third element ignored", frame(R"(42["guest-count",7,{"extra":true}])"), event::GuestCount {7}},
    };
    for (const auto &c : cases) {
        const std::optional<LiveEvent> decoded = decodeEventFrame(c.frame);
        // Stops the whole test at the first frame that does not decode, since the next line
        // dereferences the result.
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_TRUE(*decoded == c.expected) << c.name;
    }
}

// Decoding is all or nothing: in the row with two requests the first is kRequestA, which decodes
// elsewhere, yet the second makes the whole frame yield no event. Names are matched with their
// case, a count is not read from text, and the array must follow 42 directly, so an ack id (17) or
// a namespace in between refuses the frame.
TEST(LiveFrames, IgnoresFramesThatDoNotDecode)
{
    const struct {
        const char *name;
        QString frame;
    } cases[] = {
        {"not an event frame", frame(R"(43["guest-count",1])")},
        {"not JSON", frame(R"(42["guest-count",1)")},
        {"an object", frame(R"(42{"guest-count":1})")},
        {"empty array", frame("42[]")},
        {"name not a text", frame(R"(42[5,{}])")},
        {"ack id before the array", frame(R"(4217["guest-count",1])")},
        {"namespace before the array", frame(R"(42/admin,["guest-count",1])")},
        {"unknown name", frame(R"(42["song-request",{}])")},
        {"name in other case", frame(R"(42["Guest-Count",1])")},
        {"guest-count as text", frame(R"(42["guest-count","42"])")},
        {"guest-count fraction", frame(R"(42["guest-count",4.5])")},
        {"guest-count missing", frame(R"(42["guest-count"])")},
        {"requests key missing", frame(R"(42["requests-updated",{"items":[]}])")},
        {"requests null", frame(R"(42["requests-updated",{"requests":null}])")},
        {"requests payload an array", frame(R"(42["requests-updated",[]])")},
        {"one request does not decode",
         frameWith(R"(42["requests-updated",{"requests":[)", kRequestA, R"(,{"id":"x"}]}])")},
        {"new-request without payload", frame(R"(42["new-request"])")},
        {"message does not decode", frame(R"(42["new-message",{"messages":[{"id":1}]}])")},
        {"now-playing missing a key", frame(R"(42["now-playing",{"track_title":"T","track_artist":"A"}])")},
        {"now-playing as text", frame(R"(42["now-playing","T"])")},
        {"preferences as array", frame(R"(42["preferences-updated",[1]])")},
        {"contest-updated as number", frame(R"(42["contest-updated",1])")},
        {"contest-winner missing", frame(R"(42["contest-winner"])")},
        {"contest-entry null", frame(R"(42["contest-entry",null])")},
        {"ad-show as text", frame(R"(42["ad-show","a"])")},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(decodeEventFrame(c.frame).has_value()) << c.name;
}
