/*
 * Fixes how event preferences are read from JSON and written back. A missing key takes its
 * default, while a value of the wrong type fails the whole record. decodeOk serves tests whose
 * literals must read; those that expect a refusal call json::decode directly. The response wrapper
 * adds one rule: its preferences key has to be there, although the object inside may leave keys
 * out.
 */
#include "model/EventPreferences.h"
#include "model/PreferencesResponse.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// A function that returns a value cannot use the fatal ASSERT macros, so a failure is recorded and
// the caller goes on with a default object; later failures may just follow from that.
EventPreferences decodeOk(const char *text)
{
    const auto result = json::decode<EventPreferences>(QByteArray(text));
    EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error().describe().toStdString());
    return result.ok() ? *result : EventPreferences {};
}

} // namespace

TEST(EventPreferences, EmptyObjectGivesTheDefaults)
{
    const EventPreferences p = decodeOk("{}");
    // The decoder's fallbacks for missing keys and defaults() have to agree; the lines below then
    // fix the values themselves.
    EXPECT_EQ(p, EventPreferences::defaults());
    EXPECT_EQ(p.eventType, QStringLiteral("club"));
    EXPECT_EQ(p.maxRequestsPerGuest, 3);
    EXPECT_EQ(p.maxVotesPerGuest, 15);
    EXPECT_EQ(p.tipAmounts, (QList<qint64> {1, 2, 5}));
    EXPECT_TRUE(p.showNowPlaying);
    EXPECT_EQ(p.activityVoteOnlyThreshold, 50);
    EXPECT_EQ(p.activityVoteOnlyWindowMinutes, 5);
    EXPECT_EQ(p.messageCooldownSeconds, 30);
    EXPECT_FALSE(p.djProfileId.has_value());
}

// Text that is not a known type, letter case included, reads as club, and so does null. A value
// that is not text at all fails the record instead, as WrongTypesFailTheRecord shows.
TEST(EventPreferences, EventTypeIsOneOfFive)
{
    const struct {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"({"eventType":"wedding"})", "wedding"},
        {R"({"eventType":"private"})", "private"},
        {R"({"eventType":"Wedding"})", "club"},
        {R"({"eventType":"birthday"})", "club"},
        {R"({"eventType":""})", "club"},
        {R"({"eventType":null})", "club"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeOk(c.json).eventType, QString::fromUtf8(c.expected)) << c.json;
}

