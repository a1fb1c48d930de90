// The application's windows: the main window from splash through sign-in to
// the console, the compact window on demand, and a run against the stand-in
// web service that signs in, connects an event, lets a guest send a request
// and a message, and saves images of both windows to test-artifacts/.

#include "TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "app/ScreenServices.h"
#include "live/AppStore.h"
#include "live/AppStoreFakes.h"
#include "live/ManualScheduler.h"
#include "model/Json.h"
#include "model/LocalizedString.h"
#include "model/OverlayConfig.h"

#include "platform/Log.h"
#include "platform/SecretBackend.h"
#include "screens/media/DesignerDrafts.h"
#include "screens/media/QRPrintDesignerView.h"
#include "screens/media/StoryExport.h"
#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/ServerTarget.h"

#include "AppRig.h"
#include "StandInService.h"
#include "Waits.h"

#include <QDir>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <iostream>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_ConsolePlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

using namespace jukora;
using namespace std::chrono_literals;
using State = webservice::AuthStore::State;
using test::AppRig;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *find(QQuickWindow *window, const char *name)
{
    return window ? findItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
}

// A popup's content lives in the window's overlay, outside contentItem's children.
QQuickItem *findAnywhere(QQuickWindow *window, const char *name)
{
    if (QQuickItem *item = find(window, name))
        return item;
    for (QQuickItem *child : window->contentItem()->parentItem()->childItems()) {
        if (QQuickItem *found = findItem(child, QString::fromLatin1(name)))
            return found;
    }
    return nullptr;
}

void click(QQuickItem *button)
{
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
}


void saveImage(QQuickWindow *window, const QString &name)
{
    const QString source = qEnvironmentVariable("JUKORA_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "JUKORA_SOURCE_DIR is not set";
    const QString dir = source + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name)) << name.toStdString();
    std::cout << "[test] saved " << (dir + QLatin1Char('/') + name).toStdString() << '\n';
}

} // namespace

