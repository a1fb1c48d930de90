// Every layout of the console loads offscreen without a QML warning, with
// data in it, and its main controls do what they say.

#include "ConsoleFakes.h"

#include "common/QmlTestHelper.h"
#include "common/Waits.h"

#include "console/CompactDJView.h"
#include "console/CompactMessagesTab.h"
#include "console/RequestsView.h"
#include "live/MessageStore.h"
#include "live/NotificationStore.h"
#include "live/RequestStore.h"
#include "model/LocalizedString.h"
#include "ui/ListHold.h"

#include <QCursor>
#include <QFile>
#include <QFontMetricsF>
#include <QNetworkReply>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Jukora_ConsolePlugin)

using jukora::test::QmlLoad;
using jukora::test::QmlScreen;
using namespace jukora;
using namespace jukora::console::test;

namespace {

QUrl qml(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Console/") + QString::fromLatin1(file));
}

QVariant object(QObject *o)
{
    return QVariant::fromValue(o);
}

// The live objects each console layout declares, as the shell hands them in.
QVariantMap handedIn(live::test::LiveObjectsRig &rig, const char *file, QVariantMap more = {})
{
    const QLatin1String name(file);
    if (name == QLatin1String("RequestsView.qml"))
        return rig.layoutObjects({"settings", "session", "requests", "deck"}, std::move(more));
    if (name == QLatin1String("DashboardView.qml"))
        return rig.layoutObjects({"settings", "session", "requests", "messages", "deck", "navigation", "webSocket"},
                                 std::move(more));
    if (name == QLatin1String("CompactDJView.qml"))
        return rig.layoutObjects({"settings", "session", "requests", "messages", "deck", "webSocket"}, std::move(more));
    ADD_FAILURE() << "no hand-over known for " << file;
    return more;
}

// Whether the layout is handed its window's save dialog: the dashboard's QR card saves.
jukora::test::SaveDialog saveDialogOf(const char *file)
{
    return QLatin1String(file) == QLatin1String("DashboardView.qml") ? jukora::test::SaveDialog::handedIn
                                                                     : jukora::test::SaveDialog::none;
}

QList<MusicRequest> sampleRequests()
{
    QList<MusicRequest> list;
    for (qint64 i = 1; i <= 8; ++i) {
        MusicRequest r = makeRequest(i, RequestStatus(i % 4), 12 - i, QStringLiteral("2025-05-01T20:0%1:00Z").arg(i));
        r.bpm = 120.5 + i;
        r.keyNotation = QStringLiteral("8A");
        r.createdAt = QStringLiteral("2025-05-01T19:00:00Z");
        list << r;
    }
    list[1].trackId = list[0].trackId;
    return list;
}

// The event "Sommerfest", online or not.
DJEvent sommerfest(bool online)
{
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = online;
    return event;
}

class EmptyNotifications : public NotificationsApi {
public:
    QCoro::Task<ApiResult<DJNotificationsResponse>> fetchNotifications() override
    {
        DJNotificationsResponse response;
        DJNotification warning;
        warning.id = 1;
        warning.severity = QStringLiteral("warning");
        warning.title = QStringLiteral("Speicher fast voll");
        warning.message = QStringLiteral("Lösche alte Events.");
        warning.actionUrl = QStringLiteral("https://jukora.app/help");
        response.notifications = {warning};
        co_return response;
    }
    QCoro::Task<ApiStatus> markNotificationRead(qint64) override { co_return Done {}; }
};

// The first item with the name in the visual tree (delegates have no QObject parent).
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

// Every item with the name in the visual tree.
void collectItems(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (!root)
        return;
    if (root->objectName() == name && root->isVisible())
        found << root;
    for (QQuickItem *child : root->childItems())
        collectItems(child, name, found);
}

// The texts of the visible items with the name.
QStringList visibleTexts(QQuickItem *root, const QString &name)
{
    QStringList out;
    if (!root || !root->isVisible())
        return out;
    if (root->objectName() == name)
        out << root->property("text").toString();
    for (QQuickItem *child : root->childItems())
        out << visibleTexts(child, name);
    return out;
}

// The visible texts whose text contains the fragment.
void collectTextsContaining(QQuickItem *root, const QString &fragment, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickText") && root->property("text").toString().contains(fragment))
        found << root;
    for (QQuickItem *child : root->childItems())
        collectTextsContaining(child, fragment, found);
}

// Markup from a guest is drawn as the characters it is: one line of the row's
// own font, as wide as the literal text, no image and no giant font.
void expectShownLiterally(QQuickItem *root, const QStringList &markup)
{
    for (const QString &text : markup) {
        QList<QQuickItem *> items;
        collectTextsContaining(root, text, items);
        EXPECT_FALSE(items.isEmpty()) << "not shown: " << text.toStdString();
        for (QQuickItem *item : items) {
            const QFontMetricsF metrics(item->property("font").value<QFont>());
            const QString shown = item->property("text").toString();
            EXPECT_LT(item->implicitHeight(), 2 * metrics.height()) << shown.toStdString();
            EXPECT_GE(item->implicitWidth(), 0.9 * metrics.horizontalAdvance(shown)) << shown.toStdString();
        }
    }
}

} // namespace

// Titles, artists and names come from anonymous guests: a request row and a
// compact row show "<img …>" and "<font size=7>" as text, never as markup.
TEST(ConsoleQml, GuestMarkupIsShownAsText)
{
    const QStringList markup {QStringLiteral("<img src=\"file:///nonexistent.png\" width=300 height=120>"),
                              QStringLiteral("<font size=7>LAUT</font>"), QStringLiteral("<b><big><big>Gast</big></big></b>")};
    ConsoleRig rig;
    rig.make();
    MusicRequest request = makeRequest(1, RequestStatus::pending, 3);
    request.title = markup.at(0);
    request.artist = markup.at(1);
    request.guestName = markup.at(2);
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.isActive = true;
    rig.session->setEvent(event);
    rig.requestStore->setRequests({request});
    const struct {
        const char *file;
        QStringList shown;
    } screens[] = {
        {"RequestsView.qml", markup},
        {"DashboardView.qml", markup.mid(0, 2)}, // the card has no guest name
        {"CompactDJView.qml", markup},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.file);
        QVariantMap properties = handedIn(rig, screen.file, {{"width", 900}, {"height", 600}});
        if (QLatin1String(screen.file) == QLatin1String("CompactDJView.qml"))
            properties.insert(QStringLiteral("client"), object(nullptr)); // no bans to read
        QmlLoad load(qml(screen.file), properties, saveDialogOf(screen.file));
        ASSERT_TRUE(load.object());
        load.settle(40);
        expectShownLiterally(qobject_cast<QQuickItem *>(load.object()), screen.shown);
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
}

