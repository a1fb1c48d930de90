// The settings and data management layouts load offscreen without a QML
// warning, with every part shown that depends on state.

#include "SettingsFakes.h"

#include "QmlTestHelper.h"

#include "live/EventSession.h"
#include "matching/SpotifyService.h"
#include "matching/StreamingSecrets.h"
#include "settings/DataManagementView.h"
#include "settings/RekordboxKeyView.h"
#include "webservice/APIClient.h"

#include "Waits.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

using namespace jukora;
using namespace jukora::settings;
using namespace jukora::settings::test;

// Pulls the statically linked settings module into the executable, so that its qrc layouts and
// types can be found; without this reference the linker may drop the plugin.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_SettingsPlugin)

namespace {
// Searches depth first through the visual tree, so it also finds items a delegate made that have
// no QObject parent link to `root`. `root` is used at once and must not be null; the first match
// wins, and null means nothing drawn has that name.
QQuickItem *pickerItemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = pickerItemNamed(child, name))
            return found;
    }
    return nullptr;
}
// What the shell hands the settings screen.
QVariantMap settingsObjects(SettingsRig &rig)
{
    // Call this only after the rig's make(), since `switches` is null before it. The client, the
    // streaming secrets and the Spotify service are the process-wide ones, while the rest belongs
    // to the rig. The casts matter: the variant carries the exact pointer type it is given, here
    // the interface and not the fake's class.
    return rig.layoutObjects(
        {"settings", "session", "navigation", "djManager"},
        {{QStringLiteral("help"), QVariant::fromValue(static_cast<HelpActions *>(&rig.help))},
         {QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())},
         {QStringLiteral("streamingSecrets"), QVariant::fromValue<QObject *>(&matching::StreamingSecrets::shared())},
         {QStringLiteral("spotify"), QVariant::fromValue<QObject *>(&matching::SpotifyService::shared())},
         {QStringLiteral("serverSwitches"), QVariant::fromValue<QObject *>(rig.switches.get())},
         {QStringLiteral("cdjSource"), QVariant::fromValue<QObject *>(&rig.cdjSource)}});
}
} // namespace

TEST(SettingsQml, SettingsAndDataManagementLoadWithoutWarnings)
{
    SettingsRig rig;
    AppSettings s = jukora::test::ScreenRig::defaultSettings();
    s.djEmail = QStringLiteral("dj@example.com");
    rig.make(s);
    // Set before the layout is made, because the fake's plain field announces no change.
    rig.dj.playlist = QStringLiteral("Jukora Event");

    jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/SettingsView.qml")),
                                   settingsObjects(rig), QSize(1000, 800));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<SettingsView>();
    ASSERT_TRUE(view);
    screen.settle();
    // These calls only bring up the parts of the layout that depend on state. Their outcomes are
    // not checked here; a broken binding shows up in the warnings compared at the end.
    view->setSpotifyClientId(QStringLiteral("id"));
    view->save();
    view->testRekordbox();
    view->testVirtualDJ();
    view->loadDemoData();
    view->pickFolder(2);
    screen.settle(200);

    // Keychain reads that fail: both secret rows say so and offer to read again.
    rig.secretBackend.setReadsFail(true);
    // The layout makes this view itself, so it is fetched by type from the QObject tree, and its
    // backend is swapped afterwards for the one whose reads now fail.
    auto *key = screen.root()->findChild<RekordboxKeyView *>();
    ASSERT_TRUE(key);
    key->setSecretBackend(&rig.secretBackend);
    key->readAgain();
    view->readSpotifySecretAgain();
    // Both reads answer later, so the wait is for the two flags together before the rows are
    // looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return key->unreadable() && view->spotifySecretUnreadable(); }, jukora::test::kGiveUpMs));
    screen.settle();
    for (const char *name : {"rekordboxKeyUnreadable", "spotifySecretUnreadable"}) {
        QQuickItem *line = pickerItemNamed(screen.root(), QString::fromLatin1(name));
        // Being found is not enough, since an item that is hidden still sits in the tree.
        ASSERT_TRUE(line && line->isVisible()) << name;
        // Searched below the row and not below the root, so the button has to belong to its own
        // row, for example "rekordboxKeyUnreadableTryAgain" inside "rekordboxKeyUnreadable".
        EXPECT_TRUE(pickerItemNamed(line, QString::fromLatin1(name) + QStringLiteral("TryAgain"))) << name;
    }
    if (const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // Scrolled to the key row, for a look at it.
        QQuickItem *form = pickerItemNamed(screen.root(), QStringLiteral("settingsForm"));
        // The form's content item is the part that scrolls. If the form or the row is missing,
        // only the picture is skipped; the checks do not depend on it.
        auto *flickable = form ? form->property("contentItem").value<QQuickItem *>() : nullptr;
        QQuickItem *row = pickerItemNamed(screen.root(), QStringLiteral("rekordboxKeyField"));
        if (flickable && row) {
            // Mapping into the scrolled content gives a position that does not change with the
            // current scroll offset. Taking off 150 leaves some room above the row: a row at 900
            // scrolls to 750.
            flickable->setProperty("contentY", row->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF()).y() - 150);
            screen.settle(100);
            screen.window().grabWindow().save(dir + QStringLiteral("/settings-rekordbox-key-unreadable.png"));
        }
    }

    // The data management screen on its own.
    jukora::test::QmlLoad data(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/DataManagementView.qml")),
        rig.layoutObjects({"settings"}, {{QStringLiteral("client"),
                                          QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}));
    ASSERT_TRUE(data.object());
    auto *manage = data.object()->property("model").value<DataManagementView *>();
    ASSERT_TRUE(manage);
    // Opens the import, reset and restore parts by state alone. The rig's server address is a
    // closed port, so no loaded backup list stands behind the id 1.
    manage->setSourceEmail(QStringLiteral("old@example.com"));
    manage->openResetConfirm();
    manage->requestRestore(1);
    data.settle(200);

    // Compared last, so the lists hold whatever the load and each later change of state produced.
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    EXPECT_TRUE(data.warnings().isEmpty()) << data.warnings().join('\n').toStdString();
}