TEST(MainWindow, SplashThenSignInScreenAndTheCompactWindowOnDemand)
{
    // Nothing listens on port 1: no request of this test reaches a service.
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    EXPECT_EQ(window->title(), QStringLiteral("Jukora"));
    EXPECT_EQ(rig.app->compactWindow(), nullptr); // only the main window at launch

    // No stored sign-in: signed out without a request, the splash stays 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app->auth().state() == State::Unauthenticated; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(rig.page(), QStringLiteral("splash"));
    EXPECT_NE(find(window, "splashScreen"), nullptr);
    rig.splashClock.advance(2999ms);
    EXPECT_EQ(rig.page(), QStringLiteral("splash"));
    rig.splashClock.advance(1ms);
    EXPECT_EQ(rig.page(), QStringLiteral("login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(window, "loginView") != nullptr; }, jukora::test::kGiveUpMs));

    rig.app->openWindow(QStringLiteral("compact-dj"));
    QQuickWindow *compact = rig.app->compactWindow();
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->size(), QSize(320, 600));
    EXPECT_TRUE(compact->title().contains(QStringLiteral("Kompaktansicht")));
    EXPECT_FALSE(window->title().contains(QStringLiteral("Kompaktansicht")));
    EXPECT_TRUE(compact->isVisible());
    rig.app->openWindow(QStringLiteral("compact-dj"));
    EXPECT_EQ(rig.app->compactWindow(), compact); // never a second one
    rig.app->dismissWindow(QStringLiteral("compact-dj"));
    EXPECT_FALSE(compact->isVisible());
    // Closed, it is destroyed with its scene graph rather than kept hidden.
    const QPointer<QQuickWindow> closed(compact);
    EXPECT_EQ(rig.app->compactWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
}

// Windows open inside the screen's free area, the compact one too, and come
// back where the DJ left them, brought inside the screens there are now.
TEST(MainWindow, WindowsOpenInsideTheScreenAndComeBackWhereTheyWere)
{
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    // Where an earlier run left the compact window: partly below a 1000-pixel screen.
    app::WindowGeometryMemory memory(rig.preferences.store());
    memory.save(QStringLiteral("compact-dj"), QRect(1500, 415, 320, 600));
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    EXPECT_EQ(window->geometry(), QRect(360, 120, 1200, 800)); // centred in the free area

    rig.app->openWindow(QStringLiteral("compact-dj"));
    QQuickWindow *compact = rig.app->compactWindow();
    ASSERT_NE(compact, nullptr);
    // Moved up until its lower frame edge meets the screen's.
    EXPECT_EQ(compact->geometry(), QRect(1500, 1000 - window->frameMargins().bottom() - 600, 320, 600));

    // Moved and resized by the DJ, then closed: remembered.
    compact->setGeometry(QRect(40, 80, 300, 500));
    rig.app->dismissWindow(QStringLiteral("compact-dj"));
    EXPECT_EQ(memory.load(QStringLiteral("compact-dj")), std::optional<QRect>(QRect(40, 80, 300, 500)));
    rig.app->openWindow(QStringLiteral("compact-dj"));
    EXPECT_EQ(rig.app->compactWindow()->geometry(), QRect(40, 80, 300, 500));

    // The main window's place is kept when the application ends; the next
    // start has a smaller screen and the window shrinks into it.
    window->setGeometry(QRect(700, 300, 1100, 700));
    rig.app.reset();
    EXPECT_EQ(memory.load(QStringLiteral("main")), std::optional<QRect>(QRect(700, 300, 1100, 700)));
    rig.screens = {QRect(0, 0, 1280, 720)};
    rig.app = std::make_unique<app::JukoraApp>(app::JukoraAppParts {
        rig.secrets, rig.client, rig.preferences.store(), rig.guide, rig.demo, rig.notifier, &rig.splashClock,
        [&rig] { ++rig.quits; }, [&rig] { return rig.screens; }});
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.app->mainWindow()->geometry(), QRect(180, 20, 1100, 700));
    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
}

// Closing the main window or Ctrl+Q quits at once, unless an event is online
// or the overlay serves pages: then the DJ is asked first.
TEST(MainWindow, QuittingAsksWhileGuestsOrTheStreamDependOnIt)
{
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    app::QuitGuard &guard = rig.app->quitGuard();
    QObject *question = window->findChild<QObject *>(QStringLiteral("quitQuestion"));
    ASSERT_NE(question, nullptr);

    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = true;
    rig.app->store().setEvent(event);

    // Closing asks; the window stays and nothing quits.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rig.quits, 0);
    EXPECT_TRUE(guard.isAsking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->property("opened").toBool(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(guard.questionText().contains(QStringLiteral("Sommerfest")));
    click(findAnywhere(window, "quitCancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(guard.isAsking());
    EXPECT_EQ(rig.quits, 0);

    // Ctrl+Q asks the same question; quitting is confirmed.
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(guard.isAsking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->property("opened").toBool(); }, jukora::test::kGiveUpMs));
    click(findAnywhere(window, "quitConfirm"));
    EXPECT_EQ(rig.quits, 1);
    EXPECT_FALSE(guard.isAsking());

    // Offline and no overlay: Ctrl+Q and closing quit without a word.
    event.isActive = false;
    rig.app->store().setEvent(event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, jukora::test::kGiveUpMs));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(rig.quits, 2);
    EXPECT_FALSE(guard.isAsking());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(rig.quits, 3);
    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
}

// The quit question is asked while finished work waits unsaved, as the
// application's own drafts and story exports hold it: a poster a designer
// rendered for a save dialog closed without a file, and a story video an
// export made. Discarded, the quit goes ahead without a word.
TEST(MainWindow, QuittingAsksWhileRenderedWorkWaitsUnsaved)
{
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(rig.start());
    app::QuitGuard &guard = rig.app->quitGuard();
    media::DesignerDrafts &drafts = *rig.app->screenServices().designerDrafts();
    media::StoryExports &stories = *rig.app->screenServices().storyExports();
    ASSERT_TRUE(stories.finishedVideo().isEmpty());
    const QString picture = localizedString(QStringLiteral("quit_confirm_unsaved_picture"));
    const QString story = localizedString(QStringLiteral("quit_confirm_unsaved_story"));
    EXPECT_TRUE(guard.closeRequested());
    EXPECT_EQ(rig.quits, 1);

    // A poster rendered, its save dialog closed without a file; the designer goes.
    {
        media::QRPrintDesignerView poster;
        poster.setDrafts(&drafts);
        ASSERT_TRUE(poster.exportPosterPNG());
        poster.saveDialogClosed();
    }
    EXPECT_FALSE(guard.closeRequested());
    EXPECT_TRUE(guard.isAsking());
    EXPECT_EQ(guard.questionText(), picture);
    guard.cancel();
    EXPECT_EQ(rig.quits, 1);
    // The next designer offers it; discarded, nothing waits.
    {
        media::QRPrintDesignerView poster;
        poster.setDrafts(&drafts);
        ASSERT_TRUE(poster.hasPendingSave());
        poster.discardPendingSave();
    }
    EXPECT_TRUE(guard.closeRequested());
    EXPECT_EQ(rig.quits, 2);

    // A story video made and not saved.
    QTemporaryDir temp;
    QSignalSpy ended(&stories, &media::StoryExports::ended);
    ASSERT_TRUE(stories.start(std::make_shared<media::StoryFrameInputs>(), media::SocialFormat::landscape, 3,
                              temp.path(), std::nullopt));
    ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
    ASSERT_FALSE(stories.finishedVideo().isEmpty()) << stories.outcomeText().toStdString();
    EXPECT_FALSE(guard.closeRequested());
    EXPECT_EQ(guard.questionText(), story);
    guard.cancel();
    stories.discardVideo();
    EXPECT_TRUE(guard.closeRequested());
    EXPECT_EQ(rig.quits, 3);
}

// Ctrl+Q asks in either window whatever holds the focus there, also an item
// that claims every key for itself (as a web view does), and after the
// language went to German and back with the compact window open.
TEST(MainWindow, CtrlQAsksInEveryWindowWhateverHasTheFocus)
{
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, jukora::test::kGiveUpMs));
    app::QuitGuard &guard = rig.app->quitGuard();
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = true;
    rig.app->store().setEvent(event);
    rig.app->openWindow(QStringLiteral("compact-dj"));
    QQuickWindow *compact = rig.app->compactWindow();
    ASSERT_NE(compact, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compact, jukora::test::kGiveUpMs));

    QObject *question = window->findChild<QObject *>(QStringLiteral("quitQuestion"));
    ASSERT_NE(question, nullptr);
    QQmlComponent greedy(&rig.app->engine());
    greedy.setData("import QtQuick\n"
                   "Item { width: 10; height: 10; focus: true; property int presses: 0\n"
                   "  Keys.onShortcutOverride: event => event.accepted = true\n"
                   "  Keys.onPressed: event => { if (event.key === Qt.Key_Q || event.key === Qt.Key_W) ++presses;\n"
                   "                           event.accepted = true } }",
                   QUrl());
    const auto asksIn = [&](QQuickWindow *target, const char *what) {
        SCOPED_TRACE(what);
        std::unique_ptr<QObject> made(greedy.create());
        auto *item = qobject_cast<QQuickItem *>(made.get());
        ASSERT_NE(item, nullptr) << greedy.errorString().toStdString();
        item->setParentItem(target->contentItem());
        target->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target, jukora::test::kGiveUpMs));
        item->forceActiveFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->hasActiveFocus(); }, jukora::test::kGiveUpMs));
        // Other keys reach the item; Ctrl+Shift+Q and Ctrl+W are no quit.
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Q);
        EXPECT_FALSE(guard.isAsking());
        EXPECT_EQ(item->property("presses").toInt(), 3);
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(guard.isAsking());
        EXPECT_EQ(rig.quits, 0);
        EXPECT_EQ(item->property("presses").toInt(), 3);
        guard.cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, jukora::test::kGiveUpMs));
    };
    asksIn(window, "main window");
    asksIn(compact, "compact window");
    rig.app->store().setSelectedNavigation(live::NavigationItem::settings);
    rig.app->settings().update([](AppSettings &s) { s.language = QStringLiteral("de"); });
    asksIn(compact, "compact window after German");
    rig.app->settings().update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    asksIn(window, "main window after English");

    // Offline, Ctrl+Q in the compact window quits at once.
    event.isActive = false;
    rig.app->store().setEvent(event);
    QTest::keyClick(compact, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
}

