// The compact window: header, badges, its four tabs, the flow layout, the
// marquee, the file drag and the track file's availability.

#include "ConsoleFakes.h"

#include "console/CompactDJView.h"
#include "console/CompactMessageRow.h"
#include "console/CompactMessagesTab.h"
#include "console/CompactRequestsTab.h"
#include "console/CompactTopVotesTab.h"
#include "console/CompactWishlistTab.h"
#include "console/MessageTimes.h"
#include "console/DragSource.h"
#include "console/FileAvailability.h"
#include "console/FlowLayout.h"
#include "console/MarqueeText.h"
#include "model/LocalizedString.h"
#include "model/ReplyTemplates.h"
#include "model/Tr.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::console;
using namespace jukora::console::test;

namespace {

// Ids in the order the rows stand, so comparing the result with a list checks the sort as well as
// which requests are shown.
QList<qint64> ids(const RequestRowsModel &rows)
{
    QList<qint64> out;
    for (const RequestRowFields &row : rows.rows())
        out << row.request.id;
    return out;
}

// Same idea for messages: the ids come back in row order, so a wrong sort fails the comparison
// even when the right messages are listed.
QList<qint64> messageIds(const MessageRowsModel &rows)
{
    QList<qint64> out;
    for (const MessageRowsModel::Row &row : rows.rows())
        out << row.message.id;
    return out;
}

// The stamp goes in as raw text, fraction and all, because sorting and display depend on how it is
// written. An empty session makes a message that belongs to no conversation and so cannot be
// answered.
GuestMessage message(qint64 id, const char *createdAt, const char *session = "s1")
{
    GuestMessage m = makeMessage(id, QStringLiteral("Hallo %1").arg(id));
    m.createdAt = QString::fromLatin1(createdAt);
    m.sessionId = QString::fromLatin1(session);
    return m;
}

// A cloud client whose answers the test sets per path.
class FakeCloud : public CloudFileProvider {
public:
    // Looked up by the exact path string. The tests insert the canonical path, so the key still
    // matches when the temporary directory is reached through a symbolic link.
    QHash<QString, CloudStatus> statuses;
    QStringList downloads;
    // A path without an entry gives no status at all, which is different from a status of "not
    // downloaded": a plain local file is left out of the table.
    std::optional<CloudStatus> status(const QString &path) const override
    {
        return statuses.contains(path) ? std::optional<CloudStatus>(statuses.value(path)) : std::nullopt;
    }
    // Records the request and leaves the status as it was, so a download ends when the test
    // changes the entry, not when it is started.
    void startDownload(const QString &path) override { downloads << path; }
};

} // namespace

TEST(CompactDJView, HeaderStepsPinAndLook)
{
    ConsoleRig rig;
    rig.make();
    CompactDJView view;
    rig.handTo(view);
    EXPECT_EQ(view.selectedTab(), QStringLiteral("requests"));
    EXPECT_FALSE(view.hasEvent());
    EXPECT_FALSE(view.isConnected());

    // Step 0 is the lower end: a decrease there is ignored instead of going negative.
    view.decreaseFontSize();
    EXPECT_EQ(view.fontSizeStep(), 0);
    // Seven increases from 0 end at 5, so the last two presses have no effect.
    for (int i = 0; i < 7; ++i)
        view.increaseFontSize();
    EXPECT_EQ(view.fontSizeStep(), 5);
    EXPECT_EQ(view.sizeOffset(), 5.0);

    // The window starts pinned. Unpinning takes the level from 3 to 0 and lowers the collection
    // behaviour by one, from 257 to 256; the 256 part stays either way.
    EXPECT_TRUE(view.isAlwaysOnTop());
    EXPECT_EQ(view.windowLevel(), 3);
    EXPECT_EQ(view.collectionBehavior(), 257);
    view.toggleAlwaysOnTop();
    EXPECT_EQ(view.windowLevel(), 0);
    EXPECT_EQ(view.collectionBehavior(), 256);

    EXPECT_TRUE(view.compactIsDark());
    // The toggle has to write through to the preferences at once. The second view below is never
    // handed the rig's objects, so the look it starts with can come from nowhere but the store.
    view.toggleDarkMode();
    EXPECT_EQ(rig.preferences.store().boolean(QStringLiteral("compact_is_dark")), std::optional<bool>(false));
    CompactDJView another; // a new window takes the stored look
    EXPECT_FALSE(another.compactIsDark());

    // An unknown tab name is ignored and the selection stays where it was, so a bad name cannot
    // leave the window without a tab.
    view.setSelectedTab(QStringLiteral("nonsense"));
    EXPECT_EQ(view.selectedTab(), QStringLiteral("requests"));
    view.setSelectedTab(QStringLiteral("wishlist"));
    EXPECT_EQ(view.selectedTab(), QStringLiteral("wishlist"));
}