// The settings layout takes only the DJ programs' manager where it declares
// it: handed none, or another of the shell's objects in its place, making it
// fails, naming the object, rather than showing a screen whose DJ program
// checks do nothing.
TEST(SettingsQml, AWrongDJProgramsManagerFailsWhereTheLayoutIsMade)
{
    SettingsRig rig;
    rig.make();
    struct Case {
        const char *name;
        // An absent value leaves the key out of the map altogether, which is a different case from
        // handing in an empty variant.
        std::optional<QVariant> djManager; // nothing: not handed in
    };
    const Case cases[] = {
        {"not handed in", std::nullopt},
        {"the session in its place", QVariant::fromValue<QObject *>(rig.app.session.get())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap objects = settingsObjects(rig);
        // Taken out first, so that the rig's valid manager cannot slip into either case.
        objects.remove(QStringLiteral("djManager"));
        if (c.djManager)
            objects.insert(QStringLiteral("djManager"), *c.djManager);
        testing::TestPartResultArray failures;
        {
            // The screen helper reports a failed load as a test failure. The reporter collects
            // those failures in `failures` instead of failing this test, and the inner block ends
            // it, so the assertions after the block count again. The screen is declared after the
            // reporter and so is also torn down under it.
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/SettingsView.qml")),
                                           objects, QSize(1000, 800));
        }
        ASSERT_GE(failures.size(), 1);
        // The first failure is the one that has to name the object; later ones may merely follow
        // from it.
        EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr("djManager"));
    }
}

// The appearance and language pickers look like every other segmented
// picker: the chosen segment is painted in the accent colour, the others not,
// and a click moves the accent with the stored choice.
TEST(SettingsQml, AppearanceAndLanguagePickersShowTheChoiceInTheAccent)
{
    SettingsRig rig;
    AppSettings s = jukora::test::ScreenRig::defaultSettings();
    // Fixed starting values, so the expected segments are known: light is appearance_1 and dark is
    // appearance_2.
    s.appearanceMode = AppearanceMode::light;
    s.language = QStringLiteral("en");
    rig.make(s);
    jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Settings/SettingsView.qml")),
                                   settingsObjects(rig), QSize(1000, 800));
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    // Colours are read from a grabbed picture, so the window has to be on show first.
    ASSERT_TRUE(screen.waitExposed());
    screen.settle();
    const QColor accent(QStringLiteral("#7C3AED")); // Theme.accent
    // The colour a segment is painted in, beside its label.
    const auto paintedIn = [&](const char *name) {
        QQuickItem *segment = pickerItemNamed(root, QString::fromLatin1(name));
        // An ASSERT cannot be used in a lambda that returns a value. The invalid colour returned
        // after this failure equals no accent, so the segment counts as not chosen.
        EXPECT_NE(segment, nullptr) << name;
        if (!segment)
            return QColor();
        const QImage image = screen.window().grabWindow();
        // Samples 3 units in from the left edge at half height, clear of the label's glyphs: (3,
        // 15) in a segment 30 high. Scene coordinates serve as pixel coordinates, which holds at a
        // device pixel ratio of 1.
        return image.pixelColor(segment->mapToScene(QPointF(3, segment->height() / 2)).toPoint());
    };
    // Returns every accented name in the order asked. Comparing with a list of one therefore
    // proves two things: the right segment is accented and the others are not.
    const auto chosen = [&](std::initializer_list<const char *> names) {
        QStringList out;
        for (const char *name : names) {
            if (paintedIn(name) == accent)
                out << QString::fromLatin1(name);
        }
        return out;
    };
    EXPECT_EQ(chosen({"appearance_0", "appearance_1", "appearance_2"}), QStringList {QStringLiteral("appearance_1")});
    EXPECT_EQ(chosen({"language_de", "language_en"}), QStringList {QStringLiteral("language_en")});

    QQuickItem *dark = pickerItemNamed(root, QStringLiteral("appearance_2"));
    ASSERT_NE(dark, nullptr);
    // The click is delivered before the call returns, so the stored choice can be checked on the
    // next line. The repaint comes later and has to be waited for.
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, dark->mapToScene(QPointF(dark->width() / 2, dark->height() / 2)).toPoint());
    EXPECT_EQ(rig.app.settings->current().appearanceMode, AppearanceMode::dark);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return chosen({"appearance_0", "appearance_1", "appearance_2"}) == QStringList {QStringLiteral("appearance_2")};
    }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