// The overlay server follows its stored switch from the start: streaming
// software finds the overlay again after a restart while the DJ is still on
// the splash, the sign-in or the dashboard, long before the overlay screen.
TEST(MainWindow, TheOverlayServesFromTheStartWhileItsSwitchIsOn)
{
    // A port free now, for the stored configuration, below the range the
    // system hands out for outgoing connections (a port other tests connect
    // from could be taken again before the app binds it). Should another
    // program take it meanwhile, the start is tried again on the next one.
    quint16 port = quint16(21000 + QCoreApplication::applicationPid() % 5000);
    const auto nextFreePort = [&port] {
        for (int tries = 0; tries < 5000; ++tries) {
            port = quint16(21000 + (port - 21000 + 1) % 5000);
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port))
                return true;
        }
        return false;
    };
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        AppRig rig(QStringLiteral("http://127.0.0.1:1"));
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(nextFreePort());
            rig.app.reset(); // the record below is what the next start reads
            AppSettings settings = AppSettings::load(rig.preferences.store());
            OverlayConfig overlay;
            overlay.enabled = on;
            overlay.port = port;
            settings.overlayConfigData = json::encodeToBytes(overlay);
            settings.save(rig.preferences.store());
            rig.app = std::make_unique<app::JukoraApp>(app::JukoraAppParts {
                rig.secrets, rig.client, rig.preferences.store(), rig.guide, rig.demo, rig.notifier, &rig.splashClock,
                [&rig] { ++rig.quits; }, [&rig] { return rig.screens; }});
            ASSERT_TRUE(rig.start());
            if (!on || rig.app->store().overlayServer().isRunning())
                break;
        }
        EXPECT_EQ(rig.page(), QStringLiteral("splash"));
        EXPECT_EQ(rig.app->store().overlayServer().isRunning(), on);

        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, port);
        if (on) {
            ASSERT_TRUE(page.waitForConnected(jukora::test::kGiveUpMs));
            page.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.bytesAvailable() > 0 || page.state() != QAbstractSocket::ConnectedState; },
                                        jukora::test::kGiveUpMs));
            EXPECT_TRUE(page.readLine().startsWith("HTTP/1.1 200")) << "the overlay page is served";
            // Quitting says the stream depends on it.
            const media::StoryExports stories;  // no video waits
            const media::DesignerDrafts drafts; // no picture waits
            const app::QuitSituation situation = app::QuitGuard::situationOf(
                *rig.app->store().session(), rig.app->store().overlayServer(), stories, drafts, false);
            EXPECT_TRUE(situation.overlayServing);
            EXPECT_FALSE(situation.unsavedStory);
            EXPECT_FALSE(situation.unsavedPicture);
        } else {
            EXPECT_FALSE(page.waitForConnected(1000)) << "nothing listens while the switch is off"; // a short look
        }
    }
}

