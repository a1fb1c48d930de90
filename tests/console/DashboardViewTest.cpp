// The dashboard: its states, cards, QR card and notification banners.

#include "ConsoleFakes.h"
#include "FakeLiveServer.h"
#include "common/Waits.h"

#include "console/DashboardQRCard.h"
#include "console/DashboardView.h"
#include "console/NowPlayingBar.h"
#include "console/StatsCardsView.h"
#include "console/VoteOnlyBanner.h"
#include "console/NotificationBannerView.h"
#include "console/RecentRequestsView.h"
#include "model/EventLinks.h"
#include "model/LocalizedString.h"
#include "ui/SaveFile.h"
#include "platform/QRCodeImage.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace jukora;
using namespace jukora::console;
using namespace jukora::console::test;

namespace {

// Builds an event with isActive set, the flag the dashboard needs before it shows its event state.
// Tests pass a different id where the view under test reacts to a change of event, as the QR image
// does.
DJEvent activeEvent(const QString &id = QStringLiteral("evt1"))
{
    DJEvent event;
    event.id = id;
    event.eventName = QStringLiteral("Sommerfest");
    event.isActive = true;
    return event;
}

// Notices that answer after a delay on the clock.
class WaitingNotificationsApi : public NotificationsApi {
public:
    // Not owned. While this is null or delay is zero, markNotificationRead answers without
    // suspending, so a test that does not care about timing sets neither.
    ManualScheduler *clock = nullptr;
    std::chrono::milliseconds delay {0};
    DJNotificationsResponse response;
    ApiStatus markResult = Done {};
    // Ids in call order, noted before any delay, so a test can see that a call went out while its
    // answer is still due.
    QList<qint64> marked;
    int fetches = 0;

    QCoro::Task<ApiResult<DJNotificationsResponse>> fetchNotifications() override
    {
        ++fetches;
        // Answers at once with a copy. Marking a notice as read does not touch response, so a
        // later fetch gives the same list with the same read flags.
        co_return response;
    }
    QCoro::Task<ApiStatus> markNotificationRead(qint64 id) override
    {
        marked << id;
        // With a delay the coroutine resumes only when the test advances the clock. markResult is
        // read after that, so a value set during the wait is the one returned.
        if (clock && delay.count() > 0)
            co_await SchedulerDelay(*clock, delay);
        co_return markResult;
    }
};

// The url has three distinct states: no value (the default), an empty string and an address. The
// banner tests use all three, because the first two must both end up without a download link.
DJNotification notice(qint64 id, const char *severity, bool isRead = false, std::optional<QString> url = {})
{
    DJNotification n;
    n.id = id;
    n.severity = QString::fromUtf8(severity);
    n.isRead = isRead;
    n.title = QStringLiteral("Notice %1").arg(id);
    n.actionUrl = std::move(url);
    return n;
}

// Keeps the order of banners(), so comparing the result checks both which notices are shown and
// their sequence.
QList<qint64> bannerIds(const NotificationBannerView &view)
{
    QList<qint64> ids;
    for (const QVariant &banner : view.banners())
        ids << banner.toMap().value(QStringLiteral("id")).toLongLong();
    return ids;
}

} // namespace

TEST(DashboardView, StateFollowsConnectingAndTheActiveEvent)
{
    ConsoleRig rig;
    rig.make();
    DashboardView view;
    rig.handTo(view);
    EXPECT_EQ(view.state(), QStringLiteral("noEvent"));
    EXPECT_TRUE(view.connectionError().isEmpty());

    // A loaded event that is not active counts as no event. Only the second setEvent, with the
    // flag on, moves the state to "event".
    DJEvent offline = activeEvent();
    offline.isActive = false;
    rig.session->setEvent(offline);
    EXPECT_EQ(view.state(), QStringLiteral("noEvent"));
    rig.session->setEvent(activeEvent());
    EXPECT_EQ(view.state(), QStringLiteral("event"));

    // A failed confirm shows in the event state as well.
    rig.api.failures.insert(5, APIError::serverError(500));
    // waitFor runs the event loop until the confirm has finished, so the 500 set for request 5 is
    // already in connectionError() when the checks read it.
    QCoro::waitFor(rig.requests->confirmRequest(makeRequest(5)));
    EXPECT_EQ(view.state(), QStringLiteral("event"));
    EXPECT_FALSE(view.connectionError().isEmpty());

    // Connecting wins even with an active event loaded.
    rig.api.health = [] { return ApiResult<bool>(APIError::serverError(503)); };
    // The returned task is not waited for, because the check below needs the connect still under
    // way. Waiting here would let the 503 end it first.
    rig.session->connectToEvent();
    EXPECT_EQ(view.state(), QStringLiteral("connecting"));

    view.openEvents();
    EXPECT_EQ(rig.navigation->selectedNavigation(), NavigationItem::events);
}