TEST(EventPreferences, SingleProgramPlaylistMovesIntoTheMap)
{
    using Map = QMap<QString, QString>;
    // The single playlist moves when both the program and the playlist key are present, even if
    // empty, and the map is missing or empty. A map with an entry wins: rekordbox R9 stays and
    // serato P1 is not added.
    const struct {
        const char *name;
        const char *json;
        Map expected;
    } cases[] = {
        {"older single-program form", R"({"activeDjSoftware":"serato","djSoftwarePlaylistId":"P1"})",
         Map {{QStringLiteral("serato"), QStringLiteral("P1")}}},
        {"empty texts still count", R"({"activeDjSoftware":"","djSoftwarePlaylistId":""})", Map {{QString(), QString()}}},
        {"empty map counts as missing",
         R"({"activeDjSoftware":"serato","djSoftwarePlaylistId":"P1","djSoftwarePlaylistIds":{}})",
         Map {{QStringLiteral("serato"), QStringLiteral("P1")}}},
        {"a non-empty map is kept as it is",
         R"({"activeDjSoftware":"serato","djSoftwarePlaylistId":"P1","djSoftwarePlaylistIds":{"rekordbox":"R9"}})",
         Map {{QStringLiteral("rekordbox"), QStringLiteral("R9")}}},
        {"only the program", R"({"activeDjSoftware":"serato"})", Map {}},
        {"only the playlist", R"({"djSoftwarePlaylistId":"P1"})", Map {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeOk(c.json).djSoftwarePlaylistIds, c.expected) << c.name;

    // Encoding keeps all three keys.
    const QJsonObject again = decodeOk(R"({"activeDjSoftware":"serato","djSoftwarePlaylistId":"P1"})").toJson();
    // The single keys stay next to the map. Decoding this object again would leave the map alone,
    // because it is no longer empty.
    EXPECT_EQ(again.value(QLatin1String("activeDjSoftware")).toString(), QStringLiteral("serato"));
    EXPECT_EQ(again.value(QLatin1String("djSoftwarePlaylistId")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(again.value(QLatin1String("djSoftwarePlaylistIds")).toObject().value(QLatin1String("serato")).toString(),
              QStringLiteral("P1"));
}

// An empty list is a choice in its own right and stays empty; the default 1, 2, 5 is for a missing
// key or null.
TEST(EventPreferences, TipAmountsMissingVersusEmpty)
{
    EXPECT_EQ(decodeOk(R"({})").tipAmounts, (QList<qint64> {1, 2, 5}));
    EXPECT_EQ(decodeOk(R"({"tipAmounts":null})").tipAmounts, (QList<qint64> {1, 2, 5}));
    EXPECT_TRUE(decodeOk(R"({"tipAmounts":[]})").tipAmounts.isEmpty());
}

// Values are not converted: 3 in quotes is not a number, 1 is not a boolean and 1.5 is not an id.
// One bad element in a list or map is enough to fail the record.
TEST(EventPreferences, WrongTypesFailTheRecord)
{
    const char *cases[] = {
        R"({"maxRequestsPerGuest":"3"})",
        R"({"tipEnabled":1})",
        R"({"tipAmounts":[1,"2"]})",
        R"({"djProfileId":1.5})",
        R"({"bannerUrl":false})",
        R"({"djSoftwarePlaylistIds":{"serato":5}})",
        R"({"eventType":3})",
    };
    for (const char *c : cases)
        EXPECT_FALSE(json::decode<EventPreferences>(QByteArray(c)).ok()) << c;
}

TEST(EventPreferences, EncodingLeavesAbsentOptionalsOutAndRoundTrips)
{
    const QJsonObject defaults = EventPreferences::defaults().toJson();
    for (const char *key : {"bannerUrl", "logoUrl", "accentColor", "welcomeMessage", "djProfileId", "activeDjSoftware",
                            "activePlaylistId", "djSoftwarePlaylistId", "startsAt", "activeLibraryId"})
        EXPECT_FALSE(defaults.contains(QLatin1String(key))) << key;
    // Catches a key that is added or lost, so a new key that is written by default has to raise
    // this count.
    EXPECT_EQ(defaults.size(), 19);

    EventPreferences full;
    full.eventName = QStringLiteral("Sommerfest \u00E4\u00F6\u00FC");
    full.eventType = QStringLiteral("festival");
    // Present but empty, which must come back as such and not as absent.
    full.bannerUrl = QString();
    // This is 2^53 + 1, the first positive whole number a double cannot hold; passing through one
    // would give 9007199254740992.
    full.djProfileId = Q_INT64_C(9007199254740993);
    full.activeDjSoftware = QStringLiteral("rekordbox");
    full.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("42")}};
    full.tipAmounts = {};
    full.libraryIds = {3, 1};
    full.activeLibraryId = 3;
    full.startsAt = QStringLiteral("2025-06-01T20:00:00Z");
    const auto back = json::decode<EventPreferences>(json::encodeToBytes(full));
    ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
    EXPECT_EQ(*back, full);
}

TEST(PreferencesResponse, PreferencesAreRequired)
{
    const auto ok = json::decode<PreferencesResponse>(R"({"preferences":{"eventName":"A","maxVotesPerGuest":2}})");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->preferences.eventName, QStringLiteral("A"));
    EXPECT_EQ(ok->preferences.maxVotesPerGuest, 2);
    EXPECT_FALSE(json::decode<PreferencesResponse>(R"({})").ok());
    // Null does not count as an empty object here, although a null tipAmounts inside the record
    // takes its default.
    EXPECT_FALSE(json::decode<PreferencesResponse>(R"({"preferences":null})").ok());
    EXPECT_FALSE(json::decode<PreferencesResponse>(R"({"preferences":{"maxVotesPerGuest":"2"}})").ok());
}
