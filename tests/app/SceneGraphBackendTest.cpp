// Which renderer Qt Quick draws with: software where the only OpenGL is a
// rasteriser on the CPU, and only where the choice is the application's; the
// answer kept between starts for the same display and driver.

#include "app/SceneGraphBackend.h"

#include "Waits.h"

#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace jukora;

TEST(SceneGraphBackend, SoftwareOnlyForRasterisersOnTheCpu)
{
    struct Case {
        const char *renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 11.0.1, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl", false},
        {"Swrve GPU", false}, // a name that only starts like one
        {"", false},          // no OpenGL read: Qt's own choice stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(app::isSoftwareRasterizer(c.renderer), c.software);
    }
}

TEST(SceneGraphBackend, TheEnvironmentsAndHeadlessPlatformsChoiceStays)
{
    EXPECT_TRUE(app::rendererIsOursToChoose(false, QStringLiteral("xcb")));
    EXPECT_TRUE(app::rendererIsOursToChoose(false, QStringLiteral("wayland")));
    EXPECT_FALSE(app::rendererIsOursToChoose(true, QStringLiteral("xcb")));
    EXPECT_FALSE(app::rendererIsOursToChoose(false, QStringLiteral("offscreen")));
    EXPECT_FALSE(app::rendererIsOursToChoose(false, QStringLiteral("minimal")));
}

// The renderer read by the child is kept for the next start on the same
// display and driver: a driver file added, upgraded or removed, or another
// GPU, makes another key, and an answer kept for another key is not used.
TEST(SceneGraphBackend, TheKeptAnswerHoldsForTheSameDisplayAndDriverOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString libraries = folder.filePath(QStringLiteral("lib"));
    const QString devices = folder.filePath(QStringLiteral("dev"));
    QDir().mkpath(libraries + QStringLiteral("/dri"));
    QDir().mkpath(devices);
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(libraries + QStringLiteral("/libGLX_mesa.so.0"), "mesa 22");
    write(libraries + QStringLiteral("/libQt6Core.so.6"), "qt");
    write(libraries + QStringLiteral("/dri/swrast_dri.so"), "llvmpipe");
    const QList<QPair<QString, QStringList>> folders {{libraries, {QStringLiteral("libGLX")}},
                                                     {libraries + QStringLiteral("/dri"), {}}};
    const QByteArray first = app::driverFingerprint(folders, devices);
    EXPECT_EQ(app::driverFingerprint(folders, devices), first);

    // Another library than the driver's changes nothing.
    write(libraries + QStringLiteral("/libQt6Core.so.6"), "qt, newer");
    EXPECT_EQ(app::driverFingerprint(folders, devices), first);
    // The driver upgraded (its size), a driver added, a GPU's device node: each changes it.
    write(libraries + QStringLiteral("/libGLX_mesa.so.0"), "mesa 23.1");
    const QByteArray upgraded = app::driverFingerprint(folders, devices);
    EXPECT_NE(upgraded, first);
    write(libraries + QStringLiteral("/dri/iris_dri.so"), "iris");
    const QByteArray added = app::driverFingerprint(folders, devices);
    EXPECT_NE(added, upgraded);
    write(devices + QStringLiteral("/renderD128"), "");
    EXPECT_NE(app::driverFingerprint(folders, devices), added);

    const QString cache = folder.filePath(QStringLiteral("cache/jukora/renderer-probe"));
    const QByteArray key = "DISPLAY=:0\n" + added;
    const QByteArray answer = "xcb\nllvmpipe (LLVM 15.0.6, 256 bits)\n";
    EXPECT_TRUE(app::cachedProbeAnswer(cache, key).isEmpty()); // nothing kept yet
    app::storeProbeAnswer(cache, key, answer);
    EXPECT_EQ(app::cachedProbeAnswer(cache, key), answer);
    EXPECT_TRUE(app::cachedProbeAnswer(cache, "DISPLAY=:1\n" + added).isEmpty());
    EXPECT_TRUE(app::cachedProbeAnswer(cache, "DISPLAY=:0\n" + upgraded).isEmpty());
    // A file cut short or written by something else is not an answer.
    QFile kept(cache);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray whole = kept.readAll();
    kept.close();
    write(cache, whole.left(whole.size() - 5));
    EXPECT_TRUE(app::cachedProbeAnswer(cache, key).isEmpty());
    write(cache, whole + "more\n");
    EXPECT_TRUE(app::cachedProbeAnswer(cache, key).isEmpty());
}

