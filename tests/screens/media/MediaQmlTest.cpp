// The hub and its tabs load offscreen without a QML warning; each tab's
// screen is made once and kept, with its choices and a running export.

#include "ProfilesFakes.h"
#include "Waits.h"

#include "AnimatedStoryGeneratorView.h"
#include "DesignerDrafts.h"
#include "MediaView.h"
#include "QRPrintDesignerView.h"
#include "SharingService.h"
#include "SocialMediaGeneratorView.h"
#include "StoryExport.h"

#include "model/AppSettings.h"
#include "model/LocalizedString.h"
#include "model/SavedEvent.h"

#include "QmlTestHelper.h"
#include "live/EventSession.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::profiles::test;

// A statically linked QML module is registered only if its plugin is imported by name; without
// these two lines the linker may drop the modules and their types would not be found.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ProfilesPlugin)

namespace {
// Turns a bare file name into its resource address: "MediaView.qml" becomes
// qrc:/Jukora/Screens/Media/MediaView.qml.
QUrl mediaQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Media/") + QString::fromLatin1(file));
}

// What the application hands a marketing hub or one of its screens, over the
// loaded and saved event "evt1" ("Party"); it outlives every hub a test makes.
struct HubObjects {
    // Declared first, so it is constructed before the other members and destroyed after them.
    jukora::test::ScreenRig app;
    FakeProfilesCalls api;
    SharingService sharing;
    StoryExports exports;
    DesignerDrafts drafts;

    // The base address is set before make() builds the objects and points at the local machine, so
    // these tests need no server. The session is used only after make().
    HubObjects()
    {
        app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
        app.make();
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults())});
        DJEvent event;
        event.id = QStringLiteral("evt1");
        event.eventName = QStringLiteral("Party");
        app.session->setEvent(event);
    }
    // The map holds plain pointers to the members and owns none of them, so this object must
    // outlive each screen that gets the map. Two hubs given the same map share exports and drafts,
    // which is how work passes from one to the next.
    QVariantMap props()
    {
        return app.layoutObjects({"settings", "roster", "session"},
                                 {{QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&api)},
                                  {QStringLiteral("sharing"), QVariant::fromValue<QObject *>(&sharing)},
                                  {QStringLiteral("storyExports"), QVariant::fromValue<QObject *>(&exports)},
                                  {QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts)}});
    }
};
} // namespace

