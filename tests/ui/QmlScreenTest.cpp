// The tests' screen set-up: the layout made at the window's size inside a
// shown window, and any QML warning of the layout failing the test.
#include "common/QmlTestHelper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using jukora::test::QmlScreen;

namespace {

QUrl writeLayout(const QTemporaryDir &dir, const QByteArray &qml)
{
    QFile file(dir.filePath(QStringLiteral("Layout.qml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
        return {};
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace

TEST(QmlScreen, TheLayoutFillsAShownWindowOfItsSizeFromTheStart)
{
    QTemporaryDir dir;
    const QUrl url = writeLayout(dir, R"(
        import QtQuick
        Item {
            required property string title
            property size sizeWhenComplete
            property QtObject model: QtObject { objectName: "view" }
            Component.onCompleted: sizeWhenComplete = Qt.size(width, height)
            Text { objectName: "heading"; text: title; anchors.right: parent.right }
        })");
    ASSERT_TRUE(url.isValid());

    QmlScreen screen(url, {{QStringLiteral("title"), QStringLiteral("Requests")}}, QSize(640, 480));
    ASSERT_TRUE(screen.root());
    EXPECT_EQ(screen.root()->window(), &screen.window());
    EXPECT_TRUE(screen.window().isVisible());
    EXPECT_EQ(screen.window().size(), QSize(640, 480));
    EXPECT_EQ(screen.root()->size(), QSizeF(640, 480));
    EXPECT_EQ(screen.root()->property("sizeWhenComplete").toSizeF(), QSizeF(640, 480));
    EXPECT_TRUE(screen.waitExposed());
    QQuickItem *heading = screen.find(QStringLiteral("heading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Requests"));
    EXPECT_DOUBLE_EQ(heading->x() + heading->width(), 640);
    ASSERT_TRUE(screen.model<QObject>());
    EXPECT_EQ(screen.model<QObject>()->objectName(), QStringLiteral("view"));
    EXPECT_EQ(screen.find(QStringLiteral("nothing")), nullptr);
}

// A warning while the layout is made, or later while it is shown, fails the
// test that set it up, once the screen goes; so does a layout that does not
// load, one handed no object or another type where it declares a typed one,
// and one handed an object it does not declare.
TEST(QmlScreen, AnyWarningOfTheLayoutFailsTheTest)
{
    struct Case {
        const char *name;
        QByteArray qml;
        QVariantMap handed;
        const char *failure;
    };
    QObject notAnItem;
    const QByteArray typed
        = "import QtQuick\nItem { required property Item target; width: target ? target.width : 0 }\n";
    const Case cases[] = {
        {"while made", "import QtQuick\nItem { width: noSuchItem.width }\n", {}, "noSuchItem"},
        {"while shown",
         "import QtQuick\nItem { Timer { running: true; interval: 1; onTriggered: noSuchItem.open() } }\n",
         {},
         "noSuchItem"},
        {"not loading", "import QtQuick\nItem { noSuchProperty: 1 }\n", {}, "noSuchProperty"},
        {"not handed in", typed, {}, "target"},
        {"another type handed in", typed, {{QStringLiteral("target"), QVariant::fromValue(&notAnItem)}}, "target"},
        {"an object it does not declare",
         "import QtQuick\nItem {}\n",
         {{QStringLiteral("target"), QVariant::fromValue(&notAnItem)}},
         "target"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QUrl url = writeLayout(dir, c.qml);
        ASSERT_TRUE(url.isValid());
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            QmlScreen screen(url, c.handed, QSize(200, 100));
            screen.settle(50);
        }
        ASSERT_GE(failures.size(), 1);
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr(c.failure));
    }
}