// A connect whose calls get no answer says after a few seconds that the
// server is not answering and that it keeps trying; the line goes with the
// connect, and the next connect starts its own clock.
TEST(DashboardView, ASlowConnectSaysTheServerIsNotAnswering)
{
    ConsoleRig rig;
    rig.make();
    DashboardView view;
    // The view measures its wait on the rig's manual clock, so kSlowConnect passes only when the
    // test advances it and no real time is spent.
    view.setScheduler(rig.scheduler.get());
    rig.handTo(view);
    // The service holds every reply longer than the view waits.
    rig.api.replyDelay = 3 * DashboardView::kSlowConnect;
    rig.session->connectToEvent();
    ASSERT_EQ(view.state(), QStringLiteral("connecting"));
    // One millisecond short of the limit, then exactly on it: the line has to appear at
    // kSlowConnect itself. The reply is held for three times that, so the connect is still open at
    // both checks.
    rig.scheduler->advance(DashboardView::kSlowConnect - std::chrono::milliseconds(1));
    EXPECT_FALSE(view.connectingSlowly());
    rig.scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view.connectingSlowly());
    EXPECT_EQ(view.state(), QStringLiteral("connecting"));

    // The service answers: the connect ends, and the line with it.
    rig.api.replyDelay = std::chrono::milliseconds(0);
    // Ten periods reach well past the three for which the first reply was held, so the connect can
    // finish within this single advance.
    rig.scheduler->advance(10 * DashboardView::kSlowConnect);
    ASSERT_NE(view.state(), QStringLiteral("connecting"));
    EXPECT_FALSE(view.connectingSlowly());

    // A quick connect never shows it.
    rig.api.replyDelay = std::chrono::milliseconds(100);
    rig.session->connectToEvent();
    ASSERT_EQ(view.state(), QStringLiteral("connecting"));
    rig.scheduler->advance(10 * DashboardView::kSlowConnect);
    EXPECT_NE(view.state(), QStringLiteral("connecting"));
    EXPECT_FALSE(view.connectingSlowly());
    // Time goes on after the quick connect has ended. A timer left running from that connect would
    // fire here and show the line with nothing connecting.
    rig.scheduler->advance(10 * DashboardView::kSlowConnect);
    EXPECT_FALSE(view.connectingSlowly());
}