// The compact window's rows end
// The compact window's rows end where the always-shown scroll bar begins: the
// bar never covers a vote count (with JUKORA_SCREENSHOT_DIR set, each tab is saved).
TEST(ConsoleQml, CompactVoteCountsStayClearOfTheScrollBar)
{
    ConsoleRig rig;
    rig.make();
    QList<MusicRequest> requests;
    for (qint64 i = 1; i <= 30; ++i) {
        MusicRequest r = makeRequest(i, RequestStatus::pending, 1 + i % 4); // not hot: the count is the rightmost
        r.title = QStringLiteral("Mr. Brightside %1").arg(i);
        requests << r;
    }
    rig.requestStore->setRequests(requests);
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    auto *model = screen.model<console::CompactDJView>();
    for (const char *tab : {"requests", "topVotes"}) {
        SCOPED_TRACE(tab);
        model->setSelectedTab(QString::fromLatin1(tab));
        screen.settle(60);
        QList<QQuickItem *> bars;
        collectItems(root, QStringLiteral("rowsScrollBar"), bars);
        ASSERT_EQ(bars.size(), 1);
        const qreal barLeft = bars.first()->mapToScene(QPointF(0, 0)).x();
        EXPECT_GT(bars.first()->width(), 0);
        QList<QQuickItem *> counts;
        collectItems(root, QStringLiteral("voteCount"), counts);
        ASSERT_FALSE(counts.isEmpty());
        QList<QQuickItem *> rightmost = counts;
        for (const char *button : {"declineButton", "playedButton"})
            collectItems(root, QString::fromLatin1(button), rightmost);
        ASSERT_GT(rightmost.size(), counts.size());
        for (QQuickItem *item : rightmost) {
            const qreal right = item->mapToScene(QPointF(item->width(), 0)).x();
            EXPECT_LE(right, barLeft) << item->objectName().toStdString() << " "
                                      << item->property("text").toString().toStdString();
        }
        if (const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR"); !dir.isEmpty())
            screen.window().grabWindow().save(dir + QStringLiteral("/compact-") + QString::fromLatin1(tab) + QStringLiteral(".png"));
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

namespace {

// The visible items with the name, top to bottom.
QList<QQuickItem *> itemsTopDown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collectItems(root, name, found);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return found;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// A double-click on "Ablehnen" declines the request it was aimed at, once:
// while the pointer is over the list, the declined request stays in its place
// (dimmed, inert) when the service's list drops it, so the request below does
// not slide under the second press; the list takes its order once the pointer
// leaves.
TEST(ConsoleQml, ADoubleClickOnDeclineDeclinesOneRequest)
{
    ConsoleRig rig;
    rig.make();
    QList<MusicRequest> requests {makeRequest(1, RequestStatus::pending, 9), makeRequest(2, RequestStatus::pending, 5),
                                  makeRequest(3, RequestStatus::pending, 2)};
    rig.requestStore->setRequests(requests);
    QmlScreen screen(qml("RequestsView.qml"), handedIn(rig, "RequestsView.qml"), QSize(900, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *model = screen.model<console::RequestsView>();
    ASSERT_TRUE(model);
    // The two presses of a double-click come within the interval, however
    // busy the machine is.
    QList<ui::ListHold *> holds = screen.root()->findChildren<ui::ListHold *>();
    ASSERT_EQ(holds.size(), 1);
    holds.first()->setDoubleClickInterval(60 * 60 * 1000);
    const auto shownIds = [&] {
        QList<qint64> ids;
        for (const console::RequestRowFields &row : model->rows()->rows())
            ids << row.request.id;
        return ids;
    };
    ASSERT_EQ(shownIds(), (QList<qint64> {1, 2, 3}));
    const QList<QQuickItem *> declines = itemsTopDown(screen.root(), QStringLiteral("declineButton"));
    ASSERT_EQ(declines.size(), 3);
    const QPoint onFirst = centreOf(declines.first());

    QTest::mouseMove(&screen.window(), onFirst);
    screen.settle();
    QTest::mouseDClick(&screen.window(), Qt::LeftButton, {}, onFirst);
    screen.settle();
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("updateRequestStatus 1 declined")});

    // The service's list no longer has the request when the DJ presses again
    // (later than a double-click): the row stays and takes no press.
    holds.first()->setDoubleClickInterval(0);
    requests[0].status = RequestStatus::declined;
    rig.requestStore->setRequests(requests);
    screen.settle();
    EXPECT_EQ(shownIds(), (QList<qint64> {1, 2, 3}));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onFirst);
    screen.settle();
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("updateRequestStatus 1 declined")});

    // The pointer leaves: the list shows what is pending now.
    QTest::mouseMove(&screen.window(), QPoint(450, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds() == QList<qint64> {2, 3}; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A notice passing over the compact window's list, where the pointer rests,
// ends the list's hover but not its hold: the rows stay where they are while
// the pointer is over them, and follow the lists a moment after it left. A
// press on a row that had just come under the pointer acts on nothing and
// flashes the row; once the moment is over the row takes presses again.
TEST(ConsoleQml, ANoticePassingOverTheCompactListUnderTheRestingPointerMovesNoRow)
{
    ConsoleRig rig;
    rig.make();
    rig.session->setEvent(sommerfest(true));
    QList<MusicRequest> requests {makeRequest(1, RequestStatus::pending, 9), makeRequest(2, RequestStatus::pending, 5),
                                  makeRequest(3, RequestStatus::pending, 2)};
    rig.requestStore->setRequests(requests);
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    screen.settle(40);
    QList<ui::ListHold *> holds = screen.root()->findChildren<ui::ListHold *>();
    ASSERT_EQ(holds.size(), 1);
    ui::ListHold &hold = *holds.first();
    const auto shownIds = [&] {
        QList<qint64> ids;
        for (int row = 0; row < hold.rows()->count(); ++row)
            ids << hold.rows()->keyAt(row).toLongLong();
        return ids;
    };
    ASSERT_EQ(shownIds(), (QList<qint64> {1, 2, 3}));
    const QList<QQuickItem *> declines = itemsTopDown(screen.root(), QStringLiteral("declineButton"));
    ASSERT_EQ(declines.size(), 3);
    const QPoint onFirst = centreOf(declines.first());

    // The pointer comes to rest on the first row.
    QCursor::setPos(screen.window().mapToGlobal(onFirst));
    QTest::mouseMove(&screen.window(), onFirst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.hovered(); }, jukora::test::kGiveUpMs));

    // Two notices come over it: the window hears the pointer leave, though
    // it has not moved. The first request is declined meanwhile.
    QWindow notices;
    notices.setGeometry(QRect(screen.window().mapToGlobal(QPoint(0, onFirst.y() - 60)), QSize(320, 120)));
    notices.setFlag(Qt::WindowStaysOnTopHint);
    notices.show();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&screen.window(), &leave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hold.hovered(); }, jukora::test::kGiveUpMs));
    requests[0].status = RequestStatus::declined;
    rig.requestStore->setRequests(requests);
    screen.settle(40);
    EXPECT_EQ(shownIds(), (QList<qint64> {1, 2, 3}));
    // Longer than the moment a hold outlasts the pointer: the pointer is still there.
    QTest::qWait(3 * ui::ListHold::kLeaveGraceMs);
    EXPECT_TRUE(hold.held());
    EXPECT_EQ(shownIds(), (QList<qint64> {1, 2, 3}));
    EXPECT_TRUE(rig.api.calls.isEmpty()) << rig.api.calls.join(u',').toStdString();

    // The notices go, the pointer leaves the list: the rows follow.
    notices.close();
    QCursor::setPos(screen.window().mapToGlobal(QPoint(160, 5)));
    screen.settle(40); // the window hears of the pointer before it moves again
    QTest::mouseMove(&screen.window(), QPoint(160, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds() == QList<qint64> {2, 3}; }, jukora::test::kGiveUpMs));

    // Back on the first row at once: it is another request now, and a press
    // there acts on nothing but a flash, however long the machine takes.
    hold.setMovedPressInterval(60 * 60 * 1000);
    QTest::mouseMove(&screen.window(), onFirst);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onFirst);
    screen.settle(40);
    EXPECT_TRUE(rig.api.calls.isEmpty()) << rig.api.calls.join(u',').toStdString();
    // The row under the pointer flashes; no other.
    const QList<QQuickItem *> flashing = jukora::test::flashingItems(screen.root());
    ASSERT_EQ(flashing.size(), 1);
    EXPECT_TRUE(flashing.first()->parentItem()->contains(flashing.first()->parentItem()->mapFromScene(onFirst)));
    hold.setMovedPressInterval(0);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onFirst, 500);
    screen.settle(40);
    EXPECT_EQ(rig.api.calls, QStringList {QStringLiteral("updateRequestStatus 2 declined")});
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The DJ's own reply moves no row of the compact messages list while the
// pointer is over it: the reply area stays open and the reply comes in after
// the last row until the pointer leaves. Sent with the pointer elsewhere, the
// area closes at once and the rows below it move up: a press on a row that
// just moved under the pointer acts on nothing but a flash.
TEST(ConsoleQml, TheDJsOwnReplyMovesNoCompactMessageRowUnderThePointer)
{
    ConsoleRig rig;
    rig.make();
    QList<GuestMessage> messages;
    for (qint64 id : {3, 2, 1}) {
        GuestMessage message = makeMessage(id, QStringLiteral("Nachricht %1").arg(id));
        message.sessionId = QStringLiteral("s%1").arg(id);
        messages << message;
    }
    rig.messageStore->setMessages(messages);
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    screen.model<console::CompactDJView>()->setSelectedTab(QStringLiteral("messages"));
    screen.settle(40);
    auto *tab = screen.root()->findChild<console::CompactMessagesTab *>();
    ASSERT_TRUE(tab);
    ui::ListHold *messagesHold = nullptr;
    for (ui::ListHold *each : screen.root()->findChildren<ui::ListHold *>()) {
        if (each->rows() == tab->rows())
            messagesHold = each;
    }
    ASSERT_TRUE(messagesHold);
    ui::ListHold &hold = *messagesHold;
    // The DJ types between the presses on a row: none is a double-click's second.
    hold.setDoubleClickInterval(0);
    const auto shownIds = [&] {
        QList<qint64> ids;
        for (int row = 0; row < hold.rows()->count(); ++row)
            ids << hold.rows()->keyAt(row).toLongLong();
        return ids;
    };
    ASSERT_EQ(shownIds(), (QList<qint64> {3, 2, 1}));
    const auto replyButtons = [&] { return itemsTopDown(screen.root(), QStringLiteral("replyButton")); };
    ASSERT_EQ(replyButtons().size(), 3);

    // The DJ answers the newest message with the pointer on the list.
    QTest::mouseMove(&screen.window(), centreOf(replyButtons().at(0)));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centreOf(replyButtons().at(0)));
    screen.settle(40);
    ASSERT_TRUE(tab->showReply(3));
    const QPoint secondBefore = centreOf(replyButtons().at(1));
    tab->setReplyText(3, QStringLiteral("Kommt gleich"));
    QQuickItem *send = findItem(screen.root(), QStringLiteral("sendButton"));
    ASSERT_TRUE(send && send->isVisible());
    QTest::mouseMove(&screen.window(), centreOf(send));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centreOf(send));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tab->isSending(3) && rig.api.calls.filter(QStringLiteral("replyToMessage 3")).size() == 1; },
        jukora::test::kGiveUpMs));
    GuestMessage reply = makeMessage(9, QStringLiteral("Kommt gleich"));
    reply.isDjReply = true;
    reply.sessionId = QStringLiteral("s3");
    messages.prepend(reply);
    rig.messageStore->setMessages(messages);
    screen.settle(40);
    EXPECT_TRUE(hold.held());
    EXPECT_TRUE(tab->showReply(3));
    EXPECT_EQ(shownIds(), (QList<qint64> {3, 2, 1, 9}));
    EXPECT_EQ(centreOf(replyButtons().at(1)), secondBefore);

    // The pointer leaves: the reply comes first and the area closes.
    QCursor::setPos(screen.window().mapToGlobal(QPoint(160, 5)));
    QTest::mouseMove(&screen.window(), QPoint(160, 5));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownIds() == QList<qint64> {9, 3, 2, 1} && !tab->showReply(3);
        },
        jukora::test::kGiveUpMs));

    // Sent by the keyboard with the pointer away from the list: the area
    // closes at once, and the row below moves up to where the DJ looks.
    tab->toggleReply(2);
    tab->setReplyText(2, QStringLiteral("Gern"));
    screen.settle(40);
    ASSERT_FALSE(hold.held());
    // The rows have long settled: an older message comes in below the last
    // and moves no row that was shown.
    hold.setMovedPressInterval(0);
    GuestMessage older = makeMessage(0, QStringLiteral("Nachricht 0"));
    older.sessionId = QStringLiteral("s0");
    messages.append(older);
    rig.messageStore->setMessages(messages);
    screen.settle(40);
    ASSERT_EQ(shownIds(), (QList<qint64> {9, 3, 2, 1, 0}));
    hold.setMovedPressInterval(60 * 60 * 1000);
    tab->sendReply(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->showReply(2); }, jukora::test::kGiveUpMs));
    screen.settle(40);
    const QList<QQuickItem *> buttons = replyButtons();
    ASSERT_EQ(buttons.size(), 4); // the DJ's reply has none
    const QPoint onLast = centreOf(buttons.at(2));
    QTest::mouseMove(&screen.window(), onLast);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onLast);
    screen.settle(40);
    EXPECT_FALSE(tab->showReply(1));
    const QList<QQuickItem *> flashing = jukora::test::flashingItems(screen.root());
    ASSERT_EQ(flashing.size(), 1);
    EXPECT_TRUE(flashing.first()->parentItem()->contains(flashing.first()->parentItem()->mapFromScene(onLast)));
    // A moment later the row takes presses again.
    hold.setMovedPressInterval(0);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onLast, 500);
    screen.settle(40);
    EXPECT_TRUE(tab->showReply(1));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The first press on a message's reply arrow while the main window has the
