// The main window's logic: the router table, tips, the update banner, the
// guide's panel place, following the guide, leaving the live screens when the
// event goes offline, the welcome sheet and the demo cleanup alert.

#include "app/DemoDataManager.h"
#include "app/MainView.h"
#include "app/OnboardingGuideManager.h"
#include "live/LiveObjectsRig.h"
#include "live/EventSession.h"
#include "live/RequestDesk.h"
#include "live/MessageDesk.h"
#include "live/NavigationState.h"
#include "live/RequestStore.h"
#include "live/MessageStore.h"
#include "model/SettingsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;
using Nav = live::NavigationItem;

namespace {

// A MainView wired to live objects, a guide and a demo manager that share one preference store.
// The stores are declared first and the view last, so the view is destroyed before the objects it
// was handed.
struct Rig {
    live::test::LiveObjectsRig stores;
    OnboardingGuideManager guide {stores.prefs()};
    DemoDataManager demo {stores.prefs()};
    MainView view {stores.prefs()};

    Rig()
    {
        // Has to run before the setters, which pass on plain pointers to objects the stores own.
        // The view does not keep them alive, as FollowsOnlyTheObjectsItHolds shows by destroying
        // the navigation.
        stores.make();
        // Only requests and messages are wired, so loading demo data in these tests fills no ads
        // or contests.
        demo.setLists(DemoLists {stores.requestStore.get(), stores.messageStore.get(), {}, {}});
        view.setNavigation(stores.navigation.get());
        view.setSession(stores.session.get());
        view.setSettings(stores.settings.get());
        view.setGuide(&guide);
        view.setDemo(&demo);
    }
    live::NavigationState &navigation() { return *stores.navigation; }

    // Empty means that no event is loaded, which differs from an event that is offline. The id
    // stays the same on each call, so between two loaded events only the active flag changes.
    void setEvent(std::optional<bool> active)
    {
        if (!active) {
            stores.session->setEvent(std::nullopt);
            return;
        }
        DJEvent event;
        event.id = QStringLiteral("evt1");
        event.eventName = QStringLiteral("Summer");
        event.isActive = *active;
        stores.session->setEvent(event);
    }
};

} // namespace

TEST(MainView, RouterCoversEveryDestinationWithTipsForEleven)
{
    // Lists the destinations that must have no tip. The check in the loop works in both
    // directions: a tip missing elsewhere fails, and so does one added here.
    const QStringList withoutTip {"library", "profiles", "events", "qrCode", "settings", "webConsole"};
    const QMetaEnum destinations = QMetaEnum::fromType<Nav>();
    // Of 17 destinations 6 have no tip, which leaves the 11 counted below. A new destination
    // breaks this number, so whoever adds one has to decide on its route and its tip.
    ASSERT_EQ(destinations.keyCount(), 17);
    int tips = 0;
    for (int i = 0; i < destinations.keyCount(); ++i) {
        const auto destination = Nav(destinations.value(i));
        const MainView::Route route = MainView::route(destination);
        const QString name = MainView::destinationName(destination);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(route.screen.isEmpty());
        EXPECT_FALSE(route.titleKey.isEmpty());
        EXPECT_EQ(route.tipText.isEmpty(), withoutTip.contains(name));
        if (!route.tipText.isEmpty()) {
            ++tips;
            // The key of the long text is the tip's key with "_details" added, so "tip_marketing"
            // goes with "tip_marketing_details".
            EXPECT_EQ(route.tipDetails, route.tipText + QStringLiteral("_details"));
            EXPECT_FALSE(route.helpAnchor.isEmpty());
        }
    }
    EXPECT_EQ(tips, 11);
    EXPECT_EQ(MainView::route(Nav::media),
              (MainView::Route {"MediaView", "nav_media", "", "tip_marketing", "tip_marketing_details", "socialcreator"}));
    EXPECT_EQ(MainView::route(Nav::dashboard).extra, QStringLiteral("NotificationStore"));
    EXPECT_EQ(MainView::route(Nav::settings).extra, QStringLiteral("AuthStore"));
    EXPECT_EQ(MainView::route(Nav::contests).extra, QStringLiteral("ContestService"));
}

