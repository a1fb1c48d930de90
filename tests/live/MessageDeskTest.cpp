// The DJ's replies: kept with their conversation and event, failed ones
// across a restart of the application.

#include "FakeEventService.h"
#include "LiveRecords.h"
#include "ManualScheduler.h"

#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"
#include "model/StoredDocument.h"
#include "platform/Log.h"

#include "TestPreferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace jukora;
using namespace jukora::live;
using namespace jukora::live::test;

namespace {

// A desk over a fake service whose replies fail until `failing` is false;
// `restart()` makes the desk afresh on the same preferences file, as the
// next start of the application does.
struct DeskRig {
    jukora::test::TestPreferences preferences;
    FakeEventService api;
    ManualScheduler clock;  // times the replies on their way
    ReplyGeneration pushes; // bumped by a pushed message list
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<MessageDesk> desk;
    bool failing = true;

    DeskRig()
    {
        api.status = [this] { return failing ? ApiStatus(APIError::serverError(503)) : ApiStatus(Done {}); };
        restart();
    }

    void restart()
    {
        desk.reset();
        store.reset();
        settings.reset();
        preferences.reopen();
        settings = std::make_unique<SettingsStore>(preferences.store());
        store = std::make_unique<MessageStore>(preferences.store());
        desk = std::make_unique<MessageDesk>(api, *settings, *store, clock, pushes);
    }

    ApiStatus reply(const QString &event, const QString &conversation, const QString &text, qint64 messageId = 1)
    {
        return QCoro::waitFor(desk->sendReply(ReplyTarget {event, conversation, messageId, conversation}, text));
    }

    // A reply that stays on its way for `hold` on `clock`.
    QCoro::Task<ApiStatus> replyHeld(ManualScheduler &clock, std::chrono::milliseconds hold,
                                     const QString &conversation, const QString &text)
    {
        api.clock = &clock;
        api.replyToMessageHold = hold;
        QCoro::Task<ApiStatus> onItsWay
            = desk->sendReply(ReplyTarget {QStringLiteral("evt1"), conversation, 1, conversation}, text);
        api.replyToMessageHold = std::chrono::milliseconds(0);
        return onItsWay;
    }

    QStringList contents(const QString &event, const QString &conversation) const
    {
        QStringList out;
        for (const DJReply &r : desk->repliesIn(event, conversation))
            out << r.content;
        return out;
    }
};

} // namespace

TEST(MessageDesk, FailedRepliesComeBackAfterARestartUntilSentOrDiscarded)
{
    DeskRig rig;
    jukora::log::Capture log;
    rig.failing = false;
    ASSERT_TRUE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("went out")).ok());
    // Nothing failed yet: nothing written.
    EXPECT_FALSE(rig.preferences.store().contains(QString::fromLatin1(MessageDesk::kUnsentRepliesKey)));
    rig.failing = true;
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Kommt gleich"), 11).ok());
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s2"), QStringLiteral("Gleich")).ok());
    ASSERT_FALSE(rig.reply(QStringLiteral("evt2"), QStringLiteral("s1"), QStringLiteral("Später")).ok());
    const QList<DJReply> before = rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1"));
    ASSERT_EQ(before.size(), 2);

    // Only the failed ones come back, each with its conversation, event and failure.
    rig.restart();
    const QList<DJReply> kept = rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1"));
    ASSERT_EQ(kept.size(), 1);
    const DJReply &failed = before.last();
    EXPECT_EQ(kept.first().id, failed.id);
    EXPECT_EQ(kept.first().content, QStringLiteral("Kommt gleich"));
    EXPECT_EQ(kept.first().state, DJReply::State::failed);
    EXPECT_EQ(kept.first().error, failed.error);
    EXPECT_FALSE(kept.first().error.isEmpty());
    EXPECT_EQ(kept.first().target, (ReplyTarget {QStringLiteral("evt1"), QStringLiteral("s1"), 11, QStringLiteral("s1")}));
    EXPECT_EQ(kept.first().sentAt, failed.sentAt);
    EXPECT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s2")), QStringList {QStringLiteral("Gleich")});
    EXPECT_EQ(rig.contents(QStringLiteral("evt2"), QStringLiteral("s1")), QStringList {QStringLiteral("Später")});

    // Sent again and it failed again: still kept; sent at last: gone from the store.
    ASSERT_FALSE(QCoro::waitFor(rig.desk->sendAgain(kept.first().id)).ok());
    rig.restart();
    ASSERT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s1")), QStringList {QStringLiteral("Kommt gleich")});
    rig.failing = false;
    ASSERT_TRUE(QCoro::waitFor(rig.desk->sendAgain(kept.first().id)).ok());
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("Kommt gleich")).size(), 3);
    rig.desk->discardReply(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s2")).first().id);
    rig.restart();
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s2")).isEmpty());
    EXPECT_EQ(rig.contents(QStringLiteral("evt2"), QStringLiteral("s1")), QStringList {QStringLiteral("Später")});
    EXPECT_TRUE(log.lines().filter(QStringLiteral("could not be kept")).isEmpty());
}