// keyboard opens the reply field and takes the typing that follows.
TEST(ConsoleQml, TheFirstPressOnACompactReplyArrowTakesTheTypingThatFollows)
{
    ConsoleRig rig;
    rig.make();
    GuestMessage message = makeMessage(1, QStringLiteral("Spiel mal was von Daft Punk"));
    message.sessionId = QStringLiteral("s1");
    rig.messageStore->setMessages({message});
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    screen.model<console::CompactDJView>()->setSelectedTab(QStringLiteral("messages"));
    screen.settle(40);

    // The main window has the keyboard.
    QWindow mainWindow;
    mainWindow.setGeometry(400, 0, 400, 300);
    mainWindow.show();
    mainWindow.requestActivate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &mainWindow; }, jukora::test::kGiveUpMs));

    QQuickItem *reply = findItem(screen.root(), QStringLiteral("replyButton"));
    ASSERT_TRUE(reply);
    QTest::mouseMove(&screen.window(), centreOf(reply));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centreOf(reply));
    QQuickItem *field = findItem(screen.root(), QStringLiteral("replyField"));
    ASSERT_TRUE(field && field->isVisible());
    // Keys go where the system sends them: to the window that has the keyboard.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &screen.window(); }, jukora::test::kGiveUpMs));
    for (const char key : {'G', 'l', 'e', 'i', 'c', 'h'})
        QTest::keyClick(QGuiApplication::focusWindow(), key);
    screen.settle(40);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Gleich"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The reply field of the compact window has the window's look, dark or