TEST(MainWindow, AppearanceAndLanguageFollowTheSettings)
{
    AppRig rig(QStringLiteral("http://127.0.0.1:1"));
    ASSERT_TRUE(rig.start());
    app::ContentView &content = rig.app->contentView();
    EXPECT_EQ(content.language(), QStringLiteral("de"));
    // Texts Qt's own dialogs word through qsTr follow each switch.
    QQmlComponent wording(&rig.app->engine());
    wording.setData("import QtQuick\nText { text: qsTranslate(\"FileDialog\", \"File name\") }", QUrl());
    std::unique_ptr<QObject> label(wording.create());
    ASSERT_NE(label, nullptr) << wording.errorString().toStdString();
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Dateiname"));
    rig.app->store().session()->saveSettings([](AppSettings &s) {
        s.appearanceMode = AppearanceMode::dark;
        s.language = QStringLiteral("en");
    });
    EXPECT_TRUE(content.dark());
    EXPECT_EQ(content.language(), QStringLiteral("en"));
    EXPECT_EQ(rig.app->mainWindow()->property("locale").value<QLocale>().name(), QStringLiteral("en_US"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->property("text").toString() == QStringLiteral("File name"); },
                                jukora::test::kGiveUpMs))
        << label->property("text").toString().toStdString();
    rig.app->settings().update([](AppSettings &s) { s.appearanceMode = AppearanceMode::light; });
    EXPECT_FALSE(content.dark());

    // Dates formatted through QLocale() and Qt's own texts (standard buttons,
    // file dialogs) follow the interface language, not the system's.
    const QDate day(2026, 12, 15);
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale().toString(day, QStringLiteral("d. MMMM")), QStringLiteral("15. December"));
    rig.app->settings().update([](AppSettings &s) { s.language = QStringLiteral("de"); });
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    EXPECT_EQ(QLocale().toString(day, QStringLiteral("d. MMMM")), QStringLiteral("15. Dezember"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Öffnen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->property("text").toString() == QStringLiteral("Dateiname"); },
                                jukora::test::kGiveUpMs));
    label.reset();
}

