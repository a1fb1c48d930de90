// The sidebar header's states, the compact-window toggle, and the guide's
// strip and panel.

#include "app/SidebarHeaderView.h"
#include "app/GuideMiniBadge.h"
#include "app/OnboardingGuidePanel.h"
#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "live/LiveObjectsRig.h"
#include "live/MessageDesk.h"
#include "live/MessageStore.h"
#include "live/RequestStore.h"
#include "live/WebSocketManager.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <QNetworkReply>

#include <QSignalSpy>

#include <QWindow>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;

namespace {

// Opens and closes a plain window titled like the compact window.
class FakeWindows : public WindowActions {
public:
    // A real window and not a flag, because the header is expected to notice it being shown or
    // closed without going through this class.
    QWindow window;
    // Each request in the order it came, such as "open compact-dj", so a test can tell that the
    // header asked and with which id.
    QStringList calls;
    FakeWindows() { window.setTitle(QString::fromLatin1(kCompactWindowTitle)); }
    void openWindow(const QString &id) override
    {
        calls << "open " + id;
        window.show();
    }
    void dismissWindow(const QString &id) override
    {
        calls << "dismiss " + id;
        // The id is only recorded; any id closes the same window. Closing hides the QWindow but
        // does not destroy it, so it can be shown again.
        window.close();
    }
};

// Activity and track are independent, which allows an offline event that still carries a track.
DJEvent event(bool active, std::optional<NowPlayingInfo> playing = std::nullopt)
{
    DJEvent e;
    e.id = QStringLiteral("evt1");
    e.eventName = QStringLiteral("Sommerfest");
    e.isActive = active;
    e.nowPlaying = playing;
    return e;
}

} // namespace