// light, whatever the main window shows: its ground, its text and its
// placeholder.
TEST(ConsoleQml, TheCompactReplyFieldHasTheWindowsLook)
{
    ConsoleRig rig;
    rig.make();
    GuestMessage message = makeMessage(1, QStringLiteral("Spiel mal was von Daft Punk"));
    message.sessionId = QStringLiteral("s1");
    rig.messageStore->setMessages({message});
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *model = screen.model<console::CompactDJView>();
    model->setSelectedTab(QStringLiteral("messages"));
    screen.settle(40);
    QQuickItem *reply = findItem(screen.root(), QStringLiteral("replyButton"));
    ASSERT_TRUE(reply);
    QMetaObject::invokeMethod(reply, "clicked");
    screen.settle(40);
    QQuickItem *field = findItem(screen.root(), QStringLiteral("replyField"));
    ASSERT_TRUE(field && field->isVisible());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (model->compactIsDark() != dark)
            model->toggleDarkMode();
        screen.settle(40);
        auto *ground = field->property("background").value<QQuickItem *>();
        ASSERT_TRUE(ground);
        const QColor base = ground->property("color").value<QColor>();
        const QColor text = field->property("color").value<QColor>();
        const QColor placeholder = field->property("placeholderTextColor").value<QColor>();
        if (dark) {
            EXPECT_LT(base.lightnessF(), 0.3) << base.name().toStdString();
            EXPECT_GT(text.lightnessF(), 0.8) << text.name().toStdString();
            EXPECT_GT(placeholder.lightnessF(), 0.5) << placeholder.name().toStdString();
        } else {
            EXPECT_GT(base.lightnessF(), 0.9) << base.name().toStdString();
            EXPECT_LT(text.lightnessF(), 0.3) << text.name().toStdString();
            EXPECT_LT(placeholder.lightnessF(), 0.6) << placeholder.name().toStdString();
        }
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The compact window says what the sidebar says: while the event is offline
// it shows "Offline", no track playing and no confirm, online all of them; its
// tabs follow its look. Its send button looks as unusable as it is while the
// field is empty.
TEST(ConsoleQml, CompactWindowShowsAnOfflineEventAndAnEmptyReply)
{
    ConsoleRig rig;
    rig.make();
    DJEvent event = sommerfest(false);
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Summer"), QStringLiteral("DJ"), QString()};
    rig.session->setEvent(event);
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::pending, 12), makeRequest(2, RequestStatus::pending, 3)});
    GuestMessage message = makeMessage(1, QStringLiteral("Spiel mal was von Daft Punk"));
    message.sessionId = QStringLiteral("s1");
    rig.messageStore->setMessages({message});
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    ASSERT_TRUE(screen.waitExposed());
    auto *model = screen.model<console::CompactDJView>();
    ASSERT_TRUE(model);
    const auto visibleCount = [&](const char *name) {
        QList<QQuickItem *> found;
        collectItems(root, QString::fromLatin1(name), found);
        return found.size();
    };
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        event.isActive = online;
        rig.session->setEvent(event);
        for (const char *tab : {"topVotes", "requests"}) {
            model->setSelectedTab(QString::fromLatin1(tab));
            screen.settle(40);
            EXPECT_EQ(visibleCount("confirmButton"), online ? 2 : 0) << tab;
        }
        EXPECT_EQ(visibleCount("declineButton"), online ? 2 : 0);
        EXPECT_EQ(visibleCount("eventOffline"), online ? 0 : 1);
        EXPECT_EQ(visibleCount("nowPlaying"), online ? 1 : 0);
        // The tab's rows take the window's look, dark or light.
        for (int look = 0; look < 2; ++look) {
            screen.settle(40);
            QObject *tabShown = findItem(root, QStringLiteral("tabContent"))->property("item").value<QObject *>();
            ASSERT_TRUE(tabShown);
            auto *tabColors = tabShown->property("colors").value<QObject *>();
            ASSERT_TRUE(tabColors);
            EXPECT_EQ(tabColors->property("dark").toBool(), model->compactIsDark());
            if (!dir.isEmpty())
                screen.window().grabWindow().save(dir + QStringLiteral("/compact-%1-%2.png")
                                                            .arg(online ? "online" : "offline")
                                                            .arg(model->compactIsDark() ? "dark" : "light"));
            model->toggleDarkMode();
        }
    }

    model->setSelectedTab(QStringLiteral("messages"));
    screen.settle(40);
    QQuickItem *reply = findItem(root, QStringLiteral("replyButton"));
    ASSERT_TRUE(reply);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centreOf(reply));
    screen.settle(40);
    QQuickItem *send = findItem(root, QStringLiteral("sendButton"));
    QQuickItem *field = findItem(root, QStringLiteral("replyField"));
    ASSERT_TRUE(send && field && send->isVisible());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_LT(send->opacity(), 0.5);
    field->forceActiveFocus();
    for (const char key : {'G', 'l', 'e', 'i', 'c', 'h'})
        QTest::keyClick(&screen.window(), key);
    screen.settle(40);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->opacity(), 1.0);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

TEST(ConsoleQml, RequestsScreenWithEveryTab)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    rig.make();
    rig.requestStore->setRequests(sampleRequests());
    QmlLoad load(qml("RequestsView.qml"), handedIn(rig, "RequestsView.qml", {{"width", 900}, {"height", 600}}));
    ASSERT_TRUE(load.object());
    auto *model = load.object()->property("model").value<console::RequestsView *>();
    ASSERT_TRUE(model);
    auto *root = qobject_cast<QQuickItem *>(load.object());
    // Each row says when its request came as a time of day in the DJ's time
    // zone, never as the service's time stamp.
    const QString arrived = QLocale().toString(
            QDateTime(QDate(2025, 5, 1), QTime(19, 0), QTimeZone::utc()).toLocalTime().time(), QLocale::ShortFormat);
    for (const char *tab : {"confirmed", "played", "declined", "pending"}) {
        SCOPED_TRACE(tab);
        model->setSelectedTab(QString::fromLatin1(tab));
        load.settle(30);
        QList<QQuickItem *> stamps;
        collectTextsContaining(root, QStringLiteral("2025-05-01T"), stamps);
        EXPECT_TRUE(stamps.isEmpty());
        QList<QQuickItem *> times;
        collectTextsContaining(root, arrived, times);
        EXPECT_EQ(times.size(), model->rows()->count());
    }
    // A refused confirm shows at its row, and only there.
    EXPECT_TRUE(visibleTexts(root, QStringLiteral("rowError")).isEmpty());
    const auto pending = std::find_if(rig.requestStore->requests().cbegin(), rig.requestStore->requests().cend(),
                                      [](const MusicRequest &r) { return r.status == RequestStatus::pending; });
    ASSERT_NE(pending, rig.requestStore->requests().cend());
    rig.api.failures.insert(pending->id, ApiStatus(APIError::unauthorized()));
    QCoro::waitFor(rig.requests->confirmRequest(*pending));
    load.settle(30);
    ASSERT_TRUE(rig.requests->requestActionError(pending->id).has_value());
    EXPECT_EQ(visibleTexts(root, QStringLiteral("rowError")), QStringList {*rig.requests->requestActionError(pending->id)});
    rig.requestStore->setRequests({});
    load.settle(30);
}

