/*
 * Hands lists to the request and message stores and checks what they derive from them: filtered
 * and ordered views, the unread count, change signals and read marks. Requests come from a small
 * helper and are compared by id alone, so a failure shows membership and order at a glance. The
 * restart tests write through one store, let it go out of scope, reopen the preferences and read
 * through a second store. Both stores share one preferences object declared outside their scopes,
 * so it has to outlive them.
 */
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "model/Json.h"

#include "TestPreferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::live;

namespace {

// Leaving confirmedAt out gives no value at all, which is a different input from an empty text;
// the confirmed view is tested with both.
MusicRequest request(qint64 id, RequestStatus status, qint64 votes = 0, std::optional<QString> confirmedAt = {})
{
    MusicRequest r;
    r.id = id;
    r.title = QStringLiteral("Title %1").arg(id);
    r.artist = QStringLiteral("Artist");
    r.status = status;
    r.voteCount = votes;
    r.confirmedAt = std::move(confirmedAt);
    return r;
}

QList<qint64> ids(const QList<MusicRequest> &requests)
{
    QList<qint64> out;
    for (const MusicRequest &r : requests)
        out.append(r.id);
    return out;
}

constexpr auto P = RequestStatus::pending;
constexpr auto C = RequestStatus::confirmed;
constexpr auto D = RequestStatus::declined;
constexpr auto X = RequestStatus::played;

} // namespace

// In the pending case, votes of 5, 5, 2, 2 and -1 give {3, 6, 1, 4, 5}, and request 2 is left out
// in spite of its 9 votes because it is confirmed. As text "9:00" ranks above "10:00", since '9'
// sorts after '1'; an empty time and a missing one tie and keep their order.
TEST(RequestStore, Views)
{
    using View = QList<MusicRequest> (RequestStore::*)() const;
    const struct {
        const char *name;
        QList<MusicRequest> requests;
        View view;
        QList<qint64> expected;
    } cases[] = {
        {"empty list: pending", {}, &RequestStore::pendingRequests, {}},
        {"empty list: top voted", {}, &RequestStore::topVotedRequests, {}},
        {"pending by votes, ties keep their order",
         {request(1, P, 2), request(2, C, 9), request(3, P, 5), request(4, P, 2), request(5, P, -1), request(6, P, 5)},
         &RequestStore::pendingRequests,
         {3, 6, 1, 4, 5}},
        {"confirmed newest first, without time last",
         {request(1, C, 0, "2024-05-01T21:10:00Z"), request(2, C, 0), request(3, C, 0, "2024-05-01T22:05:00Z"),
          request(4, P, 0, "2024-05-01T23:00:00Z")},
         &RequestStore::confirmedRequests,
         {3, 1, 2}},
        {"confirmedAt compared as text, not as a date",
         {request(1, C, 0, "9:00"), request(2, C, 0, "10:00"), request(3, C, 0, ""), request(4, C, 0)},
         &RequestStore::confirmedRequests,
         {1, 2, 3, 4}},
        {"declined as sent", {request(1, D, 9), request(2, P), request(3, D, 1), request(4, D, 5)},
         &RequestStore::declinedRequests, {1, 3, 4}},
        {"played as sent", {request(1, X, 1), request(2, X, 7), request(3, C), request(4, X, 3)},
         &RequestStore::playedRequests, {1, 2, 4}},
        {"top voted: only open requests with votes",
         {request(1, P, 0), request(2, P, -2), request(3, D, 50), request(4, X, 40), request(5, C, 3), request(6, P, 4),
          request(7, C, 3)},
         &RequestStore::topVotedRequests,
         {6, 5, 7}},
    };
    for (const auto &c : cases) {
        // A fresh store for each row keeps one case's list out of the next.
        RequestStore store;
        store.setRequests(c.requests);
        EXPECT_EQ(ids((store.*c.view)()), c.expected) << c.name;
    }
}