// While the loaded event is offline (the sidebar says "Offline") the compact
// window does not look live: no green dot, no track playing; online, both.
TEST(CompactDJView, AnOfflineEventLooksOffline)
{
    // The four rows amount to: connected, and either no event is loaded or the event is online.
    // With no event the dot follows the connection alone, which is why the third row is green
    // although online is false.
    const struct {
        const char *name;
        bool connected, hasEvent, online, green;
    } dots[] = {
        {"connected, event online", true, true, true, true},
        {"connected, event offline", true, true, false, false},
        {"connected, no event", true, false, false, true},
        {"not connected, event online", false, true, true, false},
    };
    for (const auto &d : dots)
        EXPECT_EQ(CompactDJView::dotShowsLive(d.connected, d.hasEvent, d.online), d.green) << d.name;

    ConsoleRig rig;
    rig.make();
    CompactDJView view;
    rig.handTo(view);
    DJEvent event;
    event.id = QStringLiteral("evt1");
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = false;
    // The track is set although the event is offline, so the empty title and artist below show
    // that the view hides them, not that there was nothing to show.
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Summer"), QStringLiteral("DJ"), QString()};
    rig.session->setEvent(event);
    EXPECT_TRUE(view.hasEvent());
    EXPECT_FALSE(view.isEventOnline());
    EXPECT_TRUE(view.nowPlayingTitle().isEmpty());
    EXPECT_TRUE(view.nowPlayingArtist().isEmpty());
    // Nothing but the active flag changes before the same event is set again, so the title and
    // artist appear because of that flag.
    event.isActive = true;
    rig.session->setEvent(event);
    EXPECT_TRUE(view.isEventOnline());
    EXPECT_EQ(view.nowPlayingTitle(), QStringLiteral("Summer"));
    EXPECT_EQ(view.nowPlayingArtist(), QStringLiteral("DJ"));
}

TEST(CompactDJView, BadgesFollowTheLists)
{
    ConsoleRig rig;
    rig.make();
    CompactDJView view;
    rig.handTo(view);
    EXPECT_EQ(view.badges(), CompactDJView::Badges {});
    // The votes run 1, 2, 0, 1, 2, 0 and so on. Of the 125 requests 41 have no votes and 84 have
    // some, far more than the top votes badge will count.
    QList<MusicRequest> list;
    for (qint64 i = 1; i <= 125; ++i)
        list << makeRequest(i, RequestStatus::pending, i % 3);
    // One request for each rule: 200 is confirmed and not exported, 201 is confirmed but exported
    // further down, and 202 is declined with 9 votes, so it must not reach the requests or
    // wishlist badge.
    list << makeRequest(200, RequestStatus::confirmed, 4) << makeRequest(201, RequestStatus::confirmed)
         << makeRequest(202, RequestStatus::declined, 9);
    rig.requestStore->setRequests(list);
    GuestMessage read = makeMessage(1, QStringLiteral("a"));
    read.isRead = true;
    rig.messageStore->setMessages({read, makeMessage(2, QStringLiteral("b")), makeMessage(3, QStringLiteral("c"))});
    rig.requests->setExportedRequestIds({201});
    const CompactDJView::Badges badges = view.badges();
    // The requests badge counts the pending ones and is not capped, messages counts the two
    // unread, top votes stops at 20, and the wishlist has 200 left once 201 is exported.
    EXPECT_EQ(badges.requests, 125);
    EXPECT_EQ(badges.messages, 2);
    EXPECT_EQ(badges.topVotes, 20);
    EXPECT_EQ(badges.wishlist, 1);
    // The tab list handed to the interface must carry the same number as the badges struct; its
    // first entry is the requests tab.
    EXPECT_EQ(view.tabs().at(0).toMap().value("badge").toLongLong(), 125);
}

