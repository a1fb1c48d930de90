/*
 * Checks the ad manager and its QML layouts against a real AdService whose server and clock are
 * fakes. A test acts on the view as a user would, the service changes its list and calls the fake
 * server, and the test then reads the view, the service's ads and the recorded calls. Replies come
 * at once unless api.replyDelay is set; then they wait until clock.advance() reaches them, which
 * lets a test look at the state in between. The last test works alone on a rendered window and
 * measures its pixels.
 */
#include "AdManagerView.h"
#include "promotions/AdService.h"
#include "FakeAdsApi.h"
#include "ManualScheduler.h"

#include "common/QmlTestHelper.h"
#include "common/TestPreferences.h"
#include "model/AppSettings.h"
#include "model/LocalizedString.h"

#include <QCoroTask>
#include <QColor>
#include <QHash>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Pulls the statically linked QML module into the test program; without it the linker may drop the
// plugin and the qrc paths below would not load.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_AdsPlugin)

using namespace jukora;
using namespace jukora::ads;
using namespace std::chrono_literals;
using jukora::ads::test::FakeAdsApi;
using jukora::live::test::ManualScheduler;

class AdManagerTest : public ::testing::Test {
protected:
    // The view asks for the event id through a function; the fixed "E1" is what reappears in
    // recorded calls such as "deactivate E1".
    AdManagerTest()
        : service(AdServiceParts {api, preferences.store(), clock, [] { return QSet<QUuid>(); }})
        , view(service, [] { return QStringLiteral("E1"); })
    {
    }

    // Creates an ad the way the form does. It relies on create() selecting the new ad, whose id it
    // returns.
    QString addNamed(const QString &typed)
    {
        view.setNewAdName(typed);
        view.create();
        return view.selectedAdId();
    }

    // The order of these members matters: each is built from the ones above it and destroyed
    // before them. The fake server holds a pointer to the clock, the service uses all three, and
    // the view uses the service.
    jukora::test::TestPreferences preferences;
    ManualScheduler clock;
    FakeAdsApi api {&clock};
    AdService service;
    AdManagerView view;
};


// A new ad's name and texts speak the interface language.
TEST_F(AdManagerTest, NewAdsDefaultsFollowTheInterfaceLanguage)
{
    const struct {
        const char *language;
        const char *name;
        const char *headline;
        const char *subtext;
    } cases[] = {
        {"de", "Neue Werbung", "Jetzt Cocktail Hour!", "2 Drinks zum Preis von einem – nur bis 23 Uhr"},
        {"en", "New ad", "Cocktail Hour now!", "2 drinks for the price of one – until 11 pm only"},
    };
    for (const auto &c : cases) {
        AppSettings settings;
        settings.language = QString::fromLatin1(c.language);
        // Saved before the ad is made, because the default texts are taken in the language valid
        // at creation.
        settings.save();
        addNamed(QString());
        // New ads go to the front of the list, so first() is the one just made.
        const EventAd made = service.ads().first();
        EXPECT_EQ(made.name, QString::fromUtf8(c.name)) << c.language;
        // Must be fatal: design is optional and is read on the next line.
        ASSERT_TRUE(made.design) << c.language;
        EXPECT_EQ(made.design->headline, QString::fromUtf8(c.headline)) << c.language;
        EXPECT_EQ(made.design->subtext, QString::fromUtf8(c.subtext)) << c.language;
        ASSERT_NE(view.editor(), nullptr);
        EXPECT_EQ(view.editor()->editedAd().name, QString::fromUtf8(c.name)) << c.language;
    }
}

