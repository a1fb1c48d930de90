// The events screen's layouts load offscreen without a QML warning, with
// events in the list, the edit form open and each sheet shown.

#include "EventsFakes.h"
#include "events/EventActions.h"
#include "media/DesignerDrafts.h"
#include "media/QRPrintDesignerView.h"

#include "live/EventSession.h"

#include "QmlTestHelper.h"
#include "Waits.h"
#include "live/RequestStore.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::events;
using namespace jukora::events::test;

namespace {

// What the service answers a screen that appears before anyone signed in.
ApiResult<QList<DJOwnedEvent>> notSignedIn()
{
    return ApiResult<QList<DJOwnedEvent>>(APIError::notAuthenticated());
}
// Two saved events, "Summer" (evt1) and "Winter" (evt2), as saved.
QList<SavedEvent> saveSummerAndWinter()
{
    SavedEvent first = makeSavedEvent(QStringLiteral("evt1"));
    first.eventName = QStringLiteral("Summer");
    SavedEvent second = makeSavedEvent(QStringLiteral("evt2"));
    second.eventName = QStringLiteral("Winter");
    SavedEvent::saveAll({first, second});
    return {first, second};
}

// The events screen as the DJ sees it, in a window of `size`, over the rig's
// live objects; its calls answer that nobody signed in until a test says more.
struct EventsScreen {
    explicit EventsScreen(LiveObjectsRig &app, QSize size = QSize(1200, 800))
        : actions(*app.session, *app.roster, *app.deck, *app.settings)
    {
        api.events = notSignedIn;
        // The roster reads the DJ's events through this fake.
        app.api.eventListCall = [this] { return api.fetchEvents(); };
        screen = std::make_unique<jukora::test::QmlScreen>(
            QUrl(QStringLiteral("qrc:/Jukora/Screens/Events/EventManagementView.qml")),
            app.layoutObjects({"settings", "session", "roster", "requests", "deck", "navigation"},
                              {{QStringLiteral("eventCalls"), QVariant::fromValue<QObject *>(&api)},
                               {QStringLiteral("eventActions"), QVariant::fromValue<QObject *>(&actions)},
                               {QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts)}}),
            size, jukora::test::SaveDialog::handedIn);
    }

    FakeEventManagementCalls api;
    EventActions actions;
    media::DesignerDrafts drafts;
    std::unique_ptr<jukora::test::QmlScreen> screen;
};
} // namespace

Q_IMPORT_QML_PLUGIN(Jukora_Screens_EventsPlugin)

