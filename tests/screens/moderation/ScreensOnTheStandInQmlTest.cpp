// The messages and moderation layouts filled from the stand-in web service:
// guests' conversations with an open chat, the three moderation tabs and the
// add-ban sheet, without a QML warning. With JUKORA_SCREENSHOT_DIR set (by
// hand, for a look at the layouts; JUKORA_TEST_PLATFORM=xcb to draw them on a
// display), each state is saved there as a PNG.

#include "MessagesFixture.h"
#include "QmlTestHelper.h"
#include "webservice/APIClient.h"

#include "messages/ConversationDetailPanel.h"
#include "messages/MessagesView.h"
#include "moderation/ModerationView.h"
#include "webservice/ServerTarget.h"
#include "Waits.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>

using namespace jukora;
using namespace jukora::messages::test;

// The screens' QML modules are static plugins here, which a linker drops when nothing refers to
// them. The two imports keep them in the program, so that the qrc:/Jukora/Screens layouts can be
// loaded with their types.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ModerationPlugin)

namespace {

void saveStandInScreenshot(QQuickWindow &window, const QString &name)
{
    // An ordinary run has no variable set and returns here, before any grab or file.
    const QString dir = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // mkpath also makes missing parent folders, and an existing folder is no error. The result of
    // save does not enter the test: the pictures are only for looking at.
    QDir().mkpath(dir);
    window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The layouts make their own views, which use the application's client:
// signed in here with the fixture's token.
// The right edges, in the window, of the drawn items with this object name.
QList<qreal> rightEdgesOf(QQuickItem *root, const QString &name)
{
    // Walks the item tree depth first, the item itself before its children. A null root gives an
    // empty list, so callers see "none drawn".
    QList<qreal> edges;
    if (!root)
        return edges;
    // isVisible is also false when a parent is hidden, so items on a closed sheet or tab do not
    // count. Mapping the point (width, 0) to the scene makes items in different parents
    // comparable: an unscaled button 80 wide that starts at 1100 gives 1180.
    if (root->objectName() == name && root->isVisible())
        edges << root->mapToScene(QPointF(root->width(), 0)).x();
    // childItems follows the visual tree, which also holds the delegates of views and repeaters. A
    // search by QObject parent could miss those.
    for (QQuickItem *child : root->childItems())
        edges << rightEdgesOf(child, name);
    return edges;
}

class ScreensOnTheStandIn : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        webservice::APIClient::shared().setTokenSource(&m_app.tokens);
    }
    // The shared client is one object for the whole process. Clearing the source keeps it from
    // holding a pointer into this test's fixture after that is gone.
    void TearDown() override { webservice::APIClient::shared().setTokenSource(nullptr); }

    // Four messages from three guests. The tests' numbers rest on this: three conversations, three
    // devices, and two messages in Anna's chat. Adding a message here changes those counts.
    void guestsWrite()
    {
        guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"),
                    QStringLiteral("Kannst du noch was von Daft Punk spielen?"));
        // Markup and an emoji in a guest's text, so that the layouts have to draw both.
        guestWrites(QStringLiteral("device-anna-1"), QStringLiteral("session-anna"), QStringLiteral("Anna"),
                    QStringLiteral("<b>Bitte</b> 🙏"));
        guestWrites(QStringLiteral("device-ben-01"), QStringLiteral("session-ben"), QStringLiteral("Ben"),
                    QStringLiteral("Wann kommt der nächste Block?"));
        // Cleo gives no name, which makes the nameless row the device tab is checked with.
        guestWrites(QStringLiteral("device-cleo-1"), QStringLiteral("session-cleo"), QString(), QStringLiteral("Mega Stimmung!"));
    }
};

