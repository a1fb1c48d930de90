/*
 * Covers the event records exchanged as JSON: events, owned events, counters and the short replies
 * that carry them. The recurring point is where decoding gives way and where it refuses: is_active
 * accepts nearly anything, while identifiers, counters and the success flag must have the right
 * type. Failures are checked through test::decodeOutcome, which turns a decode into "ok" or the
 * path of the first error. Successful decodes are often encoded and decoded again, and the result
 * compared with the first object.
 */
#include "model/DJEvent.h"

#include "DecodeOutcome.h"

#include <gtest/gtest.h>

using namespace jukora;

TEST(DJEvent, MinimalObjectAndIsActiveTable)
{
    const auto bare = json::decode<DJEvent>(R"({"id":"e1"})");
    ASSERT_TRUE(bare.ok());
    // Only id is needed. The remaining fields fall back to empty texts, inactive, nothing playing
    // and zero guests.
    EXPECT_EQ(*bare, (DJEvent {QStringLiteral("e1"), {}, {}, false, std::nullopt, 0}));

    struct Case {
        const char *value;
        bool active;
    };
    // Of these values only true and the integer 1 mean active. The text "1", the fraction 1.5 and
    // an object read as inactive instead of failing the event.
    const Case cases[] = {{"true", true},  {"1", true},       {"false", false}, {"0", false},
                          {"null", false}, {"\"1\"", false},  {"1.5", false},   {"{}", false}};
    for (const Case &c : cases) {
        for (const char *type : {"DJEvent", "DJOwnedEvent"}) {
            const QByteArray json = QByteArray(R"({"id":"e1","is_active":)") + c.value + "}";
            // The record type is a template argument and must be known at compile time, so the
            // loop variable can only choose between two written-out decodes. Both records must
            // read the flag alike.
            const bool active = QByteArray(type) == "DJEvent" ? json::decode<DJEvent>(json)->isActive
                                                               : json::decode<DJOwnedEvent>(json)->isActive;
            EXPECT_EQ(active, c.active) << type << " is_active = " << c.value;
        }
    }
}

TEST(DJEvent, StrictFields)
{
    const QString ok = QStringLiteral("ok");
    EXPECT_EQ(test::decodeOutcome<DJEvent>(R"({"id":"e","nowPlaying":null})"), ok);
    // A null nowPlaying means nothing is playing, but once the object is there it must be
    // complete; the missing updated_at fails the whole event.
    EXPECT_EQ(test::decodeOutcome<DJEvent>(R"({"id":"e","nowPlaying":{"track_title":"t","track_artist":"a"}})"),
              QStringLiteral("nowPlaying.updated_at"));
    EXPECT_EQ(test::decodeOutcome<DJEvent>(R"({"id":"e","guestCount":"12"})"), QStringLiteral("guestCount"));
    EXPECT_EQ(test::decodeOutcome<DJEvent>(R"({"id":7})"), QStringLiteral("id"));
    EXPECT_EQ(test::decodeOutcome<DJEvent>(R"({"dj_name":"x"})"), QStringLiteral("id"));

    const auto full = json::decode<DJEvent>(
        R"({"id":"e","dj_name":"D","event_name":"E","is_active":1,"guestCount":40,)"
        R"("nowPlaying":{"track_title":"t","track_artist":"a","updated_at":"u"}})");
    ASSERT_TRUE(full.ok());
    const QJsonObject o = full->toJson();
    // The input had the number 1, so encoding normalises the flag: the bytes differ from what was
    // received, although the decoded objects are equal.
    EXPECT_EQ(o.value(QStringLiteral("is_active")), QJsonValue(true)); // written as a boolean
    EXPECT_EQ(o.value(QStringLiteral("nowPlaying")).toObject().value(QStringLiteral("track_title")).toString(),
              QStringLiteral("t"));
    EXPECT_EQ(*json::decode<DJEvent>(json::encodeToBytes(*full)), *full);
    DJEvent nothingPlaying = *full;
    nothingPlaying.nowPlaying.reset();
    // With nothing playing the key is left out rather than written as null.
    EXPECT_FALSE(nothingPlaying.toJson().contains(QStringLiteral("nowPlaying")));
}