TEST(EventsQml, ScreenRowsFormAndSheetsLoadWithoutWarnings)
{
    LiveObjectsRig app;
    app.make();
    EventPreferences voteOnly;
    voteOnly.voteOnlyMode = true;
    voteOnly.activeDjSoftware = QStringLiteral("rekordbox");
    voteOnly.djSoftwarePlaylistIds = {{QStringLiteral("rekordbox"), QStringLiteral("pl")}};
    SavedEvent first = makeSavedEvent(QStringLiteral("evt1"), voteOnly);
    first.eventName = QStringLiteral("Summer <b>Party</b>");
    first.startsAt = QStringLiteral("2030-05-01T20:00:00Z");
    SavedEvent second = makeSavedEvent(QStringLiteral("evt2"));
    second.eventName = QStringLiteral("Winter");
    SavedEvent::saveAll({first, second});

    // The sheets and questions open in the screen's window.
    EventsScreen layout(app);
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    api.profiles = [] {
        DJProfileEntry p;
        p.id = 3;
        p.profileName = QStringLiteral("DJ Profile");
        return QList<DJProfileEntry> {p};
    };
    api.playlists = [] {
        QList<ServerPlaylist> list;
        for (int i = 1; i <= 7; ++i) {
            ServerPlaylist p;
            p.id = i;
            p.name = QStringLiteral("Playlist %1").arg(i);
            p.source = QStringLiteral("rekordbox");
            list << p;
        }
        return list;
    };
    api.libraries = [] { return QList<DJLibrary> {DJLibrary {5, QStringLiteral("Main"), 10, std::nullopt}}; };
    view->setApi(&api);
    screen.settle();
    ASSERT_EQ(view->rowModel()->rowCount(), 2);

    view->editAt(QStringLiteral("evt1"));
    view->editForm()->setActivityVoteOnlyEnabled(true);
    screen.settle();
    EXPECT_EQ(view->editForm()->playlistRows().size(), 5);

    QCoro::waitFor(view->prepareNewEvent());
    screen.settle();
    EXPECT_TRUE(view->showNewEventSheet());
    view->setShowNewEventSheet(false);

    view->copyAt(QStringLiteral("evt2"));
    screen.settle();
    view->copyForm()->setShown(false);

    view->qrAt(QStringLiteral("evt1"));
    screen.settle();
    EXPECT_FALSE(view->qrCode()->imageSource().isEmpty());

    // The sheet's poster button opens the designer on its own, for the loaded event.
    DJEvent loaded;
    loaded.id = QStringLiteral("evt1");
    loaded.eventName = first.eventName;
    app.session->setEvent(loaded);
    auto *printButton = screen.find(QStringLiteral("printButton"));
    ASSERT_TRUE(printButton);
    EXPECT_TRUE(printButton->isEnabled());
    QMetaObject::invokeMethod(printButton, "clicked");
    screen.settle();
    EXPECT_FALSE(view->qrCode()->shown());
    EXPECT_TRUE(view->qrCode()->printShown());
    QObject *designer = screen.find<QObject>(QStringLiteral("qrPrintDesignerView"));
    ASSERT_TRUE(designer);
    EXPECT_FALSE(designer->property("isEmbedded").toBool());
    auto *designerModel = designer->property("model").value<QObject *>();
    ASSERT_TRUE(designerModel);
    EXPECT_TRUE(designerModel->property("hasQRImage").toBool());
    EXPECT_GE(qobject_cast<QQuickItem *>(designer)->width(), 800);
    EXPECT_GE(qobject_cast<QQuickItem *>(designer)->height(), 560);
    // Closed, the designer goes with its state; the next opening starts afresh.
    QPointer<QObject> closedDesigner(designer);
    auto *closeButton = screen.find(QStringLiteral("qrPrintSheetClose"));
    ASSERT_TRUE(closeButton);
    QMetaObject::invokeMethod(closeButton, "clicked");
    screen.settle();
    EXPECT_FALSE(view->qrCode()->printShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closedDesigner);

    view->deleteAt(QStringLiteral("evt2"));
    screen.settle();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The poster designer opened from the QR sheet of an event that is not the
// active one lays out that event (its name, its guest page) and offers only
// the picture waiting of that event; the active event's waiting picture
// stays for the active event's poster.
TEST(EventsQml, ThePosterOfAnotherEventsQRSheetIsThatEvents)
{
    LiveObjectsRig app;
    app.make(); // evt1 "Summer" is the active event, loaded
    saveSummerAndWinter();
    DJEvent loaded;
    loaded.id = QStringLiteral("evt1");
    loaded.eventName = QStringLiteral("Summer");
    app.session->setEvent(loaded);
    EventsScreen layout(app);
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&layout.api);
    const QByteArray summerPicture("summer poster png");
    layout.drafts.keepWaitingPng(QStringLiteral("poster"), QStringLiteral("evt1"), summerPicture);

    const auto openPoster = [&](const QString &id) -> media::QRPrintDesignerView * {
        view->qrAt(id);
        screen.settle();
        view->qrCode()->openPrintDesigner();
        screen.settle();
        QObject *designer = screen.find<QObject>(QStringLiteral("qrPrintDesignerView"));
        return designer ? qobject_cast<media::QRPrintDesignerView *>(designer->property("model").value<QObject *>())
                        : nullptr;
    };
    const auto closePoster = [&] {
        view->qrCode()->setPrintShown(false);
        screen.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    media::QRPrintDesignerView *winter = openPoster(QStringLiteral("evt2"));
    ASSERT_TRUE(winter);
    ASSERT_TRUE(winter->posterPage().event);
    EXPECT_EQ(winter->posterPage().event->eventName, QStringLiteral("Winter"));
    EXPECT_TRUE(winter->proposedFileName().contains(QStringLiteral("Winter")))
        << winter->proposedFileName().toStdString();
    EXPECT_TRUE(winter->guestPageURL().endsWith(QStringLiteral("/evt2"))) << winter->guestPageURL().toStdString();
    EXPECT_TRUE(winter->hasQRImage());
    EXPECT_FALSE(winter->hasPendingSave()) << "Summer's picture is not Winter's";
    // Winter's own picture waits for Winter; Summer's stays.
    ASSERT_TRUE(winter->exportPosterPNG());
    winter->saveDialogClosed();
    EXPECT_TRUE(winter->hasPendingSave());
    EXPECT_FALSE(layout.drafts.waitingPngOf(QStringLiteral("poster"), QStringLiteral("evt2")).isEmpty());
    EXPECT_EQ(layout.drafts.waitingPngOf(QStringLiteral("poster"), QStringLiteral("evt1")), summerPicture);
    closePoster();

    media::QRPrintDesignerView *summer = openPoster(QStringLiteral("evt1"));
    ASSERT_TRUE(summer);
    ASSERT_TRUE(summer->posterPage().event);
    EXPECT_EQ(summer->posterPage().event->eventName, QStringLiteral("Summer"));
    EXPECT_TRUE(summer->guestPageURL().endsWith(QStringLiteral("/evt1")));
    EXPECT_TRUE(summer->hasPendingSave());
    // Discarded there, Summer's picture goes and Winter's stays.
    summer->discardPendingSave();
    EXPECT_TRUE(layout.drafts.waitingPngOf(QStringLiteral("poster"), QStringLiteral("evt1")).isEmpty());
    EXPECT_FALSE(layout.drafts.waitingPngOf(QStringLiteral("poster"), QStringLiteral("evt2")).isEmpty());
    closePoster();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// Saving the QR code confirms under the link: no button moves, and the last
// one stays inside the sheet (a fixed height cut "Schließen" off before).
TEST(EventsQml, TheQRSheetsSaveConfirmationMovesNoButton)
{
    LiveObjectsRig app;
    app.make();
    saveSummerAndWinter();
    EventsScreen layout(app);
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    screen.settle();
    view->qrAt(QStringLiteral("evt2"));
    screen.settle();
    ASSERT_TRUE(view->qrCode()->shown());
    QObject *sheet = screen.find<QObject>(QStringLiteral("qrSheet"));
    auto *save = screen.find(QStringLiteral("saveQRButton"));
    auto *close = screen.find(QStringLiteral("closeQRSheetButton"));
    ASSERT_TRUE(sheet && save && close);
    auto *content = sheet->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    const auto bottomOf
        = [content](QQuickItem *item) { return item->mapToItem(content, QPointF(0, item->height())).y(); };
    const QPointF saveAt = save->mapToScene(QPointF());
    const QPointF closeAt = close->mapToScene(QPointF());
    EXPECT_LE(bottomOf(close), content->height() + 0.5);

    QTemporaryDir dir;
    // The confirmation takes two lines in the sheet's width, as a save into Pictures does.
    const QString folder = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(view->qrCode()->saveTo(QUrl::fromLocalFile(folder + QStringLiteral("/Jukora-QR-Geburtstag Lisa.png"))))
        << view->qrCode()->error().toStdString();
    screen.settle();
    auto *saved = screen.find(QStringLiteral("qrSaved"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isVisible());
    EXPECT_GE(saved->height(), 2 * QFontMetricsF(saved->property("font").value<QFont>()).lineSpacing() - 1);
    EXPECT_EQ(save->mapToScene(QPointF()), saveAt);
    EXPECT_EQ(close->mapToScene(QPointF()), closeAt);
    EXPECT_LE(bottomOf(close), content->height() + 0.5);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// Each sheet and question opens with its object's state, and closing it
// (Escape, or a button's role) sets that state back.
TEST(EventsQml, SheetsAndQuestionsFollowTheirObjects)
{
    LiveObjectsRig app;
    app.make();
    const QList<SavedEvent> saved = saveSummerAndWinter();
    EventsScreen layout(app);
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    screen.settle();

    EventAlerts *alerts = view->alerts();
    const struct {
        const char *popup;
        std::function<void()> open;
        std::function<bool()> shown;
    } cases[] = {
        {"copySheet", [&] { view->copyAt(QStringLiteral("evt2")); }, [&] { return view->copyForm()->shown(); }},
        {"qrSheet", [&] { view->qrAt(QStringLiteral("evt1")); }, [&] { return view->qrCode()->shown(); }},
        {"takeOverQuestion", [&] { view->takeOver()->askOnline(saved[1], QStringLiteral("Summer"), 3); },
         [&] { return view->takeOver()->shown(); }},
        {"deleteAlert", [&] { view->deleteAt(QStringLiteral("evt2")); }, [&] { return alerts->deleteEvent(); }},
        {"discardAlert", [&] { alerts->setDiscardEdits(true); }, [&] { return alerts->discardEdits(); }},
        {"noProfileAlert", [&] { alerts->setNoProfile(true); }, [&] { return alerts->noProfile(); }},
        {"softwareAlert", [&] { alerts->setDjSoftwareRunning(true); }, [&] { return alerts->djSoftwareRunning(); }},
        {"resetAlert", [&] { alerts->askExportReset({1}); }, [&] { return alerts->exportReset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.popup);
        auto *popup = screen.find<QObject>(QString::fromLatin1(c.popup));
        ASSERT_TRUE(popup);
        c.open();
        EXPECT_TRUE(c.shown());
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, jukora::test::kGiveUpMs));
        QMetaObject::invokeMethod(popup, "close");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, jukora::test::kGiveUpMs));
        EXPECT_FALSE(c.shown());
    }
    // The delete question names the event it is about, and tells when that is another.
    const QString deleteMessage = localizedString(QStringLiteral("event_delete_message"));
    QSignalSpy renamed(alerts, &EventAlerts::deleteTargetChanged);
    view->deleteAt(QStringLiteral("evt2"));
    EXPECT_EQ(alerts->deleteMessage(), deleteMessage.arg(QStringLiteral("Winter")));
    EXPECT_EQ(renamed.count(), 0);
    view->deleteAt(QStringLiteral("evt1"));
    EXPECT_EQ(alerts->deleteMessage(), deleteMessage.arg(QStringLiteral("Summer")));
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A change of one event (here: its first confirmed request) updates its row in place: the
// delegates stay, so a context menu open on a row stays open.
TEST(EventsQml, RowsUpdateInPlace)
{
    LiveObjectsRig app;
    app.make();
    saveSummerAndWinter();
    EventsScreen layout(app);
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    screen.settle();
    auto *list = screen.find(QStringLiteral("eventList"));
    ASSERT_TRUE(list);
    const auto rowItem = [list](int index) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    };
    const QPointer<QQuickItem> firstRow = rowItem(0);
    const QPointer<QQuickItem> secondRow = rowItem(1);
    ASSERT_TRUE(firstRow && secondRow);
    EXPECT_FALSE(firstRow->property("entry").toMap().value(QStringLiteral("hasConfirmedRequests")).toBool());

    app.requestStore.get()->setRequests({makeRequest(1, RequestStatus::confirmed)});
    screen.settle();

    EXPECT_EQ(rowItem(0), firstRow.data());
    EXPECT_EQ(rowItem(1), secondRow.data());
    ASSERT_TRUE(firstRow);
    EXPECT_TRUE(firstRow->property("entry").toMap().value(QStringLiteral("hasConfirmedRequests")).toBool());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// Without any event the pane beside the list says so and how to begin: with
// a profile first, since the plus refuses without one. The header counts in
// the interface language's singular and plural.
TEST(EventsQml, EmptyListExplainsHowToBeginAndTheHeaderCounts)
{
    LiveObjectsRig app;
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.language = QStringLiteral("en");
    app.make(settings);
    SavedEvent::saveAll({});

    FakeEventManagementCalls api;
    EventActions actions(*app.session, *app.roster, *app.deck, *app.settings);
    media::DesignerDrafts drafts;
    api.events = notSignedIn;
    jukora::test::QmlLoad load(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Events/EventManagementView.qml")),
        app.layoutObjects({"settings", "session", "roster", "requests", "deck", "navigation"},
                          {{QStringLiteral("eventCalls"), QVariant::fromValue<QObject *>(&api)},
                           {QStringLiteral("eventActions"), QVariant::fromValue<QObject *>(&actions)},
                           {QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts)},
                           {QStringLiteral("width"), 1100},
                           {QStringLiteral("height"), 700}}),
        jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(load.object());
    auto *view = load.object()->property("model").value<EventManagementView *>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    load.settle();
    const auto item = [&](const char *name) {
        return load.object()->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    ASSERT_TRUE(item("eventsEmptyView"));
    EXPECT_TRUE(item("eventsEmptyView")->isVisible());
    EXPECT_FALSE(item("eventList")->isVisible());
    EXPECT_FALSE(item("noEventSelected")->isVisible()) << "nothing to select yet";
    // It sits in the middle of the right pane, not in the 300 wide list.
    auto *root = qobject_cast<QQuickItem *>(load.object());
    const QRectF empty = item("eventsEmptyView")->mapRectToItem(root, item("eventsEmptyView")->boundingRect());
    EXPECT_GT(empty.left(), 300);
    EXPECT_NEAR(empty.center().x(), (300 + 1100) / 2.0, 10);
    EXPECT_NEAR(empty.center().y(), 350, 60);
    QStringList shown;
    for (QObject *child : item("eventsEmptyView")->children())
        shown << child->property("text").toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("No events yet"))) << shown.join('|').toStdString();
    const QString how = shown.filter(QStringLiteral("plus")).value(0);
    EXPECT_TRUE(how.contains(QStringLiteral("profile")) && how.contains(QStringLiteral("Profiles")))
        << "the way to begin skips the profile every event needs: " << how.toStdString();
    EXPECT_EQ(item("eventCount")->property("text").toString(), QStringLiteral("0 events"));

    view->setSavedEvents({makeSavedEvent(QStringLiteral("evt1"))});
    load.settle();
    EXPECT_FALSE(item("eventsEmptyView")->isVisible());
    EXPECT_TRUE(item("eventList")->isVisible());
    EXPECT_TRUE(item("noEventSelected")->isVisible());
    EXPECT_EQ(item("eventCount")->property("text").toString(), QStringLiteral("1 event"));
    EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
}

namespace {

// The visible item of that name in the visual tree.
QQuickItem *visibleNamed(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The edit form's guest message pause speaks the interface language: its
// stepper and its hint read English in English.
TEST(EventsQml, GuestMessagePauseInTheInterfaceLanguage)
{
    LiveObjectsRig app;
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.language = QStringLiteral("en");
    app.make(settings);
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"))});

    EventsScreen layout(app);
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    view->editAt(QStringLiteral("evt1"));
    QQuickItem *stepper = nullptr;
    QQuickItem *hint = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        screen.settle(20);
        stepper = visibleNamed(screen.root(), QStringLiteral("guestMessageCooldown"));
        hint = visibleNamed(screen.root(), QStringLiteral("guestMessageCooldownHint"));
        return stepper && hint;
    }, jukora::test::kGiveUpMs));
    view->editForm()->setGuestMessageCooldownMinutes(0);
    screen.settle();
    EXPECT_EQ(stepper->property("label").toString(), QStringLiteral("Wait between messages: off"));
    view->editForm()->setGuestMessageCooldownMinutes(5);
    screen.settle();
    EXPECT_EQ(stepper->property("label").toString(), QStringLiteral("Wait between messages: 5 min"));
    EXPECT_TRUE(hint->property("text").toString().startsWith(QStringLiteral("The least time a guest waits")))
            << hint->property("text").toString().toStdString();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

namespace {

// The list's rows as a DJ sees them: the list has room, and each row has a
// height and lies inside the list.
QString listRowsFault(QQuickItem *list, int expectedRows)
{
    if (!list || !list->isVisible())
        return QStringLiteral("the list is not shown");
    if (list->width() <= 0 || list->height() <= 0)
        return QStringLiteral("the list is %1 x %2").arg(list->width()).arg(list->height());
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (int index = 0; index < expectedRows; ++index) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        if (!row)
            return QStringLiteral("row %1 is not made").arg(index);
        const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        if (!row->isVisible() || box.height() <= 0 || !shown.intersects(box))
            return QStringLiteral("row %1 is not seen (%2 x %3)").arg(index).arg(box.width()).arg(box.height());
        // A name that fits beside the switch is shown whole.
        auto *name = row->findChild<QQuickItem *>(QStringLiteral("eventName"));
        if (!name || name->property("truncated").toBool())
            return QStringLiteral("row %1 cuts its name \"%2\" to %3 px (implicit %4)")
                    .arg(index)
                    .arg(name ? name->property("text").toString() : QString())
                    .arg(name ? name->width() : 0)
                    .arg(name ? name->implicitWidth() : 0);
    }
    return {};
}

} // namespace