// A reply still on its first way is not kept (a crash before its answer
// could send it twice), also when another reply's failure writes the kept
// ones meanwhile; once it failed, it is kept.
TEST(MessageDesk, AReplyOnItsFirstWayIsNotKeptUntilItFails)
{
    using namespace std::chrono_literals;
    DeskRig rig;
    ManualScheduler clock;
    QCoro::Task<ApiStatus> onItsWay = rig.replyHeld(clock, 1s, QStringLiteral("s1"), QStringLiteral("Unterwegs"));
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s2"), QStringLiteral("Gescheitert")).ok());
    ASSERT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state, DJReply::State::sending);

    // What a start now would bring back.
    const auto keptNow = [&rig](const QString &conversation) {
        MessageDesk next(rig.api, *rig.settings, *rig.store, rig.clock, rig.pushes);
        QStringList out;
        for (const DJReply &r : next.repliesIn(QStringLiteral("evt1"), conversation))
            out << r.content;
        return out;
    };
    EXPECT_TRUE(keptNow(QStringLiteral("s1")).isEmpty());
    EXPECT_EQ(keptNow(QStringLiteral("s2")), QStringList {QStringLiteral("Gescheitert")});

    clock.advance(1s);
    ASSERT_FALSE(QCoro::waitFor(std::move(onItsWay)).ok());
    EXPECT_EQ(keptNow(QStringLiteral("s1")), QStringList {QStringLiteral("Unterwegs")});
}

// A guest's session can write in two events; deleting the conversation in
// one drops only that event's replies, here and in what a restart brings back.
TEST(MessageDesk, DeletingAConversationForgetsItsRepliesInThatEventOnly)
{
    DeskRig rig;
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Eins")).ok());
    ASSERT_FALSE(rig.reply(QStringLiteral("evt2"), QStringLiteral("s1"), QStringLiteral("Zwei")).ok());
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s2"), QStringLiteral("Drei")).ok());

    rig.desk->forgetConversation(QStringLiteral("evt1"), QStringLiteral("s1"));
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
    EXPECT_EQ(rig.contents(QStringLiteral("evt2"), QStringLiteral("s1")), QStringList {QStringLiteral("Zwei")});
    EXPECT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s2")), QStringList {QStringLiteral("Drei")});
    rig.restart();
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
    EXPECT_EQ(rig.contents(QStringLiteral("evt2"), QStringLiteral("s1")), QStringList {QStringLiteral("Zwei")});
    EXPECT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s2")), QStringList {QStringLiteral("Drei")});
}

// At most kMaxKeptReplies outlive a restart, the newest; an unreadable kept
// document is set aside by the next write, never read as replies.
TEST(MessageDesk, KeepsTheNewestRepliesAndSetsAnUnreadableDocumentAside)
{
    const qsizetype max = MessageDesk::kMaxKeptReplies;
    for (const qsizetype sent : {max, max + 1}) {
        SCOPED_TRACE(sent);
        DeskRig rig;
        for (qsizetype i = 0; i < sent; ++i)
            ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QString::number(i)).ok());
        rig.restart();
        const QStringList kept = rig.contents(QStringLiteral("evt1"), QStringLiteral("s1"));
        ASSERT_EQ(kept.size(), max);
        EXPECT_EQ(kept.first(), QString::number(sent - max));
        EXPECT_EQ(kept.last(), QString::number(sent - 1));
    }

    DeskRig rig;
    const QString key = QString::fromLatin1(MessageDesk::kUnsentRepliesKey);
    rig.preferences.store().setBytes(key, QByteArray("[{\"id\": 5}"));
    rig.restart();
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Neu")).ok());
    EXPECT_EQ(unreadableCopyKeys(rig.preferences.store(), key + QStringLiteral(".unreadable")).size(), 1);
    rig.restart();
    EXPECT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s1")), QStringList {QStringLiteral("Neu")});

    // Entries that read but name no reply, moment or conversation are left out.
    const QByteArray good = R"({"id": "6f1c3c52-8d1e-4a43-9a4e-2b6f0c7d9e11", "content": "ok", "sentAt": "2026-05-01T20:00:00.250Z",
        "eventId": "evt1", "conversation": "s1", "messageId": 3, "sessionId": "s1"})";
    QByteArray document = "[" + good;
    for (const auto &[field, value] : {std::pair {"\"id\": \"6f1c3c52", "\"id\": \"not-a-uuid"},
                                       std::pair {"\"sentAt\": \"2026-05-01T20:00:00.250Z", "\"sentAt\": \"yesterday"},
                                       std::pair {"\"eventId\": \"evt1", "\"eventId\": \""},
                                       std::pair {"\"conversation\": \"s1", "\"conversation\": \""}})
        document += "," + QByteArray(good).replace(QByteArray(field), QByteArray(value));
    rig.preferences.store().setBytes(key, document + "]");
    rig.restart();
    EXPECT_EQ(rig.contents(QStringLiteral("evt1"), QStringLiteral("s1")), QStringList {QStringLiteral("ok")});
}