// The connected event's live channel goes down (the service stopped): once
// it has been down kSlowConnect the dashboard says the server does not answer
// and that it keeps trying, until the channel is back; a channel closed with
// the event (signed out of it) says nothing.
TEST(DashboardView, AChannelDownAWhileSaysTheServerDoesNotAnswerUntilItIsBack)
{
    using Kind = live::ConnectionState::Kind;
    // An Engine.IO open packet: the leading 0 is the packet type and the JSON holds the handshake.
    // The ping times are in milliseconds, so a whole minute passes before a missing ping could
    // close the channel and disturb the test.
    const QString openPacket
        = QStringLiteral(R"(0{"sid":"s1","upgrades":[],"pingInterval":60000,"pingTimeout":60000})");
    // A real socket server, so two kinds of time run here: network events need the Qt event loop
    // to turn, while the view's wait moves only with the rig's scheduler.
    live::test::FakeLiveServer server;
    ConsoleRig rig;
    rig.make();
    DashboardView view;
    view.setScheduler(rig.scheduler.get());
    rig.handTo(view);
    ASSERT_EQ(view.webSocket(), rig.webSocket.get());
    QCoro::waitFor(rig.session->connectToEvent());
    ASSERT_TRUE(rig.session->isAuthenticated());
    // Completes the handshake for a client that has already reached the server: first the
    // Engine.IO open packet, then "40", a Socket.IO connect inside an Engine.IO message. It must
    // run after waitForClients and returns false if the channel is not connected before the
    // give-up time.
    const auto join = [&] {
        server.send(openPacket);
        server.send(QStringLiteral("40"));
        return QTest::qWaitFor([&] { return rig.webSocket->state().is(Kind::connected); }, jukora::test::kGiveUpMs);
    };
    rig.webSocket->open(server.baseUrl(), QStringLiteral("evt1"));
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(join());
    // With the channel up, even twice the limit shows nothing, so the line depends on the loss of
    // the channel and not on time since the connect.
    rig.scheduler->advance(2 * DashboardView::kSlowConnect);
    EXPECT_FALSE(view.connectionDown());

    // The service goes away: the channel keeps reconnecting meanwhile.
    server.client().socket->abort();
    // The channel must have noticed the loss before the clock moves. Advancing earlier would spend
    // the time while the view still takes the channel for connected, and the exact limit checked
    // below would no longer fit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.webSocket->state().is(Kind::connected); }, jukora::test::kGiveUpMs));
    rig.scheduler->advance(DashboardView::kSlowConnect - std::chrono::milliseconds(1));
    EXPECT_FALSE(view.connectionDown());
    rig.scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view.connectionDown());
    // The two lines exclude each other here: a lost channel of a connected event is not a slow
    // connect.
    EXPECT_FALSE(view.connectingSlowly());

    // Back again.
    ASSERT_TRUE(server.waitForClients(2));
    // The handshake is needed again for the new socket. The line goes as soon as the channel is
    // connected, without any advance of the clock.
    ASSERT_TRUE(join());
    EXPECT_FALSE(view.connectionDown());

    // Down, but back before the wait is over: no line.
    server.client().socket->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.webSocket->state().is(Kind::connected); }, jukora::test::kGiveUpMs));
    // Half the limit passes while the channel is down, so a wait has started but is not over when
    // the client comes back.
    rig.scheduler->advance(DashboardView::kSlowConnect / 2);
    ASSERT_TRUE(server.waitForClients(3));
    ASSERT_TRUE(join());
    // A wait left over from the drop would end half a period into this advance. That the line
    // stays away shows the reconnect cancelled it.
    rig.scheduler->advance(2 * DashboardView::kSlowConnect);
    EXPECT_FALSE(view.connectionDown());

    // The event left: its channel closes, and nothing is said.
    rig.session->disconnectFromEvent();
    rig.scheduler->advance(2 * DashboardView::kSlowConnect);
    EXPECT_FALSE(view.connectionDown());
}

// Votes are counted from messages that fit the current title. Of the six below only 1 and 2 count:
// 3 has the right text but is an ordinary message, 4 has a skin tone on the thumb, 5 has the thumb
// after the title and 6 differs in case.
TEST(DashboardView, NowPlayingAndVotesFromTheMessages)
{
    ConsoleRig rig;
    rig.make();
    DashboardView view;
    rig.handTo(view);
    DJEvent event = activeEvent();
    event.nowPlaying = NowPlayingInfo {QStringLiteral("Summer"), QString(), QString()};
    rig.session->setEvent(event);
    rig.messageStore->setMessages({
        makeMessage(1, QStringLiteral("👍 Summer"), QStringLiteral("track_vote")),
        makeMessage(2, QStringLiteral("👎 Summer"), QStringLiteral("track_vote")),
        makeMessage(3, QStringLiteral("👍 Summer"), QStringLiteral("message")),
        makeMessage(4, QStringLiteral("👍🏻 Summer"), QStringLiteral("track_vote")),
        makeMessage(5, QStringLiteral("Summer 👍"), QStringLiteral("track_vote")),
        makeMessage(6, QStringLiteral("👍 summer"), QStringLiteral("track_vote")),
    });
    EXPECT_TRUE(view.hasNowPlaying());
    EXPECT_EQ(view.nowPlayingTitle(), QStringLiteral("Summer"));
    EXPECT_EQ(view.upVotes(), 1);
    EXPECT_EQ(view.downVotes(), 1);

    // The track information is still there, only its title is empty. The same messages then give
    // no votes, so an empty title must not match them.
    event.nowPlaying->trackTitle.clear();
    rig.session->setEvent(event);
    EXPECT_EQ(view.upVotes(), 0);
    EXPECT_EQ(view.downVotes(), 0);

    // One count above zero is enough to show both; only 0 and 0 hides them.
    EXPECT_FALSE(NowPlayingBar::showsVoteCounts(0, 0));
    EXPECT_TRUE(NowPlayingBar::showsVoteCounts(0, 2));
    EXPECT_TRUE(NowPlayingBar::showsVoteCounts(1, 0));
}

