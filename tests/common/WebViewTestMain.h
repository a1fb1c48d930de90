#pragma once

// The main of a test that shows a real web view: web engine set up before the
// application, a private configuration and cache, Basic controls. Such tests
// run on the platform the environment gives (they need a display or
// offscreen with GL), not through the shared offscreen main.

#include "platform/Log.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <gtest/gtest.h>

#include <functional>

namespace jukora::test {

// `beforeApplication` runs after the web engine is set up and before the
// application exists (switches such as a pane's web view availability).
inline int runWebViewTests(int argc, char **argv, const std::function<void()> &beforeApplication = {})
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
    testing::InitGoogleTest(&argc, argv);
    QtWebEngineQuick::initialize();
    if (beforeApplication)
        beforeApplication();
    QGuiApplication app(argc, argv);
    jukora::log::installHandler();
    return RUN_ALL_TESTS();
}

} // namespace jukora::test
