/*
 * Checks the JSON forms of profile entries, the replies that carry them, and the smaller DJProfile
 * record. A profile entry has no required keys: an empty object gives a complete entry with a
 * default PIN, and the nested social and tip settings fill in missing keys one by one. Leniency
 * ends at the type, since a number where text belongs fails the whole reply with the full path.
 * DJProfile differs in that its uuid must be present.
 */
#include "model/DJProfile.h"

#include "DecodeOutcome.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(DJProfileEntry, EmptyObjectTakesDefaults)
{
    const auto e = json::decode<DJProfileEntry>("{}");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(*e, DJProfileEntry {});
    EXPECT_EQ(e->djPin, kDefaultProfilePin);
    EXPECT_EQ(kDefaultProfilePin.size(), 4);
    EXPECT_FALSE(e->createdAt.has_value());

    // Encoding writes the first eight keys always, the times only when present.
    const QJsonObject o = e->toJson();
    EXPECT_EQ(o.size(), 8);
    // The nested objects are written in full even when nothing in them is set, unlike the two
    // times.
    EXPECT_EQ(o.value(QStringLiteral("socials")).toObject().size(), 7);
    EXPECT_EQ(o.value(QStringLiteral("tipSettings")).toObject().size(), 6);
}

TEST(DJProfileEntry, NestedDefaultsApplyPerKey)
{
    struct Case {
        const char *name;
        const char *json;
        DJProfileEntry expected;
    };
    DJProfileEntry instagramOnly;
    instagramOnly.socials.instagram = QStringLiteral("@dj");
    DJProfileEntry emptyPin;
    // An empty PIN is a value and is kept; only null or a missing key brings in the default.
    // Treating empty as missing would change what was stored.
    emptyPin.djPin = QString("");
    DJProfileEntry tipOnly;
    tipOnly.tipSettings.customLabel = QStringLiteral("Ko-fi");
    const Case cases[] = {
        {"socials null", R"({"socials":null})", DJProfileEntry {}},
        {"socials with one key", R"({"socials":{"instagram":"@dj","tiktok":null}})", instagramOnly},
        {"empty PIN stays empty", R"({"djPin":""})", emptyPin},
        {"null PIN takes the default", R"({"djPin":null})", DJProfileEntry {}},
        {"tip settings with one key", R"({"tipSettings":{"customLabel":"Ko-fi"}})", tipOnly},
    };
    for (const Case &c : cases) {
        const auto e = json::decode<DJProfileEntry>(QByteArray(c.json));
        ASSERT_TRUE(e.ok()) << c.name;
        EXPECT_EQ(*e, c.expected) << c.name;
    }
    DJProfileEntry odd;
    // Neither trimmed nor checked for digits, so code that needs a four-digit PIN must check that
    // itself.
    odd.djPin = QStringLiteral(" 12a "); // taken unchanged
    EXPECT_EQ(json::decode<DJProfileEntry>(R"({"djPin":" 12a "})")->djPin, odd.djPin);
}

TEST(DJProfileEntry, WrongTypesFailTheReply)
{
    EXPECT_EQ(test::decodeOutcome<DJProfileEntry>(R"({"id":"7"})"), QStringLiteral("id"));
    EXPECT_EQ(test::decodeOutcome<DJProfilesResponse>(R"({"profiles":[{},{"id":"7"}]})"), QStringLiteral("profiles[1].id"));
    EXPECT_EQ(test::decodeOutcome<DJProfilesResponse>(R"({"profiles":[{"socials":{"youtube":1}}]})"),
              QStringLiteral("profiles[0].socials.youtube"));
    EXPECT_EQ(test::decodeOutcome<DJProfilesResponse>(R"({})"), QStringLiteral("profiles"));
    // The single reply looks for profile, not profiles, so the plural key is ignored as unknown
    // and the required one is reported missing. An empty profile object is enough, as the next
    // line shows.
    EXPECT_EQ(test::decodeOutcome<DJProfileResponse>(R"({"profiles":{}})"), QStringLiteral("profile"));
    EXPECT_EQ(test::decodeOutcome<DJProfileResponse>(R"({"profile":{}})"), QStringLiteral("ok"));
}

TEST(DJProfileEntry, RoundTrip)
{
    DJProfileEntry e;
    e.id = 12;
    e.profileName = QStringLiteral("Club");
    e.djPin = QStringLiteral("4711");
    // Umlauts check that the text survives being encoded to bytes and decoded again.
    e.bio = QStringLiteral("Grüße aus Köln");
    e.socials.whatsappGroup = QStringLiteral("https://chat/x");
    e.tipSettings.paypal = QStringLiteral("dj@x");
    e.updatedAt = QStringLiteral("2024-01-01T00:00:00Z");
    const auto back = json::decode<DJProfileEntry>(json::encodeToBytes(e));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, e);
    // updatedAt is set and createdAt is not, so each of the two times must be written
    // independently of the other.
    EXPECT_FALSE(e.toJson().contains(QStringLiteral("createdAt")));
}

TEST(DJProfile, OnlyUuidIsRequired)
{
    // The null role takes its default, while the uuid has none to fall back on.
    const auto p = json::decode<DJProfile>(R"({"uuid":"u-1","role":null})");
    ASSERT_TRUE(p.ok());
    DJProfile expected;
    expected.uuid = QStringLiteral("u-1");
    EXPECT_EQ(*p, expected);
    EXPECT_EQ(test::decodeOutcome<DJProfile>(R"({"email":"a@b"})"), QStringLiteral("uuid"));
    EXPECT_EQ(test::decodeOutcome<DJProfile>(R"({"uuid":"u","email":5})"), QStringLiteral("email"));
}