// Only an answer with a platform and a renderer is kept: one read before the
// display was there (no renderer) is asked again at the next start, and a
// kept file holding one is no answer.
TEST(SceneGraphBackend, AnAnswerWithoutARendererIsNotKept)
{
    const struct {
        const char *answer;
        bool keepable;
    } cases[] = {
        {"xcb\nllvmpipe (LLVM 15.0.6, 256 bits)\n", true},
        {"xcb\nX\n", true},   // the shortest renderer
        {"x\nllvmpipe\n", true}, // and the shortest platform
        {"xcb\n\n", false},   // no renderer: no display or no OpenGL yet
        {"\nllvmpipe\n", false},
        {"xcb\nllvmpipe", false},
        {"xcb\nllvmpipe\nmore\n", false},
        {"", false},
    };
    QTemporaryDir folder;
    const QString cache = folder.filePath(QStringLiteral("jukora/renderer-probe"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(app::isKeepableProbeAnswer(c.answer), c.keepable);
        QFile::remove(cache);
        app::storeProbeAnswer(cache, "key\n", c.answer);
        EXPECT_EQ(QFileInfo::exists(cache), c.keepable);
        EXPECT_EQ(app::cachedProbeAnswer(cache, "key\n"), c.keepable ? QByteArray(c.answer) : QByteArray());
        // Written by an older version or by hand: read as no answer all the same.
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("key\nanswer\n") + c.answer);
        file.close();
        EXPECT_EQ(app::cachedProbeAnswer(cache, "key\n"), c.keepable ? QByteArray(c.answer) : QByteArray());
    }
}

// The answer holds for the display the application opens: another display
// server, display or platform asks the child again.
TEST(SceneGraphBackend, TheKeptAnswerIsKeyedByTheDisplay)
{
    const char *variables[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE"};
    QList<QByteArray> kept;
    for (const char *variable : variables)
        kept.append(qgetenv(variable));
    const QByteArray key = app::probeKey();
    EXPECT_EQ(app::probeKey(), key);
    for (const char *variable : variables) {
        SCOPED_TRACE(variable);
        const QByteArray before = qgetenv(variable);
        qputenv(variable, before + "-other");
        EXPECT_NE(app::probeKey(), key);
        qputenv(variable, before);
    }
    for (int i = 0; i < int(std::size(variables)); ++i) {
        if (kept.at(i).isNull())
            qunsetenv(variables[i]);
        else
            qputenv(variables[i], kept.at(i));
    }
    EXPECT_EQ(app::probeKey(), key);
}

namespace {

// Reads the kept answer on a thread; when it has not come back by the
// deadline, a writer opens the FIFO so the reader is freed, and the read
// counts as hung.
bool readsWithoutWaiting(const QString &cache, const QString &fifo)
{
    std::atomic<bool> done {false};
    std::thread reader([&] {
        app::cachedProbeAnswer(cache, "key\n");
        done = true;
    });
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, jukora::test::kGiveUpMs);
    if (!returned) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    reader.join();
    return returned;
}

} // namespace

// The kept answer is read and written only as a regular file of ours: a FIFO
// at its path or a link to one does not hold up the start, a link (even one
// leading nowhere) is neither read nor written through, and only the cap's
// worth of file is read.
TEST(SceneGraphBackend, TheKeptAnswerIsOnlyARegularFileOfOurs)
{
    QTemporaryDir folder;
    const QString cache = folder.filePath(QStringLiteral("renderer-probe"));
    const QByteArray answer = "xcb\nllvmpipe\n";
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A FIFO at the path, then a link to one: no wait, no answer, nothing written.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0);
    EXPECT_TRUE(readsWithoutWaiting(cache, cache));
    app::storeProbeAnswer(cache, "key\n", answer);
    EXPECT_FALSE(QFileInfo(cache).isFile());
    QFile::remove(cache);
    ASSERT_TRUE(QFile::link(fifo, cache));
    EXPECT_TRUE(readsWithoutWaiting(cache, fifo));
    QFile::remove(cache);

    // A link leading nowhere: nothing is made where it points.
    const QString nowhere = folder.filePath(QStringLiteral("nowhere"));
    ASSERT_TRUE(QFile::link(nowhere, cache));
    app::storeProbeAnswer(cache, "key\n", answer);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_TRUE(QFileInfo(cache).isSymLink());
    // A link to a file holding an answer: not read.
    QFile elsewhere(nowhere);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("key\nanswer\n" + answer);
    elsewhere.close();
    EXPECT_TRUE(app::cachedProbeAnswer(cache, "key\n").isEmpty());
    QFile::remove(cache);

    // Our own file, up to the cap: a key that fills it exactly is read, one byte more is not.
    const qsizetype cap = 64 * 1024;
    const QByteArray fill = QByteArray(cap - qsizetype(sizeof "answer\n" - 1) - answer.size() - 1, 'k') + '\n';
    app::storeProbeAnswer(cache, fill, answer);
    ASSERT_EQ(QFileInfo(cache).size(), cap);
    EXPECT_EQ(app::cachedProbeAnswer(cache, fill), answer);
    const QByteArray over = 'k' + fill;
    app::storeProbeAnswer(cache, over, answer);
    ASSERT_EQ(QFileInfo(cache).size(), cap + 1);
    EXPECT_TRUE(app::cachedProbeAnswer(cache, over).isEmpty());
}