// A send can fail after the service took the reply (the connection closed
// before the answer). Once the service lists the reply's copy in its
// conversation, the reply counts as sent: it is offered for sending again no
// longer and no restart brings it back. A copy from before the send, in
// another conversation or event, or taken by a reply of the same text that
// went out, is no sign.
TEST(MessageDesk, AFailedReplyWhoseCopyTheServiceListsCountsAsSent)
{
    const QString sentAtText = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto copy = [&](qint64 id, QString session, QString text, QString createdAt = {}) {
        GuestMessage m = makeMessage(id, std::move(text));
        m.isDjReply = true;
        m.sessionId = std::move(session);
        m.createdAt = createdAt.isEmpty() ? sentAtText : createdAt;
        return m;
    };
    const QString early = QDateTime::currentDateTimeUtc().addSecs(-kReplyEchoSlackSeconds - 60).toString(Qt::ISODate);
    struct Case {
        const char *name;
        std::function<QList<GuestMessage>()> listed;
        bool settles;
    };
    const QList<Case> cases {
        {"its copy", [&] { return QList {copy(7, QStringLiteral("s1"), QStringLiteral("Kommt gleich"))}; }, true},
        // It cannot be placed after the send: no sign, whatever its age.
        {"a copy with a date that does not read",
         [&] { return QList {copy(7, QStringLiteral("s1"), QStringLiteral("Kommt gleich"), QStringLiteral("soon"))}; },
         false},
        {"another text", [&] { return QList {copy(7, QStringLiteral("s1"), QStringLiteral("Kommt"))}; }, false},
        {"another conversation", [&] { return QList {copy(7, QStringLiteral("s2"), QStringLiteral("Kommt gleich"))}; },
         false},
        {"a copy from before the send",
         [&] { return QList {copy(7, QStringLiteral("s1"), QStringLiteral("Kommt gleich"), early)}; }, false},
        {"a guest's message of that text",
         [&] {
             GuestMessage m = copy(7, QStringLiteral("s1"), QStringLiteral("Kommt gleich"));
             m.isDjReply = false;
             return QList {m};
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeskRig rig;
        ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Kommt gleich")).ok());
        QSignalSpy changed(rig.desk.get(), &MessageDesk::repliesChanged);
        rig.store->setMessagesOf(QStringLiteral("evt1"), c.listed());
        EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state,
                  c.settles ? DJReply::State::sent : DJReply::State::failed);
        EXPECT_EQ(changed.size(), c.settles ? 1 : 0);
        rig.restart();
        EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty(), c.settles);
    }

    // The list of another event holds no copy of this event's reply.
    {
        DeskRig rig;
        ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Kommt gleich")).ok());
        rig.store->setMessagesOf(QStringLiteral("evt2"),
                                 {copy(7, QStringLiteral("s1"), QStringLiteral("Kommt gleich"))});
        EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state,
                  DJReply::State::failed);
    }

    // A reply of the same text that went out takes the one copy; a second
    // copy settles the failed one. Two failed replies of one text and one
    // copy: one settles.
    {
        DeskRig rig;
        rig.failing = false;
        ASSERT_TRUE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Danke")).ok());
        rig.failing = true;
        ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Danke")).ok());
        ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Bis gleich")).ok());
        ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Bis gleich")).ok());
        const auto states = [&rig] {
            QList<DJReply::State> out;
            for (const DJReply &r : rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")))
                out << r.state;
            return out;
        };
        using S = DJReply::State;
        rig.store->setMessagesOf(QStringLiteral("evt1"), {copy(7, QStringLiteral("s1"), QStringLiteral("Danke")),
                                                          copy(8, QStringLiteral("s1"), QStringLiteral("Bis gleich"))});
        EXPECT_EQ(states(), (QList {S::sent, S::failed, S::sent, S::failed}));
        rig.store->setMessagesOf(QStringLiteral("evt1"), {copy(7, QStringLiteral("s1"), QStringLiteral("Danke")),
                                                          copy(8, QStringLiteral("s1"), QStringLiteral("Bis gleich")),
                                                          copy(9, QStringLiteral("s1"), QStringLiteral("Danke"))});
        EXPECT_EQ(states(), (QList {S::sent, S::sent, S::sent, S::failed}));
    }
}

