// What the console has seen of each event's lists, kept across a restart.

#include "ManualScheduler.h"
#include "TestPreferences.h"

#include "live/SeenIds.h"
#include "model/StoredIds.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace jukora;
using live::SeenIds;
using live::test::ManualScheduler;
using namespace std::chrono_literals;

namespace {

QList<qint64> range(qint64 first, qsizetype count)
{
    QList<qint64> ids(count);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

QSet<qint64> setOf(const QList<qint64> &ids)
{
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

} // namespace

// News are the ids not in the event's last list; each event has its own
// record, read again by the next run; a list loaded without news starts only
// an event that has none.
TEST(SeenIds, EachEventKeepsItsLastListAcrossARestart)
{
    jukora::test::TestPreferences preferences;
    const QString a = QStringLiteral("evt-a"), b = QStringLiteral("evt-b");
    {
        ManualScheduler clock;
        SeenIds seen(preferences.store(), clock, QStringLiteral("seen_"));
        EXPECT_EQ(seen.see(a, {1, 2}), (QSet<qint64> {1, 2}));
        EXPECT_EQ(seen.see(a, {1, 2, 3}), QSet<qint64> {3});
        seen.start(b, {10, 11});          // never seen: the loaded list is seen
        EXPECT_EQ(seen.see(b, {10, 11, 12}), QSet<qint64> {12});
        seen.start(a, {1, 2, 3, 4, 5});   // seen before: its record stays
        EXPECT_EQ(seen.ids(), (QSet<qint64> {1, 2, 3}));
        EXPECT_EQ(seen.see(QString(), {7}), QSet<qint64> {7}); // no event: kept for this run only
        EXPECT_TRUE(seen.see(QString(), {7}).isEmpty());
    }
    EXPECT_FALSE(preferences.store().contains(QStringLiteral("seen_")));
    preferences.reopen();
    ManualScheduler clock;
    SeenIds seen(preferences.store(), clock, QStringLiteral("seen_"));
    EXPECT_EQ(seen.see(a, {2, 3, 4, 5}), (QSet<qint64> {4, 5})); // 1 is gone from the list: forgotten
    EXPECT_EQ(seen.see(b, {10, 11, 12}), QSet<qint64> {});
    EXPECT_EQ(readStoredIds(preferences.store(), QStringLiteral("seen_") + a), (QSet<qint64> {2, 3, 4, 5}));
}

// A list longer than what is kept: the highest ids stay.
TEST(SeenIds, KeepsAtMostTheHighestIds)
{
    for (const qsizetype count : {SeenIds::kMaxStored, SeenIds::kMaxStored + 1}) {
        SCOPED_TRACE(count);
        jukora::test::TestPreferences preferences;
        const QString event = QStringLiteral("evt");
        const QList<qint64> ids = range(1, count);
        ManualScheduler clock;
        SeenIds(preferences.store(), clock, QStringLiteral("seen_")).see(event, ids);
        const QSet<qint64> stored = readStoredIds(preferences.store(), QStringLiteral("seen_") + event);
        EXPECT_EQ(stored, setOf(range(count - SeenIds::kMaxStored + 1, SeenIds::kMaxStored)));
        SeenIds again(preferences.store(), clock, QStringLiteral("seen_"));
        EXPECT_EQ(again.see(event, ids).size(), count - SeenIds::kMaxStored);
    }
}

// The same event joined again in one run (a reconnect) keeps what this run
// saw of it, though nothing was written yet: what arrived meanwhile is news.
TEST(SeenIds, AReconnectInTheSameRunKeepsWhatWasSeen)
{
    jukora::test::TestPreferences preferences;
    ManualScheduler clock;
    SeenIds seen(preferences.store(), clock, QStringLiteral("seen_"));
    const QString event = QStringLiteral("evt");
    EXPECT_EQ(seen.see(event, {1, 2}), (QSet<qint64> {1, 2}));
    seen.start(event, {1, 2, 3});
    EXPECT_EQ(seen.see(event, {1, 2, 3}), QSet<qint64> {3});
}

// The settings file is written whole at every write: a run of pushes is
// written once, after kWriteDelay; taking up another event writes the held
// one's record first, and the end of the object (the quit) writes the last.
TEST(SeenIds, WritesAreGatheredAndNoneIsLost)
{
    jukora::test::TestPreferences preferences;
    const QString a = QStringLiteral("evt-a"), b = QStringLiteral("evt-b");
    const auto stored = [&](const QString &event) {
        const QString key = QStringLiteral("seen_") + event;
        return preferences.store().contains(key) ? std::optional(readStoredIds(preferences.store(), key))
                                                 : std::nullopt;
    };
    ManualScheduler clock;
    {
        SeenIds seen(preferences.store(), clock, QStringLiteral("seen_"));
        seen.see(a, {1});
        seen.see(a, {1, 2});
        seen.see(a, {1, 2, 3});
        EXPECT_EQ(clock.pendingCount(), 1u);
        clock.advance(SeenIds::kWriteDelay - 1ms);
        EXPECT_EQ(stored(a), std::nullopt);
        clock.advance(1ms);
        EXPECT_EQ(stored(a), (QSet<qint64> {1, 2, 3}));

        seen.see(a, {1, 2, 3, 4});
        seen.see(b, {10});
        EXPECT_EQ(stored(a), (QSet<qint64> {1, 2, 3, 4}));
        EXPECT_EQ(stored(b), std::nullopt);
        seen.see(b, {10, 11});
    }
    EXPECT_EQ(stored(b), (QSet<qint64> {10, 11}));
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(stored(a), (QSet<qint64> {1, 2, 3, 4}));
}
