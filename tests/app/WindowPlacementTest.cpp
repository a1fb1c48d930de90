// Where windows land on the screens, what is remembered of them, and when
// quitting asks first.

#include "TestPreferences.h"

#include "app/QuitGuard.h"
#include "app/WindowPlacement.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;

TEST(WindowPlacement, RectanglesLandInsideTheScreensFreeArea)
{
    // The areas are in desktop coordinates, so a result on the right screen starts from x 1920:
    // 1920 + 1280 - 320 = 2880, and 1024 - 600 = 424 for y.
    const QRect screen(0, 0, 1920, 1000);
    const QRect withPanel(0, 32, 1920, 968);
    const QRect rightScreen(1920, 0, 1280, 1024);
    struct Case {
        const char *name;
        QRect requested;
        QRect available;
        // Gives way to the screen: 900 by 600 on an 800 by 600 area yields 800 by 600. It also
        // fills in a missing size, and a height of 0 still becomes 1.
        QSize minimum;
        // Decoration outside the window's own rectangle; requested and expected leave it out. With
        // a 28-pixel title bar, a window 1200 high on the 1000-pixel area gets 1000 - 28 = 972 and
        // starts at y 28.
        QMargins frame;
        QRect expected;
    };
    // A window that fits keeps its size and is only moved: 415 + 600 passes the height of 1000, so
    // y becomes 1000 - 600 = 400. The size is cut only where it exceeds the area.
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 320, 600), screen, {}, {}, QRect(100, 100, 320, 600)},
        {"below the edge moves up", QRect(100, 415, 320, 600), screen, {}, {}, QRect(100, 400, 320, 600)},
        {"under the top panel moves down", QRect(50, 0, 800, 600), withPanel, {}, {}, QRect(50, 32, 800, 600)},
        {"left and above move in", QRect(-300, -50, 800, 600), screen, {}, {}, QRect(0, 0, 800, 600)},
        {"past the right edge", QRect(1800, 100, 320, 600), screen, {}, {}, QRect(1600, 100, 320, 600)},
        {"too large shrinks", QRect(10, 10, 2500, 1400), screen, QSize(900, 600), {}, QRect(0, 0, 1920, 1000)},
        {"second screen", QRect(3000, 900, 320, 600), rightScreen, {}, {}, QRect(2880, 424, 320, 600)},
        {"title bar stays on screen", QRect(100, 0, 320, 600), screen, {}, QMargins(1, 28, 1, 1),
         QRect(100, 28, 320, 600)},
        {"shrunk with its frame", QRect(0, 0, 320, 1200), screen, {}, QMargins(0, 28, 0, 0), QRect(0, 28, 320, 972)},
        {"minimum kept while it fits", QRect(0, 0, 200, 100), screen, QSize(900, 600), {}, QRect(0, 0, 900, 600)},
        {"minimum larger than the screen", QRect(0, 0, 1200, 800), QRect(0, 0, 800, 600), QSize(900, 600), {},
         QRect(0, 0, 800, 600)},
        {"no size takes the least", QRect(10, 10, 0, 0), screen, QSize(280, 0), {}, QRect(10, 10, 280, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = placedInside(c.requested, c.available, c.minimum, c.frame);
        EXPECT_EQ(placed, c.expected);
        // The general rule beside the exact rectangle: window and frame lie in the free area, or
        // the window has just the size the area leaves inside the frame.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame))
                    || placed.size() == c.available.marginsRemoved(c.frame).size());
    }
}

TEST(WindowPlacement, TheScreenARectangleIsMostlyOn)
{
    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 1024);
    const QList<QRect> both {left, right};
    EXPECT_EQ(availableAreaFor(QRect(100, 100, 300, 300), both), left);
    // Columns 1800 to 1919 are on the left, 120 of them, and 280 are on the right, so the overlap
    // decides and not the top left corner.
    EXPECT_EQ(availableAreaFor(QRect(1800, 100, 400, 300), both), right); // more of it on the right
    EXPECT_EQ(availableAreaFor(QRect(5000, 5000, 300, 300), both), left);  // a screen gone: the primary
    // Without a screen there is no area to offer, and the result is a null rectangle.
    EXPECT_EQ(availableAreaFor(QRect(0, 0, 10, 10), {}), QRect());
}

