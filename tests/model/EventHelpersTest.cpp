// The event helpers of the model: the strict date-time reader and writer, tip
// amounts, the merge of the service's events and the colour texts.

#include "TestPreferences.h"

#include "model/DateTimeText.h"
#include "model/HexColor.h"
#include "model/IsoDateTime.h"
#include "model/SavedEvent.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace jukora;

TEST(IsoDateTime, ReadsOnlyWholeSecondsWithAZone)
{
    const struct {
        const char *text;
        const char *utc; // nullptr: refused
    } cases[] = {
        {"2026-05-01T20:00:00Z", "2026-05-01T20:00:00Z"},
        {"2026-05-01T22:00:00+02:00", "2026-05-01T20:00:00Z"},
        {"2026-05-01T20:00:00.000Z", nullptr},
        {"2026-05-01", nullptr},
        {"2026-05-01T20:00:00", nullptr},
        {"2026-05-01T20:00Z", nullptr},
        {"2026-02-30T20:00:00Z", nullptr},
        {" 2026-05-01T20:00:00Z", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QDateTime> read = parseIsoDateTime(QString::fromLatin1(c.text));
        if (!c.utc) {
            EXPECT_FALSE(read.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.text;
        // Comparing the rewritten text checks the instant: 22:00 at +02:00 has to come back as
        // 20:00Z.
        EXPECT_EQ(isoDateTimeText(*read), QString::fromLatin1(c.utc)) << c.text;
    }
    // The writer drops milliseconds and always writes UTC.
    const QDateTime berlin(QDate(2026, 6, 12), QTime(23, 30, 15, 900), QTimeZone("Europe/Berlin"));
    // Berlin is two hours ahead of UTC in June, so 23:30:15.900 becomes 21:30:15; the 900
    // milliseconds are cut off, not rounded up to 16.
    EXPECT_EQ(isoDateTimeText(berlin), QStringLiteral("2026-06-12T21:30:15Z"));
}

// A row's time as the DJ reads it: the time of day in the DJ's zone and
// language; a stamp that does not read is shown as it came.
TEST(DateTimeText, TimeOfDayOfAServiceTimeStamp)
{
    // Zone and locale are passed in, so the result does not depend on the settings of the machine.
    const QTimeZone berlin("Europe/Berlin");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 11:47 UTC is 12:47 in Berlin in winter, and 23:05:59.871 becomes 00:05 because the seconds
    // are cut off, not rounded. This reader takes the fraction that parseIsoDateTime refuses.
    const struct {
        const char *stamp;
        const QLocale &locale;
        const char *shown;
    } cases[] = {
        {"2026-12-15T11:47:05Z", german, "12:47"},
        {"2026-12-15T11:47:05Z", english, "12:47 PM"},
        {"2026-12-15T23:05:59.871Z", german, "00:05"}, // past midnight there
        {"2026-06-15T12:00:00+02:00", german, "12:00"}, // summer time
        {"not a time", german, "not a time"},
        {"", german, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stamp);
        QString shown = timeOfDayText(QString::fromUtf8(c.stamp), c.locale, berlin);
        shown.replace(QChar(0x202f), QLatin1Char(' ')); // some locale data puts a narrow space before "PM"
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    }
}

// The text is split at commas, blanks and tabs around a piece are dropped, and a piece that is not
// a whole number within 64 bits is skipped without affecting the others. When no amount is left,
// the result is 1, 2, 5. A sign is accepted, so -3 stays as a negative amount.
TEST(EventPreferences, TipAmountsOfAText)
{
    const struct {
        const char *text;
        QList<qint64> amounts;
    } cases[] = {
        {" 1, 2 ,abc,,5.5,10", {1, 2, 10}},
        {"abc", {1, 2, 5}},
        {"", {1, 2, 5}},
        {"-3", {-3}},
        {"+4,\t6\t", {4, 6}},
        {"5, x, 10", {5, 10}},
        {"99999999999999999999, 7", {7}}, // does not fit
        {"1 2", {1, 2, 5}},
        {"3\n", {1, 2, 5}}, // line breaks are not trimmed
    };
    for (const auto &c : cases)
        EXPECT_EQ(EventPreferences::parseTipAmounts(QString::fromLatin1(c.text)), c.amounts) << c.text;
    EXPECT_EQ(EventPreferences::tipAmountsText({1, 2, 5}), QStringLiteral("1, 2, 5"));
    // An empty list does not survive a trip through this text: it is written as nothing, which
    // parseTipAmounts reads as 1, 2, 5.
    EXPECT_EQ(EventPreferences::tipAmountsText({}), QString());
}

namespace {

// The prefix "Server" here and "Kept" in kept() show after a merge which side a name came from.
// Without the two time arguments the event is one for which the service gives no times.
DJOwnedEvent listed(QString id, std::optional<QString> created = {}, std::optional<QString> starts = {})
{
    DJOwnedEvent e;
    e.id = id;
    e.eventName = QStringLiteral("Server ") + id;
    e.djName = QStringLiteral("DJ");
    e.createdAt = created;
    e.startsAt = starts;
    return e;
}

SavedEvent kept(QString id, QString created)
{
    SavedEvent e;
    e.id = id;
    e.eventName = QStringLiteral("Kept ") + id;
    e.createdAt = created;
    e.lastUsedAt = QStringLiteral("2026-01-02T00:00:00Z");
    e.startsAt = QStringLiteral("2026-07-01T20:00:00Z");
    e.preferences = EventPreferences();
    // Differs from the default of 15, so a merge that replaced the stored preferences with fresh
    // ones would show.
    e.preferences->maxVotesPerGuest = 4;
    return e;
}

// Keeps the order of the list, so comparing ids also checks positions.
QStringList savedEventIds(const QList<SavedEvent> &events)
{
    QStringList out;
    for (const SavedEvent &e : events)
        out << e.id;
    return out;
}

} // namespace

// The stored list keeps its order and new events go to the end, while the returned list has just
// the events the service named, in stored order. With B and C stored, and A and B listed, the
// store becomes B, C, A and the result is B, A.
TEST(SavedEventMerge, ServerEventsJoinTheStoredList)
{
    test::TestPreferences prefs;
    // The time is an argument, so the creation time given to a new event can be checked exactly.
    const QString now = QStringLiteral("2026-05-01T12:00:00Z");
    SavedEvent::saveAll({kept(QStringLiteral("B"), QStringLiteral("2025-01-01T00:00:00Z")),
                         kept(QStringLiteral("C"), QStringLiteral("2025-01-01T00:00:00Z"))});
    const QList<SavedEvent> shown = SavedEvent::mergeServerEvents({listed(QStringLiteral("A")), listed(QStringLiteral("B"))}, now);
    EXPECT_EQ(savedEventIds(shown), (QStringList {"B", "A"}));
    const QList<SavedEvent> all = SavedEvent::loadAll();
    EXPECT_EQ(savedEventIds(all), (QStringList {"B", "C", "A"}));
    // B: the service's names, the stored times and preferences where the service has none.
    EXPECT_EQ(all[0].eventName, QStringLiteral("Server B"));
    EXPECT_EQ(all[0].createdAt, QStringLiteral("2025-01-01T00:00:00Z"));
    EXPECT_EQ(all[0].startsAt, std::optional<QString>(QStringLiteral("2026-07-01T20:00:00Z")));
    EXPECT_EQ(all[0].lastUsedAt, std::optional<QString>(QStringLiteral("2026-01-02T00:00:00Z")));
    EXPECT_EQ(all[0].preferences->maxVotesPerGuest, 4);
    // The service did not list C, and that alone neither removes nor changes it.
    EXPECT_EQ(all[1], kept(QStringLiteral("C"), QStringLiteral("2025-01-01T00:00:00Z")));
    EXPECT_EQ(all[2].createdAt, now);
    EXPECT_FALSE(all[2].preferences.has_value());

    // A second merge keeps the first creation time; the service's times win when it has them.
    SavedEvent::mergeServerEvents({listed(QStringLiteral("A"))}, QStringLiteral("2027-01-01T00:00:00Z"));
    // Index 2 is still A, since the merge does not move stored events.
    EXPECT_EQ(SavedEvent::loadAll()[2].createdAt, now);
    SavedEvent::mergeServerEvents({listed(QStringLiteral("B"), QStringLiteral("2024-01-01T00:00:00Z"),
                                          QStringLiteral("2026-09-09T09:00:00Z"))},
                                  now);
    EXPECT_EQ(SavedEvent::loadAll()[0].createdAt, QStringLiteral("2024-01-01T00:00:00Z"));
    EXPECT_EQ(SavedEvent::loadAll()[0].startsAt, std::optional<QString>(QStringLiteral("2026-09-09T09:00:00Z")));

    // An empty list shows nothing and stores nothing new.
    const QList<SavedEvent> before = SavedEvent::loadAll();
    EXPECT_TRUE(SavedEvent::mergeServerEvents({}, now).isEmpty());
    EXPECT_EQ(SavedEvent::loadAll(), before);
}

// A removed id is remembered apart from the event, because the service may go on listing it and
// the next merge would otherwise bring it back.
TEST(SavedEventMerge, EventsDeletedHereStayDeleted)
{
    test::TestPreferences prefs;
    const QString now = QStringLiteral("2026-05-01T12:00:00Z");
    SavedEvent::saveAll({kept(QStringLiteral("A"), now), kept(QStringLiteral("B"), now)});
    SavedEvent::removeLocally(QStringLiteral("A"));
    // Removing the same id again must not enter it twice.
    SavedEvent::removeLocally(QStringLiteral("A"));
    EXPECT_EQ(SavedEvent::removedIds(), (QStringList {"A"}));
    const QList<SavedEvent> shown = SavedEvent::mergeServerEvents({listed(QStringLiteral("A")), listed(QStringLiteral("B"))}, now);
    EXPECT_EQ(savedEventIds(shown), (QStringList {"B"}));
    EXPECT_EQ(savedEventIds(SavedEvent::loadAll()), (QStringList {"B"}));
}

TEST(HexColor, TextsAndColors)
{
    EXPECT_EQ(colorFromHex(QStringLiteral(" #7c3aed\n")), QColor(0x7C, 0x3A, 0xED));
    // Alpha comes first in the text but last in QColor: hexadecimal 80 is 128.
    EXPECT_EQ(colorFromHex(QStringLiteral("80FF0000")), QColor(255, 0, 0, 128));
    EXPECT_EQ(colorFromHex(QStringLiteral("zz")), QColor(0, 0, 0));
    EXPECT_EQ(colorFromHex(QString()), QColor(0, 0, 0));
    EXPECT_EQ(hexString(QColor(0x7C, 0x3A, 0xED, 10)), QStringLiteral("#7C3AED"));
    // The same text as above for another reason: here it is the fallback for an invalid QColor.
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#7C3AED"));
    EXPECT_EQ(hexString(colorFromHex(QStringLiteral("#0a0B0c"))), QStringLiteral("#0A0B0C"));
}