TEST(MainWindow, AgainstTheStandInServiceFromSignInToALiveEvent)
{
    test::StandInService service;
    ASSERT_TRUE(service.start());

    AppRig rig(service.base());
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app->auth().state() == State::Unauthenticated; }, jukora::test::kGiveUpMs));
    rig.splashClock.advance(3000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(window, "loginView") != nullptr; }, jukora::test::kGiveUpMs));
    QTest::qWait(200); // a moment to draw: the picture is kept, not judged
    saveImage(window, QStringLiteral("sign-in.png"));

    // Sign in with an e-mail code, read from the stand-in's development route.
    ASSERT_TRUE(service.signIn(rig.app->auth(), QStringLiteral("dj@example.com")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page() == QStringLiteral("main"); }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(window, "mainView") != nullptr; }, jukora::test::kGiveUpMs));
    EXPECT_NE(find(window, "sidebar"), nullptr);
    EXPECT_EQ(find(window, "row_requests"), nullptr); // no online event yet

    // First main view: the welcome sheet; going on without demo data starts the guide.
    QQuickItem *skip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (skip = findAnywhere(window, "skipDemoButton")) && skip->isVisible(); }, jukora::test::kGiveUpMs));
    QTest::qWait(300); // a moment to draw: the picture is kept, not judged
    saveImage(window, QStringLiteral("main-welcome.png"));
    click(skip);
    EXPECT_TRUE(rig.guide.isActive());

    // The DJ's event, created on the service and made the active one.
    const QString eventId = QStringLiteral("party-1");
    ASSERT_TRUE(service.createEvent(rig.client, eventId, QStringLiteral("DJ Shell"), QStringLiteral("Summer Party"),
                                    QStringLiteral("2580")));
    SavedEvent saved;
    saved.id = eventId;
    saved.eventName = QStringLiteral("Summer Party");
    saved.djName = QStringLiteral("DJ Shell");
    SavedEvent::upsert(saved, rig.preferences.store());
    live::AppStore &store = rig.app->store();
    QCoro::waitFor(store.session()->setEventActive(saved));
    ASSERT_TRUE(store.event());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.webSocket()->state().is(live::ConnectionState::Kind::connected); }, jukora::test::kGiveUpMs));
    std::cout << "[test] resident memory after connecting: " << app::JukoraApp::residentKb() / 1024 << " MB\n";

    // A guest asks for a track and writes a message: the sidebar's counters follow.
    EXPECT_EQ(service.guestPost(eventId, QStringLiteral("requests"),
                                {{"title", "Blue Monday"}, {"artist", "New Order"}, {"guestName", "Mia"},
                                 {"deviceId", "device-0001"}, {"sessionId", "session-0001"}})
                      .status / 100, 2);
    EXPECT_EQ(service.guestPost(eventId, QStringLiteral("messages"),
                                {{"content", "Happy birthday, Tom!"}, {"guestName", "Mia"}, {"deviceId", "device-0001"},
                                 {"sessionId", "session-0001"}})
                      .status / 100, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem *badge = find(window, "badge_requests");
        return badge && badge->isVisible();
    }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem *badge = find(window, "badge_messages");
        return badge && badge->isVisible();
    }, jukora::test::kGiveUpMs));
    EXPECT_EQ(find(window, "eventName")->property("text").toString(), QStringLiteral("Summer Party"));

    // Leave the guide's panel at the requests row, where it glows.
    rig.guide.setCurrentStepIndex(1);
    QTest::qWait(500); // a moment to draw: the picture is kept, not judged
    saveImage(window, QStringLiteral("main.png"));
    EXPECT_EQ(store.selectedNavigation(), live::AppStore::NavigationItem::requests);

    // The compact window from the header's toggle.
    click(find(window, "compactToggle"));
    QQuickWindow *compact = rig.app->compactWindow();
    ASSERT_NE(compact, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compact, jukora::test::kGiveUpMs));
    QTest::qWait(200); // a moment to draw: the picture is kept, not judged
    saveImage(compact, QStringLiteral("compact.png"));
    compact->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app->compactWindow() == nullptr; }, jukora::test::kGiveUpMs));
    click(find(window, "compactToggle")); // closed by itself: the toggle opens it again, made anew
    QQuickWindow *reopened = rig.app->compactWindow();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->isVisible());

    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
    store.session()->disconnectFromEvent();
}

