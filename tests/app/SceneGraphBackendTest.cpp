// Which renderer Qt Quick draws with: software where the only OpenGL is a
// rasteriser on the CPU, and only where the choice is the application's.

#include "app/SceneGraphBackend.h"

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