TEST(RequestStore, TopVotedKeepsTheTwentyWithMostVotes)
{
    // 25 open requests whose votes are 1..25 in scrambled order.
    QList<MusicRequest> requests;
    // 7 and 25 share no factor, so (id * 7) % 25 takes each value from 0 to 24 once: id 1 gets 8
    // votes, id 18 gets 2 and id 25 gets 1. Odd ids are pending and even ones confirmed, so the
    // limit is tested across both open states.
    for (qint64 id = 1; id <= 25; ++id)
        requests.append(request(id, id % 2 ? P : C, (id * 7) % 25 + 1));
    RequestStore store;
    store.setRequests(requests);

    QList<qint64> votes;
    for (const MusicRequest &r : store.topVotedRequests())
        votes.append(r.voteCount);
    QList<qint64> expected;
    // Votes 25 down to 6 are twenty values; the requests with 5 votes or fewer fall off the end.
    for (qint64 v = 25; v >= 6; --v)
        expected.append(v);
    EXPECT_EQ(votes, expected);

    // Exactly 20 qualifying requests are all returned.
    requests.resize(20);
    // Ids 1 to 20 remain, each with at least 2 votes, so none is dropped for lack of votes.
    store.setRequests(requests);
    EXPECT_EQ(store.topVotedRequests().size(), 20);
}

TEST(RequestStore, NotifiesOnlyWhenTheListDiffersButReportsEveryWrite)
{
    RequestStore store;
    QSignalSpy changed(&store, &RequestStore::requestsChanged);
    QSignalSpy written(&store, &RequestStore::requestsWritten);
    const QList<MusicRequest> list {request(1, P, 1), request(2, C, 2)};

    store.setRequests(list);
    EXPECT_EQ(changed.count(), 1);
    // The same list again, as every live frame brings it: observers (the
    // sidebar's rows) are left alone, the hand-off still sees the write.
    store.setRequests(list);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(written.count(), 2);

    // Any field, any length counts as a difference.
    QList<MusicRequest> voted = list;
    // The length stays the same here and one vote count differs; the write after it differs in
    // length instead.
    voted[1].voteCount = 3;
    store.setRequests(voted);
    store.setRequests(voted.first(1));
    EXPECT_EQ(changed.count(), 3);

    // A change in place always notifies.
    store.modifyRequests([](QList<MusicRequest> &requests) { requests[0].status = RequestStatus::declined; });
    EXPECT_EQ(changed.count(), 4);
    // Five writes but four changes: the repeated equal list is the one that only requestsWritten
    // reports.
    EXPECT_EQ(written.count(), 5);
    EXPECT_EQ(ids(store.declinedRequests()), QList<qint64> {1});
    // The list was cut to request 1 before it was declined, so nothing pending is left.
    EXPECT_EQ(ids(store.pendingRequests()), QList<qint64> {});
}

