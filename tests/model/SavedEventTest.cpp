/*
 * Checks the list of saved events, which is kept as one JSON array under a single preferences key.
 * The storage tests create a TestPreferences first; the static SavedEvent functions then work on
 * its store, and tests read or plant raw bytes there to see past the decoder. An upsert or removal
 * changes the stored list, and a list that cannot be decoded loads as empty but is copied aside
 * before it is overwritten. The last two tests need no storage and cover how an event and its own
 * preferences are combined and copied.
 */
#include "model/SavedEvent.h"
#include "model/StoredDocument.h"
#include "platform/Log.h"

#include "TestPreferences.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

const QString kSavedEventsKey = QStringLiteral("savedEvents");
// Copies are looked up through unreadableCopyKeys with this as the base, so tests do not assume
// the full key of a copy.
const QString kSavedEventsBackupKey = QStringLiteral("savedEvents.unreadable");

// The optional fields stay unset, which the tests on replacing and on absent values rely on.
SavedEvent event(const QString &id, const QString &name = QStringLiteral("Event"))
{
    SavedEvent e;
    e.id = id;
    e.eventName = name;
    e.djName = QStringLiteral("DJ Kim");
    e.createdAt = QStringLiteral("2024-03-01T18:00:00Z");
    return e;
}

// Joins id and name, as in "a:One", so a single comparison checks content, order and length.
QStringList ids(const QList<SavedEvent> &events)
{
    QStringList out;
    for (const SavedEvent &e : events)
        out.append(e.id + QLatin1Char(':') + e.eventName);
    return out;
}

} // namespace

TEST(SavedEvent, UpsertAddsAndReplacesInPlace)
{
    test::TestPreferences prefs;
    EXPECT_TRUE(SavedEvent::loadAll().isEmpty());

    SavedEvent::upsert(event(QStringLiteral("a"), QStringLiteral("One")));
    EXPECT_TRUE(QJsonDocument::fromJson(*prefs.store().bytes(kSavedEventsKey)).isArray());
    EXPECT_EQ(ids(SavedEvent::loadAll()), QStringList {QStringLiteral("a:One")});

    SavedEvent::upsert(event(QStringLiteral("b"), QStringLiteral("Two")));
    SavedEvent::upsert(event(QStringLiteral("c"), QStringLiteral("Three")));
    // Saving "a" again must replace it where it stands, in first place, and not move it to the
    // end.
    SavedEvent::upsert(event(QStringLiteral("a"), QStringLiteral("One again")));
    EXPECT_EQ(ids(SavedEvent::loadAll()),
              (QStringList {QStringLiteral("a:One again"), QStringLiteral("b:Two"), QStringLiteral("c:Three")}));
}

TEST(SavedEvent, UpsertReplacesTheWholeEntry)
{
    test::TestPreferences prefs;
    SavedEvent withPreferences = event(QStringLiteral("a"));
    withPreferences.preferences = EventPreferences {};
    withPreferences.lastUsedAt = QStringLiteral("2024-03-02T00:00:00Z");
    SavedEvent::upsert(withPreferences);
    ASSERT_TRUE(SavedEvent::loadAll().first().preferences.has_value());

    // An upsert does not merge. The new entry has no preferences and no lastUsedAt, so the stored
    // ones are gone afterwards; a caller that wants to keep them must pass them in.
    SavedEvent::upsert(event(QStringLiteral("a")));
    const SavedEvent stored = SavedEvent::loadAll().first();
    EXPECT_FALSE(stored.preferences.has_value());
    EXPECT_FALSE(stored.lastUsedAt.has_value());
}

TEST(SavedEvent, DuplicateIds)
{
    test::TestPreferences prefs;
    // saveAll writes the list as given and does not remove double ids. From x:first, y, x:second
    // the upsert replaces only the first x, while the removal below takes out both and leaves y.
    SavedEvent::saveAll({event(QStringLiteral("x"), QStringLiteral("first")), event(QStringLiteral("y")),
                         event(QStringLiteral("x"), QStringLiteral("second"))});
    SavedEvent::upsert(event(QStringLiteral("x"), QStringLiteral("new")));
    EXPECT_EQ(ids(SavedEvent::loadAll()),
              (QStringList {QStringLiteral("x:new"), QStringLiteral("y:Event"), QStringLiteral("x:second")}));

    SavedEvent::remove(QStringLiteral("x"));
    EXPECT_EQ(ids(SavedEvent::loadAll()), QStringList {QStringLiteral("y:Event")});

    // Removing an id that is not there leaves the list as it was.
    SavedEvent::remove(QStringLiteral("unknown"));
    EXPECT_EQ(ids(SavedEvent::loadAll()), QStringList {QStringLiteral("y:Event")});
}

TEST(SavedEvent, StoredListDecoding)
{
    // One bad entry makes the whole list unreadable: a complete entry followed by one without
    // createdAt counts 0, not 1. Unknown keys such as djPin are ignored, and null counts as absent
    // for the optional fields.
    const struct {
        const char *name;
        const char *stored;
        int expectedCount;
    } cases[] = {
        {"complete entry", R"([{"id":"a","eventName":"A","djName":"D","createdAt":"t"}])", 1},
        {"older entry with a PIN and nulls",
         R"([{"id":"a","eventName":"A","djName":"D","createdAt":"t","djPin":"1234","lastUsedAt":null,"preferences":null}])", 1},
        {"empty array", R"([])", 0},
        {"one entry lacks createdAt",
         R"([{"id":"a","eventName":"A","djName":"D","createdAt":"t"},{"id":"b","eventName":"B","djName":"D"}])", 0},
        {"wrong type in the preferences",
         R"([{"id":"a","eventName":"A","djName":"D","createdAt":"t","preferences":{"maxVotesPerGuest":"9"}}])", 0},
        {"an object instead of an array", R"({"id":"a"})", 0},
        {"not JSON", R"([{)", 0},
    };
    for (const auto &c : cases) {
        test::TestPreferences prefs;
        // The bytes go in directly, since saveAll could not produce most of these documents.
        prefs.store().setBytes(kSavedEventsKey, QByteArray(c.stored));
        EXPECT_EQ(SavedEvent::loadAll().size(), c.expectedCount) << c.name;
    }
}

