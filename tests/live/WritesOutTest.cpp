// The writes on their way and the list read for them.

#include "ManualScheduler.h"

#include "live/SchedulerDelay.h"
#include "live/WritesOut.h"

#include <gtest/gtest.h>

using namespace jukora::live;
using namespace jukora::live::test;
using namespace std::chrono_literals;

// Each write is slow on its own once kServerSlow has passed; an answer ends
// only its own write, a list settles every write of its key, and an answer
// after that is not reported.
TEST(WritesOut, EachWriteIsSlowAfterTheLimitAndAListSettlesItsKey)
{
    ManualScheduler clock;
    QStringList slow;
    WritesOut writes(clock, [&slow](const QString &key) { slow << key; });
    const WritesOut::Ticket first = writes.sent(QStringLiteral("a"));
    const WritesOut::Ticket second = writes.sent(QStringLiteral("a"));
    const WritesOut::Ticket other = writes.sent(QStringLiteral("b"));
    EXPECT_EQ(writes.keys(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(writes.isOut(QStringLiteral("a")));
    EXPECT_FALSE(writes.isOut(QStringLiteral("c")));

    clock.advance(kServerSlow - 1ms);
    EXPECT_TRUE(slow.isEmpty());
    EXPECT_FALSE(writes.isSlow(QStringLiteral("a")));
    clock.advance(1ms);
    slow.sort();
    EXPECT_EQ(slow, (QStringList {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(writes.isSlow(QStringLiteral("a")));

    EXPECT_TRUE(writes.answered(first));
    EXPECT_FALSE(writes.answered(first)); // the same answer twice
    EXPECT_TRUE(writes.isOut(QStringLiteral("a")));
    writes.settle(QStringLiteral("a"));
    EXPECT_FALSE(writes.isOut(QStringLiteral("a")));
    EXPECT_FALSE(writes.answered(second));
    EXPECT_EQ(writes.keys(), QStringList {QStringLiteral("b")});
    EXPECT_TRUE(writes.answered(other));
    EXPECT_TRUE(writes.keys().isEmpty());

    // Answered in time: never slow.
    slow.clear();
    const WritesOut::Ticket quick = writes.sent(QStringLiteral("c"));
    EXPECT_TRUE(writes.answered(quick));
    clock.advance(kServerSlow);
    EXPECT_TRUE(slow.isEmpty());
}

// Asked while a read is on its way, one more read follows it, however often
// it was asked; asked again later, it reads again.
TEST(ListReread, OneReadAtATimeAndOneMoreWhenAskedMeanwhile)
{
    ManualScheduler clock;
    int started = 0;
    ListReread reread([&]() -> QCoro::Task<> {
        ++started;
        co_await SchedulerDelay(clock, 10ms);
    });
    reread.ask();
    reread.ask();
    reread.ask();
    EXPECT_EQ(started, 1);
    clock.advance(10ms);
    EXPECT_EQ(started, 2);
    clock.advance(10ms);
    EXPECT_EQ(started, 2);
    EXPECT_FALSE(reread.isReading());
    reread.ask();
    EXPECT_EQ(started, 3);
    clock.advance(10ms);
    EXPECT_FALSE(reread.isReading());
}