TEST_F(AdManagerTest, CreateNamesTheAdAndOpensItsEditor)
{
    const struct {
        const char *typed;
        // Only an empty name gets the default; three spaces count as a name and stay as typed.
        const char *want;
    } cases[] = {{"", "Neue Werbung"}, {"   ", "   "}, {"Cocktails", "Cocktails"}};
    for (const auto &c : cases) {
        const QString id = addNamed(QString::fromUtf8(c.typed));
        EXPECT_EQ(service.ads().first().name, QString::fromUtf8(c.want));
        ASSERT_NE(view.editor(), nullptr);
        // The open editor must hold the same ad that the list has selected.
        EXPECT_EQ(adIdText(view.editor()->editedAd().id), id);
        // The form is emptied and closed after each creation, so the next round starts from a
        // clean field.
        EXPECT_TRUE(view.newAdName().isEmpty());
        EXPECT_FALSE(view.showCreate());
    }
    const EventAd made = service.ads().first();
    EXPECT_EQ(made.design, AdEditorView::defaultDesign());
    EXPECT_EQ(made.schedule.intervalMinutes, 15);
    EXPECT_EQ(made.schedule.durationSeconds, 8);
}

TEST_F(AdManagerTest, RenameTrimsSpacesAndTabsOnly)
{
    const QString id = addNamed(QStringLiteral("Alt"));
    view.beginRename(id);
    EXPECT_TRUE(view.isRenaming());
    EXPECT_EQ(view.renameText(), QStringLiteral("Alt"));
    // Nothing is left after trimming, so saving has to be refused.
    view.setRenameText(QStringLiteral(" \t "));
    EXPECT_FALSE(view.canSaveRename());
    // Loses the tab and space at both ends and becomes "Neu\nZeile"; the line break inside stays.
    view.setRenameText(QStringLiteral("\t Neu\nZeile \t"));
    EXPECT_TRUE(view.canSaveRename());
    view.rename();
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(service.ads().first().name, QStringLiteral("Neu\nZeile"));
    // The server gets the trimmed name, not the typed one.
    EXPECT_TRUE(api.calls.contains(QStringLiteral("update Neu\nZeile")));
    // The open editor keeps its edits and saves under the new name.
    ASSERT_NE(view.editor(), nullptr);
    // This editor was opened while the ad was still called "Alt". Saving from it must not bring
    // the old name back.
    view.editor()->setHeadline(QStringLiteral("Bearbeitet"));
    view.editor()->saveAd();
    EXPECT_EQ(service.ads().first().name, QStringLiteral("Neu\nZeile"));
    EXPECT_EQ(service.ads().first().design->headline, QStringLiteral("Bearbeitet"));
}

// Deleting the selected ad shows the placeholder, another keeps the
// selection; a refused new ad leaves and says so.
TEST_F(AdManagerTest, DeletionAndRefusalLeaveTheSelectionRight)
{
    const QString first = addNamed(QStringLiteral("Eins"));
    const QString second = addNamed(QStringLiteral("Zwei"));
    // Creating "Zwei" selected it, so this removes an ad that is not selected.
    view.remove(first);
    EXPECT_EQ(view.selectedAdId(), second);
    view.remove(second);
    EXPECT_TRUE(view.selectedAdId().isEmpty());
    EXPECT_EQ(view.editor(), nullptr);

    // With the reply held back for a second, the new ad can be seen in the editor before the
    // server has refused it.
    api.replyDelay = 1s;
    api.failures[QStringLiteral("create")] = {QStringLiteral("Keine Verbindung")};
    addNamed(QStringLiteral("Drei"));
    EXPECT_NE(view.editor(), nullptr);
    // Delivers the refusal. The ad leaves the list again, and as the first two were deleted, no
    // rows remain.
    clock.advance(1s);
    EXPECT_EQ(view.editor(), nullptr);
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(view.errorLine().contains(QStringLiteral("Keine Verbindung")));
}

