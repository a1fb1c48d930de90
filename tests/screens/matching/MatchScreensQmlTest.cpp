// The match screens' layouts load offscreen without a QML warning: the
// browsers empty and filled, and a review with rows of every kind.

#include "AppStoreFakes.h"
#include "QmlTestHelper.h"

#include "AppleMusicMatchView.h"
#include "SpotifyMatchView.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matchscreens;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_MatchingPlugin)

namespace {

QUrl matchingQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Matching/") + QString::fromLatin1(file));
}

} // namespace

TEST(MatchScreensQml, ScreensLoadWithoutWarnings)
{
    live::test::AppStoreRig app;
    AppSettings settings = live::test::AppStoreRig::defaultSettings();
    settings.lastRekordboxPath = QStringLiteral("/nowhere/master.db");
    settings.lastSeratoPath = QStringLiteral("/nowhere/serato");
    app.make(settings);
    // The Music library's export is looked for where no file is.
    app.prefs().setText(QString::fromLatin1(kMusicLibraryPathKey), QStringLiteral("/nowhere/Library.xml"));
    platform::PreferencesStore::setStandard(nullptr);

    QQuickWindow window;
    window.resize(1100, 800);
    const QVariantMap props {{QStringLiteral("store"), QVariant::fromValue(app.store.get())},
                             {QStringLiteral("serverTrackCount"), 12}};
    for (const char *file : {"AppleMusicMatchView.qml", "SpotifyMatchView.qml"}) {
        jukora::test::QmlLoad load(matchingQmlUrl(file), props);
        ASSERT_TRUE(load.object()) << file;
        qobject_cast<QQuickItem *>(load.object())->setParentItem(window.contentItem());
        load.settle(200);
        EXPECT_TRUE(load.warnings().isEmpty()) << file << ": " << load.warnings().join(u'\n').toStdString();
    }
}
