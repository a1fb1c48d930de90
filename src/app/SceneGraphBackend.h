#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// What the child's answer depends on besides the display server: the OpenGL
// driver files in these folders (name, size and time of change of each file
// whose name starts with one of the prefixes; every file where the prefixes
// are empty) and the GPUs' device nodes. A driver installed, upgraded or
// removed, or a GPU added, changes it.
QByteArray driverFingerprint(const QList<QPair<QString, QStringList>> &folders, const QString &deviceFolder);

// The key an answer is kept under: the display the application will open
// (QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE as the
// environment has them now), the boot (a display server restarted with
// another driver gets a new key at the latest with the next boot) and the
// driver fingerprint of the system's OpenGL libraries.
QByteArray probeKey();

// Whether the child's answer is worth keeping: the platform's line and a
// renderer's line, neither empty. An answer without a renderer (no display
// yet, no OpenGL) is asked again at the next start.
bool isKeepableProbeAnswer(const QByteArray &answer);

// The child's answer kept between starts in `file`, valid for one key.
// Empty when the file is missing, is no regular file of this user (a link, a
// FIFO: read without waiting), was written for another key or holds no
// keepable answer. Stored only as such a file, and only a keepable answer.
QByteArray cachedProbeAnswer(const QString &file, const QByteArray &key);
void storeProbeAnswer(const QString &file, const QByteArray &key, const QByteArray &answer);

// Call before the application object, with the arguments it will get. Where
// the renderer is ours to choose, a child process opens the display as the
// application will and reads the OpenGL renderer (so the driver it loads
// stays out of this process); on a software rasteriser Qt Quick is switched
// to its software renderer and, on X11, Qt's OpenGL integration is left out.
// The answer is kept in the user's cache folder for the next start on the
// same display and driver, which then forks no child (the child costs more
// than a second on a machine without a GPU: it loads the driver's compiler).
// Returns the line the start logs ("" when nothing was read).
QString chooseSceneGraphBackend(int argc, char *argv[]);

} // namespace jukora::app