// The confirmed count is left unset on purpose of the check: its card still appears, with 0, in
// second place.
TEST(DashboardView, StatsCardsInOrder)
{
    StatsCardsView cards;
    cards.setProperty("pendingCount", 3);
    cards.setProperty("playedCount", 12);
    cards.setProperty("guestCount", 7);
    QStringList shown;
    for (const QVariant &card : cards.cards()) {
        const QVariantMap map = card.toMap();
        // Each card becomes one string of key, value, icon and colour, so a single list comparison
        // covers the content and the order of the cards.
        shown << map.value("titleKey").toString() + QLatin1Char('=') + map.value("value").toString() + QLatin1Char(' ')
                + map.value("icon").toString() + QLatin1Char(' ') + map.value("color").toString();
    }
    EXPECT_EQ(shown, QStringList({"status_pending=3 clock orange", "status_confirmed=0 checkmark.circle green",
                                  "status_played=12 play.circle blue", "stats_guests=7 person.2 purple"}));
}

TEST(DashboardView, VoteOnlyBannerRules)
{
    // The mode is chosen in this order: voteOnly gives "active" whatever the threshold, then a
    // threshold above zero gives "threshold", and otherwise it is "none". The limit itself counts
    // as reached: with 50, 49 guests are too few and 50 are enough. A threshold of 0 or -1 is
    // never reached, even with 50 guests.
    const struct {
        bool voteOnly;
        qint64 threshold;
        qint64 guests;
        QString mode;
        bool reached;
    } cases[] = {
        {true, 0, 10, "active", false},
        {true, 50, 42, "active", false},
        {false, 50, 49, "threshold", false},
        {false, 50, 50, "threshold", true},
        {false, 0, 50, "none", false},
        {false, -1, 50, "none", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode.toStdString() + " " + std::to_string(c.threshold) + " " + std::to_string(c.guests));
        // A new rig for each case keeps saved events and guest counts from leaking into the next
        // one.
        ConsoleRig rig;
        EventPreferences prefs;
        prefs.voteOnlyMode = c.voteOnly;
        prefs.voteOnlyThreshold = c.threshold;
        // Saved before make(), so the preferences are already in the store when the rig's objects
        // and the banner read them.
        SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)}, rig.preferences.store());
        rig.make();
        rig.session->setGuestCount(c.guests);
        VoteOnlyBanner banner;
        rig.handTo(banner);
        EXPECT_EQ(banner.mode(), c.mode);
        EXPECT_EQ(banner.guestCount(), c.guests);
        EXPECT_EQ(banner.thresholdReached(), c.reached);
    }
    // No active event id: the defaults, whatever is saved.
    ConsoleRig rig;
    EventPreferences prefs;
    prefs.voteOnlyMode = true;
    // The saved event has an empty id just like the active one, so a plain lookup by id would find
    // it and give "active". The expected "none" shows that an empty active id is not looked up.
    SavedEvent::saveAll({makeSavedEvent(QString(), prefs)}, rig.preferences.store());
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.activeEventId.clear();
    rig.make(settings);
    VoteOnlyBanner banner;
    rig.handTo(banner);
    EXPECT_EQ(banner.mode(), QStringLiteral("none"));
}