// Walks one hub through its tabs and back, then shows the poster designer alone. The steps build
// on each other: the choices made on one tab are checked after others have been shown, and the
// warnings are read last in each block so that they cover the whole walk.
TEST(MediaQml, HubAndTabsLoadWithoutWarnings)
{
    jukora::test::ScreenRig app;
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
    app.make();
    EventPreferences prefs = EventPreferences::defaults();
    prefs.bannerUrl = QString(); // present but empty: the switch shows, nothing loads
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Party");
    app.session->setEvent(event);
    FakeProfilesCalls api;
    SharingService sharing;
    StoryExports exports;
    DesignerDrafts drafts;

    const QVariantMap props = app.layoutObjects({"settings", "roster", "session"});
    // A copy, so that props stays without the hub's extra objects for the standalone designer
    // further down.
    QVariantMap hubProps = props;
    hubProps.insert(QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts));
    hubProps.insert(QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&api));
    hubProps.insert(QStringLiteral("sharing"), QVariant::fromValue<QObject *>(&sharing));
    hubProps.insert(QStringLiteral("storyExports"), QVariant::fromValue<QObject *>(&exports));
    {
        // The braces end this hub before the standalone designer is loaded; the objects behind its
        // properties are declared outside and live on.
        jukora::test::QmlScreen screen(mediaQmlUrl("MediaView.qml"), hubProps, QSize(1200, 800),
                                       jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(screen.root());
        auto *hub = screen.model<MediaView>();
        ASSERT_TRUE(hub);
        EXPECT_EQ(hub->selectedTabText(), QStringLiteral("QR-Code"));
        screen.settle();
        EXPECT_EQ(screen.object()->property("screen").value<QQuickItem *>()->objectName(), QStringLiteral("qrView"));
        // The four tabs share the bar equally, however long their titles.
        {
            auto *bar = screen.find(QStringLiteral("mediaTabBar"));
            ASSERT_TRUE(bar);
            QList<qreal> widths;
            // The bar may have children that are not tabs, so only those with the tab's object
            // name are measured.
            for (QQuickItem *child : bar->childItems()) {
                if (child->objectName() == QStringLiteral("mediaTab"))
                    widths << child->width();
            }
            ASSERT_EQ(widths.size(), 4);
            // Each tab may be off by one unit for rounding: in a bar 1000 wide, widths from 249 to
            // 251 pass.
            for (const qreal width : widths)
                EXPECT_NEAR(width, bar->width() / 4, 1) << "tab widths " << QDebug::toString(widths).toStdString();
        }

        hub->setSelectedTabText(QStringLiteral("Social Media"));
        screen.settle();
        auto *socialScreen = screen.object()->property("screen").value<QQuickItem *>();
        ASSERT_TRUE(socialScreen);
        auto *social = socialScreen->property("model").value<SocialMediaGeneratorView *>();
        ASSERT_TRUE(social);
        EXPECT_TRUE(social->hasQRImage());
        // The preview takes the shape of the chosen format, not only of the area it is given.
        auto *preview = socialScreen->findChild<QQuickItem *>(QStringLiteral("mediaCanvas"));
        ASSERT_TRUE(preview);
        // Before a format is chosen the preview is square. The check on the ratio holds whatever
        // size the layout gives it.
        EXPECT_NEAR(preview->width() / preview->height(), 1.0, 0.01);
        social->set(QStringLiteral("showBanner"), true);
        social->set(QStringLiteral("format"), QStringLiteral("9:16"));
        social->set(QStringLiteral("wreathNumber"), QStringLiteral("10"));
        screen.settle();
        // 1080 by 1920 is a ratio of 0.5625, so a preview that kept its square shape would fail
        // here.
        EXPECT_NEAR(preview->width() / preview->height(), 1080.0 / 1920.0, 0.01);

        social->selectPreset(3);
        // A copy by value, taken after the last change, so the later comparison is with the state
        // at this moment and not with the live object.
        const SocialConfig chosen = social->config();
        // A QPointer turns null when its object is destroyed. Comparing with it later tells a kept
        // generator from a new one, even if the new one were to get the same address.
        QPointer<SocialMediaGeneratorView> socialBefore(social);

        // Away and back: the generator keeps the DJ's choices.
        hub->setSelectedTabText(QStringLiteral("QR Drucken"));
        screen.settle();
        // The hub's "screen" property is the tab now shown, and that screen's "model" is its
        // designer. The value is null if the model is of another type, so this also checks that
        // the right tab is up.
        auto *poster = screen.object()->property("screen").value<QQuickItem *>()->property("model").value<QRPrintDesignerView *>();
        ASSERT_TRUE(poster);
        poster->setSelectedLayoutText(QStringLiteral("A4 Quer"));
        poster->set(QStringLiteral("showBanner"), true);
        screen.settle();
        hub->setSelectedTabText(QStringLiteral("Social Media"));
        screen.settle();
        // Read from the hub again and not taken from the old pointer, because the question is
        // which generator the hub shows now.
        social = screen.object()->property("screen").value<QQuickItem *>()->property("model").value<SocialMediaGeneratorView *>();
        ASSERT_TRUE(social);
        EXPECT_EQ(social, socialBefore.data());
        EXPECT_EQ(social->config(), chosen);
        EXPECT_EQ(social->config().preset.id, 3);
        // The same for the poster: the layout chosen before leaving the tab must still be there.
        hub->setSelectedTabText(QStringLiteral("QR Drucken"));
        screen.settle();
        EXPECT_EQ(screen.object()->property("screen").value<QQuickItem *>()->property("model").value<QRPrintDesignerView *>()
                      ->selectedLayoutText(),
                  QStringLiteral("A4 Quer"));

        hub->setSelectedTabText(QStringLiteral("Animiert"));
        screen.settle();
        hub->setSelectedTabText(QStringLiteral("animiert")); // no such tab: unchanged
        EXPECT_EQ(hub->selectedTab(), MediaTab::animated);

        // An export goes on while another tab shows; its video waits there
        // and the save dialog opens when the story shows again.
        QQuickItem *storyScreen = screen.object()->property("screen").value<QQuickItem *>();
        // Guarded, because the test goes on to ask whether the view survives a change of tab.
        QPointer<AnimatedStoryGeneratorView> story = storyScreen->property("model").value<AnimatedStoryGeneratorView *>();
        ASSERT_TRUE(story);
        QTemporaryDir temp;
        // Set before the export starts, so the rendered file lands in a folder the test removes by
        // itself.
        story->setTemporaryFolder(temp.path());
        story->set(QStringLiteral("format"), QStringLiteral("1.91:1"));
        // Connected before the export starts, so its end cannot be missed.
        QSignalSpy ended(story.data(), &AnimatedStoryGeneratorView::exportEnded);
        story->exportVideo();
        ASSERT_TRUE(story->isExporting());
        // settle() gives the hub time to change tabs while the export is running. The three checks
        // that follow show that the story view still exists, still exports and is only hidden.
        hub->setSelectedTabText(QStringLiteral("Social Media"));
        screen.settle();
        ASSERT_TRUE(story);
        EXPECT_TRUE(story->isExporting());
        EXPECT_FALSE(storyScreen->isVisible());
        // wait() counts only signals that arrive while it waits; the check above that the export
        // is still running is what makes it valid to start waiting here.
        ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
        ASSERT_TRUE(story->hasFinishedVideo()) << story->statusText().toStdString();
        // Looked up in the story's own screen, as the hub shows another tab at this point.
        auto *dialog = storyScreen->findChild<QObject *>(QStringLiteral("storySaveDialog"));
        ASSERT_TRUE(dialog);
        // The video is finished, but its tab is hidden, so no dialog may open over the social tab.
        EXPECT_FALSE(dialog->property("visible").toBool());
        // Showing the story again is what opens the dialog; nothing else is called between the two
        // checks.
        hub->setSelectedTabText(QStringLiteral("Animiert"));
        screen.settle();
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_EQ(dialog->property("acceptLabel").toString(), localizedString(QStringLiteral("btn_save")));
        const QString target = temp.filePath(QStringLiteral("story.mp4"));
        // The dialog is not operated here. The test hands its answer, a local file address,
        // straight to the view.
        EXPECT_TRUE(story->saveVideoTo(QUrl::fromLocalFile(target)));
        EXPECT_TRUE(QFileInfo(target).size() > 0);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
    {
        // On its own, as the event screens show it.
        QVariantMap standalone = props;
        // The one difference in how the screen is told to behave. It also gets no profilesCalls,
        // sharing or storyExports, so it has to load without them.
        standalone.insert(QStringLiteral("isEmbedded"), false);
        standalone.insert(QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts));
        jukora::test::QmlScreen screen(mediaQmlUrl("QRPrintDesignerView.qml"), standalone, QSize(1200, 800),
                                       jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(screen.root());
        screen.settle();
        EXPECT_EQ(screen.object()->property("implicitWidth").toDouble(), 800);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
}

// The banner switch of every designer stays while the banner is on, even when
// the event has no banner, so the wreath it blocks can always be freed again;
// once the DJ turns it off it goes with the event's banner.
TEST(MediaQml, BannerSwitchStaysWhileTheBannerIsOn)
{
    const char *designers[] = {"QRPrintDesignerView.qml", "SocialMediaGeneratorView.qml", "AnimatedStoryGeneratorView.qml"};
    SharingService sharing;
    StoryExports exports;
    // A new rig and new drafts are made in each pass, so nothing chosen without a banner carries
    // over to the pass with one.
    for (const bool eventHasBanner : {false, true}) {
        DesignerDrafts drafts; // each showing starts from the designers' defaults
        jukora::test::ScreenRig app;
        app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
        app.make();
        EventPreferences prefs = EventPreferences::defaults();
        // What counts is whether bannerUrl holds a value, not what the value is: an empty string
        // makes eventHasBanner true, while reset() makes it false.
        if (eventHasBanner)
            prefs.bannerUrl = QString(); // named but empty: nothing is downloaded
        else
            prefs.bannerUrl.reset();
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});
        DJEvent event;
        event.id = QStringLiteral("evt1");
        event.eventName = QStringLiteral("Party");
        app.session->setEvent(event);
        for (const char *file : designers) {
            SCOPED_TRACE(std::string(file) + (eventHasBanner ? " with a banner" : " without a banner"));
            QVariantMap props = app.layoutObjects({"settings", "roster", "session"});
            // Each designer gets only the shared objects meant for it: sharing goes to the social
            // generator, storyExports to the story, and drafts to the poster and the social
            // generator.
            if (QString::fromLatin1(file) == QLatin1String("SocialMediaGeneratorView.qml"))
                props.insert(QStringLiteral("sharing"), QVariant::fromValue<QObject *>(&sharing));
            if (QString::fromLatin1(file) == QLatin1String("AnimatedStoryGeneratorView.qml"))
                props.insert(QStringLiteral("storyExports"), QVariant::fromValue<QObject *>(&exports));
            else
                props.insert(QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts));
            jukora::test::QmlScreen screen(mediaQmlUrl(file), props, QSize(1200, 800),
                                           jukora::test::SaveDialog::handedIn);
            QQuickItem *root = screen.root();
            ASSERT_TRUE(root);
            screen.settle();
            auto *toggle = root->findChild<QQuickItem *>(QStringLiteral("bannerToggle"));
            ASSERT_TRUE(toggle);
            auto *designer = root->property("model").value<MediaDesigner *>();
            ASSERT_TRUE(designer);
            EXPECT_EQ(designer->eventHasBanner(), eventHasBanner);
            // The banner is still off here, so the switch depends on the event alone.
            EXPECT_EQ(toggle->isVisible(), eventHasBanner);

            // On (a preset or an earlier choice): the switch is there to turn it off.
            ASSERT_TRUE(QMetaObject::invokeMethod(designer, "set", Q_ARG(QString, QStringLiteral("showBanner")),
                                                  Q_ARG(QVariant, true)));
            screen.settle();
            // This must hold in the pass without a banner too, where the switch was hidden a
            // moment ago.
            EXPECT_TRUE(toggle->isVisible());
            EXPECT_TRUE(toggle->property("checked").toBool());

            // The DJ flips it as a click does: the button turns, then reports it.
            ASSERT_TRUE(QMetaObject::invokeMethod(toggle, "toggle"));
            // In Qt Quick Controls, toggle() changes the checked state but does not emit toggled,
            // which is kept for the user's own action. The signal is therefore called by name, so
            // that the screen's handler passes the change on to the designer.
            ASSERT_TRUE(QMetaObject::invokeMethod(toggle, "toggled"));
            screen.settle();
            EXPECT_FALSE(toggle->property("checked").toBool());
            // Without a banner the switch disappears as soon as it is off; with one it stays.
            EXPECT_EQ(toggle->isVisible(), eventHasBanner);
            EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
        }
    }
}

