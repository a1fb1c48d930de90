// Grouping the message list into conversations and building one chat.

#include "messages/Conversations.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::messages;

namespace {

GuestMessage msg(qint64 id, QString session, QString createdAt, bool dj = false, QString name = {}, bool read = false)
{
    GuestMessage m;
    m.id = id;
    m.content = QStringLiteral("m%1").arg(id);
    m.sessionId = std::move(session);
    m.createdAt = std::move(createdAt);
    m.isDjReply = dj;
    m.guestName = std::move(name);
    m.isRead = read;
    return m;
}

QStringList sessions(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &c : list)
        out << c.sessionId;
    return out;
}

QList<qint64> ids(const QList<GuestMessage> &list)
{
    QList<qint64> out;
    for (const GuestMessage &m : list)
        out << m.id;
    return out;
}

const QString t1 = QStringLiteral("2026-05-01T20:00:00Z");
const QString t2 = QStringLiteral("2026-05-01T20:01:00Z");
const QString t3 = QStringLiteral("2026-05-01T20:02:00Z");

} // namespace

TEST(Conversations, GroupingKeysAndTheDjReplySession)
{
    EXPECT_TRUE(groupConversations({}).isEmpty());

    // Messages without a session each form their own conversation.
    const QList<Conversation> unknown = groupConversations({msg(7, {}, t1), msg(9, {}, t2)});
    EXPECT_EQ(sessions(unknown), QStringList({"unknown-9", "unknown-7"}));

    // "dj-reply" keeps only DJ replies.
    const QList<Conversation> dj = groupConversations({msg(1, "dj-reply", t1, false), msg(2, "dj-reply", t2, true)});
    ASSERT_EQ(dj.size(), 1);
    EXPECT_EQ(dj.first().sessionId, "dj-reply");
    EXPECT_EQ(ids(dj.first().messages), QList<qint64>({2}));
    EXPECT_FALSE(conversationKey(msg(1, "dj-reply", t1, false)).has_value());
}

TEST(Conversations, GuestNameIsTheLatestGuestGiven)
{
    struct Case {
        const char *name;
        QList<GuestMessage> messages;
        QString expected;
    };
    const Case cases[] = {
        {"later without a name", {msg(1, "s", t1, false, "Anna"), msg(2, "s", t2, false, {})}, "Anna"},
        {"renamed", {msg(1, "s", t1, false, "Anna"), msg(2, "s", t2, false, "Ben")}, "Ben"},
        {"name only on DJ replies", {msg(1, "s", t1, false, {}), msg(2, "s", t2, true, "DJ")}, ""},
        {"store order is not time order", {msg(2, "s", t2, false, "Ben"), msg(1, "s", t1, false, "Anna")}, "Ben"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Conversation> list = groupConversations(c.messages);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.first().guestName, c.expected);
    }
}

TEST(Conversations, TimesAreOrderedAsTextAndSortsAreStable)
{
    // ".500Z" sorts before "Z" as text, although it is the later time.
    const QString fraction = QStringLiteral("2026-05-01T20:00:00.500Z");
    const QString whole = QStringLiteral("2026-05-01T20:00:00Z");
    Conversation c = groupConversations({msg(1, "s", whole), msg(2, "s", fraction)}).first();
    EXPECT_EQ(ids(c.messages), QList<qint64>({2, 1}));
    EXPECT_EQ(c.latestMessage()->id, 1);

    // Equal times keep store order.
    c = groupConversations({msg(5, "s", t1), msg(3, "s", t1)}).first();
    EXPECT_EQ(ids(c.messages), QList<qint64>({5, 3}));
    EXPECT_FALSE(Conversation {}.latestMessage().has_value());
}