TEST(EventStats, DefaultsAndTypes)
{
    const auto empty = json::decode<EventStats>("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, EventStats::empty());
    EXPECT_EQ(EventStats::empty().guestHidden, 0);
    // empty() returns a reference to one shared object, so both calls must give the same address.
    EXPECT_EQ(&EventStats::empty(), &EventStats::empty());
    // Counters are not converted from text, so "3" fails where a null or missing counter becomes
    // its default.
    EXPECT_EQ(test::decodeOutcome<EventStats>(R"({"pending_count":"3"})"), QStringLiteral("pending_count"));

    const auto some = json::decode<EventStats>(R"({"played_count":4,"guest_idle":2,"guest_count":null})");
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(some->playedCount, 4);
    EXPECT_EQ(some->guestIdle, 2);
    EXPECT_EQ(*json::decode<EventStats>(json::encodeToBytes(*some)), *some);
}

TEST(EventRecords, SmallReplies)
{
    struct Case {
        const char *name;
        QString outcome;
        QString expected;
    };
    const QString ok = QStringLiteral("ok");
    // Each row decodes a different type, so the decoding happens while the table is built and the
    // loop only compares strings. In a list reply one bad element fails the whole reply: the
    // second event has no id, which gives events[1].id.
    const Case cases[] = {
        {"auth refused without names", test::decodeOutcome<DJAuthResponse>(R"({"success":false})"), ok},
        {"auth without success", test::decodeOutcome<DJAuthResponse>(R"({"eventName":"E"})"), QStringLiteral("success")},
        {"auth success as integer", test::decodeOutcome<DJAuthResponse>(R"({"success":1})"), QStringLiteral("success")},
        {"create without djName", test::decodeOutcome<CreateEventResponse>(R"({"id":"e","eventName":"E"})"),
         QStringLiteral("djName")},
        {"create complete", test::decodeOutcome<CreateEventResponse>(R"({"id":"e","djName":"D","eventName":"E"})"), ok},
        {"events empty", test::decodeOutcome<DJEventsResponse>(R"({"events":[]})"), ok},
        {"events missing", test::decodeOutcome<DJEventsResponse>(R"({})"), QStringLiteral("events")},
        {"event without id", test::decodeOutcome<DJEventsResponse>(R"({"events":[{"id":"a"},{"event_name":"b"}]})"),
         QStringLiteral("events[1].id")},
        {"stats empty", test::decodeOutcome<AllEventStatsResponse>(R"({"events":[]})"), ok},
        {"stats missing", test::decodeOutcome<AllEventStatsResponse>(R"({"evts":[]})"), QStringLiteral("events")},
        {"stats without eventId", test::decodeOutcome<AllEventStatsResponse>(R"({"events":[{"eventName":"x"}]})"),
         QStringLiteral("events[0].eventId")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.name;

    const auto auth = json::decode<DJAuthResponse>(R"({"success":false})");
    EXPECT_FALSE(auth->eventName.has_value());
    EXPECT_FALSE(auth->djName.has_value());
    // Names that were absent on input stay absent, so the refused login encodes back to exactly
    // the bytes it came from.
    EXPECT_EQ(json::encodeToBytes(*auth), QByteArray(R"({"success":false})"));
}

TEST(EventRecords, OwnedEventAndSingleStatsDefaults)
{
    const auto owned = json::decode<DJOwnedEvent>(R"({"id":"e","starts_at":null,"created_at":"c"})");
    ASSERT_TRUE(owned.ok());
    // A missing PIN becomes an empty text, while a null start time becomes an empty optional, so
    // the two need different checks.
    EXPECT_TRUE(owned->djPin.isEmpty());
    EXPECT_FALSE(owned->startsAt.has_value());
    EXPECT_EQ(owned->createdAt, QStringLiteral("c"));

    const auto stats = json::decode<SingleEventStats>(R"({"eventId":"e"})");
    ASSERT_TRUE(stats.ok());
    SingleEventStats expected;
    expected.eventId = QStringLiteral("e");
    EXPECT_EQ(*stats, expected);

    // camelCase for the event's data, snake_case for the counters
    const auto full = json::decode<SingleEventStats>(
        R"({"eventId":"e","eventName":"N","djName":"D","createdAt":"c","played_count":3,"declined_count":1,"event_name":"no"})");
    ASSERT_TRUE(full.ok());
    // The snake_case event_name in the input is ignored as an unknown key; if it were read as an
    // alias, the name would be "no" instead of "N".
    EXPECT_EQ(full->eventName, QStringLiteral("N"));
    EXPECT_EQ(full->playedCount, 3);
    EXPECT_EQ(full->declinedCount, 1);
    // The outer braces fill the response and the inner ones its list. Pairing a filled record with
    // one that has only an id tests the round trip of both extremes.
    const AllEventStatsResponse all {{*full, expected}};
    EXPECT_EQ(*json::decode<AllEventStatsResponse>(json::encodeToBytes(all)), all);
}
