// Which renderer Qt Quick draws with: software where the only OpenGL is a
// rasteriser on the CPU, and only where the choice is the application's; the
// answer kept between starts for the same display and driver.

#include "app/SceneGraphBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