// Every visible text item below `root`.
void collectTexts(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickText") && !root->property("text").toString().isEmpty())
        found << root;
    for (QQuickItem *child : root->childItems())
        collectTexts(child, found);
}

// A refused action's error sits in its row and is drawn over no text of any
// row (a long one wraps), on the requests screen, the dashboard's card and
// the compact window's wish list and top votes.
TEST(ConsoleQml, RowErrorsCoverNoText)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    rig.make();
    rig.session->setEvent(sommerfest(true));
    QList<MusicRequest> requests;
    for (qint64 i = 1; i <= 4; ++i)
        requests << makeRequest(i, i <= 2 ? RequestStatus::pending : RequestStatus::confirmed, i,
                                QStringLiteral("2025-05-01T20:0%1:00Z").arg(i));
    rig.requestStore->setRequests(requests);
    for (const qint64 id : {1, 3}) {
        rig.api.failures.insert(id, ApiStatus(APIError::serverError(503)));
        QCoro::waitFor(id == 1 ? rig.requests->confirmRequest(requests[0]) : rig.requests->markRequestPlayed(3));
        ASSERT_TRUE(rig.requests->requestActionError(id).has_value());
    }
    EmptyNotifications api;
    NotificationStore notifications(api);
    const auto expectClear = [](QQuickItem *root, const char *where) {
        QList<QQuickItem *> texts;
        collectTexts(root, texts);
        int errors = 0;
        for (QQuickItem *error : std::as_const(texts)) {
            if (error->objectName() != QLatin1String("rowError"))
                continue;
            ++errors;
            const QRectF box = error->mapRectToScene(QRectF(0, 0, error->width(), error->height()));
            // In a list, its row grows with it: the error ends inside the row.
            for (QQuickItem *row = error; row && row->parentItem(); row = row->parentItem()) {
                QQuickItem *list = row->parentItem()->parentItem();
                if (!list || !list->inherits("QQuickListView"))
                    continue;
                EXPECT_LE(box.bottom(), row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).bottom() + 0.5)
                    << where << ": the error \"" << error->property("text").toString().toStdString()
                    << "\" runs out of its row";
                break;
            }
            for (QQuickItem *other : std::as_const(texts)) {
                if (other == error || other->isAncestorOf(error) || error->isAncestorOf(other))
                    continue;
                const QRectF drawn = other->mapRectToScene(
                        QRectF(0, 0, other->property("contentWidth").toReal(), other->property("contentHeight").toReal()));
                const QRectF over = box.intersected(drawn);
                EXPECT_FALSE(over.width() > 1 && over.height() > 1)
                    << where << ": the error covers \"" << other->property("text").toString().toStdString() << "\" "
                    << box.x() << ',' << box.y() << ' ' << box.width() << 'x' << box.height() << " over " << drawn.x() << ','
                    << drawn.y() << ' ' << drawn.width() << 'x' << drawn.height() << " error \""
                    << error->property("text").toString().toStdString() << '"';
            }
        }
        QStringList shown;
        for (QQuickItem *text : std::as_const(texts))
            shown << text->property("text").toString();
        EXPECT_GE(errors, 1) << where << ": " << shown.join(QStringLiteral(" | ")).toStdString();
    };
    {
        QmlLoad load(qml("RequestsView.qml"), handedIn(rig, "RequestsView.qml", {{"width", 700}, {"height", 600}}));
        ASSERT_TRUE(load.object());
        auto *model = load.object()->property("model").value<console::RequestsView *>();
        for (const char *tab : {"confirmed"}) {
            model->setSelectedTab(QString::fromLatin1(tab));
            load.settle(40);
            expectClear(qobject_cast<QQuickItem *>(load.object()), tab);
        }
    }
    {
        QmlLoad load(qml("DashboardView.qml"),
                     handedIn(rig, "DashboardView.qml",
                              {{"notificationStore", object(&notifications)}, {"width", 700}, {"height", 900}}),
                     jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(load.object());
        load.settle(60);
        expectClear(qobject_cast<QQuickItem *>(load.object()), "dashboard");
    }
    {
        QmlLoad load(
            qml("CompactDJView.qml"),
            handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}, {"width", 320}, {"height", 600}}));
        ASSERT_TRUE(load.object());
        auto *model = load.object()->property("model").value<console::CompactDJView *>();
        for (const char *tab : {"wishlist", "topVotes"}) {
            model->setSelectedTab(QString::fromLatin1(tab));
            load.settle(40);
            expectClear(qobject_cast<QQuickItem *>(load.object()), tab);
        }
    }
    rig.requestStore->setRequests({});
}

// The row of a list (its delegate, a `rowType`) that shows the text `title`.
QQuickItem *rowShowing(QQuickItem *root, const QString &title, const char *rowType)
{
    QList<QQuickItem *> texts;
    collectTextsContaining(root, title, texts);
    for (QQuickItem *text : std::as_const(texts)) {
        if (text->property("text").toString() != title)
            continue;
        for (QQuickItem *item = text; item; item = item->parentItem()) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(rowType)))
                return item;
        }
    }
    return nullptr;
}