TEST(CompactTabs, ListsAndTheirOrder)
{
    ConsoleRig rig;
    rig.make();
    // Requests 1 and 4 tie at 5 votes, one pending and one confirmed. Requests 4 and 5 carry
    // stamps for the wishlist order, 6 will count as exported, and 7 has the most votes but is
    // already played.
    QList<MusicRequest> list {makeRequest(1, RequestStatus::pending, 5), makeRequest(2, RequestStatus::pending, 0),
                              makeRequest(3, RequestStatus::pending, 12), makeRequest(4, RequestStatus::confirmed, 5,
                                                                                      QStringLiteral("2025-05-01T20:15:00Z")),
                              makeRequest(5, RequestStatus::confirmed, 0, QStringLiteral("2025-05-01T21:03:00Z")),
                              makeRequest(6, RequestStatus::confirmed, 0), makeRequest(7, RequestStatus::played, 30)};
    // Twenty-five more pending requests with one vote bring the pending total to 28 and push the
    // top votes list past its limit of 20.
    for (qint64 i = 10; i < 35; ++i)
        list << makeRequest(i, RequestStatus::pending, 1);
    rig.requestStore->setRequests(list);
    rig.requests->setExportedRequestIds({6});

    CompactRequestsTab requests;
    rig.handTo(requests);
    // Sorted by votes: 3 has 12, 1 has 5, then 10 leads the 25 requests with one vote.
    EXPECT_EQ(ids(*requests.rows()).mid(0, 3), QList<qint64>({3, 1, 10}));
    EXPECT_EQ(ids(*requests.rows()).size(), 28);
    EXPECT_EQ(ids(*requests.rows()).last(), 2); // no votes: listed last

    CompactTopVotesTab top;
    top.setServices(rig.scheduler.get(), nullptr);
    rig.handTo(top);
    const QList<qint64> topIds = ids(*top.rows());
    // 28 requests qualify (3, 1, 4 and the 25 with one vote), so exactly 20 rows shows the cut.
    EXPECT_EQ(topIds.size(), 20);
    EXPECT_EQ(topIds.mid(0, 4), QList<qint64>({3, 1, 4, 10})); // confirmed requests count; played ones do not
    // Ranks count from 1 while rows count from 0, so row 19 has rank 20.
    EXPECT_EQ(top.rows()->data(top.rows()->index(19), RequestRowsModel::RankRole).toInt(), 20);

    CompactWishlistTab wishlist;
    wishlist.setServices(rig.scheduler.get(), nullptr);
    rig.handTo(wishlist);
    // The later stamp comes first, 21:03 before 20:15. Request 6 is confirmed too but already
    // exported, so it is counted below instead of listed.
    EXPECT_EQ(ids(*wishlist.rows()), QList<qint64>({5, 4}));
    EXPECT_EQ(wishlist.exportedCount(), 1);
    // The tab is not handed the rig again: it has to follow the new export set by itself, emptying
    // the list while the count rises to 3.
    rig.requests->setExportedRequestIds({4, 5, 6});
    EXPECT_TRUE(wishlist.isEmpty());
    EXPECT_EQ(wishlist.exportedCount(), 3);
}

TEST(CompactMessagesTab, NewestFirstWithTimes)
{
    ConsoleRig rig;
    rig.make();
    CompactMessagesTab tab;
    rig.handTo(tab);
    EXPECT_TRUE(tab.isEmpty());
    // A DJ reply with the same second as message 1. It gets a row like a guest's message, and its
    // higher id puts it above message 1.
    GuestMessage reply = message(4, "2025-05-01T20:00:00Z");
    reply.isDjReply = true;
    // Messages of one second in the order they were written (by id), a
    // stamp with a fraction after one without it in its second.
    rig.messageStore->setMessages({message(1, "2025-05-01T20:00:00Z"), message(2, "2025-05-01T21:00:00Z"),
                                       message(3, "2025-05-01T19:30:00Z"), reply,
                                       message(5, "2025-05-01T22:00:00.123Z"), message(6, "2025-05-01T22:00:00Z"),
                                       message(8, "2025-05-01T19:30:00Z"), message(7, "2025-05-01T19:30:00Z")});
    // Newest first, and within one second the higher id first: 8, 7, 3 although 8 was given before
    // 7. Message 5 shows that stamps cannot be compared as plain text: "." sorts before "Z", so
    // 22:00:00.123Z would land below 22:00:00Z.
    EXPECT_EQ(messageIds(*tab.rows()), QList<qint64>({5, 6, 2, 4, 1, 8, 7, 3}));
    // A stamp with a fraction is shown as it came, while one in whole seconds, as in row 2, is
    // turned into a time in the interface language.
    EXPECT_EQ(tab.rows()->rows().first().time, QStringLiteral("2025-05-01T22:00:00.123Z"));
    EXPECT_EQ(tab.rows()->rows().at(2).time,
              compactMessageTime(QStringLiteral("2025-05-01T21:00:00Z"), QLocale(Tr::instance().language())));
}