// Feeds one event state after another to the session and checks what the static shownFor() derives
// from it, without a header object being involved.
TEST(SidebarHeaderView, WhatShowsPerEventState)
{
    live::test::LiveObjectsRig rig;
    rig.make();
    const AppSettings stored;
    const auto shownNow = [&rig, &stored](bool demo) {
        return SidebarHeaderView::shownFor(rig.session.get(), rig.webSocket.get(), rig.messageStore.get(), demo, stored);
    };
    struct Case {
        const char *name;
        std::optional<DJEvent> event;
        bool presence;
        bool online;
        bool nowPlaying;
        const char *artist;
    };
    const NowPlayingInfo track {QStringLiteral("Blue Monday"), QStringLiteral("New Order"), QString()};
    const NowPlayingInfo untitled {QString(), QStringLiteral("Someone"), QString()};
    const NowPlayingInfo noArtist {QStringLiteral("Blue Monday"), QString(), QString()};
    // Now playing needs both an online event and a title. The offline event has a full track and
    // shows none of it; the untitled track hides its artist "Someone" as well, so an empty artist
    // is expected there.
    const Case cases[] = {
        {"no event", std::nullopt, false, false, false, ""},
        {"nothing playing", event(true), true, true, false, ""},
        {"untitled track", event(true, untitled), true, true, false, ""},
        {"offline event playing", event(false, track), true, false, false, ""},
        {"online with track", event(true, track), true, true, true, "New Order"},
        {"no artist", event(true, noArtist), true, true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session is shared by all cases, and each one replaces the event wholly; std::nullopt
        // takes it away.
        rig.session->setEvent(c.event);
        const auto shown = shownNow(false);
        EXPECT_EQ(shown.hasEvent, c.presence);
        EXPECT_EQ(shown.isEventOnline, c.online); // an offline event shows no guest count
        EXPECT_EQ(shown.showsNowPlaying, c.nowPlaying);
        EXPECT_EQ(shown.nowPlayingArtist, QString::fromLatin1(c.artist));
        EXPECT_EQ(shown.eventName, c.presence ? QStringLiteral("Sommerfest") : QString());
        EXPECT_EQ(shown.connectionState, QStringLiteral("disconnected"));
    }

    // Votes of the track playing come from the guests' vote messages.
    rig.session->setEvent(event(true, track));
    // The votes are counted from the message texts: a thumb followed by the title of the track
    // playing. Two up and one down for "Blue Monday" give 2 and 1.
    rig.messageStore->setMessages({live::test::makeMessage(1, QStringLiteral("👍 Blue Monday"), QStringLiteral("track_vote")),
                              live::test::makeMessage(2, QStringLiteral("👍 Blue Monday"), QStringLiteral("track_vote")),
                              live::test::makeMessage(3, QStringLiteral("👎 Blue Monday"), QStringLiteral("track_vote"))});
    const auto voted = shownNow(true);
    EXPECT_EQ(voted.votesUp, 2);
    EXPECT_EQ(voted.votesDown, 1);
    EXPECT_TRUE(voted.isDemoActive);
}

// Right after a switch the event loaded is still the previous one until the
// new one's connect loads it: the header names the event now active and
// shows nothing of the previous one (no guests, no offline mark, no track).
TEST(SidebarHeaderView, ASwitchShowsTheNewEventNotThePreviousOne)
{
    // The loaded event is evt1 throughout. Only the active id in the settings changes, and
    // comparing the two tells whether a switch is under way.
    live::test::LiveObjectsRig rig;
    rig.make();
    const NowPlayingInfo track {QStringLiteral("Blue Monday"), QStringLiteral("New Order"), QString()};
    rig.session->setEvent(event(true, track));
    rig.session->setGuestCount(12);
    SavedEvent next;
    next.id = QStringLiteral("evt2");
    next.eventName = QStringLiteral("Winterball");
    // Holds only evt2, so "Sommerfest" can come only from the loaded event and "Winterball" only
    // from this list.
    const QList<SavedEvent> saved {next};
    AppSettings stored;
    for (const char *active : {"evt1", ""}) {
        SCOPED_TRACE(active);
        stored.activeEventId = QString::fromLatin1(active); // the event loaded, or none chosen
        // The web socket and message store may be null, in which case the header is still worked
        // out from the session and the settings.
        const auto shown = SidebarHeaderView::shownFor(rig.session.get(), nullptr, nullptr, false, stored, saved);
        EXPECT_FALSE(shown.isSwitching);
        EXPECT_EQ(shown.eventName, QStringLiteral("Sommerfest"));
        EXPECT_EQ(shown.guestTotal, 12);
        EXPECT_TRUE(shown.showsNowPlaying);
    }
    // Now the active id evt2 differs from the loaded evt1. The session still holds 12 guests and a
    // track, yet the header must give 0 guests and no track, since those belong to evt1.
    stored.activeEventId = QStringLiteral("evt2");
    const auto switching = SidebarHeaderView::shownFor(rig.session.get(), nullptr, nullptr, false, stored, saved);
    EXPECT_TRUE(switching.hasEvent);
    EXPECT_TRUE(switching.isSwitching);
    EXPECT_EQ(switching.eventName, QStringLiteral("Winterball"));
    EXPECT_FALSE(switching.isEventOnline);
    EXPECT_EQ(switching.guestTotal, 0);
    EXPECT_FALSE(switching.showsNowPlaying);
}

// The badge needs developer mode and the development server together. That server counts whether
// it is chosen by its mode or entered as the dedicated address; another dedicated address gives no
// badge.
TEST(SidebarHeaderView, DevBadgeAndConnectionStates)
{
    AppSettings settings;
    settings.serverMode = ServerMode::development;
    settings.developerModeEnabled = true;
    EXPECT_TRUE(SidebarHeaderView::shownFor(nullptr, nullptr, nullptr, false, settings).showsDevBadge);
    settings.developerModeEnabled = false;
    EXPECT_FALSE(SidebarHeaderView::shownFor(nullptr, nullptr, nullptr, false, settings).showsDevBadge);
    settings.developerModeEnabled = true;
    settings.serverMode = ServerMode::dedicated;
    settings.dedicatedServerURL = AppSettings::developmentBaseURL();
    EXPECT_TRUE(SidebarHeaderView::shownFor(nullptr, nullptr, nullptr, false, settings).showsDevBadge);
    settings.dedicatedServerURL = QStringLiteral("http://127.0.0.1:8080");
    EXPECT_FALSE(SidebarHeaderView::shownFor(nullptr, nullptr, nullptr, false, settings).showsDevBadge);

    using live::ConnectionState;
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::connected()), QStringLiteral("connected"));
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::connecting()), QStringLiteral("connecting"));
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::disconnected()), QStringLiteral("disconnected"));
    // The state is named "error" and not "failed", and the reason "x" does not become part of the
    // name.
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::failed(QStringLiteral("x"))), QStringLiteral("error"));
}

