// The web engine's code given back by a release only while no web view is
// shown: a shown preview keeps its engine's pages, one gone gives them back.
// Its own main: the web engine is set up before the application.
#include "WebViewTestMain.h"

#include "app/ScreenMemory.h"
#include "live/ManualScheduler.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace jukora;

TEST(ScreenMemoryWeb, TheWebEnginesCodeGoesBackOnlyWhileNoWebViewIsShown)
{
    // Where the kernel cannot page out (before Linux 5.4), nothing is given back either way.
    if (app::ScreenMemory::pageOutFileMappings("libQt6Core.so") == 0)
        GTEST_SKIP() << "this kernel does not page out file mappings";
    QQmlEngine engine;
    live::test::ManualScheduler clock;
    app::ScreenMemory memory(engine, clock);
    QQuickWindow window;
    window.resize(400, 300);
    window.show();

    // A preview as the screens hold it: a web view inside a screen's items.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtWebEngine\n"
                      "Item { anchors.fill: parent; Item { anchors.fill: parent; WebEngineView { anchors.fill: parent } } }",
                      QUrl());
    std::unique_ptr<QObject> screen(component.create());
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(screen.get());
    ASSERT_NE(item, nullptr);

    const struct {
        const char *name;
        bool webViewShown;
    } cases[] = {
        {"the screen with the preview shown", true},
        {"the screen left", false},
        {"the preview shown again", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        item->setParentItem(c.webViewShown ? window.contentItem() : nullptr);
        memory.release();
        if (c.webViewShown)
            EXPECT_EQ(memory.webEnginePagedOut(), 0);
        else
            EXPECT_GT(memory.webEnginePagedOut(), 0);
    }
}

int main(int argc, char **argv)
{
    return jukora::test::runWebViewTests(argc, argv);
}
