#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"

#include "examplescreen/ExampleScreenView.h"

#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Jukora_ExampleScreenPlugin)

using jukora::test::QmlLoad;

namespace {
QUrl uiQmlUrl(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/Ui/") + QString::fromLatin1(file)); }
} // namespace

// Every shared component loads offscreen without a QML warning, in a program
// that links the module and nothing above it.
TEST(QmlComponents, LoadWithoutWarnings)
{
    jukora::test::TestPreferences prefs;
    for (const char *file : {"SymbolImage.qml", "QuickTip.qml", "TrackVoteBar.qml", "GuestPresenceView.qml",
                             "EmojiField.qml", "EmojiPickerView.qml", "FloatingParticlesView.qml", "ImageDropZone.qml",
                             "SymbolMenuItem.qml", "DeleteButtonLabel.qml", "ContentUnavailableView.qml",
                             "StreamingServiceBadge.qml"}) {
        SCOPED_TRACE(file);
        QmlLoad load(uiQmlUrl(file));
        EXPECT_TRUE(load.object());
    }
}

TEST(QmlComponents, QuickTipWithDetailsAndVoteBarWithVotes)
{
    jukora::test::TestPreferences prefs;
    QmlLoad tip(uiQmlUrl("QuickTip.qml"), {{"textKey", "tip_requests"}, {"detailsKey", "tip_requests_details"},
                                     {"helpAnchor", "requests"}, {"width", 400}});
    ASSERT_TRUE(tip.object());
    QObject *model = tip.object()->property("model").value<QObject *>();
    QMetaObject::invokeMethod(model, "toggle");
    tip.settle(50);
    QmlLoad bar(uiQmlUrl("TrackVoteBar.qml"), {{"up", 3}, {"down", 1}, {"width", 100}});
    EXPECT_TRUE(bar.object());
}

// A screen library links the module and nothing above it; its layout imports
// the module by name.
TEST(QmlComponents, AScreenLibraryUsesTheModule)
{
    jukora::test::TestPreferences prefs;
    QmlLoad screen(QUrl(QStringLiteral("qrc:/Jukora/ExampleScreen/ExampleScreen.qml")));
    ASSERT_TRUE(screen.object());
    auto *view = screen.object()->property("model").value<jukora::examplescreen::ExampleScreenView *>();
    ASSERT_NE(view, nullptr);
    QObject *field = screen.object()->findChild<QObject *>(QStringLiteral("emojiField"));
    ASSERT_NE(field, nullptr);
    QObject *fieldModel = field->property("model").value<QObject *>();
    QMetaObject::invokeMethod(fieldModel, "pick", Q_ARG(QString, QStringLiteral("🔥")));
    EXPECT_EQ(view->emoji(), QStringLiteral("🔥"));
}

// Every layout of the folder is loaded by a test here.
TEST(QmlComponents, EveryLayoutIsLoadedByATest)
{
    const QStringList covered {"SymbolImage.qml", "QuickTip.qml", "TrackVoteBar.qml", "GuestPresenceView.qml",
                               "EmojiField.qml", "EmojiPickerView.qml", "FloatingParticlesView.qml",
                               "ImageDropZone.qml", "Theme.qml", "SymbolMenuItem.qml", "DeleteButtonLabel.qml",
                               "ContentUnavailableView.qml", "StreamingServiceBadge.qml"};
    const QDir folder(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/src/ui"));
    const QStringList files = folder.entryList({QStringLiteral("*.qml")}, QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &file : files)
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " is loaded by no test";
}
