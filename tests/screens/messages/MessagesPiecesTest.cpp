// The rows, sheets and popover of the messages screen, and the message
// store's local marks, without a service.

#include "messages/ConversationDetailPanel.h"
#include "messages/BroadcastComposeSheet.h"
#include "messages/ChatBubble.h"
#include "messages/FontSizePopover.h"
#include "messages/TemplateEditorList.h"
#include "messages/MessagesView.h"

#include "live/MessageStore.h"

#include "TestPreferences.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::messages;

namespace {

// The id drives the content and the seconds of the time stamp, so id 3 gives "text 3" written at
// 20:00:03 and a higher id is a later message. Ids must stay below 60 to keep the stamp a valid
// time. The guest name is left unset.
GuestMessage message(qint64 id, QString session, bool read = false, bool dj = false)
{
    GuestMessage m;
    m.id = id;
    m.content = QStringLiteral("text %1").arg(id);
    m.sessionId = std::move(session);
    m.createdAt = QStringLiteral("2026-05-01T20:00:%1Z").arg(id, 2, 10, QLatin1Char('0'));
    m.isRead = read;
    m.isDjReply = dj;
    return m;
}

} // namespace

// The cases cover a size on a step, between two steps and outside the ladder. From 19, which is no
// step, down gives 18 and up gives 20, the nearest step on either side. 9 lies below the lowest
// step and can only go up to 11; 25 lies above the highest and can only go down to 22.
TEST(FontSizePopover, LadderSteps)
{
    const QList<double> &steps = FontSizePopover::messageSteps();
    struct Case {
        double from;
        std::optional<double> down;
        std::optional<double> up;
    };
    const Case cases[] = {
        {9, std::nullopt, 11}, {11, std::nullopt, 12}, {14, 13, 15}, {18, 17, 20},
        {19, 18, 20},          {20, 18, 22},           {22, 20, std::nullopt}, {25, 22, std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the starting size when a case fails, as the expectations in the loop are the same
        // for each case.
        SCOPED_TRACE(c.from);
        EXPECT_EQ(FontSizePopover::stepDown(c.from, steps), c.down);
        EXPECT_EQ(FontSizePopover::stepUp(c.from, steps), c.up);
    }
}

// The popover and the bubble are not connected to each other here; the stored preference is what
// carries the new size from one to the other.
TEST(FontSizePopover, StoresThePreferenceAndBubblesFollow)
{
    test::TestPreferences prefs;
    FontSizePopover popover;
    ChatBubble bubble;
    EXPECT_EQ(popover.fontSize(), 14);
    EXPECT_EQ(popover.valueText(), QStringLiteral("14 pt"));
    QSignalSpy resized(&bubble, &ChatBubble::messageFontSizeChanged);
    popover.stepUp();
    EXPECT_EQ(prefs.store().number(QStringLiteral("messageFontSize")), 15.0);
    EXPECT_EQ(bubble.messageFontSize(), 15);
    EXPECT_EQ(resized.size(), 1);

    // Written past the popover, as a stored size need not be a step. From 25 the step down lands
    // on 22, the top of the ladder, and from 9 the step up lands on 11, its bottom.
    prefs.store().setNumber(QStringLiteral("messageFontSize"), 25);
    EXPECT_FALSE(popover.canStepUp());
    EXPECT_TRUE(popover.canStepDown());
    popover.stepDown();
    EXPECT_EQ(popover.fontSize(), 22);
    prefs.store().setNumber(QStringLiteral("messageFontSize"), 9);
    EXPECT_FALSE(popover.canStepDown());
    popover.stepUp();
    EXPECT_EQ(popover.fontSize(), 11);
}

// Text of blanks, line breaks and tabs alone counts as empty, while blanks around real text do not
// matter. A running send blocks even good text, so one broadcast cannot go out twice.
TEST(BroadcastComposeSheet, SendNeedsTextAndNoRunningSend)
{
    EXPECT_FALSE(BroadcastComposeSheet::canSend(QString(), false));
    EXPECT_FALSE(BroadcastComposeSheet::canSend(QStringLiteral(" \n\t "), false));
    EXPECT_FALSE(BroadcastComposeSheet::canSend(QStringLiteral("Hi"), true));
    EXPECT_TRUE(BroadcastComposeSheet::canSend(QStringLiteral(" Hi "), false));
}

TEST(TemplateEditorList, AddRemoveEditAndLimit)
{
    QList<ReplyTemplate> templates;
    // The list edits the caller's templates through this pointer, so they are declared first and
    // outlive it. The checks below read the results straight from them.
    TemplateEditorList list(&templates, {"reply_template_placeholder", "reply_templates_empty_hint", "reply_templates_add",
                                         "reply_templates_count"}, nullptr);
    // Ends the test run if the model's row signals do not match its contents during any of the
    // changes below.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 9; ++i)
        list.add();
    // Nine templates leave room for one more; the tenth reaches the limit.
    EXPECT_TRUE(list.canAdd());
    list.add();
    EXPECT_FALSE(list.canAdd());
    EXPECT_EQ(templates.size(), 10);
    EXPECT_EQ(templates.last().language, QStringLiteral("de"));
    EXPECT_TRUE(templates.last().text.isEmpty());

    list.setText(3, QStringLiteral("Gleich!"));
    list.setLanguage(3, QStringLiteral("all"));
    EXPECT_EQ(list.data(list.index(3), TemplateEditorList::LanguageIndexRole).toInt(), 2);
    templates[4].language = QStringLiteral("fr"); // none of the options: no choice shown, kept
    list.reload();
    EXPECT_EQ(list.data(list.index(4), TemplateEditorList::LanguageIndexRole).toInt(), -1);
    // Rows move up after a removal, so the removed template is looked for by its id. The "fr"
    // template from row 4 is then found at row 3.
    const QUuid removed = templates.at(3).id;
    list.remove(3);
    EXPECT_EQ(templates.size(), 9);
    EXPECT_TRUE(list.canAdd());
    EXPECT_TRUE(std::none_of(templates.begin(), templates.end(), [&](const ReplyTemplate &t) { return t.id == removed; }));
    EXPECT_EQ(templates.at(3).language, QStringLiteral("fr"));

    // A longer stored list is shown whole; nothing cuts it.
    for (int i = 0; i < 5; ++i)
        templates.append(ReplyTemplate {});
    // The templates were appended behind the model's back, so it has to be told. 9 and 5 make 14,
    // which is over the limit of 10 and keeps adding closed.
    list.reload();
    EXPECT_EQ(list.count(), 14);
    EXPECT_FALSE(list.canAdd());
}

TEST(ConversationRow, LooksOfTheRow)
{
    const Conversation one {QStringLiteral("s1"), QString(), {message(1, "s1")}};
    ConversationRow::Look look = ConversationRow::look(one, false, true);
    EXPECT_EQ(look.guestName, screenText(QStringLiteral("Gast")));
    // The time of day in the DJ's zone and language, not the service's time stamp.
    EXPECT_EQ(look.time, QLocale().toString(QDateTime(QDate(2026, 5, 1), QTime(20, 0, 1), QTimeZone::utc()).toLocalTime().time(),
                                            QLocale::ShortFormat));
    // A single message shows no count; the count appears below with two.
    EXPECT_TRUE(look.threadCount.isEmpty());
    EXPECT_EQ(look.unreadCount, 1);
    EXPECT_TRUE(look.isActive);

    // The DJ's reply is not marked read, yet the unread count stays 0 because only guest messages
    // go into it. The thread count takes both messages.
    const Conversation read {QStringLiteral("s2"), QStringLiteral("Anna"), {message(2, "s2", true), message(3, "s2", false, true)}};
    look = ConversationRow::look(read, true, false);
    EXPECT_EQ(look.unreadCount, 0);
    EXPECT_EQ(look.threadCount, QStringLiteral("2 Nachrichten"));

    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The three calls fill the model, change one row in place and drop a row, so the tester sees
    // each kind of update.
    model.setRows({ConversationRow::look(one, false, false), ConversationRow::look(read, false, false)});
    model.setRows({ConversationRow::look(one, true, false), ConversationRow::look(read, false, false)});
    EXPECT_TRUE(model.data(model.index(0), ConversationListModel::IsSelectedRole).toBool());
    model.setRows({ConversationRow::look(read, false, false)});
    EXPECT_EQ(model.count(), 1);
}

TEST(ChatListModel, AppendsAndResets)
{
    ChatListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ChatItem a {true, QStringLiteral("a"), QStringLiteral("20:00"), QStringLiteral("g-1"), QDateTime::currentDateTimeUtc()};
    // The rows differ in their id alone, so the model has to tell them apart by it.
    ChatItem b = a;
    b.id = QStringLiteral("g-2");
    model.setRows({a});
    model.setRows({a, b});
    // The new list no longer begins with the old rows, so this cannot be handled as an append.
    model.setRows({b});
    EXPECT_EQ(model.count(), 1);
}

TEST(MessageStore, ReadMarksOutliveNewListsAndDeletesHoldMessagesOut)
{
    live::MessageStore store;
    const QString event = QStringLiteral("evt1");
    store.setMessagesOf(event, {message(1, "s"), message(2, "s"), message(3, "t")});
    QSignalSpy written(&store, &live::MessageStore::messagesWritten);
    store.markRead({1, 2});
    EXPECT_EQ(written.size(), 1); // one change for the whole conversation
    EXPECT_EQ(store.unreadCount(), 1);

    // The service still says unread: the local mark wins, never the other way.
    store.setMessagesOf(event, {message(1, "s"), message(2, "s"), message(3, "t"), message(4, "s")});
    // Messages 1 and 2 keep their local read marks; 3 and the new 4 are the two unread ones.
    EXPECT_EQ(store.unreadCount(), 2);
    EXPECT_TRUE(store.messages().at(0).isRead);

    // The message leaves the list as soon as the delete begins, before any answer: four messages
    // become three.
    store.beginDeleting({3});
    EXPECT_EQ(store.messages().size(), 3);
    store.setMessagesOf(event, {message(1, "s"), message(3, "t")});
    EXPECT_EQ(store.messages().size(), 1); // a list sent while the delete runs brings nothing back
    // The second list names the ids the service really deleted. It is empty here, as after a
    // failed delete, so message 3 is no longer held out.
    store.endDeleting({3}, {});
    store.setMessagesOf(event, {message(1, "s"), message(3, "t")});
    EXPECT_EQ(store.messages().size(), 2); // what the service kept shows again

    // A confirmed deletion stays out, also of a list sent before it ended.
    store.beginDeleting({3});
    store.endDeleting({3}, {3});
    store.setMessagesOf(event, {message(1, "s"), message(3, "t")});
    EXPECT_EQ(store.messages().size(), 1);

    // Another event starts without marks.
    store.setMessagesOf(QStringLiteral("evt2"), {message(1, "s")});
    // Message 1 was marked read under the first event; the same id counts as unread here, so marks
    // do not carry over.
    EXPECT_EQ(store.unreadCount(), 1);
}
