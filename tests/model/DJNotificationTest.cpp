/*
 * Checks decoding and encoding of notifications and of the reply that lists them with an unread
 * count. A notification needs only its id; texts are strict about their type, whereas the read
 * flag accepts odd values without failing. The reply needs both of its keys, and its count is
 * stored separately from the list rather than worked out from it.
 */
#include "model/DJNotification.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(DJNotification, OnlyIdIsRequired)
{
    const auto n = json::decode<DJNotification>(R"({"id":4,"severity":null})");
    ASSERT_TRUE(n.ok());
    DJNotification expected;
    expected.id = 4;
    EXPECT_EQ(*n, expected);
    // Null takes the default severity, info; a text that is present replaces it.
    EXPECT_EQ(n->severity, QStringLiteral("info"));
    EXPECT_EQ(json::decode<DJNotification>(R"({"id":4,"severity":"warning"})")->severity, QStringLiteral("warning"));

    // One notification with a text id makes the whole reply unreadable, even though unread_count
    // is fine.
    const auto textId = json::decode<DJNotificationsResponse>(R"({"notifications":[{"id":"4"}],"unread_count":1})");
    ASSERT_FALSE(textId.ok());
    EXPECT_EQ(textId.error().path, QStringLiteral("notifications[0].id"));
    EXPECT_FALSE(json::decode<DJNotification>(R"({"id":4,"title":7})").ok());
}

TEST(DJNotification, IsReadNeverFails)
{
    struct Case {
        const char *value;
        bool read;
    };
    // Whole numbers other than zero count as read, so -2 does as well. The text "1" and the
    // fraction 0.5 count as unread.
    const Case cases[] = {{"1", true},       {"true", true},   {"-2", true},   {"0", false},
                          {"false", false},  {"null", false},  {"\"1\"", false}, {"0.5", false}};
    for (const Case &c : cases) {
        const auto n = json::decode<DJNotification>(QByteArray(R"({"id":1,"is_read":)") + c.value + "}");
        ASSERT_TRUE(n.ok()) << c.value;
        EXPECT_EQ(n->isRead, c.read) << c.value;
    }
}

TEST(DJNotificationsResponse, BothKeysRequired)
{
    const auto empty = json::decode<DJNotificationsResponse>(R"({"notifications":[],"unread_count":0})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->notifications.isEmpty());
    EXPECT_FALSE(json::decode<DJNotificationsResponse>(R"({"notifications":[]})").ok());
    EXPECT_FALSE(json::decode<DJNotificationsResponse>(R"({"unread_count":0})").ok());

    // The count is taken as sent, whatever the list says.
    const auto counted = json::decode<DJNotificationsResponse>(
        R"({"notifications":[{"id":1,"is_read":1},{"id":2,"is_read":true}],"unread_count":5})");
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted->unreadCount, 5);
}

TEST(DJNotificationsResponse, RoundTripWritesReadAsBoolean)
{
    DJNotification n;
    n.id = 9;
    n.type = QStringLiteral("system");
    n.title = QStringLiteral("Wartung");
    n.severity = QStringLiteral("error");
    n.isRead = true;
    n.actionUrl = QStringLiteral("https://status");
    n.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    // The list first, then an unread count of 0, which is written as given.
    const DJNotificationsResponse reply {{n}, 0};
    const QJsonObject o = reply.toJson();
    const QJsonObject first = o.value(QStringLiteral("notifications")).toArray().at(0).toObject();
    // Encoding writes a real boolean, whichever form the flag had when it was received.
    EXPECT_EQ(first.value(QStringLiteral("is_read")), QJsonValue(true));
    EXPECT_FALSE(first.contains(QStringLiteral("expires_at")));
    const auto back = json::decode<DJNotificationsResponse>(json::encodeToBytes(reply));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, reply);
}