// The bar shows the active ad of the list, or the ad an interval task keeps
// showing after the guest page hid it; stop stays off while it runs.
TEST_F(AdManagerTest, ActiveBarFollowsTheActiveOrScheduledAd)
{
    const QString id = addNamed(QStringLiteral("Takt"));
    EventAd ad = service.ads().first();
    // Activating an ad in interval mode also starts a task that shows it again and again, which
    // the bar follows below.
    ad.schedule.mode = AdScheduleMode::interval;
    service.updateAd(ad);
    EXPECT_FALSE(view.showActiveBar());
    QCoro::waitFor(service.activateAd(ad, QStringLiteral("E1")));
    EXPECT_TRUE(view.showActiveBar());
    EXPECT_TRUE(view.rows().first().toMap().value(QStringLiteral("isActive")).toBool());
    // Clears only the active id. The interval task still runs, so the bar has to stay and name its
    // ad.
    service.setActiveAdId(std::nullopt); // "ad-hide"
    EXPECT_TRUE(view.showActiveBar());
    EXPECT_TRUE(view.activeBarText().contains(QStringLiteral("Takt")));

    api.replyDelay = 1s;
    view.stop();
    EXPECT_TRUE(view.isDeactivating());
    // The first stop is still waiting for its reply; the second must send nothing, which the count
    // of 1 below confirms.
    view.stop();
    clock.advance(1s);
    EXPECT_FALSE(view.isDeactivating());
    EXPECT_FALSE(view.showActiveBar());
    EXPECT_EQ(api.calls.count(QStringLiteral("deactivate E1")), 1);

    // An active id that names no ad of the list shows nothing.
    service.setActiveAdId(QUuid::createUuid());
    EXPECT_FALSE(view.showActiveBar());
    Q_UNUSED(id);
}

// A manager made after a restart asks which ad the guests see and offers
// its stop; deleting that ad stops it first and, when the stop fails, keeps
// it and says why.
TEST_F(AdManagerTest, ShowsTheLiveAdAfterARestartAndStopsItBeforeDeleting)
{
    const QString id = addNamed(QStringLiteral("Live"));
    // Makes the fake server report this ad as shown, although this service never activated it.
    api.shownAd = ShownAdReply {true, QUuid::fromString(id), std::nullopt};
    // The constructor itself asks the server. No delay is set, so the answer is already in when
    // the next line runs.
    AdManagerView restarted(service, [] { return QStringLiteral("E1"); });
    EXPECT_TRUE(api.calls.contains(QStringLiteral("shown E1")));
    EXPECT_TRUE(restarted.showActiveBar());
    EXPECT_TRUE(restarted.activeBarText().contains(QStringLiteral("Live")));
    EXPECT_TRUE(restarted.rows().first().toMap().value(QStringLiteral("isActive")).toBool());

    // A failure set here is used up by one call: the first deletion runs into it, the second does
    // not.
    api.failures[QStringLiteral("deactivate")] = {QStringLiteral("Keine Verbindung")};
    restarted.setSelectedAdId(id);
    restarted.remove(id);
    EXPECT_TRUE(restarted.errorLine().contains(QStringLiteral("Keine Verbindung")));
    // Stopping comes before deleting, so a failed stop leaves the row, the selection and the
    // server's copy untouched.
    EXPECT_EQ(restarted.rows().size(), 1);
    EXPECT_EQ(restarted.selectedAdId(), id);
    EXPECT_FALSE(api.calls.contains(QStringLiteral("delete ") + id));

    restarted.remove(id);
    EXPECT_TRUE(restarted.errorLine().isEmpty());
    EXPECT_TRUE(restarted.rows().isEmpty());
    EXPECT_TRUE(restarted.selectedAdId().isEmpty());
    EXPECT_FALSE(restarted.showActiveBar());
    // Counts both attempts, the failed one and the one that worked.
    EXPECT_EQ(api.calls.count(QStringLiteral("deactivate E1")), 2);
    EXPECT_EQ(api.calls.last(), QStringLiteral("delete ") + id);

    // An ad another machine started is not in the list, but can be stopped.
    api.shownAd = ShownAdReply {true, QUuid::createUuid(), std::nullopt};
    AdManagerView again(service, [] { return QStringLiteral("E1"); });
    EXPECT_TRUE(again.showActiveBar());
    // The id belongs to no ad in the list, so there is no name to show and the bar falls back to a
    // general text.
    EXPECT_EQ(again.activeBarText(), localizedString(QStringLiteral("ad_active_unlisted")));
    again.stop();
    EXPECT_FALSE(again.showActiveBar());
}

