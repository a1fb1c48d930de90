#include "app/SceneGraphBackend.h"

#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jukora::app {

bool isSoftwareRasterizer(const QByteArray &glRenderer)
{
    const QByteArray name = glRenderer.toLower();
    // Mesa's rasterisers: llvmpipe, softpipe, the old "Software Rasterizer"
    // and OpenSWR ("SWR (LLVM …)").
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer")
        || name.startsWith("swr ") || name == "swr";
}

bool rendererIsOursToChoose(bool chosenByEnvironment, const QString &platform)
{
    return !chosenByEnvironment && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

constexpr int kProbeGiveUpMs = 10'000;

// In the child: the platform's name and GL_RENDERER ("" when no OpenGL
// context can be made), one line each.
QByteArray probeHere(int argc, char *argv[])
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QGuiApplication app(argc, argv);
    QByteArray renderer;
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (context.create()) {
        surface.setFormat(context.format());
        surface.create();
        if (surface.isValid() && context.makeCurrent(&surface)) {
            if (const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)))
                renderer = name;
            context.doneCurrent();
        }
    }
    return QGuiApplication::platformName().toUtf8() + '\n' + renderer + '\n';
}

// The child's answer; empty when it gave none in time (no display: the
// application's own start then reports it).
QByteArray probeInChild(int argc, char *argv[])
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return {};
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const QByteArray answer = probeHere(argc, argv);
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    pollfd readable {pipeEnds[0], POLLIN, 0};
    char buffer[512];
    while (::poll(&readable, 1, kProbeGiveUpMs) > 0) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    ::kill(child, SIGKILL); // gone already unless it hung
    ::waitpid(child, nullptr, 0);
    return answer;
}

// Between the key and the answer in the kept file.
constexpr char kAnswerLine[] = "answer\n";

// The kept file holds a key of a few hundred bytes and two short lines.
constexpr qint64 kProbeFileCap = 64 * 1024;

QString probeCacheFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/jukora/renderer-probe");
}

} // namespace

QByteArray probeKey()
{
    QByteArray key = "renderer probe 1\n";
    for (const char *variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE"})
        key += variable + QByteArray("=") + qgetenv(variable) + '\n';
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (boot.open(QIODevice::ReadOnly))
        key += "boot=" + boot.readAll().trimmed() + '\n';
    // Debian's multiarch folder, where Qt's own libraries are, holds the
    // OpenGL vendor libraries (GLVND's libGLX_/libEGL_<vendor>) and Mesa's
    // drivers below it.
    const QString libraries = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
    const QStringList vendors {QStringLiteral("libGLX"),       QStringLiteral("libEGL"),
                               QStringLiteral("libGL."),       QStringLiteral("libgallium"),
                               QStringLiteral("libnvidia-gl"), QStringLiteral("libnvidia-egl")};
    key += driverFingerprint({{libraries, vendors},
                              {libraries + QStringLiteral("/dri"), {}},
                              {QStringLiteral("/usr/share/glvnd/egl_vendor.d"), {}}},
                             QStringLiteral("/dev/dri"));
    return key;
}

QByteArray driverFingerprint(const QList<QPair<QString, QStringList>> &folders, const QString &deviceFolder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &[folder, prefixes] : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString name = file.fileName();
            if (!prefixes.isEmpty()
                && std::none_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return name.startsWith(p); }))
                continue;
            // A link (libGLX_mesa.so.0 → …) is described by what it points to.
            const QFileInfo target(file.canonicalFilePath());
            hash.addData(QStringLiteral("%1/%2 %3 %4 %5\n")
                             .arg(folder, name, target.fileName())
                             .arg(target.size())
                             .arg(target.lastModified().toMSecsSinceEpoch())
                             .toUtf8());
        }
    }
    hash.addData(QDir(deviceFolder).entryList(QDir::System | QDir::Files, QDir::Name).join(QLatin1Char(' ')).toUtf8());
    return "drivers=" + hash.result().toHex() + '\n';
}

bool isKeepableProbeAnswer(const QByteArray &answer)
{
    // The platform's line and the renderer's, as the child writes them.
    if (answer.count('\n') != 2 || !answer.endsWith('\n'))
        return false;
    const qsizetype end = answer.indexOf('\n');
    return end > 0 && answer.size() - end - 1 > 1;
}

QByteArray cachedProbeAnswer(const QString &file, const QByteArray &key)
{
    QFile cache;
    if (file.isEmpty() || platform::openOwnFile(cache, file, kProbeFileCap))
        return {};
    const QByteArray text = cache.read(kProbeFileCap);
    const QByteArray head = key + kAnswerLine;
    if (!text.startsWith(head))
        return {};
    const QByteArray answer = text.mid(head.size());
    return isKeepableProbeAnswer(answer) ? answer : QByteArray();
}

void storeProbeAnswer(const QString &file, const QByteArray &key, const QByteArray &answer)
{
    if (file.isEmpty() || !isKeepableProbeAnswer(answer) || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    platform::writeOwnFile(file, key + kAnswerLine + answer);
}

QString chooseSceneGraphBackend(int argc, char *argv[])
{
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")
        || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    if (!rendererIsOursToChoose(chosen, qEnvironmentVariable("QT_QPA_PLATFORM")))
        return {};
    const QString cacheFile = probeCacheFile();
    const QByteArray key = probeKey();
    QByteArray probed = cachedProbeAnswer(cacheFile, key);
    if (probed.isEmpty()) {
        probed = probeInChild(argc, argv);
        // Only a renderer read is kept: a display that was not there yet is asked again next time.
        storeProbeAnswer(cacheFile, key, probed);
    }
    const QList<QByteArray> answer = probed.split('\n');
    if (answer.size() < 2)
        return {};
    const QString platform = QString::fromUtf8(answer.at(0));
    const QByteArray renderer = answer.at(1);
    if (!rendererIsOursToChoose(false, platform) || !isSoftwareRasterizer(renderer))
        return renderer.isEmpty() ? QString() : QStringLiteral("OpenGL: %1").arg(QString::fromUtf8(renderer));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Nothing else in the application draws with OpenGL (the web engine
    // composites in software with Qt Quick).
    if (platform == QLatin1String("xcb"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    return QStringLiteral("OpenGL is a software rasteriser (%1): Qt Quick draws in software")
        .arg(QString::fromUtf8(renderer));
}

} // namespace jukora::app
