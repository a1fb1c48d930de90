#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"

#include "examplescreen/ExampleScreenView.h"

#include <QColor>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Jukora_ExampleScreenPlugin)

using jukora::test::QmlLoad;

namespace {
QUrl uiQmlUrl(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/Ui/") + QString::fromLatin1(file)); }

// Repeater delegates hang in the item tree, not among the QObject children.
QQuickItem *itemNamed(QObject *root, const QString &name)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return nullptr;
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// A component written in the test, made on an engine that finds our modules.
struct InlineQml {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QString error;

    InlineQml(const char *text, const char *name)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(text, QUrl(QStringLiteral("qrc:/") + QString::fromLatin1(name)));
        root.reset(component.create());
        if (!root)
            error = component.errorString();
    }
};
} // namespace

// Every shared component loads offscreen without a QML warning, in a program
// that links the module and nothing above it.
TEST(QmlComponents, LoadWithoutWarnings)
{
    jukora::test::TestPreferences prefs;
    for (const char *file : {"SymbolImage.qml", "QuickTip.qml", "TrackVoteBar.qml", "GuestPresenceView.qml",
                             "EmojiField.qml", "EmojiPickerView.qml", "FloatingParticlesView.qml", "ImageDropZone.qml",
                             "SymbolMenuItem.qml", "DeleteButtonLabel.qml", "ContentUnavailableView.qml", "SymbolButton.qml",
                             "FontPresetCard.qml", "FontPresetRow.qml", "BgModePicker.qml", "GradientSwatchGrid.qml",
                             "DesignColorWell.qml", "StreamingServiceBadge.qml", "Spinner.qml", "OutlineButton.qml",
                             "FittingLabel.qml"}) {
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

// A dialog's title row that shows a guest's name draws markup as text: no
// remote image is fetched, no giant font laid out.
TEST(QmlComponents, DialogHeaderShowsMarkupAsText)
{
    const QString name = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\" width=300 height=120><font size=7>X</font>");
    QmlLoad header(uiQmlUrl("DialogHeader.qml"), {{"text", name}});
    ASSERT_TRUE(header.object());
    auto *item = qobject_cast<QQuickItem *>(header.object());
    ASSERT_TRUE(item);
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    const qreal padding = item->property("topPadding").toReal() + item->property("bottomPadding").toReal();
    EXPECT_LT(item->implicitHeight() - padding, 2 * metrics.height());
    EXPECT_GE(item->implicitWidth(), 0.9 * metrics.horizontalAdvance(name));
    EXPECT_TRUE(header.warnings().isEmpty()) << header.warnings().join('\n').toStdString();
}

// A long title wraps where a dialog gives it its width, and a name without
// spaces breaks anywhere: the whole name shows. Only an absurd length is cut.
TEST(QmlComponents, DialogHeaderShowsALongNameWhole)
{
    const struct {
        const char *name;
        QString text;
        bool cut;
    } cases[] = {
        {"a file name with spaces", QStringLiteral("„Jukora-QR-Sommerfest Müller & Co-2026-12-17.png“ ersetzen?"),
         false},
        {"a name without spaces", QStringLiteral("„%1.png“ ersetzen?").arg(QString(90, QLatin1Char('x'))), false},
        {"an absurd name", QStringLiteral("„%1.png“ ersetzen?").arg(QString(600, QLatin1Char('x'))), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QmlLoad header(uiQmlUrl("DialogHeader.qml"), {{"text", c.text}, {"width", 440}});
        auto *item = qobject_cast<QQuickItem *>(header.object());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property("truncated").toBool(), c.cut);
        EXPECT_GE(item->property("lineCount").toInt(), 2);
        EXPECT_LE(item->property("contentWidth").toReal(), 440);
        EXPECT_TRUE(header.warnings().isEmpty()) << header.warnings().join('\n').toStdString();
    }
}

// The design pieces show the selection they are given and report picks by
// raw text (fonts, gradients) or mode index; the well writes #RRGGBB.
TEST(QmlComponents, DesignPiecesReportPicks)
{
    jukora::test::TestPreferences prefs;
    QmlLoad fonts(uiQmlUrl("FontPresetRow.qml"), {{"selected", "neon"}});
    ASSERT_TRUE(fonts.object());
    QObject *neon = itemNamed(fonts.object(), QStringLiteral("fontPreset_neon"));
    QObject *elegant = itemNamed(fonts.object(), QStringLiteral("fontPreset_elegant"));
    ASSERT_TRUE(neon && elegant);
    EXPECT_TRUE(neon->property("isSelected").toBool());
    EXPECT_FALSE(elegant->property("isSelected").toBool());
    QSignalSpy fontPicks(fonts.object(), SIGNAL(picked(QString)));
    QMetaObject::invokeMethod(elegant, "clicked");
    ASSERT_EQ(fontPicks.size(), 1);
    EXPECT_EQ(fontPicks.at(0).at(0).toString(), QStringLiteral("elegant"));

    QmlLoad grid(uiQmlUrl("GradientSwatchGrid.qml"), {{"selected", "teal"}, {"width", 300}});
    ASSERT_TRUE(grid.object());
    QObject *teal = itemNamed(grid.object(), QStringLiteral("swatch_teal"));
    QObject *fire = itemNamed(grid.object(), QStringLiteral("swatch_fire"));
    ASSERT_TRUE(teal && fire);
    EXPECT_TRUE(teal->property("isSelected").toBool());
    EXPECT_FALSE(fire->property("isSelected").toBool());

    QmlLoad picker(uiQmlUrl("BgModePicker.qml"), {{"mode", 2}});
    ASSERT_TRUE(picker.object());
    EXPECT_EQ(picker.object()->property("currentIndex").toInt(), 2);
    QSignalSpy modePicks(picker.object(), SIGNAL(picked(int)));
    QObject *farbe = itemNamed(picker.object(), QStringLiteral("bgMode_1"));
    ASSERT_NE(farbe, nullptr);
    EXPECT_EQ(farbe->property("text").toString(), QStringLiteral("Farbe"));
    QMetaObject::invokeMethod(farbe, "clicked");
    ASSERT_EQ(modePicks.size(), 1);
    EXPECT_EQ(modePicks.at(0).at(0).toInt(), 1);

    QmlLoad well(uiQmlUrl("DesignColorWell.qml"), {{"title", "Farbe"}, {"hex", "#FF8000"}});
    ASSERT_TRUE(well.object());
    QObject *swatch = well.object()->findChild<QObject *>(QStringLiteral("colorSwatch"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->property("color").value<QColor>(), QColor(255, 128, 0));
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

// Qt's own controls follow the dark theme through the window palette, and
// back; a chosen segment reads white on the accent in both themes.
TEST(QmlComponents, ControlsFollowTheDarkThemeAndSegmentsLookAlike)
{
    InlineQml qml(R"(
import QtQuick
import QtQuick.Controls
import Jukora.Ui
Control {
    id: root
    width: 200; height: 40
    property color switchText: label.palette.windowText
    property QtObject theme: Theme
    ThemePalette { palette: root.palette }
    Switch { id: label; text: "Benachrichtigungen" }
    TabBar { y: 40; SegmentButton { objectName: "chosen"; text: "A" } SegmentButton { text: "B" } }
})", "theme-palette-test.qml");
    ASSERT_TRUE(qml.root) << qml.error.toStdString();
    QObject *root = qml.root.get();
    QObject *theme = root->property("theme").value<QObject *>();
    ASSERT_NE(theme, nullptr);
    const QColor lightText = root->property("switchText").value<QColor>();
    EXPECT_LT(lightText.lightness(), 100); // the style's dark text on light
    theme->setProperty("dark", true);
    EXPECT_EQ(root->property("switchText").value<QColor>(), QColor(QStringLiteral("#FFFFFF")));
    auto *chosen = root->findChild<QQuickItem *>(QStringLiteral("chosen"));
    ASSERT_NE(chosen, nullptr);
    auto *chosenText = chosen->property("contentItem").value<QQuickItem *>();
    auto *chosenBackground = chosen->property("background").value<QQuickItem *>();
    EXPECT_EQ(chosenText->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(chosenBackground->property("color").value<QColor>(), theme->property("accent").value<QColor>());
    theme->setProperty("dark", false);
    EXPECT_EQ(root->property("switchText").value<QColor>(), lightText);
    EXPECT_EQ(chosenBackground->property("color").value<QColor>(), theme->property("accent").value<QColor>());
}

// The window's content sets the theme while the window is being made (a
// Binding on Theme.dark), before the palette object is completed: a DJ who
// starts in the dark theme and switches to the light one gets the style's
// light colours back, not the dark ones taken for them.
TEST(QmlComponents, ControlsReturnToTheLightThemeAfterADarkStart)
{
    InlineQml qml(R"(
import QtQuick
import QtQuick.Controls
import Jukora.Ui
Control {
    id: root
    width: 200; height: 80
    property bool wantDark: true
    property color buttonText: button.palette.buttonText
    property color fieldBase: field.palette.base
    ThemePalette { palette: root.palette }
    Item {
        Binding { target: Theme; property: "dark"; value: root.wantDark }
    }
    Button { id: button; text: "Ordner"; y: 0 }
    TextField { id: field; y: 40 }
})", "theme-palette-dark-start-test.qml");
    ASSERT_TRUE(qml.root) << qml.error.toStdString();
    QObject *root = qml.root.get();
    EXPECT_EQ(root->property("buttonText").value<QColor>(), QColor(QStringLiteral("#FFFFFF")));
    root->setProperty("wantDark", false);
    EXPECT_LT(root->property("buttonText").value<QColor>().lightness(), 100);
    EXPECT_GT(root->property("fieldBase").value<QColor>().lightness(), 200);
}

// Every layout of the folder is loaded by a test here.
TEST(QmlComponents, EveryLayoutIsLoadedByATest)
{
    const QStringList covered {"SymbolImage.qml",
                               "QuickTip.qml",
                               "TrackVoteBar.qml",
                               "GuestPresenceView.qml",
                               "EmojiField.qml",
                               "EmojiPickerView.qml",
                               "FloatingParticlesView.qml",
                               "ImageDropZone.qml",
                               "Theme.qml",
                               "SymbolMenuItem.qml",
                               "DeleteButtonLabel.qml",
                               "ContentUnavailableView.qml",
                               "SymbolButton.qml",
                               "FontPresetCard.qml",
                               "FontPresetRow.qml",
                               "BgModePicker.qml",
                               "GradientSwatchGrid.qml",
                               "DesignColorWell.qml",
                               "StreamingServiceBadge.qml",
                               "SaveRequest.qml",
                               "SaveFileDialog.qml",
                               "SharedSaveDialog.qml", // SaveFileTest.cpp
                               "ThemePalette.qml",
                               "SegmentButton.qml",
                               "DialogHeader.qml",
                               "Spinner.qml",
                               "OutlineButton.qml",
                               "FittingLabel.qml",        // and in the events and library screens
                               "HeldListView.qml",        // the requests screen's and the conversations' lists
                               "RowPressFlash.qml",       // the compact window's rows, ConsoleQmlTest
                               "FolderPickerDialog.qml"}; // the library screens' QML test drives it
    const QDir folder(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/src/ui"));
    const QStringList files = folder.entryList({QStringLiteral("*.qml")}, QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &file : files)
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " is loaded by no test";
}