// The view follows the objects it was handed: the event, the guests, the
// votes, the server setting and the demo flag; an object let go of or gone
// no longer counts.
TEST(SidebarHeaderView, FollowsTheObjectsItHolds)
{
    live::test::LiveObjectsRig rig;
    rig.make();
    // Declared before the header, like the rig, so the objects the header points to outlive it.
    DemoDataManager demo(rig.prefs());
    SidebarHeaderView header;
    header.setSession(rig.session.get());
    header.setWebSocket(rig.webSocket.get());
    header.setMessageStore(rig.messageStore.get());
    header.setSettings(rig.settings.get());
    header.setDemo(&demo);
    // Attached only after the setters, so the count holds changes in the objects and not the
    // signals of handing them over.
    QSignalSpy shownChanged(&header, &SidebarHeaderView::shownChanged);

    rig.session->setEvent(event(true, NowPlayingInfo {QStringLiteral("Blue Monday"), QStringLiteral("New Order"), QString()}));
    EXPECT_TRUE(header.showsNowPlaying());
    rig.session->setGuestCount(42);
    EXPECT_EQ(header.guestTotal(), 42);
    rig.messageStore->setMessages({live::test::makeMessage(1, QStringLiteral("👍 Blue Monday"), QStringLiteral("track_vote"))});
    EXPECT_EQ(header.votesUp(), 1);
    rig.settings->update([](AppSettings &s) {
        s.developerModeEnabled = true;
        s.serverMode = ServerMode::development;
    });
    EXPECT_TRUE(header.showsDevBadge());
    demo.loadDemoData(DemoLists {rig.requestStore.get(), rig.messageStore.get(), {}, {}});
    EXPECT_TRUE(header.isDemoActive());
    // One signal at least for each of the five changes above: event, guests, vote, settings and
    // demo. It is a lower bound because one change may signal more than once.
    EXPECT_GE(shownChanged.size(), 5);

    // Let go of: the header shows no event and no longer follows the session.
    header.setSession(nullptr);
    EXPECT_FALSE(header.hasEvent());
    // Read after the session was let go of, since that step may itself signal. From here on a new
    // guest count must add nothing.
    const qsizetype before = shownChanged.size();
    rig.session->setGuestCount(7);
    EXPECT_EQ(shownChanged.size(), before);

    // Gone: its record is read no more (the badge follows the defaults).
    auto own = std::make_unique<SettingsStore>(rig.prefs());
    // A second store on the same preferences. The badge stays on because it reads the development
    // settings saved above.
    header.setSettings(own.get());
    EXPECT_TRUE(header.showsDevBadge());
    // Created after setSettings(), so the one signal expected below can only come from the store's
    // destruction.
    QSignalSpy settingsChanged(&header, &SidebarHeaderView::settingsChanged);
    // The header does not own the store. When it is destroyed, the header has to drop its pointer
    // by itself and report the change, or the next read would reach freed memory.
    own.reset();
    EXPECT_EQ(header.settings(), nullptr);
    EXPECT_EQ(settingsChanged.size(), 1);
    // Compared with what the defaults give and not with a fixed value, so the check holds whatever
    // the default server and developer mode are.
    EXPECT_EQ(header.showsDevBadge(), SidebarHeaderView::shownFor(nullptr, nullptr, nullptr, false, AppSettings::defaults()).showsDevBadge);
}

