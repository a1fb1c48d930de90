// The messages and moderation layouts load offscreen without a QML warning,
// with conversations, an open chat and every sheet shown.

#include "LiveObjectsRig.h"

#include "live/MessageStore.h"
#include "QmlTestHelper.h"
#include "webservice/APIClient.h"

#include "Waits.h"
#include "messages/ConversationDetailPanel.h"
#include "messages/MessagesView.h"
#include "moderation/BanListModel.h"
#include "moderation/ModerationView.h"
#include "ui/ListHold.h"

#include <QQuickItem>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::live::test;

Q_IMPORT_QML_PLUGIN(Jukora_Screens_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ModerationPlugin)

namespace {

// Requests go to a closed local port: they fail at once, nothing leaves the machine.
AppSettings offlineSettings()
{
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.developerModeEnabled = true;
    settings.serverMode = ServerMode::dedicated;
    settings.dedicatedServerURL = QStringLiteral("http://127.0.0.1:9");
    return settings;
}

GuestMessage message(qint64 id, QString session, QString name, QString content, bool dj = false)
{
    GuestMessage m;
    m.id = id;
    m.sessionId = std::move(session);
    m.guestName = std::move(name);
    m.content = std::move(content);
    m.deviceId = QStringLiteral("device-%1").arg(id);
    m.createdAt = QStringLiteral("2026-05-01T20:%1:00Z").arg(id, 2, 10, QLatin1Char('0'));
    m.isDjReply = dj;
    return m;
}

// The hold of the list with that object name, or null.
ui::ListHold *holdOf(jukora::test::QmlScreen &screen, const char *list)
{
    for (ui::ListHold *hold : screen.root()->findChildren<ui::ListHold *>()) {
        if (hold->area() && hold->area()->objectName() == QLatin1String(list))
            return hold;
    }
    return nullptr;
}

// The first item named `name` below `root`, delegates included.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(MessagesQml, ScreenChatAndSheetsLoadWithoutWarnings)
{
    LiveObjectsRig app;
    AppSettings settings = offlineSettings();
    settings.broadcastTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("<b>Last</b> call"), QStringLiteral("all")}};
    settings.replyTemplates = {ReplyTemplate {QUuid::createUuid(), QStringLiteral("Danke!"), QStringLiteral("de")}};
    app.make(settings);
    app.messageStore->setMessagesOf(QStringLiteral("evt1"),
                                             {message(1, "s1", "Anna", QStringLiteral("<i>Hallo</i>")),
                                              message(2, "s1", QString(), QStringLiteral("messages_no_messages")),
                                              message(3, "s1", QString(), QStringLiteral("Gern!"), true),
                                              message(4, "s2", QString(), QStringLiteral("Yo"))});

    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml")),
        app.layoutObjects(
            {"settings", "roster", "messages", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<messages::MessagesView>();
    ASSERT_TRUE(view);
    screen.settle();
    EXPECT_EQ(view->conversationList()->count(), 2);

    view->selectConversation(QStringLiteral("s1"));
    screen.settle();
    EXPECT_EQ(view->panel()->chat()->count(), 3);
    // A reply the service refused shows in the chat with its error and actions.
    app.api.status = [] { return ApiStatus(APIError::serverError(503)); };
    view->panel()->sendReply(QStringLiteral("Gleich!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->panel()->chat()->count() == 4 && !view->panel()->isSending(); },
                                jukora::test::kGiveUpMs));
    screen.settle();
    // Each quick reply's label sits in the middle of its chip.
    {
        QQuickItem *chips = nullptr;
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("quickReplies"))
                chips = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(screen.window().contentItem());
        ASSERT_NE(chips, nullptr);
        int looked = 0;
        for (QQuickItem *chip : chips->childItems()) {
            auto *label = chip->property("contentItem").value<QQuickItem *>();
            if (!label || !chip->isVisible())
                continue;
            ++looked;
            const qreal top = label->mapToItem(chip, QPointF(0, 0)).y()
                    + (label->height() - label->property("contentHeight").toReal()) * (label->property("verticalAlignment").toInt() == Qt::AlignVCenter ? 0.5 : label->property("verticalAlignment").toInt() == Qt::AlignBottom ? 1 : 0);
            const qreal middle = top + label->property("contentHeight").toReal() / 2;
            EXPECT_NEAR(middle, chip->height() / 2, 1.5) << label->property("text").toString().toStdString();
        }
        EXPECT_GE(looked, 1);
    }
    view->panel()->setShowBanDialog(true);
    screen.settle();
    view->panel()->setShowBanDialog(false);

    view->setIsSelectMode(true);
    view->selectConversation(QStringLiteral("s2"));
    screen.settle();
    view->cancelSelectMode();

    view->setShowFontSizePopover(true);
    screen.settle();
    view->setShowFontSizePopover(false);
    view->openTemplateEditor();
    screen.settle();
    view->setShowTemplateEditor(false);
    view->openBroadcast();
    screen.settle();
    view->setShowBroadcastSheet(false);
    view->setShowDeleteAllConfirm(true);
    screen.settle();
    view->setShowDeleteAllConfirm(false);
    screen.settle();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

TEST(MessagesQml, ModerationTabsAndAddBanSheetLoadWithoutWarnings)
{
    LiveObjectsRig app;
    app.make(offlineSettings());
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Moderation/ModerationView.qml")),
        app.layoutObjects(
            {"settings", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    auto *view = screen.model<moderation::ModerationView>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    for (int tab : {1, 2, 0}) {
        view->setSelectedTab(tab);
        screen.settle(100);
    }
    view->setShowAddBanSheet(true);
    screen.settle();
    view->setShowAddBanSheet(false);
    screen.settle();
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A click opens the guest whose row was under the pointer: while the pointer
// is over the list, another guest's new message does not move that guest up
// between looking and clicking; once the pointer left, the list takes its
// order.
TEST(MessagesQml, AClickOpensTheGuestThePointerWasOn)
{
    LiveObjectsRig app;
    app.make(offlineSettings());
    QList<GuestMessage> list {message(1, "s1", "Anna", QStringLiteral("Hallo")), message(2, "s2", "Ben", QStringLiteral("Yo")),
                              message(3, "s3", "Cem", QStringLiteral("Hey"))};
    app.messageStore->setMessagesOf(QStringLiteral("evt1"), list);
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml")),
        app.layoutObjects(
            {"settings", "roster", "messages", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *view = screen.model<messages::MessagesView>();
    ASSERT_TRUE(view);
    const auto order = [&] {
        QStringList sessions;
        for (const messages::ConversationRow::Look &row : view->conversationList()->rows())
            sessions << row.sessionId;
        return sessions;
    };
    ASSERT_EQ(order(), (QStringList {"s3", "s2", "s1"}));
    QQuickItem *ben = nullptr;
    const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("conversationRow_s2"))
            ben = item;
        for (QQuickItem *child : item->childItems())
            find(child);
    };
    find(screen.window().contentItem());
    ASSERT_NE(ben, nullptr);
    const QPoint onBen = ben->mapToScene(QPointF(ben->width() / 2, ben->height() / 2)).toPoint();

    // The DJ looks at Ben's row; Anna writes again meanwhile.
    QTest::mouseMove(&screen.window(), onBen);
    screen.settle();
    list.append(message(5, "s1", "Anna", QStringLiteral("Noch da?")));
    app.messageStore->setMessagesOf(QStringLiteral("evt1"), list);
    screen.settle();
    EXPECT_EQ(order(), (QStringList {"s3", "s2", "s1"}));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onBen);
    screen.settle();
    EXPECT_EQ(view->openSessionId(), QStringLiteral("s2"));

    // The pointer leaves the list: Anna's conversation comes first.
    QTest::mouseMove(&screen.window(), QPoint(1100, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return order() == QStringList {"s1", "s3", "s2"}; }, jukora::test::kGiveUpMs));

    // Back where Ben was at once: another guest is there now. The press opens
    // no one, and that row flashes, however long the machine takes.
    ui::ListHold *hold = holdOf(screen, "conversationList");
    ASSERT_NE(hold, nullptr);
    hold->setMovedPressInterval(60 * 60 * 1000);
    QTest::mouseMove(&screen.window(), onBen);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, onBen);
    screen.settle();
    EXPECT_EQ(view->openSessionId(), QStringLiteral("s2"));
    const QList<QQuickItem *> flashing = jukora::test::flashingItems(screen.window().contentItem());
    ASSERT_EQ(flashing.size(), 1);
    EXPECT_EQ(flashing.first()->parentItem()->objectName(), QStringLiteral("conversationRow_s3"));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A swipe on a conversation row reveals its delete button and deletes
// nothing: the guest's messages go from the service for good, so only a press
// of that button deletes them.
TEST(MessagesQml, ASwipeRevealsTheDeleteAndOnlyItsPressDeletes)
{
    LiveObjectsRig app;
    app.make(offlineSettings());
    app.messageStore->setMessagesOf(QStringLiteral("evt1"), {message(1, "s1", "Anna", QStringLiteral("Hallo")),
                                                             message(2, "s2", "Ben", QStringLiteral("Yo"))});
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml")),
        app.layoutObjects(
            {"settings", "roster", "messages", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    const auto bensMessages = [&] {
        const QList<GuestMessage> &all = app.messageStore->messages();
        return std::count_if(all.cbegin(), all.cend(), [](const GuestMessage &m) { return m.sessionId == "s2"; });
    };
    QQuickItem *ben = itemNamed(screen.window().contentItem(), QStringLiteral("conversationRow_s2"));
    ASSERT_NE(ben, nullptr);
    QObject *swipe = ben->property("swipe").value<QObject *>();
    ASSERT_NE(swipe, nullptr);

    // Dragged past the button's width, the row stays open on the button.
    const QPoint from = ben->mapToScene(QPointF(ben->width() - 20, ben->height() / 2)).toPoint();
    QTest::mousePress(&screen.window(), Qt::LeftButton, {}, from);
    for (int dx = 10; dx <= 120; dx += 10)
        QTest::mouseMove(&screen.window(), from - QPoint(dx, 0));
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, {}, from - QPoint(120, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return swipe->property("complete").toBool(); }, jukora::test::kGiveUpMs));
    screen.settle();
    EXPECT_EQ(bensMessages(), 1);

    QQuickItem *button = itemNamed(screen.window().contentItem(), QStringLiteral("conversationDelete_s2"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bensMessages() == 0; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A failed reply's buttons act on the reply their press began on: when the
// reply above it shrinks (sent again, its error and buttons go) and moves it
// up under the pointer, a press at once sends nothing and the moved reply
// flashes; a press once it has stood still sends it again.
TEST(MessagesQml, AFailedReplyThatMovedUnderThePointerIsNotSentByThatPress)
{
    using namespace std::chrono_literals;
    LiveObjectsRig app;
    app.make(offlineSettings());
    app.messageStore->setMessagesOf(QStringLiteral("evt1"), {message(1, "s1", "Anna", QStringLiteral("Hallo"))});
    jukora::test::QmlScreen screen(
        QUrl(QStringLiteral("qrc:/Jukora/Screens/Messages/MessagesView.qml")),
        app.layoutObjects(
            {"settings", "roster", "messages", "messageStore"},
            {{QStringLiteral("client"), QVariant::fromValue<QObject *>(&webservice::APIClient::shared())}}),
        QSize(1200, 800));
    ASSERT_TRUE(screen.root());
    ASSERT_TRUE(screen.waitExposed());
    auto *view = screen.model<messages::MessagesView>();
    ASSERT_TRUE(view);
    view->selectConversation(QStringLiteral("s1"));
    app.api.status = [] { return ApiStatus(APIError::serverError(503)); };
    for (const char *text : {"Erstens", "Zweitens"}) {
        const int before = view->panel()->chat()->count();
        view->panel()->sendReply(QString::fromLatin1(text));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view->panel()->chat()->count() == before + 1 && !view->panel()->isSending(); },
                            jukora::test::kGiveUpMs));
    }
    screen.settle();
    ASSERT_EQ(view->panel()->chat()->count(), 3);
    const QString first = view->panel()->chat()->rows().at(1).id;
    const QString second = view->panel()->chat()->rows().at(2).id;
    ui::ListHold *hold = holdOf(screen, "chatList");
    ASSERT_NE(hold, nullptr);
    hold->setMovedPressInterval(60 * 60 * 1000);
    QQuickItem *secondBubble = itemNamed(screen.window().contentItem(), QStringLiteral("chatBubble_") + second);
    ASSERT_NE(secondBubble, nullptr);
    QQuickItem *sendAgain = itemNamed(secondBubble, QStringLiteral("replySendAgain"));
    ASSERT_NE(sendAgain, nullptr);
    const auto centre
        = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };
    const auto sent = [&] { return app.api.calls.filter(QStringLiteral("replyToMessage")).size(); };
    const int sentBefore = sent();
    const QPoint was = centre(sendAgain);

    // The pointer rests on the chat; the first reply goes out again and stays
    // on its way: it loses its error and buttons, the second moves up.
    app.api.status = [] { return ApiStatus(Done {}); };
    app.api.replyToMessageHold = 1h;
    QTest::mouseMove(&screen.window(), centre(secondBubble));
    screen.settle();
    view->panel()->sendReplyAgain(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre(sendAgain).y() < was.y() - 10; }, jukora::test::kGiveUpMs));
    screen.settle();
    ASSERT_EQ(sent(), sentBefore + 1);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centre(sendAgain));
    screen.settle();
    EXPECT_EQ(sent(), sentBefore + 1) << "the press on the moved reply sent it";
    const QList<QQuickItem *> flashing = jukora::test::flashingItems(screen.window().contentItem());
    ASSERT_EQ(flashing.size(), 1);
    EXPECT_EQ(flashing.first()->parentItem(), secondBubble);

    // Once it stood still, a press sends it again.
    hold->setMovedPressInterval(0);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, centre(sendAgain));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent() == sentBefore + 2; }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// A reply typed in one conversation stays with it: the next guest opened