// Times read in the interface language's form, also those of the messages
// listed before a switch at run time ("19:57" in German, "7:57 PM" in English).
TEST(CompactMessagesTab, TimesFollowALanguageSwitch)
{
    ConsoleRig rig;
    rig.make();
    rig.settings->update([](AppSettings &s) { s.language = QStringLiteral("en"); });
    CompactMessagesTab tab;
    rig.handTo(tab);
    const QString stamp = QStringLiteral("2025-05-01T19:57:00Z");
    // The expected time is worked out in the machine's own time zone, so the test holds wherever
    // it runs.
    const QTime local = QDateTime::fromString(stamp, Qt::ISODate).toLocalTime().time();
    rig.messageStore->setMessages({message(1, "2025-05-01T19:57:00Z")});
    // The message is set once, before the loop, so the row's text can change only by being
    // formatted again. Going back to "en" checks the switch in the other direction.
    for (const char *language : {"en", "de", "en"}) {
        rig.settings->update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        const QLocale locale(QString::fromLatin1(language));
        ASSERT_EQ(tab.rows()->rows().size(), 1);
        EXPECT_EQ(tab.rows()->rows().first().time, locale.toString(local, QLocale::ShortFormat)) << language;
        // The model's role must give the new text too, since that is what a delegate reads; the
        // row list alone would not show it.
        EXPECT_EQ(tab.rows()->data(tab.rows()->index(0), MessageRowsModel::TimeRole).toString(),
                  locale.toString(local, QLocale::ShortFormat)) << language;
    }
    // Guards the loop above: if both languages wrote this time alike, a row that never changed
    // would pass as well.
    EXPECT_NE(QLocale(QStringLiteral("de")).toString(local, QLocale::ShortFormat),
              QLocale(QStringLiteral("en")).toString(local, QLocale::ShortFormat));
}

TEST(CompactMessagesTab, QuickReplyTemplates)
{
    ConsoleRig rig;
    const auto templ = [](const char *text, const char *language) {
        ReplyTemplate t;
        t.text = QString::fromLatin1(text);
        t.language = QString::fromLatin1(language);
        return t;
    };
    AppSettings settings;
    // With no templates stored, the built-in ones are offered.
    EXPECT_EQ(defaultReplyTemplates(QStringLiteral("de"), settings), builtInReplyTemplates());
    EXPECT_EQ(builtInReplyTemplates().first(), localizedString(QStringLiteral("reply_template_1")));
    settings.replyTemplates = {templ("A", "de"), templ("B", "en"), templ("C", "all")};
    // A template is offered when its language matches or is "all". For "de" that gives A and C;
    // for "fr" just C is left.
    EXPECT_EQ(defaultReplyTemplates(QStringLiteral("de"), settings), QStringList({"A", "C"}));
    EXPECT_EQ(defaultReplyTemplates(QStringLiteral("fr"), settings), QStringList({"C"}));
    settings.replyTemplates = {templ("B", "en")};
    // When no template matches the language, the stored ones are offered anyway, so the DJ's own
    // text B wins over the built-in ones.
    EXPECT_EQ(defaultReplyTemplates(QStringLiteral("de"), settings), QStringList({"B"}));
}

// A reply belongs to the message desk from the press of send on, as in the
// conversation view: the field is free at once, a failure stays with the desk
// (shown under its message, also in a compact window opened again) and is sent
// again or discarded there, never typed and sent a second time.
// A reply sent while the pointer is over the list closes its area only once
// the list is let go, so no row below moves under the pointer; an area the DJ
// types the next reply into, or closes and opens again meanwhile, stays open.
TEST(CompactMessagesTab, AReplyAreaClosesOnceTheListIsLetGo)
{
    ConsoleRig rig;
    rig.make();
    CompactMessagesTab tab;
    rig.handTo(tab);
    rig.messageStore->setMessages({message(1, "2025-05-01T20:00:00Z"), message(2, "2025-05-01T20:01:00Z")});
    // Sends a reply while the list is held and leaves it held, so the caller decides what happens
    // before the release. The area is toggled only when shut, since a toggle would close one that
    // is already open.
    const auto sendHeld = [&](qint64 id) {
        tab.rows()->setHeld(true);
        if (!tab.showReply(id))
            tab.toggleReply(id);
        tab.setReplyText(id, QStringLiteral("Gleich"));
        tab.sendReply(id);
        EXPECT_TRUE(tab.showReply(id));
    };
    sendHeld(1);
    // The close was put off by the send and is carried out by this release.
    tab.rows()->setHeld(false);
    EXPECT_FALSE(tab.showReply(1));

    // The DJ writes the next one meanwhile: it stays.
    sendHeld(2);
    // Typing after the send cancels the close that is waiting, otherwise the release would take
    // the new text away with the area.
    tab.setReplyText(2, QStringLiteral("Und noch was"));
    tab.rows()->setHeld(false);
    EXPECT_TRUE(tab.showReply(2));
    EXPECT_EQ(tab.replyText(2), QStringLiteral("Und noch was"));

    // Closed and opened again by the DJ meanwhile: it stays open.
    tab.setReplyText(2, QString());
    sendHeld(2);
    // Two toggles leave the area open just as before, so the end state alone cannot tell that the
    // DJ stepped in. The toggling itself has to cancel the waiting close.
    tab.toggleReply(2);
    tab.toggleReply(2);
    tab.rows()->setHeld(false);
    EXPECT_TRUE(tab.showReply(2));

    // Sent with the list let go: it closes at once.
    tab.setReplyText(2, QStringLiteral("Gern"));
    tab.sendReply(2);
    EXPECT_FALSE(tab.showReply(2));
}

