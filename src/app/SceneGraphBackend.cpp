#include "app/SceneGraphBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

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

} // namespace

QString chooseSceneGraphBackend(int argc, char *argv[])
{
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")
        || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    if (!rendererIsOursToChoose(chosen, qEnvironmentVariable("QT_QPA_PLATFORM")))
        return {};
    const QList<QByteArray> answer = probeInChild(argc, argv).split('\n');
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