// Every format card of the poster designer holds its caption, in both
// languages: the four share the narrow control column, and an English
// caption is longer than the card is wide.
TEST(MediaQml, FormatCardsHoldTheirCaptionsInBothLanguages)
{
    for (const char *language : {"de", "en"}) {
        SCOPED_TRACE(language);
        jukora::test::ScreenRig app;
        app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
        app.make();
        // The saved settings are loaded, changed and written back, so only the language differs.
        // This happens before the screen is created, so its texts are laid out in that language
        // from the start.
        AppSettings settings = AppSettings::load();
        settings.language = QString::fromLatin1(language);
        settings.save();
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults())});
        DJEvent event;
        event.id = QStringLiteral("evt1");
        event.eventName = QStringLiteral("Party");
        app.session->setEvent(event);
        DesignerDrafts drafts;
        jukora::test::QmlScreen screen(
            mediaQmlUrl("QRPrintDesignerView.qml"),
            app.layoutObjects({"settings", "roster", "session"},
                              {{QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts)}}),
            QSize(1200, 800), jukora::test::SaveDialog::handedIn);
        QQuickItem *root = screen.root();
        ASSERT_TRUE(root);
        screen.settle();
        QList<QQuickItem *> cards;
        // Follows childItems, the visual tree, because items made by a Repeater need not be found
        // among the QObject children. It is a std::function because a lambda cannot call itself by
        // name.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("layoutCard"))
                cards << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(root);
        // Also guards the loop below, which would pass without checking anything if no card were
        // found.
        ASSERT_EQ(cards.size(), 4);
        for (QQuickItem *card : cards) {
            QQuickItem *caption = nullptr;
            const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
                // The class behind the QML Text type is private in Qt, so it is matched by name;
                // inherits() accepts derived types such as Label as well. With several texts in a
                // card, the last one in the walk wins.
                if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
                    caption = item;
                for (QQuickItem *child : item->childItems())
                    find(child);
            };
            find(card);
            ASSERT_TRUE(caption);
            const QString text = caption->property("text").toString();
            const qreal shown = caption->property("contentWidth").toReal();
            const int align = caption->property("horizontalAlignment").toInt();
            // Finds where the drawn text starts inside its item. With an item 100 wide and text 80
            // wide, that is 10 when centred, 20 when aligned right and 0 otherwise. Text wider
            // than its item gives a negative start: 120 centred in 100 begins at -10.
            const qreal offset = align == Qt::AlignHCenter ? (caption->width() - shown) / 2 : align == Qt::AlignRight ? caption->width() - shown : 0;
            // The drawn area is moved into the card's coordinates, so the checks compare it
            // directly with 0 and with the card's width and height.
            const QRectF painted = caption->mapRectToItem(card, QRectF(offset, 0, shown, caption->property("contentHeight").toReal()));
            EXPECT_GE(painted.left(), 0) << text.toStdString() << " in a card " << card->width() << " wide";
            EXPECT_LE(painted.right(), card->width()) << text.toStdString() << " in a card " << card->width() << " wide";
            EXPECT_LE(painted.bottom(), card->height()) << text.toStdString();
            // A shortened caption would fit the card and pass the checks above, so cutting it off
            // is ruled out separately.
            EXPECT_FALSE(caption->property("truncated").toBool()) << text.toStdString();
        }
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
}

