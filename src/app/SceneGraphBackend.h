#pragma once

#include <QByteArray>
#include <QString>

namespace jukora::app {

// Which renderer Qt Quick draws the windows with. Where the only OpenGL is
// a rasteriser that runs on the CPU (Mesa's llvmpipe on a machine without a
// usable GPU, or under Xvfb), Qt Quick's software renderer draws the same
// screens with far less memory: no GL textures and buffers per window, no
// render thread per window, and on X11 no OpenGL driver in the process at all
// (loading llvmpipe alone keeps some 50 MB of its compiler resident).

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasteriser on the CPU.
bool isSoftwareRasterizer(const QByteArray &glRenderer);

// Whether the renderer is the application's to choose: not when the
// environment already chose one (QT_QUICK_BACKEND, QSG_RHI_BACKEND) or the
// platform draws nothing on a screen (offscreen, minimal: Qt chooses there).
bool rendererIsOursToChoose(bool chosenByEnvironment, const QString &platform);

// Call before the application object, with the arguments it will get. Where
// the renderer is ours to choose, a child process opens the display as the
// application will and reads the OpenGL renderer (so the driver it loads
// stays out of this process); on a software rasteriser Qt Quick is switched
// to its software renderer and, on X11, Qt's OpenGL integration is left out.
// Returns the line the start logs ("" when nothing was read).
QString chooseSceneGraphBackend(int argc, char *argv[]);

} // namespace jukora::app