TEST(CompactMessagesTab, ARepliesFailureStaysWithTheDeskAndIsSentAgainOnce)
{
    ConsoleRig rig;
    rig.make();
    CompactMessagesTab tab;
    rig.handTo(tab);
    // Message 2 has an empty session and is used at the end, where no reply can be sent.
    rig.messageStore->setMessages({message(1, "2025-05-01T20:00:00Z"), message(2, "2025-05-01T20:01:00Z", "")});
    CompactMessageRow row;
    row.setTab(&tab);
    // The row is bound to a message id, not to a position, so it keeps its state when a newer
    // message is sorted in above it.
    row.setMessageId(1);
    row.toggleReply();
    EXPECT_TRUE(row.showReply());
    EXPECT_FALSE(row.canSend());
    row.setReplyText(QStringLiteral("  "));
    EXPECT_TRUE(row.canSend()); // spaces are sent as they are

    // From here on a reply stays on its way until the clock is moved by 300 ms, which gives the
    // test room to act in between.
    rig.api.delay = 300ms;
    row.sendReply();
    EXPECT_TRUE(row.isSending());
    EXPECT_TRUE(row.replyText().isEmpty());
    // Both this and the next send must be dropped: a second call while the first is out would
    // reach the guest twice.
    row.sendQuickReply(QStringLiteral("Kommt gleich!")); // ignored while one is on its way
    row.sendReply();
    // Four spaces stand between "1" and "s1": the two that were typed, plus the separator on
    // either side of them.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("replyToMessage")), QStringList({"replyToMessage 1    s1"}));
    // A new message arrives meanwhile and sorts above: the row keeps its state.
    rig.messageStore->modifyMessages([](QList<GuestMessage> &list) { list << message(3, "2025-05-01T23:00:00Z"); });
    rig.scheduler->advance(300ms);
    EXPECT_FALSE(row.isSending());
    EXPECT_FALSE(row.showReply());
    EXPECT_TRUE(row.failedReplies().isEmpty());

    // During an outage: the reply is kept by the desk as failed, with its
    // text and why; the field is empty, so nothing can send it twice.
    rig.api.failures.insert(1, APIError::serverError(502));
    row.toggleReply();
    // With a conversation to send to, a quick reply goes out at once and skips the field, so a
    // failure leaves nothing there to send again.
    row.sendQuickReply(QStringLiteral("Kommt gleich!"));
    rig.scheduler->advance(300ms);
    EXPECT_FALSE(row.isSending());
    EXPECT_TRUE(row.replyText().isEmpty());
    EXPECT_FALSE(row.canSend());
    ASSERT_EQ(row.failedReplies().size(), 1);
    const QVariantMap failed = row.failedReplies().first().toMap();
    EXPECT_EQ(failed.value("content").toString(), QStringLiteral("Kommt gleich!"));
    EXPECT_FALSE(failed.value("error").toString().isEmpty());
    const QList<live::DJReply> kept = rig.messages->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1"));
    // The delivered reply of two spaces and the failed one, in the order they were sent, so the
    // failed one is last.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.last().state, live::DJReply::State::failed);

    // The compact window closed and opened again: the failed reply is still shown.
    {
        CompactMessagesTab reopened;
        rig.handTo(reopened);
        CompactMessageRow again;
        again.setTab(&reopened);
        again.setMessageId(1);
        // A new tab and a new row share nothing with the old ones but the rig's objects, so equal
        // lists mean the failure is not kept in the view.
        EXPECT_EQ(again.failedReplies(), row.failedReplies());
    }

    // Sent again once, after the outage: the same reply, no second copy.
    rig.api.failures.clear();
    // Sending again goes by the reply's own id, so the desk reuses the entry it has instead of
    // adding another.
    row.sendAgain(failed.value("id").toString());
    EXPECT_TRUE(row.isSending());
    row.sendAgain(failed.value("id").toString()); // on its way: nothing
    rig.scheduler->advance(300ms);
    EXPECT_TRUE(row.failedReplies().isEmpty());
    // Three calls: the first reply, the attempt that failed and its one repeat. The second press
    // of send again added none.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("replyToMessage")),
              QStringList({"replyToMessage 1    s1", "replyToMessage 1 Kommt gleich! s1", "replyToMessage 1 Kommt gleich! s1"}));
    // Still two entries after the repeat: the failed reply turned into the sent one.
    EXPECT_EQ(rig.messages->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).size(), 2);

    // A reply that failed in the conversation view shows under its message
    // here, and is dropped from here for both.
    rig.api.failures.insert(1, APIError::serverError(502));
    GuestMessage answered = message(1, "2025-05-01T20:00:00Z");
    // Goes straight to the desk and past the row, as the conversation view would. The row has to
    // pick the failure up from the shared desk.
    rig.messages->sendReply(rig.messages->targetOf(answered), QStringLiteral("Bis gleich"));
    rig.scheduler->advance(300ms);
    ASSERT_EQ(row.failedReplies().size(), 1);
    row.discardReply(row.failedReplies().first().toMap().value("id").toString());
    EXPECT_TRUE(row.failedReplies().isEmpty());
    // The failed "Bis gleich" made it three; discarding it in the row removes it from the desk
    // too, which leaves the two from before.
    EXPECT_EQ(rig.messages->repliesIn(QStringLiteral("evt1"), QStringLiteral("s1")).size(), 2);

    // No conversation: nothing is sent, a quick reply only fills the field.
    CompactMessageRow silent;
    silent.setTab(&tab);
    silent.setMessageId(2);
    silent.sendQuickReply(QStringLiteral("Danke"));
    EXPECT_EQ(silent.replyText(), QStringLiteral("Danke"));
    // The fourth call is "Bis gleich" from above, so the quick reply without a conversation added
    // none.
    EXPECT_EQ(rig.api.callsStartingWith(QStringLiteral("replyToMessage")).size(), 4);
}