// The header says what the roster says beside the active event: an online
// call whose answer was lost is neither live nor offline until the service's
// list tells, and another event still live is named.
TEST(SidebarHeaderView, SaysAnUnsureOutcomeAndAnotherLiveEvent)
{
    using namespace std::chrono_literals;
    live::test::LiveObjectsRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    // The single event is answered as offline each time. When the header later says online, that
    // can therefore only come from the roster's list.
    rig.api.event = [](QString id) {
        DJEvent e = event(false);
        e.id = id;
        return webservice::ApiResult<DJEvent>(e);
    };
    // The list answer captures both flags by reference, so setting one changes what the service
    // reports from the next refresh on.
    bool evt1Live = false;
    bool evt2Live = false;
    rig.api.eventList = [&] {
        QList<DJOwnedEvent> events;
        for (const auto &[id, live] :
             {std::pair {QStringLiteral("evt1"), evt1Live}, std::pair {QStringLiteral("evt2"), evt2Live}}) {
            DJOwnedEvent e;
            e.id = id;
            e.eventName = id == QLatin1String("evt1") ? QStringLiteral("Sommerfest") : QStringLiteral("Herbstball");
            e.djName = QStringLiteral("DJ");
            e.isActive = live;
            events << e;
        }
        return webservice::ApiResult<QList<DJOwnedEvent>>(events);
    };
    rig.make();
    QCoro::waitFor(rig.roster->refresh()); // the service's events become the saved ones
    // Comes after the roster's refresh, which saves the events this connect and the later
    // savedEvent() call rely on.
    QCoro::waitFor(rig.session->connectToEvent());
    SidebarHeaderView header;
    header.setSession(rig.session.get());
    header.setSettings(rig.settings.get());
    header.setRoster(rig.roster.get());
    ASSERT_TRUE(header.hasEvent());
    EXPECT_FALSE(header.isEventOnline());
    EXPECT_FALSE(header.isLiveUnsure());
    EXPECT_TRUE(header.liveNotice().isEmpty());

    // The online call reaches the service; its answer is lost.
    rig.api.switchAnswer = [&](QString, bool) {
        // The service has gone live before the failure is returned: the event is online, but the
        // caller sees only a closed connection and cannot know it.
        evt1Live = true;
        return webservice::ApiStatus(
            webservice::TransportError {QNetworkReply::RemoteHostClosedError, QStringLiteral("closed")});
    };
    // Holds answers back by one second of the rig's scheduler, so the unsure state can be seen
    // between the lost answer and the list that settles it.
    rig.api.replyDelay = 1s;
    // Not waited for, as the time is advanced by hand below. The saved event is dereferenced
    // unchecked and must exist, which the refresh at the start sees to.
    rig.roster->goOnline(*rig.roster->savedEvent(QStringLiteral("evt1")));
    rig.scheduler->advance(1s);
    EXPECT_TRUE(header.isLiveUnsure());
    EXPECT_EQ(header.liveNotice(), webservice::ApiFailure::unsureDescription(rig.prefs()));
    // The test does not call refresh() here. The roster asks for the list itself after the lost
    // answer, and one more second brings it.
    rig.scheduler->advance(1s);
    EXPECT_FALSE(header.isLiveUnsure());
    EXPECT_TRUE(header.isEventOnline()) << "the list says live";
    EXPECT_TRUE(header.liveNotice().isEmpty());

    // Another event live beside it is named.
    evt2Live = true;
    // The reply delay still applies, so the second that follows is needed for the new list to
    // arrive.
    rig.roster->refresh();
    rig.scheduler->advance(1s);
    EXPECT_EQ(header.liveNotice(),
              localizedString(QStringLiteral("event_still_live_notice"), rig.prefs()).arg("Herbstball"));
}