// The layouts load without a QML warning, with and without ads.
TEST_F(AdManagerTest, LayoutsLoadWithoutWarnings)
{
    using jukora::test::QmlLoad;
    {
        // Both properties are null, so the layout has to cope without any service behind it.
        QmlLoad empty(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdManagerView.qml")),
                      {{"settings", QVariant::fromValue<QObject *>(nullptr)},
                       {"adService", QVariant::fromValue<QObject *>(nullptr)}});
        ASSERT_TRUE(empty.object());
    }
    // Creating an ad opens its editor, which the layout below needs as its model.
    addNamed(QStringLiteral("Sichtbar"));
    QmlLoad editor(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdEditorView.qml")),
                   {{"model", QVariant::fromValue<QObject *>(view.editor())}, {"width", 900}, {"height", 700}});
    ASSERT_TRUE(editor.object());
    editor.settle(50);
    EXPECT_FALSE(view.editor()->previewHTML().isEmpty());
    // The subtext is a field one sees before typing, framed like the headline above it.
    {
        // Searches depth first through the visual children, which can differ from the QObject
        // children. It is a std::function because a lambda held in auto cannot call itself by
        // name.
        const std::function<QQuickItem *(QQuickItem *, const QString &)> find = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
            if (item->objectName() == name)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = find(child, name))
                    return found;
            }
            return nullptr;
        };
        auto *root = qobject_cast<QQuickItem *>(editor.object());
        QQuickItem *headline = find(root, QStringLiteral("headlineField"));
        QQuickItem *subtext = find(root, QStringLiteral("subtextField"));
        ASSERT_TRUE(headline && subtext);
        // The frame is read as a property by name, since the C++ type of the QML control is not
        // known here.
        auto *headlineFrame = headline->property("background").value<QQuickItem *>();
        auto *subtextFrame = subtext->property("background").value<QQuickItem *>();
        ASSERT_TRUE(headlineFrame);
        ASSERT_TRUE(subtextFrame) << "the subtext field has no frame";
        EXPECT_TRUE(subtextFrame->isVisible());
        // Compared with the headline's frame, not with a fixed colour, so a change of theme
        // colours does not break the test.
        EXPECT_EQ(subtextFrame->property("color").value<QColor>(), headlineFrame->property("color").value<QColor>());
        // border is a grouped property and arrives as an object of its own, whose colour and width
        // are read in turn.
        QObject *headlineBorder = headlineFrame->property("border").value<QObject *>();
        QObject *subtextBorder = subtextFrame->property("border").value<QObject *>();
        ASSERT_TRUE(headlineBorder && subtextBorder);
        EXPECT_EQ(subtextBorder->property("color").value<QColor>(), headlineBorder->property("color").value<QColor>());
        EXPECT_EQ(subtextBorder->property("width").toReal(), headlineBorder->property("width").toReal());
    }
    QmlLoad row(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdListRow.qml")),
                {{"ad", view.rows().first()}, {"width", 300}});
    ASSERT_TRUE(row.object());
}

