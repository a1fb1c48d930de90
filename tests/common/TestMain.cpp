// Shared main of every test executable: a Qt application on the offscreen
// platform (unless JUKORA_TEST_PLATFORM names another), the raw-line log handler, then GoogleTest.
#include "platform/Log.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // JUKORA_TEST_PLATFORM=xcb runs on a display instead (the desktop checks
    // under Xvfb, and a look at the layouts).
    const QByteArray platform = qgetenv("JUKORA_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // Nothing a test does may touch the user's real settings or data folders.
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("JukoraTests"));
    jukora::log::installHandler();
    return RUN_ALL_TESTS();
}