// shows an empty field, and the text is back when the first is opened again.
// A sent reply empties only its own conversation's field.
TEST(MessagesView, AReplyBeingTypedStaysWithItsConversation)
{
    LiveObjectsRig app;
    app.make(offlineSettings());
    app.messageStore->setMessagesOf(QStringLiteral("evt1"), {message(1, "s1", "Anna", QStringLiteral("Hallo")),
                                                             message(2, "s2", "Ben", QStringLiteral("Yo"))});
    messages::MessagesView view;
    app.handTo(view);
    view.setClient(&webservice::APIClient::shared());
    messages::ConversationDetailPanel &panel = *view.panel();

    view.selectConversation(QStringLiteral("s1"));
    panel.setReplyText(QStringLiteral("Für Anna"));
    view.selectConversation(QStringLiteral("s2"));
    EXPECT_EQ(panel.replyText(), QString());
    EXPECT_FALSE(panel.canSend());
    panel.setReplyText(QStringLiteral("Für Ben"));
    EXPECT_TRUE(panel.canSend());
    view.selectConversation(QStringLiteral("s1"));
    EXPECT_EQ(panel.replyText(), QStringLiteral("Für Anna"));
    // Closed and opened again, the conversation still has its text.
    view.closeConversation();
    view.selectConversation(QStringLiteral("s1"));
    EXPECT_EQ(panel.replyText(), QStringLiteral("Für Anna"));

    panel.sendReply(panel.replyText());
    EXPECT_EQ(panel.replyText(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSending(); }, jukora::test::kGiveUpMs));
    view.selectConversation(QStringLiteral("s2"));
    EXPECT_EQ(panel.replyText(), QStringLiteral("Für Ben"));
}