// The form is taller than a laptop's screen leaves it: its sections scroll,
// while Save and the other buttons stay whole in view without scrolling.
TEST_F(AdManagerTest, EditorKeepsItsButtonsInViewBelowTheScrollingForm)
{
    using jukora::test::QmlLoad;
    addNamed(QStringLiteral("Sichtbar"));
    for (const int height : {600, 720}) {
        SCOPED_TRACE(height);
        QmlLoad editor(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdEditorView.qml")),
                       {{"model", QVariant::fromValue<QObject *>(view.editor())}, {"width", 900}, {"height", height}});
        ASSERT_TRUE(editor.object());
        editor.settle(50);
        auto *root = qobject_cast<QQuickItem *>(editor.object());
        const std::function<QQuickItem *(QQuickItem *, const QString &)> find = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
            if (item->objectName() == name)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = find(child, name))
                    return found;
            }
            return nullptr;
        };
        QQuickItem *scroll = find(root, QStringLiteral("formScroll"));
        ASSERT_TRUE(scroll);
        // The scroll view's content item is the part that moves; its contentHeight is the full
        // height of the form, whatever is visible.
        auto *flick = scroll->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(flick);
        // Guards the checks below: if the form fitted without scrolling, buttons in view would
        // prove nothing.
        EXPECT_GT(flick->property("contentHeight").toReal(), scroll->height()) << "the sections no longer scroll here";
        for (const char *name : {"saveButton", "activateButton", "broadcastButton"}) {
            QQuickItem *button = find(root, QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            // Item positions are relative to their parents, so button and scroll area are both
            // mapped to the editor's root before comparing.
            const QRectF shown = button->mapRectToItem(root, QRectF(0, 0, button->width(), button->height()));
            // A button squeezed to almost nothing would pass the position checks, so it needs a
            // real height as well.
            EXPECT_GT(shown.height(), 20) << name;
            EXPECT_LE(shown.bottom(), root->height()) << name << " reaches past the bottom of the editor";
            // The button starts at or below the lower edge of the scroll area. With the check
            // above, it lies in the strip between the form and the editor's bottom.
            EXPECT_GE(shown.top(), scroll->mapRectToItem(root, QRectF(0, 0, scroll->width(), scroll->height())).bottom())
                << name << " lies inside the scrolling part";
        }
    }
}

namespace {

// Relative luminance as WCAG defines it: each channel from 0 to 1 is made linear, then weighted by
// how bright the eye sees it. Black gives 0 and white 1, as the weights add up to 1.
double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio. The lighter colour is always on top, so the order of the arguments does
// not matter: equal colours give 1, black and white 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Without the web view the phone says why; the note reads at 4.5:1 against
// what is painted behind it, in both themes (the phone's frame is dark in both).
TEST(AdPhonePreview, TheNoteWithoutTheWebViewReadsInBothThemes)
{
    // Forces the case without a web view, whatever the test machine has installed.
    jukora::test::QmlScreen screen(QUrl(QStringLiteral("qrc:/Jukora/Screens/Ads/AdPhonePreview.qml")),
                                   {{"webViewAvailable", false}}, QSize(240, 520));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    // Evaluates the name inside the screen's own QML context, which gives the same Theme object
    // the screen's bindings use.
    QQmlExpression themeOf(qmlContext(screen.root()), screen.root(), QStringLiteral("Theme"));
    QObject *theme = themeOf.evaluate().value<QObject *>();
    ASSERT_TRUE(theme);
    auto *note = screen.find(QStringLiteral("previewUnavailableNote"));
    ASSERT_TRUE(note);
    for (const bool dark : {false, true}) {
        theme->setProperty("dark", dark);
        // The new theme has to be painted before the picture is taken; otherwise the shot could
        // still show the old colours.
        screen.settle();
        const QImage shot = screen.window().grabWindow();
        const QRectF box = note->mapRectToScene(QRectF(0, 0, note->width(), note->height()));
        // An empty box would leave no pixels to count, and the comparison below would run against
        // a colour nobody painted.
        ASSERT_FALSE(box.isEmpty());
        // What is painted behind the text: the colour most of its box shows.
        QHash<QRgb, int> seen;
        // Walks the note's box in logical pixels and scales each point to the picture: at a ratio
        // of 2, the point (10, 4) reads pixel (20, 8).
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x)
                ++seen[shot.pixel(QPoint(x, y) * shot.devicePixelRatio())];
        }
        // If colour 0 was not seen, its count is 0, so the first counted colour replaces it. The
        // strict comparison then keeps the earlier one on a tie.
        QRgb behind = 0;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > seen.value(behind))
                behind = it.key();
        }
        // Taken from the property, not the picture, because smoothed letter edges mix the text
        // colour with the background.
        const QColor text = note->property("color").value<QColor>();
        EXPECT_GE(contrast(text, QColor(behind)), 4.5)
            << (dark ? "dark" : "light") << ": " << text.name().toStdString() << " on " << QColor(behind).name().toStdString();
    }
}
