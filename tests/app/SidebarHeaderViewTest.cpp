// The sidebar header's states, the compact-window toggle, and the guide's
// strip and panel.

#include "app/GuideMiniBadge.h"
#include "app/OnboardingGuidePanel.h"
#include "app/SidebarHeaderView.h"
#include "live/AppStoreFakes.h"

#include <QWindow>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;

namespace {

// Opens and closes a plain window titled like the compact window.
class FakeWindows : public WindowActions {
public:
    QWindow window;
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
        window.close();
    }
};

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

TEST(SidebarHeaderView, WhatShowsPerEventState)
{
    live::test::AppStoreRig rig;
    live::AppStore &store = rig.make();
    const AppSettings stored;
    struct Case {
        const char *name;
        std::optional<DJEvent> event;
        bool presence;
        bool nowPlaying;
        const char *artist;
    };
    const NowPlayingInfo track {QStringLiteral("Blue Monday"), QStringLiteral("New Order"), QString()};
    const NowPlayingInfo untitled {QString(), QStringLiteral("Someone"), QString()};
    const NowPlayingInfo noArtist {QStringLiteral("Blue Monday"), QString(), QString()};
    const Case cases[] = {
        {"no event", std::nullopt, false, false, ""},
        {"nothing playing", event(true), true, false, ""},
        {"untitled track", event(true, untitled), true, false, ""},
        {"offline event playing", event(false, track), true, false, ""},
        {"online with track", event(true, track), true, true, "New Order"},
        {"no artist", event(true, noArtist), true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.setEvent(c.event);
        const auto shown = SidebarHeaderView::shownFor(&store, false, stored);
        EXPECT_EQ(shown.hasEvent, c.presence);
        EXPECT_EQ(shown.showsNowPlaying, c.nowPlaying);
        EXPECT_EQ(shown.nowPlayingArtist, QString::fromLatin1(c.artist));
        EXPECT_EQ(shown.eventName, c.presence ? QStringLiteral("Sommerfest") : QString());
        EXPECT_EQ(shown.connectionState, QStringLiteral("disconnected"));
    }

    // Votes of the track playing come from the guests' vote messages.
    store.setEvent(event(true, track));
    store.messageStore()->setMessages({live::test::makeMessage(1, QStringLiteral("👍 Blue Monday"), QStringLiteral("track_vote")),
                                       live::test::makeMessage(2, QStringLiteral("👍 Blue Monday"), QStringLiteral("track_vote")),
                                       live::test::makeMessage(3, QStringLiteral("👎 Blue Monday"), QStringLiteral("track_vote"))});
    const auto voted = SidebarHeaderView::shownFor(&store, true, stored);
    EXPECT_EQ(voted.votesUp, 2);
    EXPECT_EQ(voted.votesDown, 1);
    EXPECT_TRUE(voted.isDemoActive);
}

TEST(SidebarHeaderView, DevBadgeAndConnectionStates)
{
    AppSettings settings;
    settings.serverMode = ServerMode::development;
    settings.developerModeEnabled = true;
    EXPECT_TRUE(SidebarHeaderView::shownFor(nullptr, false, settings).showsDevBadge);
    settings.developerModeEnabled = false;
    EXPECT_FALSE(SidebarHeaderView::shownFor(nullptr, false, settings).showsDevBadge);
    settings.developerModeEnabled = true;
    settings.serverMode = ServerMode::dedicated;
    settings.dedicatedServerURL = AppSettings::developmentBaseURL();
    EXPECT_TRUE(SidebarHeaderView::shownFor(nullptr, false, settings).showsDevBadge);
    settings.dedicatedServerURL = QStringLiteral("http://127.0.0.1:8080");
    EXPECT_FALSE(SidebarHeaderView::shownFor(nullptr, false, settings).showsDevBadge);

    using live::ConnectionState;
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::connected()), QStringLiteral("connected"));
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::connecting()), QStringLiteral("connecting"));
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::disconnected()), QStringLiteral("disconnected"));
    EXPECT_EQ(SidebarHeaderView::stateName(ConnectionState::failed(QStringLiteral("x"))), QStringLiteral("error"));
}

TEST(SidebarHeaderView, CompactToggleFollowsTheWindow)
{
    FakeWindows windows;
    SidebarHeaderView header;
    header.setWindowsObject(&windows);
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
    windows.window.close();
    EXPECT_FALSE(header.isCompactOpen());

    // A window open before the header came on screen is found by its title.
    windows.window.show();
    SidebarHeaderView later;
    later.appeared();
    EXPECT_TRUE(later.isCompactOpen());
    // Another window closing changes nothing.
    QWindow other;
    other.setTitle(QStringLiteral("Jukora"));
    other.show();
    other.close();
    EXPECT_TRUE(later.isCompactOpen());
}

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
    EXPECT_EQ(badge.stepCount(), 16);
    EXPECT_FALSE(badge.canGoBack());
    EXPECT_DOUBLE_EQ(panel.progress(), 1.0 / 16);
    EXPECT_FALSE(panel.isLastStep());
    EXPECT_EQ(panel.nextKey(), QStringLiteral("onboarding_ui_next"));
    EXPECT_TRUE(panel.hintKey().isEmpty()); // the dashboard step has no hint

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
    guide.setCurrentStepIndex(15);
    panel.next(); // completes the guide
    EXPECT_TRUE(guide.isGuideCompleted());
    EXPECT_FALSE(panel.hasStep());

    guide.restartGuide();
    panel.abort();
    EXPECT_FALSE(guide.isActive());
}