// The copy can be listed while the send is still on its way (the service
// acted and told the live channel before the connection broke): the reply
// counts as sent at once, the conversation is free for the next, and its
// failure, when it comes, changes nothing.
TEST(MessageDesk, ACopyListedBeforeTheSendFailsSettlesTheReplyAtTheFailure)
{
    using namespace std::chrono_literals;
    DeskRig rig;
    ManualScheduler clock;
    QCoro::Task<ApiStatus> onItsWay = rig.replyHeld(clock, 1s, QStringLiteral("s1"), QStringLiteral("Unterwegs"));
    GuestMessage listed = makeMessage(7, QStringLiteral("Unterwegs"));
    listed.isDjReply = true;
    listed.sessionId = QStringLiteral("s1");
    listed.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    ASSERT_TRUE(rig.desk->isSendingIn(QStringLiteral("evt1"), QStringLiteral("s1")));
    rig.store->setMessagesOf(QStringLiteral("evt1"), {listed});
    EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state, DJReply::State::sent);
    EXPECT_FALSE(rig.desk->isSendingIn(QStringLiteral("evt1"), QStringLiteral("s1")));

    clock.advance(1s);
    ASSERT_FALSE(QCoro::waitFor(std::move(onItsWay)).ok());
    EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state, DJReply::State::sent);
    rig.restart();
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
}

// A copy may be dated up to the slack before the send (the service's clock
// and ours differ a little), not earlier; any time after it.
TEST(MessageDesk, ACopyMayBeDatedUpToTheSlackBeforeTheSend)
{
    DJReply reply;
    reply.content = QStringLiteral("Danke");
    reply.sentAt = QDateTime(QDate(2026, 5, 1), QTime(20, 0, 10), QTimeZone::utc());
    GuestMessage listed;
    listed.isDjReply = true;
    listed.content = reply.content;
    for (const auto &[secondsBefore, copy] :
         {std::pair {kReplyEchoSlackSeconds, true}, std::pair {kReplyEchoSlackSeconds + 1, false},
          std::pair {qint64(-60), true}}) {
        listed.createdAt = reply.sentAt.addSecs(-secondsBefore).toString(Qt::ISODate);
        EXPECT_EQ(isCopyOf(listed, reply), copy) << secondsBefore;
    }
}

// A reply sent again is still the reply sent first: the service may have
// taken any attempt. The first went out (its answer lost, the app restarted),
// the second fails more than the slack later; the copy of the first settles
// the reply, and a third press sends nothing.
TEST(MessageDesk, ACopyOfAnEarlierAttemptSettlesAReplySentAgain)
{
    DeskRig rig;
    const QDateTime firstPress = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QString key = QString::fromLatin1(MessageDesk::kUnsentRepliesKey);
    ASSERT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Kommt gleich")).ok());
    // The first attempt, as kept across the restart, a minute ago.
    QByteArray kept = *rig.preferences.store().bytes(key);
    const QString at = rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1"))
                           .first()
                           .sentAt.toUTC()
                           .toString(Qt::ISODateWithMs);
    kept.replace(at.toUtf8(), firstPress.toString(Qt::ISODateWithMs).toUtf8());
    rig.preferences.store().setBytes(key, kept);
    rig.restart();
    const QUuid id = rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().id;

    ASSERT_FALSE(QCoro::waitFor(rig.desk->sendAgain(id)).ok());
    GuestMessage copy = makeMessage(7, QStringLiteral("Kommt gleich"));
    copy.isDjReply = true;
    copy.sessionId = QStringLiteral("s1");
    copy.createdAt = firstPress.addSecs(1).toString(Qt::ISODate);
    rig.store->setMessagesOf(QStringLiteral("evt1"), {copy});
    EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state, DJReply::State::sent);

    const qsizetype sends = rig.api.calls.filter(QStringLiteral("Kommt gleich")).size();
    EXPECT_FALSE(QCoro::waitFor(rig.desk->sendAgain(id)).ok());
    EXPECT_EQ(rig.api.calls.filter(QStringLiteral("Kommt gleich")).size(), sends);
    rig.restart();
    EXPECT_TRUE(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).isEmpty());
}