TEST(WindowPlacement, MemoryKeepsWholeRectanglesOnly)
{
    test::TestPreferences preferences;
    WindowGeometryMemory memory(preferences.store());
    EXPECT_EQ(memory.load(QStringLiteral("main")), std::nullopt);
    // A negative x is a valid place, as on a screen left of the primary one, and has to survive
    // the round trip.
    memory.save(QStringLiteral("main"), QRect(-40, 20, 1200, 800));
    EXPECT_EQ(memory.load(QStringLiteral("main")), std::optional<QRect>(QRect(-40, 20, 1200, 800)));
    EXPECT_EQ(memory.load(QStringLiteral("compact-dj")), std::nullopt); // per window
    // These texts go into the store under the memory's own key, past save, which takes only a
    // QRect. Too few fields, letters, a zero width or a negative height make load drop the whole
    // entry instead of using a part of it.
    for (const char *stored : {"1,2,3", "a,b,c,d", "0,0,0,600", "0,0,320,-1", ""}) {
        preferences.store().setText(WindowGeometryMemory::keyFor(QStringLiteral("main")), QString::fromLatin1(stored));
        EXPECT_EQ(memory.load(QStringLiteral("main")), std::nullopt) << stored;
    }
}

TEST(QuitGuard, AsksOnlyWhileGuestsOrTheStreamDependOnTheApplication)
{
    test::TestPreferences preferences;
    SettingsStore settings(preferences.store());
    struct Case {
        const char *name;
        // Filled by position: event online, its name, overlay serving, service stops with the app,
        // unsaved story, unsaved picture. Values left out at the end keep their defaults, so a
        // field inserted in the middle would shift the cases below.
        QuitSituation situation;
        bool asks;
    };
    const Case cases[] = {
        {"nothing runs", {false, QStringLiteral("Party"), false}, false},
        {"event online", {true, QStringLiteral("Party"), false}, true},
        {"overlay serving", {false, QString(), true}, true},
        {"both", {true, QStringLiteral("Party"), true}, true},
        {"event online, service ends with the app", {true, QStringLiteral("Party"), false, true}, true},
        {"service ends with the app, nothing online", {false, QStringLiteral("Party"), false, true}, false},
        {"a story video waits unsaved", {false, QString(), false, false, true}, true},
        {"online, with a story video unsaved", {true, QStringLiteral("Party"), false, false, true}, true},
        {"a poster or social picture waits unsaved", {false, QString(), false, false, false, true}, true},
    };
    for (const char *language : {"de", "en"}) {
        // Neither quitQuestionText nor localizedString takes a language, so it is switched in the
        // settings. This has to come before the cases, because the expected fragments are looked
        // up in the same language.
        settings.update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.name);
            const QString text = quitQuestionText(c.situation);
            EXPECT_EQ(!text.isEmpty(), c.asks);
            // Some cases carry the name while the event is offline, so the flag and not the name
            // decides whether it is mentioned.
            EXPECT_EQ(text.contains(QStringLiteral("Party")), c.situation.eventOnline);
            EXPECT_EQ(text.contains(localizedString(QStringLiteral("quit_confirm_overlay"))), c.situation.overlayServing);
            EXPECT_EQ(text.contains(localizedString(QStringLiteral("quit_confirm_unsaved_story"))),
                      c.situation.unsavedStory);
            EXPECT_EQ(text.contains(localizedString(QStringLiteral("quit_confirm_unsaved_picture"))),
                      c.situation.unsavedPicture);
            // The checks above would also match if both sides held the bare key. The keys looked
            // up here start with quit_confirm, so this catches it.
            EXPECT_FALSE(text.contains(QStringLiteral("quit_confirm"))); // a text, not a key
            // Guests can keep sending only while the service outlives the application.
            const QString keeps = localizedString(QStringLiteral("quit_confirm_event_online")).arg(QStringLiteral("Party"));
            const QString ends = localizedString(QStringLiteral("quit_confirm_event_online_local_service")).arg(QStringLiteral("Party"));
            // The two event sentences exclude each other: an online event gives exactly one of
            // them, chosen by serviceStopsWithApp, and an offline one gives neither.
            EXPECT_EQ(text.contains(keeps), c.situation.eventOnline && !c.situation.serviceStopsWithApp);
            EXPECT_EQ(text.contains(ends), c.situation.eventOnline && c.situation.serviceStopsWithApp);
        }
    }
    EXPECT_NE(quitQuestionText({false, QString(), true}), QString());

    // The guard: an answer is needed only when there is a question.
    QuitSituation now;
    int quits = 0;
    // The guard fetches the situation through the first callback, so changing now later is enough
    // to change its answer. The second callback is the quitting itself, counted here.
    QuitGuard guard([&now] { return now; }, [&quits] { ++quits; });
    // True lets the close go on: the default situation raises no question, so the quit callback
    // has already run.
    EXPECT_TRUE(guard.closeRequested());
    EXPECT_EQ(quits, 1);
    now.overlayServing = true;
    // The close is refused while the question is open, and quits stays at 1 until confirm.
    EXPECT_FALSE(guard.closeRequested());
    EXPECT_TRUE(guard.isAsking());
    EXPECT_EQ(quits, 1);
    guard.cancel();
    EXPECT_FALSE(guard.isAsking());
    // A request to quit takes the same way as closing the window: it opens the question, and only
    // confirm raises quits from 1 to 2.
    guard.quitRequested();
    EXPECT_TRUE(guard.isAsking());
    guard.confirm();
    EXPECT_FALSE(guard.isAsking());
    EXPECT_EQ(quits, 2);
}