TEST(FlowLayout, Arrangement)
{
    using A = FlowLayout::Arrangement;
    // A gap of 4 lies between neighbours in a row and between rows; the numbers below count on it.
    const auto arrange = [](qreal width, QList<QSizeF> sizes) { return FlowLayout::arrange(width, sizes, 4); };
    const A none = arrange(100, {});
    EXPECT_EQ(none.size, QSizeF(0, 0));
    EXPECT_TRUE(none.points.isEmpty());

    const QList<QSizeF> three {{30, 10}, {40, 20}, {50, 15}};
    const A oneRow = arrange(FlowLayout::kUnbounded, three);
    // The width is 30 + 4 + 40 + 4 + 50 = 128 and the height is that of the tallest child, 20. The
    // children start at 0, 30 + 4 = 34 and 34 + 40 + 4 = 78.
    EXPECT_EQ(oneRow.size, QSizeF(128, 20));
    EXPECT_EQ(oneRow.points, QList<QPointF>({{0, 0}, {34, 0}, {78, 0}}));

    const A column = arrange(0, three);
    // With no width each child gets a row of its own: the tops are 0, 10 + 4 = 14 and 14 + 20 + 4
    // = 38, the height is 38 + 15 = 53, and the width is that of the widest child, 50.
    EXPECT_EQ(column.size, QSizeF(50, 53));
    EXPECT_EQ(column.points, QList<QPointF>({{0, 0}, {0, 14}, {0, 38}}));

    // 30 + 4 + 40 = 74 fills the row exactly; 73 wraps the second child.
    EXPECT_EQ(arrange(74, three).points.at(1), QPointF(34, 0));
    EXPECT_EQ(arrange(73, three).points.at(1), QPointF(0, 14));

    // A child wider than the space keeps its 60 and has its row to itself. The size reported is
    // then wider than the 20 offered, and its height is 10 + 4 + 10 = 24.
    const A wide = arrange(20, {{60, 10}, {10, 10}});
    EXPECT_EQ(wide.points, QList<QPointF>({{0, 0}, {0, 14}}));
    EXPECT_EQ(wide.size, QSizeF(60, 24));
}