// A request's line under its row (a lost answer's unsure line, a refusal)
// has room of its own: shown after the rows were laid out, it lies inside
// its row and over no text of any row, and once the next list takes it away
// the row is as high as before and the rows below are back in their places;
// on the requests screen, the dashboard's card and the compact window.
TEST(ConsoleQml, ARequestsLineComesAndGoesWithRoomOfItsOwn)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    rig.make();
    rig.session->setEvent(sommerfest(true));
    QList<MusicRequest> requests;
    for (qint64 i = 1; i <= 4; ++i)
        requests << makeRequest(i, RequestStatus::pending, 5 - i);
    rig.requestStore->setRequests(requests);
    EmptyNotifications api;
    NotificationStore notifications(api);
    const struct {
        const char *file;
        const char *rowType;
        QSize size;
        ApiStatus answer;
    } cases[] = {
        {"RequestsView.qml",
         "RequestDetailRow",
         {600, 600},
         ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")})},
        {"DashboardView.qml",
         "RequestRowView",
         {700, 900},
         ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")})},
        {"CompactDJView.qml",
         "CompactRequestRow",
         {320, 600},
         ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")})},
        // Last: a refusal's line stays until the request is acted on.
        {"RequestsView.qml", "RequestDetailRow", {700, 600}, ApiStatus(APIError::serverError(503))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QVariantMap more;
        if (QLatin1String(c.file) == QLatin1String("DashboardView.qml"))
            more.insert(QStringLiteral("notificationStore"), object(&notifications));
        if (QLatin1String(c.file) == QLatin1String("CompactDJView.qml"))
            more.insert(QStringLiteral("client"), object(nullptr));
        QmlScreen screen(qml(c.file), handedIn(rig, c.file, more), c.size, saveDialogOf(c.file));
        ASSERT_TRUE(screen.root());
        ASSERT_TRUE(screen.waitExposed());

        screen.settle(40);
        screen.window().grabWindow(); // polishes the layouts
        QQuickItem *row = rowShowing(screen.root(), QStringLiteral("Song 1"), c.rowType);
        QQuickItem *next = rowShowing(screen.root(), QStringLiteral("Song 2"), c.rowType);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(next, nullptr);
        const qreal height = row->height();
        const qreal nextY = next->mapToScene(QPointF()).y();
        // The pointer rests on the row, where the DJ pressed.
        QTest::mouseMove(&screen.window(), row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
        screen.settle(40);

        rig.api.failures.insert(1, c.answer);
        // The list the desk reads after a lost answer does not come: the line stays.
        rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>(APIError::serverError(503)); };
        QCoro::waitFor(rig.requests->confirmRequest(requests[0]));
        ASSERT_TRUE(rig.requests->requestActionError(1).has_value());
        screen.settle(40);
        screen.window().grabWindow();
        QList<QQuickItem *> lines;
        collectItems(row, QStringLiteral("rowError"), lines);
        ASSERT_EQ(lines.size(), 1);
        QQuickItem *line = lines.first();
        EXPECT_EQ(line->property("text").toString(), *rig.requests->requestActionError(1));
        const QRectF box = line->mapRectToScene(QRectF(0, 0, line->width(), line->property("contentHeight").toReal()));
        const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_LE(box.bottom(), rowBox.bottom() + 0.5) << "the line runs out of its row";
        EXPECT_GE(line->height(), line->property("contentHeight").toReal() - 0.5) << "the line is cut";
        QList<QQuickItem *> texts;
        collectTexts(screen.root(), texts);
        for (QQuickItem *other : std::as_const(texts)) {
            if (other == line || other->isAncestorOf(line) || line->isAncestorOf(other))
                continue;
            const QRectF drawn = other->mapRectToScene(
                QRectF(0, 0, other->property("contentWidth").toReal(), other->property("contentHeight").toReal()));
            const QRectF over = box.intersected(drawn);
            EXPECT_FALSE(over.width() > 1 && over.height() > 1)
                << "the line covers \"" << other->property("text").toString().toStdString() << "\" at " << drawn.y()
                << ", the line " << box.y() << " to " << box.bottom();
        }

        rig.api.failures.remove(1);
        if (!c.answer.failure().mayHaveActed())
            continue;
        // The next list settles it: the line goes, the rows are as before.
        rig.requestStore->setRequests(requests);
        ASSERT_FALSE(rig.requests->requestActionError(1).has_value());
        screen.settle(40);
        screen.window().grabWindow();
        EXPECT_FALSE(line->isVisible());
        EXPECT_EQ(row->height(), height) << "a gap stays in the row";
        EXPECT_EQ(next->mapToScene(QPointF()).y(), nextY);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    }
    rig.requestStore->setRequests({});
}

// As the DJ had it: a guest's first vote for a request that shows (its mark
// comes), then, the pointer on the list (its rows held), a press on
// "Confirm" whose answer is lost a second later: the unsure line shows under
// the title, inside its row, the row grown by it; the next list takes it away.
// On the requests screen, the dashboard's card and the compact window.
TEST(ConsoleQml, ALostAnswerToAPressedConfirmShowsItsLineUnderTheTitle)
{
    ConsoleRig rig;
    rig.make();
    rig.session->setEvent(sommerfest(true));
    EmptyNotifications api;
    NotificationStore notifications(api);
    const struct {
        const char *file;
        const char *rowType;
        QSize size;
    } cases[] = {
        {"RequestsView.qml", "RequestDetailRow", {1340, 1000}},
        {"DashboardView.qml", "RequestRowView", {1340, 1000}},
        {"CompactDJView.qml", "CompactRequestRow", {600, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QList<MusicRequest> requests;
        for (qint64 i = 1; i <= 4; ++i)
            requests << makeRequest(i, RequestStatus::pending, 5 - i);
        rig.requestStore->setRequests(requests);
        rig.api.calls.clear();
        rig.api.delay = 0ms;
        QVariantMap more;
        if (QLatin1String(c.file) == QLatin1String("DashboardView.qml"))
            more.insert(QStringLiteral("notificationStore"), object(&notifications));
        if (QLatin1String(c.file) == QLatin1String("CompactDJView.qml"))
            more.insert(QStringLiteral("client"), object(nullptr));
        QmlScreen screen(qml(c.file), handedIn(rig, c.file, more), c.size, saveDialogOf(c.file));
        ASSERT_TRUE(screen.root());
        ASSERT_TRUE(screen.waitExposed());
        screen.settle(40);
        // A guest's vote comes for the first request while it shows.
        requests[0].voteCount = 0;
        rig.requestStore->setRequests(requests);
        screen.settle(40);
        requests[0].voteCount = 1;
        rig.requestStore->setRequests(requests);
        screen.settle(40);
        screen.window().grabWindow();
        QQuickItem *row = rowShowing(screen.root(), QStringLiteral("Song 1"), c.rowType);
        ASSERT_NE(row, nullptr);
        QList<QQuickItem *> titles;
        collectTextsContaining(row, QStringLiteral("Song 1"), titles);
        ASSERT_FALSE(titles.isEmpty());
        QQuickItem *title = titles.first();
        const qreal height = row->height();
        const QList<QQuickItem *> confirms = itemsTopDown(row, QStringLiteral("confirmButton"));
        ASSERT_EQ(confirms.size(), 1);
        const QPoint onConfirm = centreOf(confirms.first());

        rig.api.delay = 1000ms;
        rig.api.failures.insert(1, ApiStatus(APIError::serverError(502)));
        // The list the desk reads after a lost answer does not come: the line stays.
        rig.api.requests = [](QString) { return ApiResult<QList<MusicRequest>>(APIError::serverError(503)); };
        QTest::mouseMove(&screen.window(), onConfirm);
        screen.settle(40);
        // Later than a press on a row that just moved.
        QTest::qWait(ui::ListHold::kMovedPressMs + 50);
        QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onConfirm);
        screen.settle(40);
        ASSERT_EQ(rig.api.calls, QStringList {QStringLiteral("updateRequestStatus 1 confirmed")});
        rig.scheduler->advance(1000ms);
        ASSERT_TRUE(rig.requests->requestActionError(1).has_value());
        screen.settle(40);
        screen.window().grabWindow();
        QList<QQuickItem *> lines;
        collectItems(row, QStringLiteral("rowError"), lines);
        ASSERT_EQ(lines.size(), 1);
        QQuickItem *line = lines.first();
        ASSERT_TRUE(line->isVisible());
        const QRectF box = line->mapRectToScene(QRectF(0, 0, line->width(), line->property("contentHeight").toReal()));
        const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_GE(box.top(), titleBox.bottom() - 0.5) << "the line lies over the title";
        EXPECT_LE(box.bottom(), rowBox.bottom() + 0.5) << "the line runs out of its row";
        EXPECT_GT(row->height(), height) << "the row did not grow";

        rig.api.failures.remove(1);
        rig.requestStore->setRequests(requests);
        QTest::mouseMove(&screen.window(), QPoint(5, c.size.height() - 5));
        screen.settle(40);
        screen.window().grabWindow();
        EXPECT_FALSE(line->isVisible());
        EXPECT_EQ(row->height(), height);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    }
    rig.requestStore->setRequests({});
}

// A request or message in a right-to-left script lines up with the row's
// other lines, at the row's start (the interface reads left to right), not at
// its far end beside the buttons: on the requests screen, the dashboard's
// card and the compact window's requests and messages.
TEST(ConsoleQml, RightToLeftTextsStartWhereTheRowsOtherLinesStart)
{
    ConsoleRig rig;
    rig.make();
    rig.session->setEvent(sommerfest(true));
    const QString artist = QStringLiteral("فيروز");
    const QString title = QStringLiteral("مرحبا بالعالم أغنية");
    MusicRequest request = makeRequest(1, RequestStatus::pending, 2);
    request.title = title;
    request.artist = artist;
    request.guestName = QStringLiteral("شادي");
    MusicRequest other = makeRequest(2, RequestStatus::pending, 1);
    rig.requestStore->setRequests({request, other});
    GuestMessage message = makeMessage(1, QStringLiteral("هل يمكنك تشغيل أغنية فيروز من فضلك"));
    message.sessionId = QStringLiteral("s1");
    message.guestName = QStringLiteral("شادي");
    rig.messageStore->setMessages({message});
    EmptyNotifications api;
    NotificationStore notifications(api);
    const struct {
        const char *file;
        const char *tab;
        QSize size;
    } cases[] = {
        {"RequestsView.qml", nullptr, {1340, 700}},
        {"DashboardView.qml", nullptr, {1340, 900}},
        {"CompactDJView.qml", "requests", {600, 600}},
        {"CompactDJView.qml", "messages", {600, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.tab ? c.tab : ""));
        QVariantMap more;
        if (QLatin1String(c.file) == QLatin1String("DashboardView.qml"))
            more.insert(QStringLiteral("notificationStore"), object(&notifications));
        if (QLatin1String(c.file) == QLatin1String("CompactDJView.qml"))
            more.insert(QStringLiteral("client"), object(nullptr));
        QmlScreen screen(qml(c.file), handedIn(rig, c.file, more), c.size, saveDialogOf(c.file));
        ASSERT_TRUE(screen.root());
        ASSERT_TRUE(screen.waitExposed());
        if (c.tab)
            screen.model<console::CompactDJView>()->setSelectedTab(QString::fromLatin1(c.tab));
        screen.settle(40);
        screen.window().grabWindow();
        QList<QQuickItem *> texts;
        for (const QString &fragment : {artist, title, message.content, request.guestName})
            collectTextsContaining(screen.root(), fragment, texts);
        int shown = 0;
        for (QQuickItem *text : std::as_const(texts)) {
            if (!text->isVisible() || text->opacity() == 0)
                continue;
            ++shown;
            EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft))
                << "\"" << text->property("text").toString().toStdString() << "\" stands at the row's end";
        }
        EXPECT_GE(shown, 2);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    }
    rig.requestStore->setRequests({});
    rig.messageStore->setMessages({});
}

// The compact window's notice about the live state (an outcome not known
// yet, another event still live) comes and goes without moving a row under
// the pointer, and shows whole, below the rows.
TEST(ConsoleQml, TheCompactLiveNoticeMovesNoRow)
{
    ConsoleRig rig;
    rig.make();
    rig.session->setEvent(sommerfest(true));
    rig.requestStore->setRequests(
        {makeRequest(1, RequestStatus::pending, 3), makeRequest(2, RequestStatus::pending, 1)});
    GuestMessage message = makeMessage(1, QStringLiteral("Spiel mal was von Daft Punk"));
    message.sessionId = QStringLiteral("s1");
    rig.messageStore->setMessages({message});
    QmlScreen screen(qml("CompactDJView.qml"), handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}}),
                     QSize(320, 600));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *model = screen.model<console::CompactDJView>();
    const struct {
        const char *tab;
        const char *rowType;
        QString text;
    } tabs[] = {
        {"requests", "CompactRequestRow", QStringLiteral("Song 1")},
        {"messages", "CompactMessageRow", message.content},
    };
    const QString notices[] = {
        QStringLiteral("„Herbstball“ ist noch live"),
        QStringLiteral("„Herbstball“ ist noch live\n„Winterfest“ ist noch live"),
        QString(),
    };
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.tab);
        model->setSelectedTab(QString::fromLatin1(tab.tab));
        screen.settle(40);
        screen.window().grabWindow();
        QQuickItem *row = rowShowing(screen.root(), tab.text, tab.rowType);
        ASSERT_NE(row, nullptr);
        const QPointF place = row->mapToScene(QPointF());
        for (const QString &notice : notices) {
            SCOPED_TRACE(notice.toStdString());
            screen.root()->setProperty("liveNotice", notice);
            screen.settle(40);
            screen.window().grabWindow();
            EXPECT_EQ(row->mapToScene(QPointF()), place) << "the row moved";
            QQuickItem *text = findItem(screen.root(), QStringLiteral("compactLiveNoticeText"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->isVisible(), !notice.isEmpty());
            if (notice.isEmpty())
                continue;
            const QRectF drawn = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            EXPECT_GE(text->height(), text->property("contentHeight").toReal() - 0.5) << "the notice is cut";
            EXPECT_TRUE(QRectF(0, 0, 320, 600).contains(drawn)) << drawn.y() << " + " << drawn.height();
            EXPECT_GE(drawn.top(), place.y() + row->height()) << "the notice lies over the rows";
        }
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
    rig.requestStore->setRequests({});
    rig.messageStore->setMessages({});
}