TEST(SavedEvent, RoundTripLeavesAbsentOptionalsOut)
{
    test::TestPreferences prefs;
    SavedEvent full = event(QStringLiteral("a"), QStringLiteral("Hochzeit M\u00FCller"));
    full.startsAt = QStringLiteral("2024-06-01T16:00:00Z");
    full.preferences = EventPreferences {};
    full.preferences->eventType = QStringLiteral("wedding");
    SavedEvent::saveAll({full, event(QStringLiteral("b"))});
    EXPECT_EQ(SavedEvent::loadAll(), (QList<SavedEvent> {full, event(QStringLiteral("b"))}));
    // The raw bytes are searched because decoding hides the difference: a null and a missing
    // optional both load as not set.
    EXPECT_FALSE(prefs.store().bytes(kSavedEventsKey)->contains("null"));
    EXPECT_FALSE(prefs.store().bytes(kSavedEventsKey)->contains("lastUsedAt"));
}

TEST(SavedEvent, UnreadableListIsKeptBeforeItIsReplaced)
{
    test::TestPreferences prefs;
    // The entry lacks createdAt, so it does not decode although it is valid JSON.
    const QByteArray unreadable = R"([{"id":"a","eventName":"Real event","djName":"D"}])";
    prefs.store().setBytes(kSavedEventsKey, unreadable);
    log::Capture capture;

    SavedEvent::upsert(event(QStringLiteral("b")));
    // Upsert starts from an empty list here, so without the copy its write would destroy the old
    // event. The copy must match the old bytes exactly.
    const QStringList copies = unreadableCopyKeys(prefs.store(), kSavedEventsBackupKey);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(prefs.store().bytes(copies.first()), unreadable);
    EXPECT_EQ(ids(SavedEvent::loadAll()), QStringList {QStringLiteral("b:Event")});
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith(QLatin1String("[SavedEvent] ")));

    // The list is readable again by now, so a further write makes no second copy and logs nothing
    // more.
    SavedEvent::remove(QStringLiteral("b"));
    EXPECT_EQ(unreadableCopyKeys(prefs.store(), kSavedEventsBackupKey), copies);
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(SavedEvent, EffectivePreferences)
{
    // Without preferences of its own, an event starts from the defaults, with its own event name
    // and DJ name put over them.
    SavedEvent bare = event(QStringLiteral("a"), QStringLiteral("Club Night"));
    EventPreferences expected = EventPreferences::defaults();
    expected.eventName = QStringLiteral("Club Night");
    expected.djName = QStringLiteral("DJ Kim");
    EXPECT_EQ(bare.effectivePreferences(), expected);

    SavedEvent withOwn = bare;
    // Names inside the preferences lose to those of the event, while other values such as the 99
    // votes are kept.
    withOwn.preferences = EventPreferences {};
    withOwn.preferences->eventName = QStringLiteral("Another event");
    withOwn.preferences->djName = QStringLiteral("Another DJ");
    withOwn.preferences->maxVotesPerGuest = 99;
    const EventPreferences effective = withOwn.effectivePreferences();
    EXPECT_EQ(effective.eventName, QStringLiteral("Club Night"));
    EXPECT_EQ(effective.djName, QStringLiteral("DJ Kim"));
    EXPECT_EQ(effective.maxVotesPerGuest, 99);
    // The names are changed in the returned value only; the preferences in the event stay as they
    // were.
    EXPECT_EQ(withOwn.preferences->eventName, QStringLiteral("Another event"));
}

TEST(SavedEvent, CopyAsNew)
{
    SavedEvent original = event(QStringLiteral("old"), QStringLiteral("Old name"));
    original.lastUsedAt = QStringLiteral("2024-03-02T00:00:00Z");
    original.startsAt = QStringLiteral("2024-03-03T00:00:00Z");
    original.preferences = EventPreferences {};
    original.preferences->eventName = QStringLiteral("Old name");
    original.preferences->djName = QStringLiteral("Prefs DJ");
    original.preferences->tipEnabled = true;

    // createdAt has whole seconds only. A copy made at 12:00:05.7 is stamped 12:00:05, which would
    // lie before an exact start time, so one second is taken off.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const SavedEvent copy = original.copyAsNew(QStringLiteral("New name"), QStringLiteral("new"));
    EXPECT_EQ(copy.id, QStringLiteral("new"));
    EXPECT_EQ(copy.eventName, QStringLiteral("New name"));
    EXPECT_EQ(copy.djName, QStringLiteral("DJ Kim"));
    // Times that belong to the old event are not carried over to the copy.
    EXPECT_FALSE(copy.lastUsedAt || copy.startsAt);
    EXPECT_GE(QDateTime::fromString(copy.createdAt, Qt::ISODate), before);
    EXPECT_FALSE(copy.createdAt.contains(QLatin1Char('.')));
    ASSERT_TRUE(copy.preferences);
    EXPECT_EQ(copy.preferences->eventName, QStringLiteral("New name"));
    // Only the event name is changed inside the copied preferences. Their DJ name stays, even
    // where it differs from that of the event.
    EXPECT_EQ(copy.preferences->djName, QStringLiteral("Prefs DJ"));
    EXPECT_TRUE(copy.preferences->tipEnabled);
}
