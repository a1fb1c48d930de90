// Shared main of every test executable: a Qt application on the offscreen
// platform, the raw-line log handler, then GoogleTest.
#include "platform/Log.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("JukoraTests"));
    jukora::log::installHandler();
    return RUN_ALL_TESTS();
}
