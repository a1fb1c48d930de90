/*
 * Holds two ways of reading moderation data against each other. The settings record is strict:
 * each key must be there with the right type, or decoding fails with the key as its path. Bans and
 * devices are lenient: they need their identity, and any other field checked here falls back to a
 * default when it is missing or of the wrong type.
 */
#include "model/ModerationSettings.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a sample below looks
// like a record without any fields.
QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(ModerationSettings, DefaultsAndStrictDecoding)
{
    // Comparing the bytes pins the key names along with the values. The order is alphabetical
    // because QJsonObject sorts its keys, not because the members are declared that way.
    EXPECT_EQ(json::encodeToBytes(ModerationSettings::defaults()),
              QByteArray(R"({"autoBanEnabled":true,"banDurationMinutes":60,"messagesPerWindow":15,)"
                         R"("nameBlocklist":[],"requestsPerWindow":20,"windowMinutes":10})"));

    ModerationSettings custom;
    custom.autoBanEnabled = false;
    custom.windowMinutes = 5;
    custom.nameBlocklist = {QStringLiteral("Spam"), QStringLiteral("Bot")};
    const auto back = json::decode<ModerationSettings>(json::encodeToBytes(custom));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, custom);

    // The list of keys comes from the record itself, so a newly written field is covered without a
    // change here. One key is removed at a time, which lets the error path be checked exactly.
    const QStringList keys = ModerationSettings::defaults().toJson().keys();
    for (const QString &key : keys) {
        QJsonObject missing = ModerationSettings::defaults().toJson();
        missing.remove(key);
        const auto r = json::decode<ModerationSettings>(QJsonDocument(missing).toJson());
        ASSERT_FALSE(r.ok()) << key.toStdString();
        EXPECT_EQ(r.error().path, key);
    }
    QJsonObject wrongType = ModerationSettings::defaults().toJson();
    wrongType.insert(QStringLiteral("nameBlocklist"), QJsonArray {1});
    EXPECT_FALSE(json::decode<ModerationSettings>(QJsonDocument(wrongType).toJson()).ok());
}

TEST(GuestBan, IdentityAndFallbacks)
{
    const auto minimal = GuestBan::fromJson(jsonObject(R"({"id":7,"device_id":"d"})"));
    ASSERT_TRUE(minimal.has_value());
    // Sets just the two identity fields, so the comparison also shows that everything else was
    // left at the defaults of a new GuestBan.
    GuestBan expected;
    expected.id = 7;
    expected.deviceId = QStringLiteral("d");
    EXPECT_EQ(*minimal, expected);
    EXPECT_EQ(minimal->banType, QStringLiteral("temp"));
    EXPECT_EQ(minimal->createdBy, QStringLiteral("dj"));

    struct Case {
        const char *name;
        const char *json;
        bool record;
    };
    // Every row spoils one half of the identity. The id must be a whole number, so neither "7" nor
    // 7.5 will do.
    const Case noRecord[] = {
        {"empty", "{}", false},
        {"id as text", R"({"id":"7","device_id":"d"})", false},
        {"id as fraction", R"({"id":7.5,"device_id":"d"})", false},
        {"without device", R"({"id":7})", false},
        {"device as number", R"({"id":7,"device_id":3})", false},
    };
    for (const Case &c : noRecord)
        EXPECT_EQ(GuestBan::fromJson(jsonObject(c.json)).has_value(), c.record) << c.name;

    // One unusable field does not cost the record. The number 12 as event_id gives no event, false
    // as a reason gives an empty one, and created_at as text gives 0, while the well-formed fields
    // around them are kept.
    const auto loose = GuestBan::fromJson(jsonObject(
        R"({"id":7,"device_id":"d","expires_at":null,"event_id":12,"reason":false,"ban_type":"permanent","created_by":"auto","created_at":"1700000000"})"));
    ASSERT_TRUE(loose.has_value());
    EXPECT_FALSE(loose->expiresAt.has_value());
    EXPECT_FALSE(loose->eventId.has_value());
    EXPECT_TRUE(loose->reason.isEmpty());
    EXPECT_EQ(loose->banType, QStringLiteral("permanent"));
    EXPECT_EQ(loose->createdBy, QStringLiteral("auto"));
    EXPECT_EQ(loose->createdAt, 0);

    const auto full = GuestBan::fromJson(jsonObject(R"({"id":7,"device_id":"d","event_id":"e1","expires_at":1700003600})"));
    // An empty optional is unequal to any value, so these comparisons also check that the fields
    // are present.
    EXPECT_EQ(full->eventId, QStringLiteral("e1"));
    EXPECT_EQ(full->expiresAt, 1700003600);
}

TEST(GuestDevice, IdentityAndFallbacks)
{
    const auto minimal = GuestDevice::fromJson(jsonObject(R"({"deviceId":"d"})"));
    ASSERT_TRUE(minimal.has_value());
    // The id is not a key of its own in the sample; it takes the value of deviceId. That spelling
    // is required here, and an object with device_id, as bans use it, gives no record.
    EXPECT_EQ(minimal->id, QStringLiteral("d"));
    EXPECT_EQ(minimal->deviceId, QStringLiteral("d"));
    EXPECT_EQ(minimal->requestCount, 0);
    EXPECT_TRUE(minimal->lastSeen.isEmpty());
    EXPECT_TRUE(minimal->guestNames.isEmpty());
    EXPECT_FALSE(minimal->isBanned);

    EXPECT_FALSE(GuestDevice::fromJson(QJsonObject {}).has_value());
    EXPECT_FALSE(GuestDevice::fromJson(jsonObject(R"({"device_id":"d"})")).has_value());
    EXPECT_FALSE(GuestDevice::fromJson(jsonObject(R"({"deviceId":5})")).has_value());

    // A list with one wrong element is dropped as a whole, so "Ana" is not kept. The number 1 does
    // not count as true here, unlike in the JSON reader's lenient flags.
    const auto mixed = GuestDevice::fromJson(jsonObject(R"({"deviceId":"d","guestNames":["Ana",3],"isBanned":1})"));
    ASSERT_TRUE(mixed.has_value());
    EXPECT_TRUE(mixed->guestNames.isEmpty());
    EXPECT_FALSE(mixed->isBanned);

    const auto full = GuestDevice::fromJson(
        jsonObject(R"({"deviceId":"d","requestCount":4,"lastSeen":"t","guestNames":["Ana","Ben"],"isBanned":true})"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->guestNames, (QStringList {QStringLiteral("Ana"), QStringLiteral("Ben")}));
    EXPECT_EQ(full->requestCount, 4);
    EXPECT_TRUE(full->isBanned);
}