// The status tabs are alike in width, whatever their counts and words.
TEST(ConsoleQml, RequestStatusTabsShareTheRowEqually)
{
    ConsoleRig rig;
    rig.make();
    rig.requestStore->setRequests(sampleRequests());
    QmlLoad load(qml("RequestsView.qml"), handedIn(rig, "RequestsView.qml", {{"width", 900}, {"height", 600}}));
    ASSERT_TRUE(load.object());
    load.settle(40);
    QQuickItem *picker = findItem(qobject_cast<QQuickItem *>(load.object()), QStringLiteral("statusPicker"));
    ASSERT_TRUE(picker);
    QList<QQuickItem *> tabs;
    for (QQuickItem *child : picker->childItems()) {
        if (child->objectName().startsWith(QStringLiteral("tab_")))
            tabs << child;
    }
    ASSERT_EQ(tabs.size(), 4);
    QSet<qreal> implicitWidths;
    for (QQuickItem *tab : tabs) {
        implicitWidths << tab->implicitWidth();
        EXPECT_NEAR(tab->width(), picker->width() / 4, 1) << tab->objectName().toStdString();
    }
    EXPECT_GT(implicitWidths.size(), 1) << "the labels no longer differ, the case shows nothing";
}

TEST(ConsoleQml, DashboardInEachState)
{
    ConsoleRig rig;
    rig.make();
    EmptyNotifications api;
    NotificationStore notifications(api);
    QmlLoad load(qml("DashboardView.qml"),
                 handedIn(rig, "DashboardView.qml",
                          {{"notificationStore", object(&notifications)}, {"width", 900}, {"height", 700}}),
                 jukora::test::SaveDialog::handedIn);
    ASSERT_TRUE(load.object());
    load.settle(30);
    EXPECT_EQ(notifications.notifications().size(), 1);

    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = true;
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Summer"), QStringLiteral("DJ"), QString()};
    rig.session->setEvent(event);
    rig.requestStore->setRequests(sampleRequests());
    rig.messageStore->setMessages({makeMessage(1, QStringLiteral("👍 Summer"), QStringLiteral("track_vote"))});
    load.settle(100);
    rig.requestStore->setRequests({});
    load.settle(30);
    // With no open request, the most-requested card says so in its middle,
    // not at its left edge.
    QQuickItem *empty = findItem(qobject_cast<QQuickItem *>(load.object()), QStringLiteral("recentEmpty"));
    ASSERT_TRUE(empty && empty->isVisible());
    QQuickItem *card = empty->parentItem()->parentItem();
    QList<QQuickItem *> texts;
    collectTexts(empty, texts);
    ASSERT_GE(texts.size(), 2);
    for (QQuickItem *text : texts) {
        const qreal shown = text->property("contentWidth").toReal();
        const int align = text->property("horizontalAlignment").toInt();
        const qreal left = align == Qt::AlignHCenter ? (text->width() - shown) / 2 : align == Qt::AlignRight ? text->width() - shown : 0;
        const qreal middle = text->mapToItem(card, QPointF(left + shown / 2, 0)).x();
        EXPECT_NEAR(middle, card->width() / 2, 2) << text->property("text").toString().toStdString();
    }
    // Its scroll bar shows only while there is more than fits: a higher
    // window has nothing to scroll, a low one has.
    QQuickItem *scroll = findItem(qobject_cast<QQuickItem *>(load.object()), QStringLiteral("dashboardEvent"));
    ASSERT_TRUE(scroll);
    QQuickItem *bar = nullptr;
    for (QQuickItem *child : scroll->childItems()) {
        if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
            bar = child;
    }
    ASSERT_TRUE(bar);
    for (const auto &[height, shown] : {std::pair {900, false}, std::pair {260, true}, std::pair {1000, false}}) {
        qobject_cast<QQuickItem *>(load.object())->setHeight(height);
        load.settle(30);
        EXPECT_EQ(bar->isVisible(), shown) << "window " << height << " high, content "
                                           << scroll->property("contentHeight").toReal();
    }
}