TEST_F(ScreensOnTheStandIn, MessagesScreenWithAnOpenChat)
{
    guestsWrite();
    listArrives();
    // In a window of the app's usual size.
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml")),
        m_app.layoutObjects(
            {"settings", "roster", "messages", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 760));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<messages::MessagesView>();
    ASSERT_TRUE(view);
    screen.settle();
    // Anna's two messages share one session, so the four messages make three rows.
    EXPECT_EQ(view->conversationList()->count(), 3);

    view->selectConversation(QStringLiteral("session-anna"));
    messages::ConversationDetailPanel &panel = *view->panel();
    panel.sendReply(QStringLiteral("Klar, kommt gleich!"));
    // The reply needs the event loop, which qWaitFor runs. The end of sending covers success and
    // failure alike, hence the check of the error text after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSending(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(panel.errorMessage().isEmpty()) << panel.errorMessage().toStdString();
    listArrives();
    screen.settle(100);
    // Anna's two messages and the one reply. Four would mean that the reply is listed twice, once
    // as sent and once as fetched.
    EXPECT_EQ(panel.chat()->count(), 3);
    saveStandInScreenshot(screen.window(), QStringLiteral("messages"));

    // The sheet is filled for the picture and closed again; nothing is broadcast.
    view->openBroadcast();
    view->setBroadcastText(QStringLiteral("Letzte Runde!"));
    screen.settle(100);
    saveStandInScreenshot(screen.window(), QStringLiteral("messages-broadcast"));
    view->setShowBroadcastSheet(false);
    screen.settle();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A reply sent during an outage, after the DJ left the screen and came back:
// it is still in its conversation, with its error and its two actions.
TEST_F(ScreensOnTheStandIn, AFailedReplyAfterLeavingTheScreen)
{
    guestsWrite();
    listArrives();
    // Only now, because the guests' messages above need the working service. From here on requests
    // to its base go to a local port where no web service is expected, so the reply cannot be
    // delivered.
    webservice::ServerTarget::routeForTesting(m_service.base(), QStringLiteral("http://127.0.0.1:9"));
    // The route is static state that later tests would share. The guard takes it back on every way
    // out, also when an ASSERT returns early.
    const auto unroute = qScopeGuard([&] { webservice::ServerTarget::routeForTesting(m_service.base(), QString()); });
    const QUrl layout(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml"));
    // Built once and given to both screens, so the objects behind the layout outlive the first
    // one. The failed reply can reach the second screen through them.
    const QVariantMap store = m_app.layoutObjects(
        {"settings", "roster", "messages", "messageStore"},
        {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}});
    {
        // The inner block destroys this screen with its view and panel, as leaving it would.
        jukora::test::QmlScreen screen(layout, store, QSize(1200, 760));
        auto *view = screen.model<messages::MessagesView>();
        ASSERT_TRUE(view);
        view->selectConversation(QStringLiteral("session-anna"));
        view->panel()->sendReply(QStringLiteral("Klar, kommt gleich!"));
        // Wait until the sending has ended before leaving; otherwise the second screen could meet
        // a reply still on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->panel()->isSending(); }, jukora::test::kGiveUpMs));
    }
    jukora::test::QmlScreen screen(layout, store, QSize(1200, 760));
    auto *view = screen.model<messages::MessagesView>();
    ASSERT_TRUE(view);
    view->selectConversation(QStringLiteral("session-anna"));
    screen.settle(100);
    EXPECT_EQ(view->panel()->chat()->count(), 3);
    // Counts drawn items only. Exactly one of each means that the error and its actions stand at
    // the failed reply and not at Anna's two messages as well.
    const auto shown = [&](const char *name) {
        const QList<qreal> edges = rightEdgesOf(screen.window().contentItem(), QString::fromLatin1(name));
        return edges.size();
    };
    EXPECT_EQ(shown("replyError"), 1);
    EXPECT_EQ(shown("replySendAgain"), 1);
    EXPECT_EQ(shown("replyDiscard"), 1);
    saveStandInScreenshot(screen.window(), QStringLiteral("messages-failed-reply"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

TEST_F(ScreensOnTheStandIn, ModerationTabsAndTheAddBanSheet)
{
    guestsWrite();
    // The two bans differ in all they can: one for this event with a reason and a length, one
    // without event, reason or length. waitFor blocks until each is answered, so both exist before
    // the screen loads.
    QCoro::waitFor(m_client.createBan(QStringLiteral("device-spam-9"), eventId(), QStringLiteral("Spam im Chat"),
                                      QStringLiteral("temp"), 60));
    QCoro::waitFor(m_client.createBan(QStringLiteral("device-troll-7"), std::nullopt, QString(), QStringLiteral("permanent"),
                                      std::nullopt));
    // In a window of the app's usual size.
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Moderation/ModerationView.qml")),
        m_app.layoutObjects(
            {"settings", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 760));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<moderation::ModerationView>();
    ASSERT_TRUE(view);
    // Not loading could also be true before a load has begun, so the two rows are awaited with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading() && view->banRows()->count() == 2; }, jukora::test::kGiveUpMs));
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-bans"));
    // Every row's button sits at the row's end, also in a row without a reason.
    const auto rowButtonsAlign = [&](const char *button) {
        // At least two edges are required, since a single one always aligns with itself and none
        // would pass all_of. Less than one pixel of difference is allowed for fractional
        // positions: 1180 and 1180.5 pass, 1180 and 1164 do not.
        const QList<qreal> edges = rightEdgesOf(qobject_cast<QQuickItem *>(screen.object()), QString::fromLatin1(button));
        return edges.size() >= 2 && std::all_of(edges.begin(), edges.end(), [&](qreal x) { return qAbs(x - edges.first()) < 1; });
    };
    EXPECT_TRUE(rowButtonsAlign("liftBan"));
    view->setSelectedTab(1);
    // Anna, Ben and Cleo: a device with two messages is still one row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->deviceRows()->count() == 3; }, jukora::test::kGiveUpMs));
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-devices"));
    EXPECT_TRUE(rowButtonsAlign("banDevice")); // also for the guest without a name
    // A ban asks first, then confirms and offers the guest's open request.
    const auto request = m_service.guestPost(eventId(), QStringLiteral("requests"),
                                             {{"deviceId", "device-anna-1"}, {"sessionId", "session-anna"},
                                              {"guestName", "Anna"}, {"title", "One More Time"}, {"artist", "Daft Punk"}});
    ASSERT_EQ(request.status, 201) << request.raw.toStdString();
    // Anna's row is looked up by device id, so the test does not depend on the order of the list.
    int anna = 0;
    while (anna < view->devices().size() && view->devices().at(anna).deviceId != QStringLiteral("device-anna-1"))
        ++anna;
    view->askBanDeviceAt(anna);
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-ban-confirm"));
    view->confirmBan();
    // The two bans from the start and Anna's make three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->notice().isEmpty() && view->banRows()->count() == 3; }, jukora::test::kGiveUpMs));
    view->setSelectedTab(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-banned"));
    view->setSelectedTab(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    view->setSelectedTab(2);
    // settingsLoaded is awaited too, because a tab that has not begun to load is also "not
    // loading".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading() && view->settingsLoaded(); }, jukora::test::kGiveUpMs));
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-settings"));
    EXPECT_TRUE(view->errorMessage().isEmpty()) << view->errorMessage().toStdString();
    view->setSelectedTab(0);
    view->setShowAddBanSheet(true);
    screen.settle(150);
    saveStandInScreenshot(screen.window(), QStringLiteral("moderation-add-ban"));
    view->setShowAddBanSheet(false);
    screen.settle();
    // Checked last, so that warnings from opening and closing the sheet count too.
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

} // namespace