// The list shows its rows however its events come: already saved when the
// screen is made, on a later visit after another screen, and arriving after an
// empty start. (A layout whose children turned visible while the screen was
// being made left the list at no height until the window was resized.)
TEST(EventsQml, ListRowsHaveRoomOnEveryVisit)
{
    LiveObjectsRig app;
    app.make();
    const QList<SavedEvent> saved = saveSummerAndWinter();

    // The screen in a loader that follows a destination, as the main window
    // makes its screens.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile shell(folder.filePath(QStringLiteral("Shell.qml")));
    ASSERT_TRUE(shell.open(QIODevice::WriteOnly));
    shell.write(R"(
        import QtQuick
        import Jukora.Live
        import Jukora.Model
        import Jukora.Screens.Events
        import Jukora.Screens.Media
        import Jukora.Ui
        Item {
            id: shell
            required property SettingsStore settings
            required property EventSession session
            required property EventRoster roster
            required property RequestDesk requests
            required property DeckHandOff deck
            required property NavigationState navigation
            required property EventManagementCalls eventCalls
            required property EventActions eventActions
            required property SharedSaveDialog sharedSaveDialog
            required property DesignerDrafts designerDrafts
            property string destination: "events"
            Loader {
                objectName: "screenLoader"
                anchors.fill: parent
                sourceComponent: shell.destination === "events" ? events : other
            }
            Component {
                id: events
                EventManagementView {
                    settings: shell.settings
                    session: shell.session
                    roster: shell.roster
                    requests: shell.requests
                    deck: shell.deck
                    navigation: shell.navigation
                    eventCalls: shell.eventCalls
                    eventActions: shell.eventActions
                    sharedSaveDialog: shell.sharedSaveDialog
                    designerDrafts: shell.designerDrafts
                }
            }
            Component { id: other; Rectangle { color: "grey" } }
        })");
    shell.close();
    FakeEventManagementCalls api;
    EventActions actions(*app.session, *app.roster, *app.deck, *app.settings);
    media::DesignerDrafts drafts;
    api.events = notSignedIn;
    app.api.eventListCall = [&api] { return api.fetchEvents(); };
    jukora::test::QmlScreen host(
        QUrl::fromLocalFile(shell.fileName()),
        app.layoutObjects({"settings", "session", "roster", "requests", "deck", "navigation"},
                          {{QStringLiteral("eventCalls"), QVariant::fromValue<QObject *>(&api)},
                           {QStringLiteral("eventActions"), QVariant::fromValue<QObject *>(&actions)},
                           {QStringLiteral("designerDrafts"), QVariant::fromValue<QObject *>(&drafts)}}),
        QSize(1200, 800), jukora::test::SaveDialog::handedIn);
    QQuickItem *root = host.root();
    ASSERT_TRUE(root);
    ASSERT_TRUE(host.waitExposed());
    auto *loader = root->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    ASSERT_TRUE(loader);
    const auto screen = [&] {
        return loader->property("item").value<QQuickItem *>();
    };
    const auto model = [&] {
        QQuickItem *item = screen();
        return item ? item->property("model").value<EventManagementView *>() : nullptr;
    };
    const auto expectRows = [&](const char *visit, int rows) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model() != nullptr; }, jukora::test::kGiveUpMs));
        model()->setApi(&api);
        QQuickItem *list = screen()->findChild<QQuickItem *>(QStringLiteral("eventList"));
        QString fault;
        // The rows are laid out in the frames after the screen is made.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            fault = listRowsFault(list, rows);
            return fault.isEmpty();
        }, jukora::test::kGiveUpMs)) << fault.toStdString();
    };
    const auto visit = [&](const QString &destination) {
        root->setProperty("destination", destination);
        QTest::qWaitFor([&] { return screen() && (destination != QLatin1String("events")) == !model(); }, jukora::test::kGiveUpMs);
    };

    expectRows("first visit", 2);
    visit(QStringLiteral("other"));
    visit(QStringLiteral("events"));
    expectRows("later visit", 2);

    // An empty start, the events arriving while the screen is being made.
    visit(QStringLiteral("other"));
    SavedEvent::saveAll({});
    visit(QStringLiteral("events"));
    ASSERT_TRUE(model());
    EXPECT_FALSE(model()->hasEvents());
    SavedEvent later = saved.first();
    later.eventName = QStringLiteral("Sommerfest am See");
    model()->setSavedEvents({later});
    expectRows("events after an empty start", 1);
    EXPECT_TRUE(host.warnings().isEmpty()) << host.warnings().join('\n').toStdString();
}