TEST(MarqueeText, ScrollsOnlyWhenHoveredAndTooWide)
{
    EXPECT_FALSE(MarqueeText::overflows(0, 0));
    // Text up to 2 wider than its container still counts as fitting, so a rounding difference does
    // not set it moving.
    EXPECT_FALSE(MarqueeText::overflows(102, 100));
    EXPECT_TRUE(MarqueeText::overflows(102.5, 100));
    MarqueeText marquee;
    marquee.setProperty("textWidth", 260);
    marquee.setProperty("containerWidth", 120);
    EXPECT_FALSE(marquee.scrolls());
    marquee.setProperty("isHovering", true);
    EXPECT_TRUE(marquee.scrolls());
    // One pass travels 40 further than the 260 of the text, and its duration of 10000 works out at
    // 30 for each 1000.
    EXPECT_EQ(marquee.distance(), 300);
    EXPECT_EQ(marquee.passDuration(), 10000);
}

TEST(DragSource, PathRewriteAndPreview)
{
    const QString home = QStringLiteral("/home/dj");
    // The rewrite applies only below the given home directory. The same folder names under /music
    // are left alone, and an empty home leaves the path as it is.
    EXPECT_EQ(DragSource::legacyDropboxPath(home + "/Library/CloudStorage/Dropbox/Sets/a.mp3", home),
              home + "/Dropbox/Sets/a.mp3");
    EXPECT_EQ(DragSource::legacyDropboxPath("/music/Library/CloudStorage/Dropbox/a.mp3", home),
              QStringLiteral("/music/Library/CloudStorage/Dropbox/a.mp3"));
    EXPECT_EQ(DragSource::legacyDropboxPath(home + "/Music/a.mp3", QString()), home + "/Music/a.mp3");

    // Holds 18 characters; with the separator of 3 and a title of 19 the label comes to exactly 40
    // and is kept whole.
    const QString forty = QString(18, u'a');
    EXPECT_EQ(DragSource::previewLabel(forty, QString(19, u'b')).size(), 40); // 18 + 3 + 19
    // One more makes 41, so the label is cut after 40 characters and the ellipsis is added on top
    // of them.
    EXPECT_EQ(DragSource::previewLabel(forty, QString(20, u'b')), forty + " – " + QString(19, u'b') + QChar(0x2026));

    const QImage small = DragSource::makeDragPreviewImage(QStringLiteral("A – B"));
    EXPECT_GT(small.width(), 44);
    EXPECT_LE(DragSource::makeDragPreviewImage(QString(200, u'W')).width(), 300);

    DragSource source;
    // With a width of 200 a press at 100 starts a drag and one at 161 does not: the right end of
    // the row is left to other controls.
    EXPECT_TRUE(source.takesPress(100, 200));
    EXPECT_FALSE(source.takesPress(161, 200));
    // No file: the drag does nothing and the helper is never asked.
    int performed = 0;
    DragSource::setPerformer([&](QQuickItem *, const QImage &, QPointF, const QString &) { return ++performed > 0; });
    source.setFilePath(QStringLiteral("/no/such/file.mp3"));
    EXPECT_FALSE(source.startDrag(nullptr, {}));
    QTemporaryDir dir;
    // Opening for writing creates an empty file, which is enough: the drag asks for a file that
    // exists, not for its content.
    QFile(dir.filePath("a.mp3")).open(QIODevice::WriteOnly);
    source.setFilePath(dir.filePath("a.mp3"));
    EXPECT_TRUE(source.startDrag(nullptr, {10, 10}));
    // One call in total, so the attempt with the missing file never reached the performer.
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(source.isDragging());
    // The performer is set for the whole class and this one refers to a local of the test, so it
    // must be taken off before the test ends.
    DragSource::setPerformer({});
}

