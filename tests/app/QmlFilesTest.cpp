#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)

using jukora::test::QmlLoad;

namespace {
QUrl app(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/App/") + QString::fromLatin1(file)); }
} // namespace

// Every component of the shell loads offscreen without a QML warning.
TEST(QmlFiles, ComponentsLoadWithoutWarnings)
{
    jukora::test::TestPreferences prefs;
    for (const char *file : {"SymbolImage.qml", "QuickTip.qml", "TrackVoteBar.qml", "GuestPresenceView.qml",
                             "EmojiField.qml", "EmojiPickerView.qml", "FloatingParticlesView.qml", "ImageDropZone.qml"}) {
        SCOPED_TRACE(file);
        QmlLoad load(app(file));
        EXPECT_TRUE(load.object());
    }
}

TEST(QmlFiles, QuickTipWithDetailsAndVoteBarWithVotes)
{
    jukora::test::TestPreferences prefs;
    QmlLoad tip(app("QuickTip.qml"), {{"textKey", "tip_requests"}, {"detailsKey", "tip_requests_details"},
                                      {"helpAnchor", "requests"}, {"width", 400}});
    ASSERT_TRUE(tip.object());
    QObject *model = tip.object()->property("model").value<QObject *>();
    QMetaObject::invokeMethod(model, "toggle");
    tip.settle(50);
    QmlLoad bar(app("TrackVoteBar.qml"), {{"up", 3}, {"down", 1}, {"width", 100}});
    QmlLoad splash(app("SplashScreenView.qml"), {{"status", "Konto wird geladen"}, {"width", 900}, {"height", 600}});
    splash.settle(1200); // through the particle layer's appearance
}