TEST(DashboardView, RecentRequestsShowTheFiveMostVotedPending)
{
    ConsoleRig rig;
    rig.make();
    RecentRequestsView card;
    rig.handTo(card);
    EXPECT_EQ(card.rows()->count(), 0);
    // The ids run from 1 to 7 in this order, so sorting by votes gives ids 5, 2, 1, 6, 7 with 12,
    // 9, 5, 3, 3 votes. The requests with 1 and 0 votes fall off the end, and the confirmed one
    // with 50 is left out despite its votes.
    const qint64 votes[] = {5, 9, 1, 0, 12, 3, 3};
    QList<MusicRequest> list;
    for (qint64 i = 0; i < 7; ++i)
        list << makeRequest(i + 1, RequestStatus::pending, votes[i]);
    list << makeRequest(20, RequestStatus::confirmed, 50);
    rig.requestStore->setRequests(list);
    QList<qint64> shownVotes;
    QList<qint64> shownIds;
    for (const RequestRowFields &row : card.rows()->rows()) {
        shownVotes << row.request.voteCount;
        shownIds << row.request.id;
    }
    EXPECT_EQ(shownVotes, QList<qint64>({12, 9, 5, 3, 3}));
    // Requests 6 and 7 both have 3 votes and must keep their order from the store, so rows with
    // equal votes do not swap places.
    EXPECT_EQ(shownIds.mid(3), QList<qint64>({6, 7}));
    card.showAllRequests();
    EXPECT_EQ(rig.navigation->selectedNavigation(), NavigationItem::requests);
}

TEST(DashboardQRCard, LinkImageAndCopy)
{
    ConsoleRig rig;
    rig.api.baseUrl = QStringLiteral("http://127.0.0.1:8080");
    rig.make();
    DashboardQRCard card;
    card.setScheduler(rig.scheduler.get());
    rig.handTo(card);
    EXPECT_FALSE(card.hasEvent());
    EXPECT_FALSE(card.hasQRImage());

    rig.session->setEvent(activeEvent(QStringLiteral("party-1")));
    EXPECT_EQ(card.guestPageURL(), QStringLiteral("http://127.0.0.1:8080/party-1"));
    EXPECT_TRUE(card.linkIsURL());
    ASSERT_TRUE(card.hasQRImage());
    const QImage first = card.qrImage();
    EXPECT_EQ(first, platform::makeQRCodeImage(QStringLiteral("http://127.0.0.1:8080/party-1"), 10));
    // The width has to be a whole multiple of the 10 passed to makeQRCodeImage, as a scaled or
    // unevenly cropped image would not be.
    EXPECT_EQ(first.width() % 10, 0);

    // Another server (a new server mode) changes the link at once, the image only with a new event id.
    rig.api.baseUrl = QStringLiteral("http://10.0.0.2:9000/");
    // The base address now ends in a slash, yet the link has only one slash before the id: the
    // join must not double it.
    EXPECT_EQ(card.guestPageURL(), QStringLiteral("http://10.0.0.2:9000/party-1"));
    EXPECT_EQ(card.qrImage(), first);
    rig.session->setEvent(activeEvent(QStringLiteral("party-2")));
    EXPECT_EQ(card.qrImage(), platform::makeQRCodeImage(QStringLiteral("http://10.0.0.2:9000/party-2"), 10));

    // The first press is at 0 ms and the second at 1500 ms. At 2000 ms the flag must be off again;
    // had the second press started a new period, it would still be on.
    card.copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://10.0.0.2:9000/party-2"));
    EXPECT_TRUE(card.copied());
    rig.scheduler->advance(1500ms);
    card.copyLink(); // a second press does not extend the first period
    rig.scheduler->advance(500ms);
    EXPECT_FALSE(card.copied());
}

