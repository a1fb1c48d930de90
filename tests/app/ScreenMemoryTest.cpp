// Giving back a left screen's memory: once the screens settle, one release;
// an idle library's code pages given back to the system.

#include "app/ScreenMemory.h"
#include "live/ManualScheduler.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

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

namespace {

// The resident kB of this process's mappings of `path`, read-only and written apart.
struct Resident {
    qint64 readOnly = 0;
    qint64 written = 0;
};
Resident residentOf(const QString &path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    Resident resident;
    if (!smaps.open(QIODevice::ReadOnly))
        return resident;
    qint64 *current = nullptr;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(0).contains('-'))
            current = fields.at(5) == path.toLocal8Bit() ? (fields.at(1).contains('w') ? &resident.written : &resident.readOnly)
                                                        : nullptr;
        else if (current && line.startsWith("Rss:"))
            *current += fields.value(1).toLongLong();
    }
    return resident;
}

} // namespace

// A library's code is given back to the system while nothing uses it: the
// resident pages of the read-only mappings of a file go, a mapping the
// process wrote to keeps its own pages.
TEST(ScreenMemory, PagesOutAFilesReadOnlyMappings)
{
    // Next to the test, on a disk: a file in memory (tmpfs) has no disk to be read from again.
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/page-out-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    struct statfs where {};
    ASSERT_EQ(::statfs(qPrintable(folder.path()), &where), 0);
    if (where.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the test folder is in memory (tmpfs)";
    const QString path = folder.filePath(QStringLiteral("libPagedOut.so"));
    constexpr qint64 kSize = 8 * 1024 * 1024;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(kSize, 'x')), kSize);
        file.flush();
        ::fsync(file.handle()); // clean pages: a dirty page would first have to be written
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const long page = ::sysconf(_SC_PAGESIZE);
    auto *code = static_cast<volatile char *>(::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, file.handle(), 0));
    auto *data = static_cast<volatile char *>(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
    ASSERT_NE(code, MAP_FAILED);
    ASSERT_NE(data, MAP_FAILED);
    long sum = 0;
    for (qint64 at = 0; at < kSize; at += page) {
        sum += code[at];
        data[at] = 'y';
    }
    EXPECT_GT(sum, 0);
    const Resident before = residentOf(path);
    ASSERT_GE(before.readOnly, kSize / 1024 * 9 / 10);

    EXPECT_EQ(app::ScreenMemory::pageOutFileMappings(QByteArray()), 0);
    EXPECT_EQ(app::ScreenMemory::pageOutFileMappings("libPagedOut.so"), kSize);

    const Resident after = residentOf(path);
    EXPECT_LT(after.readOnly, before.readOnly / 4) << "kB resident before: " << before.readOnly;
    EXPECT_EQ(after.written, before.written);
    // Read again when used.
    EXPECT_EQ(code[kSize - 1], 'x');
    ::munmap(const_cast<char *>(code), kSize);
    ::munmap(const_cast<char *>(data), kSize);
}
