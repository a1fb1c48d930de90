// What the console has seen of each event's lists, kept across a restart.

#include "ManualScheduler.h"
#include "TestPreferences.h"
#include "Waits.h"

#include "live/SeenIds.h"
#include "model/Json.h"
#include "model/StoredIds.h"
#include "platform/OwnFileWriter.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <optional>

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

// The record in an event's file; none without a file.
std::optional<QSet<qint64>> inFile(const SeenIds &seen, const QString &event)
{
    QFile file(seen.fileOf(event));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const json::Result<QList<qint64>> ids = json::decode<QList<qint64>>(file.readAll());
    return ids ? std::optional(setOf(*ids)) : std::nullopt;
}

// One run of the application: its writer and the record over the test's preferences.
struct AppRun {
    explicit AppRun(jukora::test::TestPreferences &preferences,
                    platform::OwnFileWriter::Write write = platform::writeOwnFile)
        : writer(std::move(write))
        , seen(preferences.store(), writer, clock, QStringLiteral("seen_"))
    {
    }
    ManualScheduler clock;
    platform::OwnFileWriter writer;
    SeenIds seen;
};

} // namespace

// News are the ids not in the event's last list; each event has its own
// record, read again by the next run; a list loaded without news starts only
// an event that has none.
TEST(SeenIds, EachEventKeepsItsLastListAcrossARestart)
{
    jukora::test::TestPreferences preferences;
    const QString a = QStringLiteral("evt-a"), b = QStringLiteral("evt/b ü");
    {
        AppRun run(preferences);
        SeenIds &seen = run.seen;
        EXPECT_EQ(seen.see(a, {1, 2}), (QSet<qint64> {1, 2}));
        EXPECT_EQ(seen.see(a, {1, 2, 3}), QSet<qint64> {3});
        seen.start(b, {10, 11});          // never seen: the loaded list is seen
        EXPECT_EQ(seen.see(b, {10, 11, 12}), QSet<qint64> {12});
        seen.start(a, {1, 2, 3, 4, 5});   // seen before: its record stays
        EXPECT_EQ(seen.ids(), (QSet<qint64> {1, 2, 3}));
        EXPECT_EQ(seen.see(QString(), {7}), QSet<qint64> {7}); // no event: kept for this run only
        EXPECT_TRUE(seen.see(QString(), {7}).isEmpty());
    }
    preferences.reopen();
    AppRun run(preferences);
    EXPECT_EQ(inFile(run.seen, QString()), std::nullopt);
    EXPECT_EQ(run.seen.fileOf(b).section(QLatin1Char('/'), -1), QStringLiteral("seen_evt%2Fb%20%C3%BC.json"));
    EXPECT_EQ(run.seen.see(a, {2, 3, 4, 5}), (QSet<qint64> {4, 5})); // 1 is gone from the list: forgotten
    EXPECT_EQ(run.seen.see(b, {10, 11, 12}), QSet<qint64> {});
    run.writer.finish();
    EXPECT_EQ(inFile(run.seen, a), (QSet<qint64> {2, 3, 4, 5}));
    // Nothing of it went into the preferences file.
    EXPECT_TRUE(preferences.store().keys().filter(QStringLiteral("seen_")).isEmpty());
}

// A list longer than what is kept: the highest ids stay.
TEST(SeenIds, KeepsAtMostTheHighestIds)
{
    for (const qsizetype count : {SeenIds::kMaxStored, SeenIds::kMaxStored + 1}) {
        SCOPED_TRACE(count);
        jukora::test::TestPreferences preferences;
        const QString event = QStringLiteral("evt");
        const QList<qint64> ids = range(1, count);
        {
            AppRun run(preferences);
            run.seen.see(event, ids);
        }
        AppRun again(preferences);
        EXPECT_EQ(inFile(again.seen, event), setOf(range(count - SeenIds::kMaxStored + 1, SeenIds::kMaxStored)));
        EXPECT_EQ(again.seen.see(event, ids).size(), count - SeenIds::kMaxStored);
    }
}

// The same event joined again in one run (a reconnect) keeps what this run
// saw of it, though nothing was written yet: what arrived meanwhile is news.
TEST(SeenIds, AReconnectInTheSameRunKeepsWhatWasSeen)
{
    jukora::test::TestPreferences preferences;
    AppRun run(preferences);
    const QString event = QStringLiteral("evt");
    EXPECT_EQ(run.seen.see(event, {1, 2}), (QSet<qint64> {1, 2}));
    run.seen.start(event, {1, 2, 3});
    EXPECT_EQ(run.seen.see(event, {1, 2, 3}), QSet<qint64> {3});
}

