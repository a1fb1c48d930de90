// The editor's phone preview in Qt WebEngine: the page the builder makes for
// a banner shows in the phone's web view, and a new design replaces it. The
// engine runs in one process; as root its sandbox is off (set by the test's
// environment, never by the application).
#include "WebViewTestMain.h"
#include "model/AdHtml.h"
#include "Waits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_AdsPlugin)

namespace {

QQuickItem *findWebView(QQuickItem *item)
{
    if (item->inherits("QQuickWebEngineView"))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findWebView(child))
            return found;
    }
    return nullptr;
}

AdDesign design(const QString &headline)
{
    return {headline, QStringLiteral("bis 23 Uhr"), QStringLiteral("🍹"), AdFontPreset::modern,
            AdBackground::solidColor(QStringLiteral("#112233")), QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"),
            false};
}

// What the page shows, read in the page and handed back through its title:
// the banner's headline, the banner's box and the page's width.
QJsonObject readPage(QQuickItem *web)
{
    const QString script = QStringLiteral(
        "(function () {"
        "  var b = document.querySelector('.banner'), h = document.querySelector('.banner .headline');"
        "  if (!b || !h) return;"
        "  var r = b.getBoundingClientRect();"
        "  document.title = JSON.stringify({headline: h.textContent, top: r.top, height: r.height, width: r.width,"
        "    background: getComputedStyle(b).backgroundColor});"
        "})();");
    QJsonObject seen;
    // Empty when the page never showed a banner.
    (void)QTest::qWaitFor([&] {
        QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, script));
        QTest::qWait(100);
        seen = QJsonDocument::fromJson(web->property("title").toString().toUtf8()).object();
        return !seen.isEmpty();
    }, jukora::test::kGiveUpMs);
    return seen;
}

} // namespace

TEST(AdPreviewWeb, ThePhoneShowsTheBannerPageAndFollowsTheDesign)
{
    EventAd ad;
    ad.displayMode = AdDisplayMode::banner;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdPhonePreview.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("webViewAvailable"), true},
         {QStringLiteral("html"), adPhonePreviewHTML(ad, design(QStringLiteral("Happy Hour")))}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(300, 560);
    auto *phone = qobject_cast<QQuickItem *>(object.get());
    phone->setParentItem(window.contentItem());
    window.show();

    QQuickItem *web = findWebView(phone);
    ASSERT_TRUE(web) << "the phone has no web view";
    const QJsonObject first = readPage(web);
    EXPECT_EQ(first.value("headline").toString(), QStringLiteral("Happy Hour"));
    // Laid out as the phone it stands for: a 48-pixel strip at the top of a 390-pixel page.
    EXPECT_EQ(first.value("top").toDouble(), 0);
    EXPECT_EQ(first.value("height").toDouble(), 48);
    EXPECT_EQ(first.value("width").toDouble(), 390);
    EXPECT_EQ(first.value("background").toString(), QStringLiteral("rgb(17, 34, 51)"));

    // A new text loads the page anew.
    web->setProperty("title", QString());
    phone->setProperty("html", adPhonePreviewHTML(ad, design(QStringLiteral("Tom & Jerry <Bar>"))));
    QJsonObject second;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        second = readPage(web);
        return second.value("headline").toString() != QStringLiteral("Happy Hour");
    }, jukora::test::kGiveUpMs));
    EXPECT_EQ(second.value("headline").toString(), QStringLiteral("Tom & Jerry <Bar>"));
}

int main(int argc, char **argv)
{
    return jukora::test::runWebViewTests(argc, argv);
}