TEST(MessageStore, CountsUnreadMessagesAndNotifies)
{
    MessageStore store;
    EXPECT_EQ(store.unreadCount(), 0);
    QSignalSpy changed(&store, &MessageStore::messagesChanged);
    QSignalSpy written(&store, &MessageStore::messagesWritten);

    QList<GuestMessage> messages(4);
    for (int i = 0; i < messages.size(); ++i) {
        messages[i].id = i + 1;
        // Only the second of the four messages starts as read, which leaves three unread.
        messages[i].isRead = i == 1;
    }
    store.setMessages(messages);
    EXPECT_EQ(store.unreadCount(), 3);
    store.setMessages(messages); // equal: written, but no observer notified
    store.modifyMessages([](QList<GuestMessage> &list) { list[0].isRead = true; });
    EXPECT_EQ(store.unreadCount(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(written.count(), 3);

    store.setMessages({});
    EXPECT_EQ(store.unreadCount(), 0);
}

// Read marks outlive a restart: a new store over the same preferences file
// shows the event's messages as the DJ left them, keeps only marks of
// messages that still exist, and keeps each event's marks apart.
TEST(MessageStore, ReadMarksSurviveARestartPerEvent)
{
    jukora::test::TestPreferences preferences;
    const auto messages = [](QList<qint64> ids) {
        QList<GuestMessage> out;
        for (qint64 id : ids) {
            // isRead keeps its default, so a read mark seen later was put there by the store and
            // did not come in with the list.
            GuestMessage m;
            m.id = id;
            m.content = QStringLiteral("Text %1").arg(id);
            out.append(m);
        }
        return out;
    };
    const auto unreadIds = [](const MessageStore &store) {
        QList<qint64> out;
        for (const GuestMessage &m : store.messages()) {
            if (!m.isRead)
                out.append(m.id);
        }
        return out;
    };
    {
        MessageStore store(preferences.store());
        store.setMessagesOf(QStringLiteral("E1"), messages({1, 2, 3}));
        // Marks belong to the event whose messages were set last: these go to E1, the next ones to
        // E2.
        store.markRead({1, 2});
        store.setMessagesOf(QStringLiteral("E2"), messages({7, 8}));
        store.markRead({8});
    }
    preferences.reopen();
    {
        MessageStore store(preferences.store());
        store.setMessagesOf(QStringLiteral("E1"), messages({1, 2, 3, 4}));
        // Message 3 was never marked and 4 is new; 1 and 2 arrive as unread in the list and get
        // their stored marks back.
        EXPECT_EQ(unreadIds(store), (QList<qint64> {3, 4}));
        EXPECT_EQ(store.unreadCount(), 2);
        // Message 1 was deleted meanwhile: marking another forgets its mark.
        store.setMessagesOf(QStringLiteral("E1"), messages({2, 3, 4}));
        store.markRead({3});
        // Reads the stored value itself, because a leftover mark of message 1 would not show in a
        // list that no longer holds that message.
        const std::optional<QByteArray> stored = preferences.store().bytes(QStringLiteral("messageReadIds_E1"));
        ASSERT_TRUE(stored);
        const json::Result<QList<qint64>> kept = json::decode<QList<qint64>>(*stored);
        ASSERT_TRUE(kept.ok());
        EXPECT_EQ(*kept, (QList<qint64> {2, 3}));
        store.setMessagesOf(QStringLiteral("E2"), messages({7, 8}));
        // Rewriting E1's marks has left E2's alone: 8 is still read.
        EXPECT_EQ(unreadIds(store), QList<qint64> {7});
    }
    // A store without preferences keeps marks in memory only.
    MessageStore volatileStore;
    // Marks of 2 and 3 are stored for E1 at this point, yet this store shows both as unread
    // because it was given no preferences.
    volatileStore.setMessagesOf(QStringLiteral("E1"), messages({2, 3, 4}));
    EXPECT_EQ(unreadIds(volatileStore), (QList<qint64> {2, 3, 4}));
}

// Past the limit of kept marks, the oldest messages' marks go: the ones the DJ
// read last are still read after a restart.
TEST(MessageStore, TheNewestReadMarksOutliveARestart)
{
    // Two more than the limit, so exactly two marks have to go.
    constexpr qint64 kCount = MessageStore::kMaxStoredReadIds + 2;
    QList<GuestMessage> all;
    QSet<qint64> ids;
    for (qint64 id = kCount; id >= 1; --id) { // newest first, as listed
        GuestMessage m;
        m.id = id;
        all.append(m);
        ids.insert(id);
    }
    jukora::test::TestPreferences preferences;
    {
        MessageStore store(preferences.store());
        store.setMessagesOf(QStringLiteral("E1"), all);
        // A QSet has no order, so the set itself cannot tell the store which marks are the oldest.
        store.markRead(ids);
    }
    preferences.reopen();
    MessageStore store(preferences.store());
    store.setMessagesOf(QStringLiteral("E1"), all);
    QList<qint64> unread;
    for (const GuestMessage &m : store.messages()) {
        if (!m.isRead)
            unread.append(m.id);
    }
    // The lowest ids lose their marks; 2 stands before 1 because the list runs from newest to
    // oldest.
    EXPECT_EQ(unread, (QList<qint64> {2, 1}));
}