// A run of pushes is handed to the writer once, after kWriteDelay; taking up
// another event hands the held one's record first, and the end of the
// object (the quit) hands the last, which its writer writes before it goes.
TEST(SeenIds, WritesAreGatheredAndNoneIsLost)
{
    jukora::test::TestPreferences preferences;
    const QString a = QStringLiteral("evt-a"), b = QStringLiteral("evt-b");
    int writes = 0;
    const auto counted = [&writes](const QString &path, const QByteArray &bytes) {
        ++writes;
        return platform::writeOwnFile(path, bytes);
    };
    ManualScheduler clock;
    platform::OwnFileWriter writer(counted);
    std::optional<SeenIds> seen(std::in_place, preferences.store(), writer, clock, QStringLiteral("seen_"));
    const auto stored = [&](const QString &event) {
        writer.finish();
        return inFile(*seen, event);
    };
    seen->see(a, {1});
    seen->see(a, {1, 2});
    seen->see(a, {1, 2, 3});
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(SeenIds::kWriteDelay - 1ms);
    EXPECT_EQ(stored(a), std::nullopt);
    clock.advance(1ms);
    EXPECT_EQ(stored(a), (QSet<qint64> {1, 2, 3}));
    EXPECT_EQ(writes, 1);

    seen->see(a, {1, 2, 3, 4});
    seen->see(b, {10});
    EXPECT_EQ(stored(a), (QSet<qint64> {1, 2, 3, 4}));
    EXPECT_EQ(stored(b), std::nullopt);
    seen->see(b, {10, 11});
    const QString fileOfB = seen->fileOf(b);
    seen.reset();
    writer.finish();
    EXPECT_EQ(clock.pendingCount(), 0u);
    QFile file(fileOfB);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[10,11]"));
    EXPECT_EQ(writes, 3);
}

// The application's thread hands the record over and goes on while the disk
// write waits on the writer's own thread; taking the event up again meanwhile
// reads the record handed over, not the file's older one.
TEST(SeenIds, TheRecordIsWrittenOffTheCallersThread)
{
    jukora::test::TestPreferences preferences;
    const QString a = QStringLiteral("evt-a"), b = QStringLiteral("evt-b");
    QSemaphore disk;
    std::atomic<QThread *> writtenOn = nullptr;
    AppRun run(preferences, [&](const QString &path, const QByteArray &bytes) {
        writtenOn = QThread::currentThread();
        disk.acquire(); // the disk takes its time
        return platform::writeOwnFile(path, bytes);
    });
    const auto noDiskLeftWaiting = qScopeGuard([&disk] { disk.release(100); });
    run.seen.see(a, {1, 2});
    run.clock.advance(SeenIds::kWriteDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writtenOn != nullptr; }, jukora::test::kGiveUpMs));
    EXPECT_NE(writtenOn.load(), QThread::currentThread());
    EXPECT_EQ(inFile(run.seen, a), std::nullopt); // still on its way

    run.seen.see(a, {1, 2, 3});
    run.seen.see(b, {10}); // hands a's newer record over, behind the one being written
    EXPECT_EQ(run.seen.see(a, {1, 2, 3, 4}), QSet<qint64> {4});
    disk.release(4); // a's two records, b's, and a's last at the quit
    run.writer.finish();
    EXPECT_EQ(inFile(run.seen, a), (QSet<qint64> {1, 2, 3}));
}

// A record kept in the preferences by an earlier version is read there once,
// moves to its file and leaves the preferences.
TEST(SeenIds, ARecordKeptInThePreferencesMovesToItsFile)
{
    jukora::test::TestPreferences preferences;
    writeStoredIds(preferences.store(), QStringLiteral("seen_evt"), {1, 2, 3});
    {
        AppRun run(preferences);
        EXPECT_EQ(run.seen.see(QStringLiteral("evt"), {1, 2, 3, 4}), QSet<qint64> {4});
        EXPECT_FALSE(preferences.store().contains(QStringLiteral("seen_evt")));
    }
    preferences.reopen();
    AppRun run(preferences);
    EXPECT_EQ(run.seen.see(QStringLiteral("evt"), {1, 2, 3, 4, 5}), QSet<qint64> {5});
}