// A reply whose answer is held (the relay forwarded it and holds what came
// back): out longer than kServerSlow it says its arrival is unsure, the
// conversation is free for the next reply, and the message list is read once.
// A list with its copy settles it as sent, and its late failure changes
// nothing; without the copy it stays unsure until its answer tells.
TEST(MessageDesk, AReplyWhoseAnswerIsHeldIsUnsureAfterAWhileAndItsCopySettlesIt)
{
    using namespace std::chrono_literals;
    for (const bool copyListed : {true, false}) {
        SCOPED_TRACE(copyListed ? "the list has its copy" : "the list has no copy");
        DeskRig rig;
        rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); });
        GuestMessage asked = makeMessage(1, QStringLiteral("Spielst du Queen?"));
        asked.sessionId = QStringLiteral("s1");
        GuestMessage copy = makeMessage(2, QStringLiteral("Gleich!"));
        copy.isDjReply = true;
        copy.sessionId = QStringLiteral("s1");
        copy.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        rig.store->setMessagesOf(QStringLiteral("evt1"), {asked});
        rig.api.messages = [&](QString) {
            return ApiResult<QList<GuestMessage>>(copyListed ? QList {asked, copy} : QList {asked});
        };
        const auto state = [&rig] { return rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first(); };
        QCoro::Task<ApiStatus> onItsWay
            = rig.replyHeld(rig.clock, 60s, QStringLiteral("s1"), QStringLiteral("Gleich!"));
        rig.api.clock = &rig.clock;

        rig.clock.advance(kServerSlow - 1ms);
        EXPECT_TRUE(rig.desk->isSendingIn(QStringLiteral("evt1"), QStringLiteral("s1")));
        EXPECT_TRUE(state().error.isEmpty());
        EXPECT_TRUE(rig.api.callsStartingWith(QStringLiteral("fetchMessages")).isEmpty());
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchMessages")), QStringList {"fetchMessages evt1"});
        EXPECT_FALSE(rig.desk->isSendingIn(QStringLiteral("evt1"), QStringLiteral("s1")));
        if (copyListed) {
            EXPECT_EQ(state().state, DJReply::State::sent);
            EXPECT_TRUE(state().error.isEmpty());
        } else {
            EXPECT_EQ(state().state, DJReply::State::sending);
            EXPECT_TRUE(state().unsure);
            EXPECT_EQ(state().error, webservice::ApiFailure::unsureDescription(rig.settings->preferences()));
        }

        // The next reply goes out meanwhile.
        rig.failing = false;
        EXPECT_TRUE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Und dann Abba")).ok());
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("replyToMessage")).size(), 2);

        // The held answer at last: lost.
        rig.failing = true;
        rig.clock.advance(60s);
        ASSERT_FALSE(QCoro::waitFor(std::move(onItsWay)).ok());
        EXPECT_EQ(state().state, copyListed ? DJReply::State::sent : DJReply::State::failed);
        EXPECT_FALSE(state().unsure);
        EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchMessages")).size(), 1);
    }
}

// A reply whose answer was lost (the connection closed after it went out)
// makes the desk read the message list once: the copy there settles it.
TEST(MessageDesk, AReplyWhoseAnswerWasLostIsSettledByTheListReadForIt)
{
    DeskRig rig;
    rig.settings->update([](AppSettings &s) { s.activeEventId = QStringLiteral("evt1"); });
    rig.api.status = [] {
        return ApiStatus(webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")});
    };
    GuestMessage copy = makeMessage(2, QStringLiteral("Gleich!"));
    copy.isDjReply = true;
    copy.sessionId = QStringLiteral("s1");
    copy.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    rig.api.messages = [&](QString) { return ApiResult<QList<GuestMessage>>({copy}); };
    EXPECT_FALSE(rig.reply(QStringLiteral("evt1"), QStringLiteral("s1"), QStringLiteral("Gleich!")).ok());
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("fetchMessages")).size(), 1);
    EXPECT_EQ(rig.desk->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).first().state, DJReply::State::sent);
}