TEST(DashboardQRCard, ProposedFileNameAndSaving)
{
    const QByteArray oldTz = qgetenv("TZ");
    // The Etc zones have their sign reversed, so GMT-2 is two hours ahead of UTC. 23:30 UTC on
    // June 20 is then 01:30 on June 21, which is why the file name carries the local day and not
    // the one in the timestamp.
    qputenv("TZ", "Etc/GMT-2"); // UTC+2
    tzset();
    EXPECT_EQ(DashboardQRCard::proposedFileName(QStringLiteral("Sommerfest"), QStringLiteral("2026-06-20T23:30:00Z")),
              QStringLiteral("Jukora-QR-Sommerfest-2026-06-21.png"));
    // A null value means TZ was not set at all, which is different from set but empty. The process
    // environment is shared with other tests, so each case is put back as it was.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // The C library reads TZ again only through this call, so changing the variable alone could
    // leave the test zone in force.
    tzset();
    EXPECT_EQ(DashboardQRCard::proposedFileName(QStringLiteral("Sommerfest"), std::nullopt),
              QStringLiteral("Jukora-QR-Sommerfest.png"));
    // A start time with fractional seconds is not taken as a date here, so the name goes without
    // one, just as with no start time.
    EXPECT_EQ(DashboardQRCard::proposedFileName(QStringLiteral("Sommerfest"), QStringLiteral("2026-06-20T23:30:00.000Z")),
              QStringLiteral("Jukora-QR-Sommerfest.png"));
    // The slash and the colon become underscores, since the event name is free text and a slash
    // would otherwise name a folder.
    EXPECT_EQ(DashboardQRCard::proposedFileName(QStringLiteral("A/B:C"), QString()), QStringLiteral("Jukora-QR-A_B_C.png"));

    ConsoleRig rig;
    rig.make();
    DashboardQRCard card;
    rig.handTo(card);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    // No event, no code: nothing is written, and the dialog hears so.
    ASSERT_TRUE(card.qrImage().isNull());
    EXPECT_FALSE(card.writeQRCodePNG(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(QFileInfo::exists(path));
    rig.session->setEvent(activeEvent());
    EXPECT_TRUE(card.writeQRCodePNG(QUrl::fromLocalFile(path))) << "the dialog hears it was written";
    EXPECT_FALSE(card.saveFailed());
    EXPECT_EQ(card.saveMessage(), ui::savedWhereText(path)) << "the card says where it wrote";
    // Image equality also depends on the pixel format, and a PNG may load in another one than it
    // was written from. The conversion leaves only the pixels to compare.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_Grayscale8), card.qrImage());

    // The code shown when Save was pressed is the one written, even when the
    // event changed while the dialog was open; a typed name without ".png"
    // goes into a folder that is made on the way.
    ASSERT_TRUE(card.beginSave());
    const QImage atPress = card.qrImage();
    DJEvent other = activeEvent();
    other.id = QStringLiteral("another-event");
    rig.session->setEvent(other);
    ASSERT_NE(card.qrImage(), atPress);
    // This URL is built from a bare path and has no file scheme, unlike the ones above, so writing
    // must accept both forms.
    EXPECT_TRUE(card.writeQRCodePNG(QUrl(dir.filePath(QStringLiteral("missing/folder/qr")))));
    EXPECT_FALSE(card.saveFailed()) << card.saveMessage().toStdString();
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("missing/folder/qr.png"))).convertToFormat(QImage::Format_Grayscale8), atPress);

    // A file where the folder should be: the reason in the interface language.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. A folder of that name can then not be made.
    QFile(blocker).open(QIODevice::WriteOnly);
    EXPECT_FALSE(card.writeQRCodePNG(QUrl::fromLocalFile(blocker + QStringLiteral("/qr.png"))));
    EXPECT_TRUE(card.saveFailed());
    // Three texts are nested: the card's failure message holds the folder error, which holds the
    // blocker's path and the reason, and the reason names the path once more.
    EXPECT_EQ(card.saveMessage(),
              localizedString(QStringLiteral("dashboard_qr_save_failed"))
                  .arg(localizedString(QStringLiteral("save_error_folder"))
                           .arg(blocker, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(blocker))));
}

