// What the console has seen of each event's lists, kept across a restart.

#include "TestPreferences.h"

#include "live/SeenIds.h"
#include "model/StoredIds.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace jukora;
using live::SeenIds;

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
        SeenIds seen(preferences.store(), QStringLiteral("seen_"));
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
    SeenIds seen(preferences.store(), QStringLiteral("seen_"));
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
        SeenIds(preferences.store(), QStringLiteral("seen_")).see(event, ids);
        const QSet<qint64> stored = readStoredIds(preferences.store(), QStringLiteral("seen_") + event);
        EXPECT_EQ(stored, setOf(range(count - SeenIds::kMaxStored + 1, SeenIds::kMaxStored)));
        SeenIds again(preferences.store(), QStringLiteral("seen_"));
        EXPECT_EQ(again.see(event, ids).size(), count - SeenIds::kMaxStored);
    }
}