// A sidebar click away from the marketing screen destroys the hub and its
// screens; a story export started there runs on, and the hub made when the
// DJ comes back opens on the story, which shows it and then its video.
TEST(MediaQml, LeavingTheMarketingScreenLetsTheStoryExportRunOn)
{
    HubObjects objects; // outlives both hubs
    // Both hubs get this same map, so the second finds the running export through the same
    // storyExports object.
    const QVariantMap props = objects.props();
    const auto shownScreen
        = [](jukora::test::QmlScreen &load) { return load.object()->property("screen").value<QQuickItem *>(); };

    // Declared outside the block, as the export goes on writing here after the first hub is gone.
    QTemporaryDir temp;
    // The export is held at its first reported frame until the test lets it go.
    std::atomic<bool> held = false;
    // Atomic, because the test's thread sets it while the thread that reports progress reads it.
    std::atomic<bool> released = false;
    // Lets the export go on every way out, including an ASSERT that returns early. It is declared
    // after objects and the two flags, so it runs before any of them is destroyed and the end of
    // the test does not have to sit out the full hold.
    const auto release = qScopeGuard([&] { released = true; });
    {
        jukora::test::QmlScreen load(mediaQmlUrl("MediaView.qml"), props, QSize(1200, 800),
                                     jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(load.object());
        load.object()->property("model").value<MediaView *>()->setSelectedTabText(QStringLiteral("Animiert"));
        load.settle();
        auto *story = shownScreen(load)->property("model").value<AnimatedStoryGeneratorView *>();
        ASSERT_TRUE(story);
        // The folder, format and one-second duration are all set before the export starts.
        story->setTemporaryFolder(temp.path());
        story->set(QStringLiteral("format"), QStringLiteral("1.91:1"));
        story->set(QStringLiteral("duration"), 1.0);
        story->exportVideo();
        ASSERT_TRUE(story->exportJob());
        // The direct connection runs the lambda in the thread that emits progress, so sleeping
        // there holds the export and leaves the test's event loop free. The job itself is the
        // context object, so the connection does not depend on the view, which is destroyed while
        // the export is held.
        QObject::connect(story->exportJob(), &StoryExportJob::progress, story->exportJob(), [&] {
            // exchange returns the old value: false at the first report, which goes on to wait,
            // and true at each later one, which returns at once.
            if (held.exchange(true))
                return;
            // At most 2000 steps of 10 ms, about 20 seconds, so a test that never releases the
            // export cannot hang for ever.
            for (int i = 0; i < 2000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }, Qt::DirectConnection);
        // Only once the export is certainly held may the block end and destroy the hub; otherwise
        // the video could be finished before the second hub exists.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, jukora::test::kGiveUpMs));
    }

    jukora::test::QmlScreen again(mediaQmlUrl("MediaView.qml"), props, QSize(1200, 800),
                                  jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(again.object());
    again.settle();
    // No tab was chosen in this hub. A hub with no export to come back to opens on "QR-Code", as
    // the first test shows.
    EXPECT_EQ(again.object()->property("model").value<MediaView *>()->selectedTabText(), QStringLiteral("Animiert"));
    auto *story = shownScreen(again)->property("model").value<AnimatedStoryGeneratorView *>();
    ASSERT_TRUE(story);
    // This is a new view that did not start the export, so it must have picked up the running job.
    EXPECT_TRUE(story->isExporting());
    // The spy is connected before the export is released, so the end cannot slip by between the
    // two lines.
    QSignalSpy ended(story, &AnimatedStoryGeneratorView::exportEnded);
    released = true;
    ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
    ASSERT_TRUE(story->hasFinishedVideo()) << story->statusText().toStdString();
    const QString target = temp.filePath(QStringLiteral("story.mp4"));
    // The second view must be able to save a video whose rendering the first one began.
    EXPECT_TRUE(story->saveVideoTo(QUrl::fromLocalFile(target)));
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_TRUE(again.warnings().isEmpty()) << again.warnings().join('\n').toStdString();
}

// The toolbar's status line says what failed: an export that could not make
// the video says so, and only a failed save says "Speichern fehlgeschlagen".
TEST(MediaQml, TheStatusLineNamesWhatFailed)
{
    HubObjects objects;
    jukora::test::QmlScreen hub(mediaQmlUrl("MediaView.qml"), objects.props(), QSize(1200, 800),
                                jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(hub.object());
    hub.object()->property("model").value<MediaView *>()->setSelectedTabText(QStringLiteral("Animiert"));
    hub.settle();
    auto *story = hub.object()
                      ->property("screen")
                      .value<QQuickItem *>()
                      ->property("model")
                      .value<AnimatedStoryGeneratorView *>();
    ASSERT_TRUE(story);
    QTemporaryDir temp;
    // A plain file given as the folder: nothing can be created beneath it, so the export is bound
    // to fail.
    const QString notAFolder = temp.filePath(QStringLiteral("plain-file"));
    // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty file behind.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    story->setTemporaryFolder(notAFolder);
    story->set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    story->set(QStringLiteral("duration"), 1.0);
    QSignalSpy ended(story, &AnimatedStoryGeneratorView::exportEnded);
    story->exportVideo();
    // The failure may be reported while exportVideo() is still running. wait() sees only later
    // signals, so the count is looked at first.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(jukora::test::kGiveUpMs));
    hub.settle();
    // Putting an empty text in place of the argument leaves only the fixed wording, so the checks
    // do not depend on the detail given with the failure.
    const QString saveFailed = localizedString(QStringLiteral("media_save_failed")).arg(QString());
    // The hub keeps its hidden tabs, so the search is limited to visible items to get the line of
    // the tab on show.
    QQuickItem *line = jukora::test::visibleItemNamed(hub.root(), QStringLiteral("statusLine"));
    ASSERT_TRUE(line);
    const QString shown = line->property("text").toString();
    EXPECT_TRUE(shown.startsWith(localizedString(QStringLiteral("anim_export_failed")).arg(QString())))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(saveFailed)) << shown.toStdString();

    // A picture whose save fails says so.
    hub.object()->property("model").value<MediaView *>()->setSelectedTabText(QStringLiteral("Social Media"));
    hub.settle();
    auto *social
        = hub.object()->property("screen").value<QQuickItem *>()->property("model").value<SocialMediaGeneratorView *>();
    ASSERT_TRUE(social);
    ASSERT_TRUE(social->exportSocialPNG());
    // Rendering succeeded just before, so only the writing can fail here: the path treats the
    // plain file as a folder.
    EXPECT_FALSE(social->writeSocialPNG(QUrl::fromLocalFile(notAFolder + QStringLiteral("/social.png"))));
    hub.settle();
    // Looked up again, because a different tab is showing than at the first search.
    line = jukora::test::visibleItemNamed(hub.root(), QStringLiteral("statusLine"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->property("text").toString().startsWith(saveFailed))
        << line->property("text").toString().toStdString();
    EXPECT_TRUE(hub.warnings().isEmpty()) << hub.warnings().join('\n').toStdString();
}

// Leaving the marketing screen destroys the hub and its designers; the
// poster's and the social picture's designs and a rendered picture whose
// save dialog closed without a file come back with the next hub (and the
// picture makes quitting ask) until it is saved or discarded.
TEST(MediaQml, DesignsAndAWaitingPictureOutliveTheMarketingScreen)
{
    HubObjects objects; // outlives both hubs
    const QVariantMap props = objects.props();
    // The same object the hubs get through props, so the test can ask it what is waiting even when
    // no hub exists.
    DesignerDrafts &drafts = objects.drafts;
    // Switches the hub to the tab and returns its designer as the base type; the callers cast it
    // and check for null. The pointer is good only as long as that hub lives.
    const auto designerOn = [](jukora::test::QmlScreen &hub, const char *tab) {
        hub.object()->property("model").value<MediaView *>()->setSelectedTabText(QString::fromUtf8(tab));
        hub.settle();
        return hub.object()->property("screen").value<QQuickItem *>()->property("model").value<MediaDesigner *>();
    };

    {
        jukora::test::QmlScreen hub(mediaQmlUrl("MediaView.qml"), props, QSize(1200, 800),
                                    jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(hub.object());
        auto *social = qobject_cast<SocialMediaGeneratorView *>(designerOn(hub, "Social Media"));
        ASSERT_TRUE(social);
        social->selectPreset(3);
        ASSERT_TRUE(social->set(QStringLiteral("hashtagText"), QStringLiteral("#Sommerfest")));
        ASSERT_TRUE(social->exportSocialPNG());
        // Closing the dialog before anything was written is what leaves the picture waiting.
        // Rendering it again is not needed for a later save.
        social->saveDialogClosed(); // closed without a file
        ASSERT_TRUE(social->hasPendingSave());
        auto *poster = qobject_cast<QRPrintDesignerView *>(designerOn(hub, "QR Drucken"));
        ASSERT_TRUE(poster);
        poster->setSelectedLayoutText(QStringLiteral("A4 Quer"));
        ASSERT_TRUE(poster->set(QStringLiteral("venueText"), QStringLiteral("Halle 7")));
        // The waiting picture belongs to the social generator and must not show up on the poster.
        EXPECT_FALSE(poster->hasPendingSave());
    }
    // The block has ended and both designers are destroyed, so this answer can come only from the
    // drafts.
    EXPECT_TRUE(drafts.hasWaitingPicture());

    jukora::test::QmlScreen again(mediaQmlUrl("MediaView.qml"), props, QSize(1200, 800),
                                  jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(again.object());
    auto *poster = qobject_cast<QRPrintDesignerView *>(designerOn(again, "QR Drucken"));
    ASSERT_TRUE(poster);
    // Everything read from here on comes from new designers that were given no choices in this
    // hub.
    EXPECT_EQ(poster->selectedLayoutText(), QStringLiteral("A4 Quer"));
    EXPECT_EQ(poster->config().venueText, QStringLiteral("Halle 7"));
    EXPECT_FALSE(poster->hasPendingSave());
    auto *social = qobject_cast<SocialMediaGeneratorView *>(designerOn(again, "Social Media"));
    ASSERT_TRUE(social);
    EXPECT_EQ(social->config().preset.id, 3);
    EXPECT_EQ(social->config().hashtagText, QStringLiteral("#Sommerfest"));
    // An ASSERT, because the save below relies on the restored picture: exportSocialPNG() has not
    // been called on this generator.
    ASSERT_TRUE(social->hasPendingSave());
    // The toolbar says it waits, with "save" and "Verwerfen".
    EXPECT_TRUE(jukora::test::visibleItemNamed(again.root(), QStringLiteral("pendingSaveRow")));

    QTemporaryDir temp;
    const QString target = temp.filePath(QStringLiteral("social.png"));
    ASSERT_TRUE(social->writeSocialPNG(QUrl::fromLocalFile(target)));
    // Reading the file back proves that it is a valid picture; an unreadable one would have size 0
    // by 0.
    EXPECT_EQ(QImage(target).size(), social->renderSocialImage().size());
    EXPECT_FALSE(social->hasPendingSave());
    // The view and the drafts must agree that nothing waits, or quitting would go on asking about
    // a picture already saved.
    EXPECT_FALSE(drafts.hasWaitingPicture());

    // Rendered again and discarded on purpose: nothing waits any more.
    ASSERT_TRUE(social->exportSocialPNG());
    social->saveDialogClosed();
    // Checked before the discard, so that the check after it proves a change.
    EXPECT_TRUE(drafts.hasWaitingPicture());
    social->discardPendingSave();
    EXPECT_FALSE(drafts.hasWaitingPicture());
    EXPECT_TRUE(again.warnings().isEmpty()) << again.warnings().join('\n').toStdString();
}

namespace {

using jukora::test::visibleButtonWithText;
using jukora::test::visibleItemNamed;

// Clicks the middle of the item through the window, as a real press would, so an item lying on top
// would get it instead. An item 80 by 20 whose corner is at (100, 40) in the scene is clicked at
// (140, 50).
void clickItem(QQuickWindow &window, QQuickItem *item)
{
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// The rendered story outlives a save dialog closed without a file, however it
// closed (a press beside it, Escape, its "Abbrechen"): the video stays, the
// toolbar offers "Video speichern…" and "Verwerfen", the dialog does not open
// by itself again, and a later save writes the video. Only "Verwerfen"
// removes it.
TEST(MediaQml, TheStoryVideoOutlivesADismissedSaveDialog)
{
    HubObjects objects;
    StoryExports &exports = objects.exports;
    // The story screen is loaded without the hub, so of the shared objects only storyExports is
    // needed.
    const QVariantMap props
        = objects.app.layoutObjects({"settings", "roster", "session"},
                                    {{QStringLiteral("storyExports"), QVariant::fromValue<QObject *>(&exports)}});
    jukora::test::QmlScreen screen(mediaQmlUrl("AnimatedStoryGeneratorView.qml"), props, QSize(1200, 800),
                                   jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(screen.root());
    // Mouse and key events are sent to the window below, so it has to be on show first.
    ASSERT_TRUE(screen.waitExposed());
    auto *story = screen.model<AnimatedStoryGeneratorView>();
    ASSERT_TRUE(story);
    QTemporaryDir temp;
    story->setTemporaryFolder(temp.path());
    story->set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    story->set(QStringLiteral("duration"), 1.0);
    QQuickWindow &window = screen.window();
    auto *saver = screen.find<QObject>(QStringLiteral("storySaveDialog"));
    ASSERT_TRUE(saver);
    // Reads the property afresh at each call, so it can serve as the condition that the waits
    // poll.
    const auto dialogShows = [&] { return saver->property("visible").toBool(); };

    // The end signal comes after a failed export as well, so render() also asks for a finished
    // video. It returns a bool and leaves the ASSERT to the caller, where a failure stops the
    // test.
    const auto render = [&] {
        QSignalSpy ended(story, &AnimatedStoryGeneratorView::exportEnded);
        story->exportVideo();
        return ended.wait(jukora::test::kGiveUpMs) && story->hasFinishedVideo();
    };
    ASSERT_TRUE(render()) << story->statusText().toStdString();
    // Remembered so that each round can show that it is still the same file and not a new
    // rendering.
    const QString video = story->finishedVideoPath();
    // Done while the screen shows: the dialog opens by itself, once.
    ASSERT_TRUE(QTest::qWaitFor(dialogShows, jukora::test::kGiveUpMs));

    struct Way {
        const char *name;
        std::function<void()> close;
    };
    // The first way presses 3 units in from the window's lower left corner, which is (3, 797) in a
    // window 800 high and so well away from the dialog.
    const Way ways[] = {
        {"a press beside the dialog",
         [&] { QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(3, window.height() - 3)); }},
        {"Escape", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"its cancel button",
         [&] {
             QQuickItem *cancel
                 = visibleButtonWithText(window.contentItem(), localizedString(QStringLiteral("btn_cancel")));
             // This ASSERT leaves only the lambda. The test itself then stops at the wait for the
             // dialog to close.
             ASSERT_TRUE(cancel);
             clickItem(window, cancel);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // In the first round the dialog is still open from the export. In the later ones it was
        // dismissed the round before and has to be opened with the toolbar's button, which tests
        // that button too.
        if (!dialogShows()) {
            QQuickItem *save = visibleItemNamed(screen.root(), QStringLiteral("saveAgainButton"));
            ASSERT_TRUE(save);
            clickItem(window, save);
            ASSERT_TRUE(QTest::qWaitFor(dialogShows, jukora::test::kGiveUpMs));
        }
        // Lets the dialog finish opening before it is closed.
        screen.settle();
        way.close();
        // Closing may take a few turns of the event loop, so it is waited for and not read at
        // once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogShows(); }, jukora::test::kGiveUpMs));
        screen.settle();
        EXPECT_TRUE(story->hasFinishedVideo());
        EXPECT_EQ(story->finishedVideoPath(), video);
        EXPECT_TRUE(QFileInfo::exists(video));
        QQuickItem *save = visibleItemNamed(screen.root(), QStringLiteral("saveAgainButton"));
        ASSERT_TRUE(save);
        EXPECT_EQ(save->property("text").toString(), localizedString(QStringLiteral("anim_save_video")));
        EXPECT_TRUE(visibleItemNamed(screen.root(), QStringLiteral("discardButton")));
        EXPECT_TRUE(visibleItemNamed(screen.root(), QStringLiteral("unsavedLine")));
        // Shown again, the screen does not push the dialog at the DJ again.
        screen.root()->setVisible(false);
        // Showing the screen opens the dialog for a video finished while it was hidden, but this
        // one has already been offered and dismissed.
        screen.root()->setVisible(true);
        screen.settle();
        EXPECT_FALSE(dialogShows());
    }

    // Saved afterwards: the video is where the DJ chose, the offer gone.
    const QString target = temp.filePath(QStringLiteral("Saved/story.mp4"));
    ASSERT_TRUE(story->saveVideoTo(QUrl::fromLocalFile(target)));
    EXPECT_GT(QFileInfo(target).size(), 0);
    screen.settle();
    EXPECT_FALSE(visibleItemNamed(screen.root(), QStringLiteral("saveAgainButton")));

    // A new video, dismissed, then "Verwerfen": it is gone, and so is the offer.
    ASSERT_TRUE(render());
    ASSERT_TRUE(QTest::qWaitFor(dialogShows, jukora::test::kGiveUpMs));
    // Taken before the discard, because afterwards the view has no finished video to ask for its
    // path.
    const QString second = story->finishedVideoPath();
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogShows(); }, jukora::test::kGiveUpMs));
    screen.settle();
    QQuickItem *discard = visibleItemNamed(screen.root(), QStringLiteral("discardButton"));
    ASSERT_TRUE(discard);
    clickItem(window, discard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !story->hasFinishedVideo(); }, jukora::test::kGiveUpMs));
    // Discarding has to delete the file on disk, not only make the view forget it.
    EXPECT_FALSE(QFileInfo::exists(second));
    screen.settle();
    EXPECT_FALSE(visibleItemNamed(screen.root(), QStringLiteral("discardButton")));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