// A row's start date and time is always shown whole: beside a short DJ name
// on one line, under a long one on a line of its own; only a DJ name longer
// than the line is cut.
TEST(EventsQml, TheStartIsShownWholeWhateverTheDJName)
{
    // As the German interface shows it: "16.12.26 20:24".
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LiveObjectsRig app;
    app.make();
    const struct {
        const char *djName;
        bool oneLine;
        bool nameCut;
    } rows[] = {
        {"Kora", true, false},
        {"DJ Kora Nights Crew", false, false},
        {"DJ Kora Nights & The Late Friday Crew of the Long Winter Weekend", false, true},
    };
    QList<SavedEvent> events;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SavedEvent event = makeSavedEvent(QStringLiteral("evt%1").arg(i));
        event.djName = QString::fromUtf8(rows[i].djName);
        event.startsAt = QStringLiteral("2026-12-16T20:24:00Z");
        events << event;
    }
    SavedEvent::saveAll(events);
    EventsScreen layout(app);
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *list = screen.find(QStringLiteral("eventList"));
    ASSERT_TRUE(list);
    const auto row = [&](int index) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(int(std::size(rows)) - 1) != nullptr; }, jukora::test::kGiveUpMs));
    screen.window().grabWindow(); // polishes the layouts
    const auto box = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    for (int index = 0; index < int(std::size(rows)); ++index) {
        SCOPED_TRACE(rows[index].djName);
        QQuickItem *item = row(index);
        auto *start = item->findChild<QQuickItem *>(QStringLiteral("startLabel"));
        auto *dj = item->findChild<QQuickItem *>(QStringLiteral("djNameLabel"));
        ASSERT_TRUE(start && dj);
        ASSERT_TRUE(start->isVisible());
        EXPECT_EQ(start->property("text").toString(), QStringLiteral("16.12.26 ") + QDateTime::fromString(QStringLiteral("2026-12-16T20:24:00Z"), Qt::ISODate).toLocalTime().toString(QStringLiteral("HH:mm")));
        // The row's text column clips what runs past it: the whole start lies inside.
        const QQuickItem *column = start->parentItem();
        while (column && !column->clip())
            column = column->parentItem();
        ASSERT_TRUE(column);
        EXPECT_LE(box(start).right(), box(const_cast<QQuickItem *>(column)).right() + 0.5)
            << "the start \"" << start->property("text").toString().toStdString() << "\" is clipped";
        EXPECT_GE(start->width() + 0.5, start->implicitWidth()) << "the start is cut to " << start->width() << " px";
        EXPECT_EQ(qAbs(box(start).center().y() - box(dj).center().y()) < 1, rows[index].oneLine) << "DJ and start on one line";
        EXPECT_EQ(dj->property("truncated").toBool(), rows[index].nameCut) << "the DJ name is cut to " << dj->width() << " px";
        // The line under the name and badge stays inside the row.
        EXPECT_LE(box(start).bottom(), box(item).bottom());
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    QLocale::setDefault(before);
}