// The list row's preview is the message written last: within one second the
// one with the greater id (the service counts up), then the later arrival.
TEST(Conversations, LatestMessageFollowsTheOrderTheyWereWrittenIn)
{
    const struct {
        const char *name;
        QList<GuestMessage> messages;
        qint64 latest;
    } cases[] = {
        {"a flood in one second, as the service lists it", {msg(13, "s", t1), msg(14, "s", t1)}, 14},
        {"the same second, newest listed first", {msg(14, "s", t1), msg(13, "s", t1)}, 14},
        {"a later second wins over a greater id", {msg(20, "s", t1), msg(13, "s", t2)}, 13},
        {"equal ids: the later arrival", {msg(7, "s", t1), msg(7, "s", t1, true)}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Conversation> list = groupConversations(c.messages);
        ASSERT_EQ(list.size(), 1);
        ASSERT_TRUE(list.first().latestMessage());
        EXPECT_EQ(list.first().latestMessage()->id, c.latest);
    }
    // The arrival decides between equal ids: the DJ reply came second.
    const Conversation twins = groupConversations({msg(7, "s", t1), msg(7, "s", t1, true)}).first();
    EXPECT_TRUE(twins.latestMessage()->isDjReply);
}

TEST(Conversations, OrderedByLatestGuestMessage)
{
    // "a" had the later DJ reply, "b" the later guest message.
    const QList<Conversation> list = groupConversations(
            {msg(1, "a", t1), msg(2, "b", t2), msg(3, "a", t3, true)});
    EXPECT_EQ(sessions(list), QStringList({"b", "a"}));
    EXPECT_TRUE(compareConversations(list.at(0), list.at(1)));
    EXPECT_FALSE(compareConversations(list.at(1), list.at(0)));

    // Only DJ replies: ordered by the latest reply, never unread.
    const QList<Conversation> djOnly = groupConversations({msg(1, "a", t2), msg(2, "d", t3, true, {}, false)});
    EXPECT_EQ(sessions(djOnly), QStringList({"d", "a"}));
    EXPECT_EQ(djOnly.first().unreadCount(), 0);
    EXPECT_EQ(djOnly.first().guestName, QString());

    // buildConversations builds one per key, whatever the order.
    ConversationGroups groups;
    groups.insert("x", {msg(1, "x", t2), msg(2, "x", t1)});
    groups.insert("y", {msg(3, "y", t3)});
    const QList<Conversation> built = buildConversations(groups);
    EXPECT_EQ(built.size(), 2);
    for (const Conversation &c : built) {
        if (c.sessionId == "x") {
            EXPECT_EQ(ids(c.messages), QList<qint64>({2, 1}));
        }
    }
}

TEST(Conversations, UnreadCountsGuestMessagesOnly)
{
    const Conversation c = groupConversations(
            {msg(1, "s", t1, false, {}, false), msg(2, "s", t2, false, {}, true), msg(3, "s", t3, true, {}, false)}).first();
    EXPECT_EQ(c.unreadCount(), 1);
}

TEST(Chat, ServerFirstAtEqualTimesAndUnreadableTimesFirst)
{
    const QTimeZone utc = QTimeZone::utc();
    const QLocale locale(QLocale::German);
    Conversation c = groupConversations({msg(1, "s", t1), msg(2, "s", QStringLiteral("2026-05-01"))}).first();
    const live::DJReply local {QUuid::createUuid(), QStringLiteral("hi"), QDateTime::fromString(t1, Qt::ISODate)};
    const QList<ChatItem> chat = displayMessages(c, {local}, locale, utc);
    ASSERT_EQ(chat.size(), 3);
    EXPECT_EQ(chat.at(0).id, "g-2"); // a bare date does not read: the distant past
    EXPECT_EQ(chat.at(0).sortDate, QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(chat.at(1).id, "g-1"); // server before the local reply of the same time
    EXPECT_EQ(chat.at(2).id, local.id.toString(QUuid::WithoutBraces));
    EXPECT_FALSE(chat.at(2).isGuest);
    EXPECT_EQ(chat.at(1).timestamp, QStringLiteral("20:00"));

    // Fractions do not read either.
    c = groupConversations({msg(3, "s", QStringLiteral("2026-05-01T20:00:00.000Z"))}).first();
    EXPECT_EQ(displayMessages(c, {}, locale, utc).first().sortDate.date(), QDate(1, 1, 1));
}

TEST(Chat, LocalRepliesMatchServerRepliesOneToOne)
{
    const QDateTime sent = QDateTime::fromString(t2, Qt::ISODate);
    const auto reply = [&](QString text, int secondsLater, live::DJReply::State state = live::DJReply::State::sent) {
        return live::DJReply {QUuid::createUuid(), std::move(text), sent.addSecs(secondsLater), state};
    };
    GuestMessage oldThanks = msg(1, "s", t1, true);
    oldThanks.content = QStringLiteral("Danke!");
    GuestMessage echo = msg(2, "s", sent.addSecs(1).toString(Qt::ISODate), true);
    echo.content = QStringLiteral("Danke!");

    struct Case {
        const char *name;
        QList<GuestMessage> server;
        QList<live::DJReply> local;
        int waiting;
    };
    const Case cases[] = {
        {"echoed: hidden", {echo}, {reply("Danke!", 0)}, 0},
        {"an older equal reply is no echo", {oldThanks}, {reply("Danke!", 0)}, 1},
        {"two sent, one echoed", {oldThanks, echo}, {reply("Danke!", 0), reply("Danke!", 1)}, 1},
        {"other text", {echo}, {reply("Bis gleich", 0)}, 1},
        {"echo dated a little before the send", {echo}, {reply("Danke!", 4)}, 0},
        {"on its way, echo pushed first", {echo}, {reply("Danke!", 0, live::DJReply::State::sending)}, 0},
        {"failed: never on the server", {echo}, {reply("Danke!", 0, live::DJReply::State::failed)}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Conversation conversation {QStringLiteral("s"), {}, c.server};
        EXPECT_EQ(unechoedReplies(conversation, c.local).size(), c.waiting);
    }
}

TEST(ConversationText, TrimsGraphemesAndEquivalence)
{
    EXPECT_EQ(trimmedOfWhitespaceAndNewlines(QStringLiteral(" \n hi \t\n")), "hi");
    EXPECT_EQ(trimmedOfSpacesAndTabs(QStringLiteral(" \t hi \u00A0")), "hi");
    EXPECT_EQ(trimmedOfSpacesAndTabs(QStringLiteral("\nhi\n")), "\nhi\n");

    EXPECT_EQ(shortDeviceId(QString()), QStringLiteral("\u2026"));
    EXPECT_EQ(shortDeviceId(QStringLiteral("abcde")), QStringLiteral("abcde\u2026"));
    EXPECT_EQ(shortDeviceId(QStringLiteral("1234567890abcdef")), QStringLiteral("1234567890abcdef\u2026"));
    EXPECT_EQ(shortDeviceId(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
              QStringLiteral("0f8fad5b-d9cb-46\u2026"));
    // Characters as seen: "e" + combining accent and a flag count once each.
    const QString decomposed = QStringLiteral("e\u0301");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(firstGraphemes(decomposed.repeated(20), 16), decomposed.repeated(16));
    EXPECT_EQ(firstGraphemes(flag.repeated(3), 2), flag.repeated(2));

    EXPECT_TRUE(canonicallyEqual(QStringLiteral("\u00E9"), decomposed));
    EXPECT_FALSE(canonicallyEqual(QStringLiteral("Wort"), QStringLiteral("wort")));
}
