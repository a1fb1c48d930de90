// The designer's preview in Qt WebEngine: the page shows in the web view, and
// a widget in the custom position, dragged in the page, reports its new place
// over the web channel into the designer's configuration. The only test that
// starts the web engine; as root it runs with the engine's sandbox off (set
// by the test's environment, never by the application).
#include "LiveObjectsRig.h"
#include "live/EventSession.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"

#include "live/OverlayFeed.h"

#include "overlay/OverlayPreviewPane.h"
#include "overlay/OverlayServer.h"
#include "overlay/OverlayView.h"
#include "platform/Log.h"
#include "WebViewTestMain.h"
#include "Waits.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;
using namespace jukora::overlay;

Q_IMPORT_QML_PLUGIN(Jukora_OverlayPlugin)

TEST(OverlayPreviewWeb, ADraggedWidgetReportsItsPlaceOverTheWebChannel)
{
    LiveObjectsRig rig;
    OverlayServer server;
    AppSettings settings = LiveObjectsRig::defaultSettings();
    OverlayConfig config;
    config.nowPlayingPosition = WidgetPosition::custom;
    settings.overlayConfigData = json::encodeToBytes(config);
    rig.make(settings);
    OverlayFeed feed({server, *rig.settings, *rig.session, *rig.messageStore});
    OverlayView view;
    view.setOverlayFeed(&feed);
    view.loadOnAppear();
    ASSERT_EQ(view.config().nowPlayingPosition, WidgetPosition::custom);

    jukora::log::Capture log; // the page's script errors reach the log
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Jukora/Overlay/OverlayPreviewPane.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("designer"), QVariant::fromValue(&view)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1280, 900);
    auto *item = qobject_cast<QQuickItem *>(object.get());
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 900));
    window.show();
    auto *pane = object->property("model").value<OverlayPreviewPane *>();
    ASSERT_TRUE(pane);
    // A test event while the page is still loading (as the automatic preview
    // sends one at its start) is dropped without a script error.
    live::OverlayEvent early;
    early.type = live::OverlayEventType::nowPlaying;
    early.title = QStringLiteral("Early");
    Q_EMIT pane->scriptRequested(OverlayPreviewPane::eventScript(early));

    // Drag the widget in the page once the host is attached (the handle exists).
    const QString drag = QStringLiteral(
        "(function () {"
        "  var e = document.getElementById('w-nowplaying');"
        "  if (!e || e.lastChild.style.cursor !== 'se-resize') return;"
        "  var r = e.getBoundingClientRect();"
        "  var x = r.left + r.width / 2, y = r.top + r.height / 2;"
        "  e.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, clientX: x, clientY: y}));"
        "  document.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: x + 600, clientY: y - 500}));"
        "  document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true, clientX: x + 600, clientY: y - 500}));"
        "})();");
    const bool moved = QTest::qWaitFor(
        [&] {
            Q_EMIT pane->scriptRequested(drag);
            QTest::qWait(200);
            return view.config().nowPlayingCustomX != config.nowPlayingCustomX;
        },
        jukora::test::kGiveUpMs);
    ASSERT_TRUE(moved) << "no position came back from the page";
    const double x = view.config().nowPlayingCustomX;
    const double y = view.config().nowPlayingCustomY;
    EXPECT_GT(x, config.nowPlayingCustomX);
    EXPECT_LT(y, config.nowPlayingCustomY);
    // Snapped to the page's 2.5 % grid.
    EXPECT_DOUBLE_EQ(x / 2.5, std::round(x / 2.5));
    EXPECT_DOUBLE_EQ(y / 2.5, std::round(y / 2.5));
    EXPECT_EQ(feed.overlayConfig().nowPlayingCustomX, x);

    // The page's own scripts ran without an error up to here. (The probe below
    // opens a second channel client on the same transport, which takes the
    // answers still owed to the page's client: its complaints are the probe's.)
    EXPECT_FALSE(log.contains(QStringLiteral("is not a function"))) << log.lines().join(QLatin1Char('\n')).toStdString();

    // The page's channel object offers the drag report and nothing of the pane
    // behind it (no designer, no file reading, no test events): a probe that
    // finds none of them reports a place the drag cannot produce.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    ASSERT_TRUE(client.open(QIODevice::ReadOnly));
    const QString probe = QStringLiteral("(function () {\n") + QString::fromUtf8(client.readAll())
        + QStringLiteral("\nnew QWebChannel(qt.webChannelTransport, function (channel) {\n"
                         "  var p = channel.objects.preview;\n"
                         "  var reached = ['designer', 'setLogoFromFile', 'sendTestNowPlaying', 'render', 'appear',"
                         "                 'pageUrl', 'setDesigner'].filter(function (k) { return p[k] !== undefined; });\n"
                         "  if (reached.length === 0)\n"
                         "    p.positionUpdate({widget: 'w-nowplaying', x: 12.5, y: 87.5});\n"
                         "});\n})();\n");
    Q_EMIT pane->scriptRequested(probe);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.config().nowPlayingCustomX == 12.5; }, jukora::test::kGiveUpMs))
        << "the page's channel object reaches more than the drag report";
}

int main(int argc, char **argv)
{
    return jukora::test::runWebViewTests(argc, argv, [] { OverlayPreviewPane::setWebViewAvailable(true); });
}