TEST(ConsoleQml, CompactViewWithEveryTab)
{
    ConsoleRig rig;
    rig.saveEventWithSoftware(QStringLiteral("virtualdj"));
    rig.make();
    rig.dj.virtualDJStatus = {BridgeStatus::Kind::connected, QStringLiteral("8.5")};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.mp3"));
    QFile(file).open(QIODevice::WriteOnly);
    Track track;
    track.id = 10;
    track.folderPath = file;
    rig.session->setCachedTracks({track});
    rig.requestStore->setRequests(sampleRequests());
    GuestMessage message = makeMessage(1, QStringLiteral("Spiel mal was von Daft Punk"));
    message.sessionId = QStringLiteral("s1");
    GuestMessage own = makeMessage(3, QStringLiteral("Kommt gleich!"));
    own.isDjReply = true;
    rig.messageStore->setMessages({message, makeMessage(2, QStringLiteral("Danke!")), own});
    rig.requests->setExportedRequestIds({2});
    QmlLoad load(qml("CompactDJView.qml"),
                 handedIn(rig, "CompactDJView.qml", {{"client", object(nullptr)}, {"width", 320}, {"height", 600}}));
    ASSERT_TRUE(load.object());
    auto *model = load.object()->property("model").value<console::CompactDJView *>();
    ASSERT_TRUE(model);
    // The text size step between its two buttons is named, as they are, not a bare digit.
    {
        auto *root = qobject_cast<QQuickItem *>(load.object());
        QQuickItem *step = findItem(root, QStringLiteral("fontSizeStep"));
        ASSERT_TRUE(step);
        EXPECT_EQ(step->property("text").toString(), QStringLiteral("0"));
        QObject *tip = nullptr;
        for (QObject *child : step->children()) {
            if (child->inherits("QQuickToolTip"))
                tip = child;
        }
        ASSERT_TRUE(tip) << "the size step has no name where the pointer rests";
        const QString named = tip->property("text").toString();
        EXPECT_FALSE(named.isEmpty());
        EXPECT_FALSE(named.startsWith(QStringLiteral("compact_"))) << named.toStdString();
        for (const char *name : {"smallerButton", "largerButton"}) {
            QQuickItem *button = findItem(root, QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            const QString key = button->property("tooltipKey").toString();
            EXPECT_FALSE(key.isEmpty()) << name;
            EXPECT_NE(localizedString(key), key) << name << " has no text in the tables";
        }
    }
    for (const char *tab : {"messages", "topVotes", "wishlist", "requests"}) {
        model->setSelectedTab(QString::fromLatin1(tab));
        load.settle(40);
    }
    model->increaseFontSize();
    model->toggleDarkMode();
    model->setSelectedTab(QStringLiteral("messages"));
    load.settle(40);
    // The guests' two messages can be answered; the DJ's own one cannot.
    QList<QQuickItem *> replyButtons;
    collectItems(qobject_cast<QQuickItem *>(load.object()), QStringLiteral("replyButton"), replyButtons);
    EXPECT_EQ(replyButtons.size(), 2);
    // Open a reply area: its quick replies flow in rows.
    QQuickItem *reply = findItem(qobject_cast<QQuickItem *>(load.object()), QStringLiteral("replyButton"));
    ASSERT_TRUE(reply);
    QMetaObject::invokeMethod(reply, "clicked");
    load.settle(40);
    // A reply that failed stays under its message, with its text, why, and
    // a way to send it again or discard it.
    rig.api.failures.insert(1, APIError::serverError(502));
    rig.messages->sendReply(rig.messages->targetOf(message), QStringLiteral("Gleich!"));
    load.settle(40);
    {
        auto *root = qobject_cast<QQuickItem *>(load.object());
        QQuickItem *failed = findItem(root, QStringLiteral("failedReply"));
        ASSERT_TRUE(failed) << "the failed reply is not shown";
        EXPECT_TRUE(failed->isVisible());
        for (const char *name : {"failedReplyError", "failedReplyDiscard", "failedReplySendAgain"}) {
            QQuickItem *item = findItem(root, QString::fromLatin1(name));
            ASSERT_TRUE(item) << name;
            EXPECT_GT(item->width(), 0) << name;
            EXPECT_FALSE(item->property("text").toString().isEmpty()) << name;
        }
        QMetaObject::invokeMethod(findItem(root, QStringLiteral("failedReplyDiscard")), "clicked");
        load.settle(40);
        EXPECT_FALSE(findItem(root, QStringLiteral("failedReply")));
    }
    rig.requestStore->setRequests({});
    rig.messageStore->setMessages({});
    load.settle(40);
}
