// Giving back a left screen's memory: once the screens settle, one release;
// and large blocks freed by a worker thread go straight back to the system.

#include "app/ScreenMemory.h"
#include "live/ManualScheduler.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <malloc.h>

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

// An export's frames: 8-MB blocks, each made and freed on a worker thread.
TEST(ScreenMemory, LargeBlocksFreedOnAThreadGoBackToTheSystem)
{
    app::ScreenMemory::returnLargeBlocksToTheSystem();
    constexpr size_t kFrame = 8 * 1024 * 1024;
    const auto frame = [&](size_t *mappedWhileHeld) {
        void *volatile block = std::malloc(kFrame);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kFrame);
        if (mappedWhileHeld)
            *mappedWhileHeld = mallinfo2().hblkhd;
        std::free(block);
    };
    std::thread([&] { frame(nullptr); }).join();
    // The next frame is mapped apart again, not carved from the thread's arena
    // (where its pages would stay resident once freed).
    size_t mapped = 0;
    const size_t mappedBefore = mallinfo2().hblkhd;
    std::thread([&] { frame(&mapped); }).join();
    EXPECT_GE(mapped, mappedBefore + kFrame);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
}