// A screen the DJ left gives its memory back (script objects collected, unused
// components dropped, freed heap pages returned) once the next one settles.
// What is still shown keeps working, and a screen shown again afterwards is
// made anew from scratch, whole: its image decoded again, no QML warning.
TEST(MainWindow, ALeftScreenGivesItsMemoryBackAndComesBackWhole)
{
    test::StandInService service;
    ASSERT_TRUE(service.start());
    AppRig rig(service.base());
    ASSERT_TRUE(rig.start());
    QQuickWindow *window = rig.app->mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.app->auth().state() == State::Unauthenticated; }, jukora::test::kGiveUpMs));
    rig.splashClock.advance(3000ms);
    ASSERT_TRUE(service.signIn(rig.app->auth(), QStringLiteral("dj@example.com")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(window, "mainView") != nullptr; }, jukora::test::kGiveUpMs));
    rig.guide.abortGuide();
    const QString eventId = QStringLiteral("party-2");
    ASSERT_TRUE(service.createEvent(rig.client, eventId, QStringLiteral("DJ Shell"), QStringLiteral("Late Show")));
    SavedEvent saved;
    saved.id = eventId;
    saved.eventName = QStringLiteral("Late Show");
    saved.djName = QStringLiteral("DJ Shell");
    SavedEvent::upsert(saved, rig.preferences.store());
    live::AppStore &store = rig.app->store();
    QCoro::waitFor(store.session()->setEventActive(saved));
    ASSERT_TRUE(store.event());
    app::ScreenMemory *memory = rig.app->screenMemory();
    ASSERT_NE(memory, nullptr);

    // The QR code screen's image: decoded and drawn at its size.
    const auto shownQRImage = [&]() -> QQuickItem * {
        QQuickItem *frame = find(window, "qrCode");
        if (!frame || !frame->isVisible() || frame->childItems().isEmpty())
            return nullptr;
        QQuickItem *image = frame->childItems().first();
        return image->property("status").toInt() == 1 && image->property("implicitWidth").toReal() > 0 ? image : nullptr;
    };
    store.setSelectedNavigation(live::AppStore::NavigationItem::qrCode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQRImage() != nullptr; }, jukora::test::kGiveUpMs));
    const QSize qrSize = shownQRImage()->property("sourceSize").toSize();
    EXPECT_FALSE(qrSize.isEmpty());

    // Left for the requests and then the messages: one release, once the screens settle.
    const int before = memory->releases();
    store.setSelectedNavigation(live::AppStore::NavigationItem::requests);
    store.setSelectedNavigation(live::AppStore::NavigationItem::messages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memory->releases() > before; }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(window, "conversationList") != nullptr; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(memory->releases(), before + 1);
    // The sidebar stayed: its logo is still there, and it still follows the store.
    EXPECT_NE(find(window, "sidebar"), nullptr);
    EXPECT_EQ(find(window, "eventName")->property("text").toString(), QStringLiteral("Late Show"));

    // Back at the QR code: the screen and its image are made and shown again.
    memory->release();
    store.setSelectedNavigation(live::AppStore::NavigationItem::qrCode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQRImage() != nullptr; }, jukora::test::kGiveUpMs));
    EXPECT_EQ(shownQRImage()->property("sourceSize").toSize(), qrSize);
    // Its saver borrows the save dialog the main window was made with.
    QObject *saver = nullptr;
    for (QObject *object : find(window, "qrView")->findChildren<QObject *>()) {
        if (QByteArray(object->metaObject()->className()).startsWith("SaveFileDialog_QMLTYPE"))
            saver = object;
    }
    ASSERT_NE(saver, nullptr);
    QObject *saveDialog = saver->property("dialog").value<QObject *>();
    ASSERT_NE(saveDialog, nullptr);
    EXPECT_EQ(saveDialog->property("parentWindow").value<QWindow *>(), window);
    // Every screen of the evening after a release: each is made without a warning.
    for (const auto destination : {live::AppStore::NavigationItem::dashboard, live::AppStore::NavigationItem::requests,
                                   live::AppStore::NavigationItem::media, live::AppStore::NavigationItem::settings,
                                   live::AppStore::NavigationItem::dashboard}) {
        memory->release();
        store.setSelectedNavigation(destination);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem *loader = find(window, "detailScreen");
            return loader && loader->property("status").toInt() == 1 && loader->property("item").value<QQuickItem *>();
        }, jukora::test::kGiveUpMs));
    }
    EXPECT_TRUE(rig.qmlWarnings.isEmpty()) << rig.qmlWarnings.join('\n').toStdString();
    store.session()->disconnectFromEvent();
}