// A guest without a name is called the same everywhere the DJ meets them:
// the conversation list, the chat's head, the ban question, the ban's notice
// and the ban list.
TEST(MessagesView, AnUnnamedGuestHasOneNameEverywhere)
{
    LiveObjectsRig app;
    app.make(offlineSettings());
    for (const QString &unnamed : {QString(), QStringLiteral("  ")}) {
        app.messageStore->setMessagesOf(QStringLiteral("evt1"), {message(1, "s1", unnamed, QStringLiteral("Hallo"))});
        messages::MessagesView view;
        app.handTo(view);
        view.setClient(&webservice::APIClient::shared());
        view.selectConversation(QStringLiteral("s1"));
        const QString name = messages::shownGuestName(unnamed);
        EXPECT_FALSE(name.trimmed().isEmpty());
        ASSERT_EQ(view.conversationList()->count(), 1);
        EXPECT_EQ(view.conversationList()->rows().first().guestName, name);
        EXPECT_EQ(view.panel()->guestName(), name);
        EXPECT_TRUE(view.panel()->banDialogTitle().endsWith(QStringLiteral(": ") + name))
            << view.panel()->banDialogTitle().toStdString();
        GuestBan ban;
        ban.guestName = unnamed;
        EXPECT_EQ(moderation::BanRow::look(ban).guestName, name);
    }
    EXPECT_EQ(messages::shownGuestName(QStringLiteral("Zoë")), QStringLiteral("Zoë"));
}