TEST(MainView, TipFollowsSelectionAndSetting)
{
    Rig rig;
    // Attached once for the whole test. The later check compares with a count taken just before,
    // so the signals from the earlier steps do not matter.
    QSignalSpy tipChanged(&rig.view, &MainView::tipChanged);
    rig.navigation().setSelectedNavigation(Nav::requests);
    EXPECT_TRUE(rig.view.showsTip());
    EXPECT_EQ(rig.view.tipText(), QStringLiteral("tip_requests"));
    EXPECT_EQ(rig.view.destination(), QStringLiteral("requests"));

    // The setting takes effect while the screen stays selected; the view follows the settings
    // object and does not wait for the next selection.
    rig.stores.settings->update([](AppSettings &s) { s.quickTipsEnabled = false; });
    EXPECT_FALSE(rig.view.showsTip());
    rig.stores.settings->update([](AppSettings &s) { s.quickTipsEnabled = true; });
    EXPECT_TRUE(rig.view.showsTip());

    // Between two screens without a tip nothing is announced.
    rig.navigation().setSelectedNavigation(Nav::library);
    EXPECT_FALSE(rig.view.showsTip());
    const qsizetype before = tipChanged.size();
    rig.navigation().setSelectedNavigation(Nav::events);
    EXPECT_EQ(tipChanged.size(), before);
    EXPECT_EQ(rig.view.screenTitleKey(), QStringLiteral("nav_events"));
}