// Drives the compact window both through the header's toggle and behind its back, and expects the
// open state to follow the window itself.
TEST(SidebarHeaderView, CompactToggleFollowsTheWindow)
{
    FakeWindows windows;
    SidebarHeaderView header;
    header.setWindowsObject(&windows);
    // Looks for a compact window already on screen. This one exists with the right title but is
    // hidden, so it does not count as open.
    header.appeared();
    EXPECT_FALSE(header.isCompactOpen());

    header.toggleCompact();
    EXPECT_TRUE(header.isCompactOpen());
    EXPECT_TRUE(windows.window.isVisible());
    header.toggleCompact();
    EXPECT_FALSE(header.isCompactOpen());
    EXPECT_EQ(windows.calls, (QStringList {"open compact-dj", "dismiss compact-dj"}));

    // Closed by its own close button.
    header.toggleCompact();
    // Closed directly, without dismissWindow(), so the header can learn of it only from the
    // window.
    windows.window.close();
    EXPECT_FALSE(header.isCompactOpen());

    // A window open before the header came on screen is found by its title.
    windows.window.show();
    // This header is given no windows object, which shows that finding the open window does not
    // depend on one.
    SidebarHeaderView later;
    later.appeared();
    EXPECT_TRUE(later.isCompactOpen());
    // Another window closing changes nothing.
    QWindow other;
    // The title is what tells windows apart: "Jukora" is not the compact window's, so its closing
    // must leave the state alone.
    other.setTitle(QStringLiteral("Jukora"));
    other.show();
    other.close();
    EXPECT_TRUE(later.isCompactOpen());
}

// Badge and panel hold the same guide and are checked against each other's steps: what one changes
// on the guide, the other shows.
TEST(GuideViews, StripAndPanelAtFirstAndLastStep)
{
    test::TestPreferences prefs;
    OnboardingGuideManager guide(prefs.store());
    GuideMiniBadge badge;
    badge.setGuide(&guide);
    OnboardingGuidePanel panel;
    panel.setGuide(&guide);
    EXPECT_FALSE(panel.hasStep()); // not started

    guide.startGuide();
    ASSERT_TRUE(panel.hasStep());
    EXPECT_EQ(badge.stepNumber(), 1);
    // The number of steps is fixed in this test. Adding a step means changing 16 here and in the
    // progress, and the last index 15 further down.
    EXPECT_EQ(badge.stepCount(), 16);
    EXPECT_FALSE(badge.canGoBack());
    // Progress is the step's number over the count, not its zero-based index: index 0 gives 1/16,
    // and index 15 gives 16/16.
    EXPECT_DOUBLE_EQ(panel.progress(), 1.0 / 16);
    EXPECT_FALSE(panel.isLastStep());
    EXPECT_EQ(panel.nextKey(), QStringLiteral("onboarding_ui_next"));
    EXPECT_TRUE(panel.hintKey().isEmpty()); // the dashboard step has no hint

    // The panel begins shown. The first toggle hides it, so symbol and tooltip offer to show it;
    // the second brings the first symbol back.
    badge.togglePanel();
    EXPECT_EQ(badge.panelSymbol(), QStringLiteral("sidebar.squares.right"));
    EXPECT_EQ(badge.panelTooltipKey(), QStringLiteral("onboarding_ui_show_guide"));
    badge.togglePanel();
    EXPECT_EQ(badge.panelSymbol(), QStringLiteral("sidebar.right"));

    guide.setCurrentStepIndex(15);
    EXPECT_TRUE(badge.canGoBack());
    EXPECT_DOUBLE_EQ(panel.progress(), 1.0);
    EXPECT_TRUE(panel.isLastStep());
    EXPECT_EQ(panel.nextKey(), QStringLiteral("onboarding_ui_finish"));
    badge.back();
    EXPECT_EQ(guide.currentStepIndex(), 14);
    // back() has moved the shared guide to 14. From there next() would only go on to the last
    // step, so the guide is put on it again.
    guide.setCurrentStepIndex(15);
    panel.next(); // completes the guide
    EXPECT_TRUE(guide.isGuideCompleted());
    EXPECT_FALSE(panel.hasStep());

    // Completing has ended the guide, so it has to run again before there is anything to abort.
    guide.restartGuide();
    panel.abort();
    EXPECT_FALSE(guide.isActive());
}