// In the list's own width the rows' switches stand in one column at the
// rows' right edge whatever the names' lengths, a badge follows its name, and
// a name is cut only when it truly lacks room: short names whole (the
// selected one in bold too), a long one cut before the switch.
TEST(EventsQml, SwitchesLineUpAndOnlyANameWithoutRoomIsCut)
{
    LiveObjectsRig app;
    app.make();
    EventPreferences voteOnly;
    voteOnly.voteOnlyMode = true;
    const QStringList names {QStringLiteral("Sommerfest"), QStringLiteral("Afterparty"), QStringLiteral("Ü30"),
                             QStringLiteral("Sommerfest am See mit allen Freunden, Nachbarn und Kollegen"),
                             QStringLiteral("Winter")};
    QList<SavedEvent> events;
    for (int i = 0; i < names.size(); ++i) {
        SavedEvent event = i == 4 ? makeSavedEvent(QStringLiteral("evt%1").arg(i), voteOnly)
                                  : makeSavedEvent(QStringLiteral("evt%1").arg(i));
        event.eventName = names.at(i);
        events << event;
    }
    SavedEvent::saveAll(events);
    EventsScreen layout(app, QSize(1400, 900));
    FakeEventManagementCalls &api = layout.api;
    jukora::test::QmlScreen &screen = *layout.screen;
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *view = screen.model<EventManagementView>();
    ASSERT_TRUE(view);
    view->setApi(&api);
    view->editAt(QStringLiteral("evt0"));
    screen.settle();
    auto *list = screen.find(QStringLiteral("eventList"));
    ASSERT_TRUE(list);

    // Each row's name, badge and switch in scene coordinates, once laid out.
    struct Row {
        QRectF row, name, badge, toggle;
        bool cut = false;
    };
    const auto measure = [&](int index) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        Row r;
        if (!item)
            return r;
        const auto box = [](QQuickItem *i) {
            return i && i->isVisible() ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
        };
        auto *name = item->findChild<QQuickItem *>(QStringLiteral("eventName"));
        r.row = box(item);
        r.name = box(name);
        r.badge = box(item->findChild<QQuickItem *>(QStringLiteral("voteOnlyBadge")));
        r.toggle = box(item->findChild<QQuickItem *>(QStringLiteral("onlineSwitch")));
        r.cut = name && name->property("truncated").toBool();
        return r;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !measure(names.size() - 1).toggle.isEmpty(); }, jukora::test::kGiveUpMs));
    screen.settle();

    const Row first = measure(0);
    for (int index = 0; index < names.size(); ++index) {
        SCOPED_TRACE(names.at(index).toStdString());
        const Row r = measure(index);
        EXPECT_NEAR(r.toggle.right(), first.toggle.right(), 0.5) << "the switches stand in one column";
        // The row's margin and the inset of the scaled-down switch.
        EXPECT_LE(r.row.right() - r.toggle.right(), 16) << "the switch sits at the row's right";
        EXPECT_LE(r.name.right(), r.toggle.left()) << "the name stays clear of the switch";
        EXPECT_EQ(r.cut, index == 3) << "cut to " << r.name.width() << " px";
    }
    const Row badged = measure(4);
    ASSERT_FALSE(badged.badge.isEmpty());
    EXPECT_NEAR(badged.badge.left() - badged.name.right(), 6, 1) << "the badge follows the name";
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
