// The JSON of the events pushed to the overlay pages.
#include "overlay/OverlayEventJson.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::overlay;

// Checks the JSON form of overlay events in both directions: encodeOverlayEvent and
// overlayEventObject write it, decodeOverlayEvent reads it back or returns an error. An event's
// members are optional, so the tests keep a member that is absent apart from one that is present
// but zero or empty. Reading is stricter than writing needs: wrong types, wrong case and partial
// configurations are refused.
TEST(OverlayEventJson, AbsentMembersAreLeftOutPresentOnesKept)
{
    OverlayEvent bare;
    bare.type = OverlayEventType::nowPlayingVotes;
    EXPECT_EQ(encodeOverlayEvent(bare), QByteArray(R"({"type":"nowPlayingVotes"})"));

    OverlayEvent zero;
    zero.type = OverlayEventType::guestCount;
    zero.guestCount = 0;
    // A null string still counts as present, so it is written as a JSON string. With type,
    // guestCount and adHtml that makes the four members expected below.
    zero.title = QString();
    zero.adHtml = QString();
    const QJsonObject o = overlayEventObject(zero);
    EXPECT_EQ(o.size(), 4);
    EXPECT_EQ(o.value(QStringLiteral("guestCount")).toInteger(), 0);
    EXPECT_TRUE(o.value(QStringLiteral("title")).isString());

    OverlayEvent initial;
    initial.type = OverlayEventType::initialState;
    initial.config = OverlayConfig();
    const QJsonObject config = overlayEventObject(initial).value(QStringLiteral("config")).toObject();
    // A member added to the configuration or the theme has to raise these counts.
    EXPECT_EQ(config.size(), 49);
    EXPECT_TRUE(config.value(QStringLiteral("savedThemes")).isArray());
    EXPECT_EQ(config.value(QStringLiteral("customTheme")).toObject().size(), 25);
}

TEST(OverlayEventJson, EveryTypeRoundTrips)
{
    // Goes through the name table, so a type added there is tested without a change here.
    for (const auto &name : kOverlayEventTypeNames) {
        OverlayEvent e;
        e.type = name.value;
        e.title = QStringLiteral("Titel / ä");
        e.artist = QStringLiteral("Artist");
        e.guestName = QStringLiteral("Anna");
        e.content = QStringLiteral("Hallo");
        e.guestCount = 42;
        e.config = OverlayConfig();
        e.adHtml = QStringLiteral("<div>ad</div>");
        e.upVotes = 3;
        e.downVotes = 1;
        const auto back = decodeOverlayEvent(encodeOverlayEvent(e));
        ASSERT_TRUE(back) << back.error().describe().toStdString();
        EXPECT_EQ(*back, e);
    }
}

TEST(OverlayEventJson, DecodingIsStrict)
{
    // A null reads as absent for an optional member, but not for the type, which is required.
    const struct {
        const char *json;
        bool ok;
    } cases[] = {
        {R"({"type":"broadcast"})", true},
        {R"({"type":"broadcast","content":null,"title":null})", true},
        {R"({"type":"Broadcast"})", false},
        {R"({"type":"nowPlaying "})", false},
        {R"({"title":"x"})", false},
        {R"({"type":null})", false},
        {R"({"type":"guestCount","guestCount":"42"})", false},
        {R"({"type":"guestCount","guestCount":4.5})", false},
        {R"({"type":"nowPlaying","title":7})", false},
        {R"({"type":"config","config":{"enabled":true}})", false},
        {R"(["type","config"])", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bool(decodeOverlayEvent(QByteArray(c.json))), c.ok) << c.json;
}