// The compact window stays on top: its first place leaves the centred main
// window free where the screen has room beside it; on a 1,600-pixel screen the
// main window moves left to make that room, so neither its sidebar nor the
// open screen's header lies under the compact window. Only a screen too narrow
// for both side by side puts it over the sidebar's side, never over the right
// of the open screen, where a conversation's ban and close and a reply's "send
// again" are.
TEST(WindowPlacement, TheCompactWindowOpensBesideTheMainWindow)
{
    // With its frame the compact window takes 322 by 629 pixels, and the main window of 1200 by
    // 800 takes 1202 by 829. The widths in the table follow from these sums.
    const QSize compact(320, 600);
    const QMargins frame(1, 28, 1, 1);
    // Returns the main window with its frame. On 1600 by 900 that is x 199, y 22, 1202 by 829.
    const auto centred = [&](const QRect &area) {
        QRect main(0, 0, 1200, 800);
        main.moveCenter(area.center());
        return main.marginsAdded(frame);
    };
    const struct {
        const char *name;
        QRect area;
        QRect main;
        // The compact window without its frame, while main and expectedMain include theirs. An x
        // of 1279 thus means a frame starting at 1278, just behind a main frame that covers 76 to
        // 1277.
        QRect expected;
        QRect expectedMain;
    } cases[] = {
        {"wide screen: top right", QRect(0, 0, 2560, 1400), centred(QRect(0, 0, 2560, 1400)), QRect(2215, 48, 320, 600),
         centred(QRect(0, 0, 2560, 1400))},
        {"room on the right only", QRect(0, 0, 1920, 1040), QRect(0, 100, 1590, 829), QRect(1599, 48, 320, 600),
         QRect(0, 100, 1590, 829)},
        {"room on the left only", QRect(0, 0, 1920, 1040), QRect(700, 100, 1202, 829), QRect(379, 48, 320, 600),
         QRect(700, 100, 1202, 829)},
        {"exactly the room on the left", QRect(0, 0, 1920, 1040), QRect(322, 100, 1598, 829), QRect(1, 48, 320, 600),
         QRect(322, 100, 1598, 829)},
        {"1,600 pixels: the main window makes room", QRect(0, 0, 1600, 900), centred(QRect(0, 0, 1600, 900)),
         QRect(1279, 48, 320, 600), QRect(76, 22, 1202, 829)},
        {"exactly wide enough for both", QRect(0, 0, 1524, 900), centred(QRect(0, 0, 1524, 900)),
         QRect(1203, 48, 320, 600), QRect(0, 22, 1202, 829)},
        {"one pixel too narrow: over the sidebar's side", QRect(0, 0, 1523, 900), centred(QRect(0, 0, 1523, 900)),
         QRect(1, 48, 320, 600), centred(QRect(0, 0, 1523, 900))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CompactPlace placed = compactWindowPlace(c.main, c.area, compact, frame);
        EXPECT_EQ(placed.compact, c.expected);
        EXPECT_EQ(placed.mainFrame, c.expectedMain);
        EXPECT_TRUE(c.area.contains(placed.compact.marginsAdded(frame)));
        EXPECT_TRUE(c.area.contains(placed.mainFrame));
        // 1524 is 1202 + 322, the least width that holds both frames side by side; from there on
        // they must not overlap.
        if (c.area.width() >= 1524)
            EXPECT_FALSE(placed.compact.marginsAdded(frame).intersects(placed.mainFrame));
    }
    // On a screen too narrow for both the right part of the main window stays free.
    const QRect main = centred(QRect(0, 0, 1440, 900));
    const CompactPlace placed = compactWindowPlace(main, QRect(0, 0, 1440, 900), compact, frame);
    EXPECT_EQ(placed.mainFrame, main);
    // main.left() is the frame's edge, here 119, so one frame column comes before the sidebar. The
    // compact window's frame has to end before 119 + 301 = 420.
    EXPECT_LT(placed.compact.marginsAdded(frame).right(), main.left() + 301); // the sidebar's width
}