TEST(FileAvailability, StateMachineWithACloudClient)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.mp3"));
    QFile(local).open(QIODevice::WriteOnly);
    const QString placeholder = dir.filePath(QStringLiteral("cloud.mp3"));
    QFile(placeholder).open(QIODevice::WriteOnly);
    // The board reads this table through the callback below, so taking a path out or putting it
    // back later changes what the next poll sees. Id 2 has a path but no file, and id 4 has no
    // path.
    QHash<qint64, QString> paths {{1, local}, {2, dir.filePath(QStringLiteral("missing.mp3"))}, {3, placeholder}};
    ManualScheduler clock;
    FakeCloud cloud;
    // Both files exist on disk, so this entry is all that tells the placeholder from the local
    // file.
    cloud.statuses.insert(QFileInfo(placeholder).canonicalFilePath(), CloudStatus::notDownloaded);
    AvailabilityBoard board(
        [&](qint64 id) { return paths.contains(id) ? std::optional<QString>(paths.value(id)) : std::nullopt; }, cloud,
        clock);

    board.checkFileAvailability(1);
    EXPECT_EQ(board.availability(1), FileAvailability::local);
    board.checkFileAvailability(2);
    EXPECT_EQ(board.availability(2), FileAvailability::unknown);
    board.checkFileAvailability(4); // no path
    EXPECT_EQ(board.availability(4), FileAvailability::unknown);
    // Without a path there is nothing to fetch, so no poll may start; it would have no state to
    // end on.
    board.downloadFromCloud(4);
    EXPECT_FALSE(board.isPolling(4));

    board.checkFileAvailability(3);
    EXPECT_EQ(board.availability(3), FileAvailability::cloudOnly);
    board.downloadFromCloud(3);
    EXPECT_EQ(cloud.downloads.size(), 1);
    EXPECT_EQ(board.availability(3), FileAvailability::downloading);
    EXPECT_TRUE(board.isPolling(3));
    // One poll interval. The fake client still reports a placeholder, so the state stays and the
    // next poll is due.
    clock.advance(2000ms);
    EXPECT_EQ(board.availability(3), FileAvailability::downloading); // still a placeholder
    // The path disappears for a while: unknown, and the poll keeps running.
    const QString saved = paths.take(3);
    clock.advance(2000ms);
    EXPECT_EQ(board.availability(3), FileAvailability::unknown);
    EXPECT_TRUE(board.isPolling(3));
    paths.insert(3, saved);
    cloud.statuses.insert(QFileInfo(placeholder).canonicalFilePath(), CloudStatus::downloaded);
    clock.advance(2000ms);
    // The poll sees both the restored path and the finished download. Reaching local ends the
    // polling, and the empty clock shows that no timer was left behind.
    EXPECT_EQ(board.availability(3), FileAvailability::local);
    EXPECT_FALSE(board.isPolling(3));
    EXPECT_EQ(clock.pendingCount(), 0u);

    // Leaving the view stops polling and keeps the state.
    cloud.statuses.insert(QFileInfo(placeholder).canonicalFilePath(), CloudStatus::notDownloaded);
    board.checkFileAvailability(3);
    EXPECT_EQ(board.availability(3), FileAvailability::cloudOnly);
    board.downloadFromCloud(3);
    // Stopping cancels the timer without asking for the state again, so it still reads downloading
    // although nobody is watching.
    board.stopPolling(3);
    EXPECT_EQ(board.availability(3), FileAvailability::downloading);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(FileAvailability, TopVotesRowsKeepTheirStateWhenResorted)
{
    ConsoleRig rig;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.mp3"));
    QFile(file).open(QIODevice::WriteOnly);
    Track track;
    track.id = 10;
    track.folderPath = file;
    rig.make();
    // Only request 1 is matched to this track, so the two rows get different states and a mix-up
    // between them would show.
    rig.session->setCachedTracks({track});
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::pending, 5), makeRequest(2, RequestStatus::pending, 3)});
    CompactTopVotesTab tab;
    NoCloudFileProvider none;
    tab.setServices(rig.scheduler.get(), &none);
    rig.handTo(tab);
    // A row's file is checked when the row appears, so both have to appear before their states can
    // be read.
    tab.rowAppeared(1);
    tab.rowAppeared(2);
    EXPECT_EQ(tab.rows()->data(tab.rows()->index(0), RequestRowsModel::AvailabilityRole).toString(), QStringLiteral("local"));
    EXPECT_EQ(tab.rows()->data(tab.rows()->index(1), RequestRowsModel::AvailabilityRole).toString(), QStringLiteral("unknown"));
    // Request 2 goes from 3 to 9 votes and passes request 1, which moves from row 0 to row 1. No
    // row appears again, so "local" in row 1 means the state is kept by request id and not by
    // position.
    rig.requestStore->setRequests({makeRequest(1, RequestStatus::pending, 5), makeRequest(2, RequestStatus::pending, 9)});
    EXPECT_EQ(tab.rows()->data(tab.rows()->index(1), RequestRowsModel::RequestIdRole).toLongLong(), 1);
    EXPECT_EQ(tab.rows()->data(tab.rows()->index(1), RequestRowsModel::AvailabilityRole).toString(), QStringLiteral("local"));
}