// The banner needs both an update and a version. The link is judged separately: a missing,
// malformed or file address leaves the banner up but yields an empty link, so an address sent by
// the service cannot open a local file.
TEST(MainView, UpdateBannerAndItsLink)
{
    struct Case {
        const char *name;
        bool hasUpdate;
        std::optional<QString> version;
        std::optional<QString> url;
        bool shows;
        const char *link;
    };
    const Case cases[] = {
        {"https link", true, QStringLiteral("2.1"), QStringLiteral("https://example.com/dl"), true, "https://example.com/dl"},
        {"no link", true, QStringLiteral("2.1"), std::nullopt, true, ""},
        {"not a url", true, QStringLiteral("2.1"), QStringLiteral("::nope"), true, ""},
        {"file scheme", true, QStringLiteral("2.1"), QStringLiteral("file:///etc/passwd"), true, ""},
        {"no update", false, QStringLiteral("2.1"), QStringLiteral("https://example.com/dl"), false, ""},
        {"no version", true, std::nullopt, QStringLiteral("https://example.com/dl"), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        AppVersionResponse update;
        update.hasUpdate = c.hasUpdate;
        update.version = c.version;
        update.downloadUrl = c.url;
        rig.stores.session->setAvailableUpdate(update);
        EXPECT_EQ(rig.view.showsUpdateBanner(), c.shows);
        EXPECT_EQ(rig.view.updateDownloadUrl().toString(), QString::fromLatin1(c.link));
        // Dismissing clears the update in the session rather than a flag of the view, so it is
        // gone for everything that reads the session.
        rig.view.dismissUpdate();
        EXPECT_FALSE(rig.stores.session->availableUpdate());
        EXPECT_FALSE(rig.view.showsUpdateBanner());
    }
}

// The card beside the sidebar keeps its place whichever row glows; the
// row's frame is kept for a card that lies over the sidebar.
TEST(MainView, PanelKeepsItsPlaceWhicheverRowIsHighlighted)
{
    Rig rig;
    EXPECT_EQ(rig.view.panelOffsetX(), 310);
    EXPECT_EQ(rig.view.panelY(), 8); // nothing reported yet
    rig.view.reportHighlightFrame(QRectF(0, 35, 280, 30));
    EXPECT_EQ(rig.view.panelY(), 8);
    // This row lies 350 below the first one, so a panel that followed the rows would have moved
    // visibly.
    rig.view.reportHighlightFrame(QRectF(0, 385, 280, 30));
    EXPECT_EQ(rig.view.panelY(), 8);
    EXPECT_EQ(rig.view.highlightedItemFrame(), QRectF(0, 385, 280, 30));
    rig.view.reportHighlightFrame(QRectF()); // a zero frame never replaces one
    EXPECT_EQ(rig.view.highlightedItemFrame(), QRectF(0, 385, 280, 30));
}

// Messages and requests make sense only while an event is active. When the event goes offline or
// away, the view moves from them to the dashboard; other screens stay, and an event that is or
// becomes active moves nothing.
TEST(MainView, EventSwitchedOffLeavesTheLiveScreensOnly)
{
    struct Case {
        const char *name;
        std::optional<bool> first;
        std::optional<bool> then;
        Nav shown;
        Nav expected;
    };
    // The row "first loaded inactive" goes from no event straight to an offline one and still
    // leaves the messages, so the view cannot look only for a change from on to off. "Switched on"
    // shows that choosing a live screen while the event is offline is allowed: the choice alone
    // does not send the user back.
    const Case cases[] = {
        {"messages, event goes offline", true, false, Nav::messages, Nav::dashboard},
        {"requests, event goes away", true, std::nullopt, Nav::requests, Nav::dashboard},
        {"settings stays", true, false, Nav::settings, Nav::settings},
        {"switched on", false, true, Nav::requests, Nav::requests},
        {"first loaded active", std::nullopt, true, Nav::messages, Nav::messages},
        {"first loaded inactive", std::nullopt, false, Nav::messages, Nav::dashboard},
        {"same state again", true, true, Nav::requests, Nav::requests},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // The first event is set before the screen is chosen, since an offline event set
        // afterwards would already move the selection and hide what the second one does.
        rig.setEvent(c.first);
        rig.navigation().setSelectedNavigation(c.shown);
        rig.setEvent(c.then);
        EXPECT_EQ(rig.navigation().selectedNavigation(), c.expected);
    }
}

// Closing the sheet and completing it differ: only completing stores the flag, so a closed sheet
// comes back at the next appearance. Completing also starts the guide, and from then on each step
// selects its own screen.
TEST(MainView, WelcomeSheetThenGuideDrivesTheSelection)
{
    Rig rig;
    rig.view.appeared();
    EXPECT_TRUE(rig.view.showWelcomeSheet());
    EXPECT_FALSE(rig.guide.isActive());

    // Closed without completing: shown again at the next appearance.
    rig.view.dismissWelcome();
    EXPECT_FALSE(rig.view.welcomeShown());
    rig.view.appeared();
    EXPECT_TRUE(rig.view.showWelcomeSheet());

    // False declines the sample data, which is why the demo stays inactive while the guide starts.
    rig.view.completeWelcome(false);
    EXPECT_FALSE(rig.view.showWelcomeSheet());
    EXPECT_EQ(rig.stores.prefs().boolean(QStringLiteral("guide_welcome_shown")), true);
    EXPECT_FALSE(rig.demo.isDemoActive());
    EXPECT_TRUE(rig.guide.isActive());
    EXPECT_TRUE(rig.view.showsGuidePanel());

    // The guide's step moves the selection.
    rig.guide.nextStep();
    // The step names its screen as text, which is looked up in the enum. An unknown name yields -1
    // and matches no real destination, so a misspelt step fails here.
    EXPECT_EQ(rig.navigation().selectedNavigation(),
              Nav(QMetaEnum::fromType<Nav>().keyToValue(rig.guide.currentStep()->navigation.toLatin1().constData())));

    // A click into the detail column hides the panel; the guide runs on.
    rig.view.detailClicked();
    EXPECT_FALSE(rig.view.showsGuidePanel());
    EXPECT_TRUE(rig.guide.isActive());

    // A later main view starts the guide instead of the sheet.
    MainView later(rig.stores.prefs());
    // A second view on the same preferences. It learns from the stored flag that the welcome is
    // done, having seen nothing of what the first view did.
    later.setNavigation(rig.stores.navigation.get());
    later.setGuide(&rig.guide);
    EXPECT_TRUE(later.welcomeShown());
    later.appeared();
    EXPECT_FALSE(later.showWelcomeSheet());
}

// The step index can change without the guide running, and the user must not be taken from the
// current screen then.
TEST(MainView, StepChangeWhileTheGuideIsInactiveMovesNothing)
{
    Rig rig;
    rig.navigation().setSelectedNavigation(Nav::settings);
    rig.guide.setCurrentStepIndex(3);
    EXPECT_EQ(rig.navigation().selectedNavigation(), Nav::settings);
}

TEST(MainView, DemoCleanupAlertAfterCompletionWithDemoData)
{
    Rig rig;
    rig.view.appeared();
    // True asks for the sample data, which reaches the request store through the lists the rig
    // wired up.
    rig.view.completeWelcome(true);
    EXPECT_TRUE(rig.demo.isDemoActive());
    EXPECT_FALSE(rig.stores.requestStore->requests().isEmpty());

    // Ends the guide directly, without going through the steps. The alert depends only on whether
    // demo data is active at that moment: keeping the data makes the next completion ask again,
    // deleting it ends the question.
    rig.guide.completeGuide();
    EXPECT_TRUE(rig.view.showDemoCleanupAlert());
    rig.view.resolveDemoCleanup(false); // keep
    EXPECT_FALSE(rig.view.showDemoCleanupAlert());
    EXPECT_TRUE(rig.demo.isDemoActive());

    rig.guide.completeGuide();
    EXPECT_TRUE(rig.view.showDemoCleanupAlert());
    rig.view.resolveDemoCleanup(true); // delete
    EXPECT_FALSE(rig.demo.isDemoActive());
    EXPECT_TRUE(rig.stores.requestStore->requests().isEmpty());

    // Without demo data no alert.
    rig.guide.completeGuide();
    EXPECT_FALSE(rig.view.showDemoCleanupAlert());
}

TEST(MainView, FollowsOnlyTheObjectsItHolds)
{
    Rig rig;
    rig.setEvent(true);
    rig.navigation().setSelectedNavigation(Nav::requests);

    // A session let go of no longer moves the selection.
    rig.view.setSession(nullptr);
    // The session still changes, but the view was detached from it. Had the old connection
    // survived, this would have moved the selection to the dashboard.
    rig.setEvent(false);
    EXPECT_EQ(rig.navigation().selectedNavigation(), Nav::requests);

    // Received again, it does (the event is offline: the live screens go).
    rig.view.setSession(rig.stores.session.get());
    // The event is already offline at this point, so it goes online first to make the next line a
    // real change.
    rig.setEvent(true);
    rig.setEvent(false);
    EXPECT_EQ(rig.navigation().selectedNavigation(), Nav::dashboard);

    // The navigation going away empties the destination and announces it.
    QSignalSpy destinationChanged(&rig.view, &MainView::destinationChanged);
    QSignalSpy navigationChanged(&rig.view, &MainView::navigationChanged);
    // Destroys the navigation while the view still refers to it. The view has to notice this
    // itself, drop its pointer and announce each of the two changes exactly once, so that whatever
    // is bound to them does not keep an old screen.
    rig.stores.navigation.reset();
    EXPECT_EQ(rig.view.navigation(), nullptr);
    EXPECT_EQ(rig.view.destination(), QString());
    EXPECT_EQ(destinationChanged.size(), 1);
    EXPECT_EQ(navigationChanged.size(), 1);
    rig.setEvent(true);
    rig.setEvent(false); // nothing to move, nothing breaks
}

TEST(MainView, DemoChoiceWithoutListsLoadsNothing)
{
    Rig rig;
    // This manager never receives its lists, unlike the rig's own. Asking for demo data must then
    // leave it inactive, or the cleanup alert would later offer to delete samples that were never
    // loaded.
    DemoDataManager unwired(rig.stores.prefs());
    rig.view.setDemo(&unwired);
    rig.view.appeared();
    rig.view.completeWelcome(true);
    EXPECT_FALSE(unwired.isDemoActive());
    EXPECT_TRUE(rig.stores.requestStore->requests().isEmpty());
}