TEST(NotificationBannerView, ShowsUnreadWarningsAndErrorsAndHidesClosedOnes)
{
    ConsoleRig rig;
    WaitingNotificationsApi api;
    api.clock = rig.scheduler.get();
    // Shown are 1, 5, 6 and 7. Notice 2 is already read, 3 is only info, and 4 is left out because
    // the severity is compared with its case, so "Error" is not "error".
    api.response.notifications = {notice(1, "warning"), notice(2, "error", true), notice(3, "info"),
                                  notice(4, "Error"), notice(5, "error", false, QStringLiteral("https://jukora.app/dl")),
                                  notice(6, "error", false, QStringLiteral("file:///etc/passwd")),
                                  notice(7, "warning", false, QString())};
    NotificationStore store(api);
    NotificationBannerView view;
    view.setStore(&store);
    QCoro::waitFor(store.fetch());
    EXPECT_EQ(bannerIds(view), QList<qint64>({1, 5, 6, 7}));
    const QVariantList banners = view.banners();
    EXPECT_EQ(banners[0].toMap().value("icon").toString(), QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(banners[1].toMap().value("icon").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(banners[1].toMap().value("downloadUrl").toString(), QStringLiteral("https://jukora.app/dl"));
    // Notice 6 is still shown, but its file link is not passed on. The empty address of notice 7
    // gives the same result: a banner without a link.
    EXPECT_TRUE(banners[2].toMap().value("downloadUrl").toString().isEmpty());
    EXPECT_TRUE(banners[3].toMap().value("downloadUrl").toString().isEmpty());

    // The banner stays until the service answered, then goes even on a failure.
    api.delay = 200ms;
    api.markResult = APIError::serverError(500);
    view.dismiss(1);
    // The call has gone out by the time dismiss() returns, while its answer is still 200 ms away.
    EXPECT_EQ(api.marked, QList<qint64>({1}));
    EXPECT_EQ(bannerIds(view), QList<qint64>({1, 5, 6, 7}));
    rig.scheduler->advance(200ms);
    EXPECT_EQ(bannerIds(view), QList<qint64>({5, 6, 7}));

    // A new banner view shows the still unread notice again.
    NotificationBannerView fresh;
    fresh.setStore(&store);
    EXPECT_EQ(bannerIds(fresh), QList<qint64>({1, 5, 6, 7}));
}

// The web service words its automatic-ban notice in English only; a banner
// shows it in the interface language, with the pause's length in its form.
// Any other notice, or one worded otherwise, is shown as it came.
TEST(NotificationBannerView, TheServicesAutomaticBanNoticeReadsInTheInterfaceLanguage)
{
    ConsoleRig rig;
    // The type and the message vary while the rest stays fixed, so a case shows which of the two
    // decides whether the notice is reworded.
    const auto autoBan = [](const char *message, const char *type = "auto_ban") {
        DJNotification n = notice(1, "warning");
        n.type = QString::fromLatin1(type);
        n.title = QStringLiteral("Guest banned automatically");
        n.message = QString::fromUtf8(message);
        return n;
    };
    struct Case {
        const char *name;
        const char *language;
        DJNotification notice;
        NotificationBannerView::ShownNotice shown;
    };
    // The pause length picks the form: 10 gives "Minuten" and 1 gives "Minute", and the English
    // text is corrected from "1 minutes" to "1 minute" too. If either the type or the wording does
    // not fit, title and message both stay as they came, so a notice is not half translated.
    const Case cases[] = {
        {"messages, German", "de", autoBan("A guest device sent too many messages and is banned for 10 minutes."),
         {"Gast automatisch gesperrt", "Ein Gast-Gerät hat zu viele Nachrichten gesendet und ist für 10 Minuten gesperrt."}},
        {"requests, one minute, German", "de", autoBan("A guest device sent too many requests and is banned for 1 minutes."),
         {"Gast automatisch gesperrt", "Ein Gast-Gerät hat zu viele Wünsche gesendet und ist für 1 Minute gesperrt."}},
        {"requests, English", "en", autoBan("A guest device sent too many requests and is banned for 1 minutes."),
         {"Guest banned automatically", "A guest device sent too many requests and is banned for 1 minute."}},
        {"worded otherwise", "de", autoBan("Ein Gerät ist gesperrt."), {"Guest banned automatically", "Ein Gerät ist gesperrt."}},
        {"another kind", "de", autoBan("A guest device sent too many messages and is banned for 10 minutes.", "news"),
         {"Guest banned automatically", "A guest device sent too many messages and is banned for 10 minutes."}},
    };
    for (const Case &c : cases) {
        AppSettings settings = AppSettings::defaults();
        settings.language = QString::fromLatin1(c.language);
        // shownNotice() takes no language, so the rig has to be made again with the case's
        // settings before the text is asked for.
        rig.make(settings);
        EXPECT_EQ(NotificationBannerView::shownNotice(c.notice), c.shown) << c.name;
    }

    // The banner itself, and again after a change of language.
    AppSettings english = AppSettings::defaults();
    english.language = QStringLiteral("en");
    rig.make(english);
    WaitingNotificationsApi api;
    api.response.notifications = {cases[0].notice};
    NotificationStore store(api);
    NotificationBannerView view;
    view.setStore(&store);
    QCoro::waitFor(store.fetch());
    EXPECT_EQ(view.banners().first().toMap().value("title").toString(), QStringLiteral("Guest banned automatically"));
    AppSettings german = AppSettings::defaults();
    german.language = QStringLiteral("de");
    rig.make(german);
    // The store is not fetched again: the German title comes from the notice the view already has,
    // worded anew by this call.
    view.reword();
    EXPECT_EQ(view.banners().first().toMap().value("title").toString(), QStringLiteral("Gast automatisch gesperrt"));
}

TEST(DashboardView, AppearingFetchesTheNotificationsOnce)
{
    ConsoleRig rig;
    rig.make();
    WaitingNotificationsApi api;
    NotificationStore notifications(api);
    DashboardView view;
    rig.handTo(view);
    // The count below covers the whole sequence, so setting the store and appeared() together may
    // cause just one fetch.
    view.setNotificationStore(&notifications);
    view.appeared();
    rig.session->setEvent(activeEvent()); // switching states fetches nothing more
    EXPECT_EQ(api.fetches, 1);
}

TEST(DashboardQRCard, VenueModeHandsOutThePublicAddress)
{
    ConsoleRig rig;
    rig.api.baseUrl = QStringLiteral("http://127.0.0.1:8080");
    rig.make();
    DashboardQRCard card;
    card.setScheduler(rig.scheduler.get());
    rig.handTo(card);
    rig.session->setEvent(activeEvent(QStringLiteral("party-1")));
    // The app's own address is loopback: phones cannot open it, the card warns.
    EXPECT_TRUE(card.linkIsLoopback());

    // The service's public address for this run: every guest link, the QR code
    // included, uses it; the app's requests still go to loopback.
    setGuestBaseUrl(QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("http://192.168.1.20:8080"));
    // The guest address outlives the rig, so the guard clears it even when a check ends the test
    // early. Otherwise later tests would build their links from it.
    const auto restore = qScopeGuard([] { setGuestBaseUrl(QString(), QString()); });
    // The QR image is redrawn only for a new event id, so the event has to change before the image
    // can show the new address.
    rig.session->setEvent(activeEvent(QStringLiteral("party-2")));
    EXPECT_EQ(card.guestPageURL(), QStringLiteral("http://192.168.1.20:8080/party-2"));
    EXPECT_FALSE(card.linkIsLoopback());
    EXPECT_EQ(card.qrImage(), platform::makeQRCodeImage(QStringLiteral("http://192.168.1.20:8080/party-2"), 10));
    // The DJ page link follows the same replacement, with its own path between the address and the
    // event id.
    EXPECT_EQ(eventPageLink(rig.session->serverBaseUrl(), QStringLiteral("party-2"), u"/dj/"),
              QStringLiteral("http://192.168.1.20:8080/dj/party-2"));
    EXPECT_EQ(rig.session->serverBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
    // Another server keeps its own address.
    EXPECT_EQ(guestBaseUrl(QStringLiteral("https://jukora.example")), QStringLiteral("https://jukora.example"));

    // The whole 127 range counts as loopback, as do localhost and the IPv6 form. 127.example.com
    // is a host name that merely starts with the same digits, and an address in the local network
    // can be reached by phones, so both give false.
    for (const auto &[link, loopback] : std::initializer_list<std::pair<const char *, bool>> {
             {"http://127.0.0.1:8080/e", true}, {"http://127.1.2.3/e", true}, {"http://localhost:8080/e", true},
             {"http://[::1]:8080/e", true}, {"http://192.168.1.20:8080/e", false}, {"http://127.example.com/e", false},
             {"https://jukora.example/e", false}}) {
        EXPECT_EQ(isLoopbackLink(QString::fromLatin1(link)), loopback) << link;
    }
}
