// Giving back a left screen's memory: once the screens settle, one release.

#include "app/ScreenMemory.h"
#include "live/ManualScheduler.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace jukora;
using namespace std::chrono_literals;

TEST(ScreenMemory, ReleasesOnceAfterTheScreensSettle)
{
    QQmlEngine engine;
    live::test::ManualScheduler clock;
    {
        app::ScreenMemory memory(engine, clock);
        memory.screenLeft();
        clock.advance(app::ScreenMemory::kSettleTime - 1ms);
        memory.screenLeft(); // flipped on before the first settled: its wait starts again
        clock.advance(app::ScreenMemory::kSettleTime - 1ms);
        EXPECT_EQ(memory.releases(), 0);
        clock.advance(1ms);
        EXPECT_EQ(memory.releases(), 1);
        clock.advance(app::ScreenMemory::kSettleTime * 2);
        EXPECT_EQ(memory.releases(), 1);

        // Gone with a release pending: nothing runs on its behalf later.
        memory.screenLeft();
    }
    clock.advance(app::ScreenMemory::kSettleTime * 2);
}
