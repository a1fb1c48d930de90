// What the DJ points at in the shell stays where it was: the sidebar's
// destinations when a track starts, changes or stops, and the guide card's
// buttons from step to step, in both languages.

#include "common/QmlTestHelper.h"

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"
#include "live/EventRoster.h"
#include "live/EventSession.h"
#include "live/LiveObjectsRig.h"
#include "model/LocalizedString.h"
#include "model/SettingsStore.h"
#include "model/Tr.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

// The QML plugin is imported once for the whole executable, in MainWindowTest.cpp.

using namespace jukora;
using jukora::test::QmlScreen;

// Named: the test sources are compiled as one unit.
namespace shelllayout {

// Takes the bare file name: "SidebarView.qml" becomes "qrc:/Jukora/App/SidebarView.qml", a path
// inside the executable's own resources and not on disk.
QUrl shellQmlUrl(const char *file) { return QUrl(QStringLiteral("qrc:/Jukora/App/") + QString::fromLatin1(file)); }

// The item of that name anywhere below `root` (Repeater rows included).
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Depth first, the item itself before its children, so where two items share a name the
    // earlier one in child order is returned. Visibility plays no part: a hidden item is found
    // too.
    if (root->objectName() == name)
        return root;
    // childItems() is the visual tree, where a Repeater's rows hang. The QObject tree need not
    // list them below this item.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The event is online in each use, so two calls differ only in the track. Without an argument
// nothing is playing.
DJEvent onlineEvent(std::optional<NowPlayingInfo> playing = std::nullopt)
{
    DJEvent e;
    e.id = QStringLiteral("evt1");
    e.eventName = QStringLiteral("Sommerfest");
    e.isActive = true;
    e.nowPlaying = std::move(playing);
    return e;
}

} // namespace shelllayout

using namespace shelllayout;

// Takes the rows' places once with nothing playing, then puts one track state after another on the
// same session and compares the whole list of places with that first one.
TEST(ShellLayout, SidebarDestinationsKeepTheirPlaceWhileTracksComeAndGo)
{
    live::test::LiveObjectsRig rig;
    rig.make();
    app::OnboardingGuideManager guide(rig.prefs());
    app::DemoDataManager demo(rig.prefs());
    // The guide and demo objects are declared before the screen, so they are destroyed after it.
    // The QML holds plain pointers to them, and this order keeps those valid until the screen is
    // gone.
    QmlScreen screen(
        shellQmlUrl("SidebarView.qml"),
        rig.layoutObjects({"settings", "session", "roster", "navigation", "requestStore", "messageStore", "webSocket"},
                          {{"guide", QVariant::fromValue(&guide)},
                           {"demo", QVariant::fromValue(&demo)},
                           {"windows", QVariant::fromValue<QObject *>(nullptr)}}),
        QSize(300, 900));
    ASSERT_TRUE(screen.root());
    const QStringList destinations {QStringLiteral("dashboard"), QStringLiteral("requests"), QStringLiteral("messages"),
                                    QStringLiteral("settings")};
    // Where each destination's row lies in the window, once the layout has settled.
    const auto rowPlaces = [&] {
        screen.window().grabWindow(); // polishes the layouts
        QList<qreal> ys;
        for (const QString &destination : destinations) {
            QQuickItem *row = findItem(screen.root(), QStringLiteral("row_") + destination);
            // The row's top edge in scene coordinates. A row that is not found gives -1, so the
            // list keeps one entry per destination and a vanished row shows up as a difference.
            ys << (row ? row->mapToScene(QPointF()).y() : -1);
        }
        return ys;
    };

    // The reference is taken with the event already online, so that only the track differs between
    // it and the cases below.
    rig.session->setEvent(onlineEvent());
    const QList<qreal> quiet = rowPlaces();
    // Without this check a row missing from the start would compare as -1 with -1 in each case and
    // pass.
    ASSERT_FALSE(quiet.contains(-1)) << "a destination has no row";
    QQuickItem *nowPlaying = findItem(screen.root(), QStringLiteral("nowPlaying"));
    ASSERT_NE(nowPlaying, nullptr);

    // The title decides whether the track shows: without an artist it still does, while an artist
    // without a title does not.
    const struct {
        const char *name;
        std::optional<NowPlayingInfo> playing;
        bool shows;
    } cases[] = {
        {"a track starts", NowPlayingInfo {QStringLiteral("Blue Monday"), QStringLiteral("New Order"), QString()}, true},
        {"a track without its artist", NowPlayingInfo {QStringLiteral("Blue Monday"), QString(), QString()}, true},
        {"an untitled track", NowPlayingInfo {QString(), QStringLiteral("Someone"), QString()}, false},
        {"the track stops", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig.session->setEvent(onlineEvent(c.playing));
        // Comes before the visibility check because rowPlaces() also renders the window, which
        // settles the layout for the new track. The places are compared exactly, with no
        // tolerance.
        EXPECT_EQ(rowPlaces(), quiet);
        // Either way of not showing counts, invisible or fully transparent, so the QML may keep
        // the item's space by fading it out.
        EXPECT_EQ(nowPlaying->isVisible() && nowPlaying->opacity() > 0, c.shows);
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// A notice about the live state (an outcome not yet known, other events
// still live) comes and goes without moving a destination under the
// pointer, and shows whole inside the sidebar at the window's smallest size.
TEST(ShellLayout, SidebarDestinationsKeepTheirPlaceWhileALiveNoticeComesAndGoes)
{
    using namespace std::chrono_literals;
    live::test::LiveObjectsRig rig;
    rig.tokens.bearer = QStringLiteral("token");
    // The list answer below captures this by reference: assigning it changes what the service
    // reports at the next refresh.
    QStringList live {QStringLiteral("evt1")};
    // Answers for whatever id is asked, and as an online event, so the session's connect finds
    // evt1 live just as the list reports it.
    rig.api.event = [](QString id) {
        DJEvent e = onlineEvent();
        e.id = id;
        return webservice::ApiResult<DJEvent>(e);
    };
    rig.api.eventList = [&] {
        QList<DJOwnedEvent> events;
        for (const char *id : {"evt1", "evt2", "evt3"}) {
            DJOwnedEvent e;
            e.id = QString::fromLatin1(id);
            // The long name makes the notice wide for a sidebar of 300, which is what puts the
            // checks for cut-off text to work.
            e.eventName = QStringLiteral("Ein recht langer Name für das Event ") + e.id;
            e.djName = QStringLiteral("DJ");
            e.isActive = live.contains(e.id);
            events << e;
        }
        return webservice::ApiResult<QList<DJOwnedEvent>>(events);
    };
    rig.make();
    // Both calls are waited for before the screen is built, so the reference places belong to a
    // connected event with no other event live.
    QCoro::waitFor(rig.roster->refresh());
    QCoro::waitFor(rig.session->connectToEvent());
    app::OnboardingGuideManager guide(rig.prefs());
    app::DemoDataManager demo(rig.prefs());
    // The window's smallest size: 900×600, the sidebar 300 wide.
    QmlScreen screen(
        shellQmlUrl("SidebarView.qml"),
        rig.layoutObjects({"settings", "session", "roster", "navigation", "requestStore", "messageStore", "webSocket"},
                          {{"guide", QVariant::fromValue(&guide)},
                           {"demo", QVariant::fromValue(&demo)},
                           {"windows", QVariant::fromValue<QObject *>(nullptr)}}),
        QSize(300, 600));
    ASSERT_TRUE(screen.root());
    // The settings row is not among those compared here, so the last place in the list is that of
    // the messages row.
    const QStringList destinations {QStringLiteral("dashboard"), QStringLiteral("requests"),
                                    QStringLiteral("messages")};
    const auto rowPlaces = [&] {
        screen.window().grabWindow(); // polishes the layouts
        QList<qreal> ys;
        for (const QString &destination : destinations) {
            QQuickItem *row = findItem(screen.root(), QStringLiteral("row_") + destination);
            ys << (row ? row->mapToScene(QPointF()).y() : -1);
        }
        return ys;
    };
    const QList<qreal> quiet = rowPlaces();
    ASSERT_FALSE(quiet.contains(-1)) << "a destination has no row";
    QQuickItem *notice = findItem(screen.root(), QStringLiteral("liveNoticeText"));
    ASSERT_NE(notice, nullptr);
    // The reference must be taken without a notice. If one already showed, the cases would only
    // compare notice with notice.
    ASSERT_FALSE(notice->isVisible());

    // The active event evt1 does not count as another one: with evt1, evt2 and evt3 live, two are
    // named, one to a line.
    const struct {
        const char *name;
        QStringList live;
        int lines;
    } cases[] = {
        {"another event is still live", {QStringLiteral("evt1"), QStringLiteral("evt2")}, 1},
        {"two others are", {QStringLiteral("evt1"), QStringLiteral("evt2"), QStringLiteral("evt3")}, 2},
        {"none is any more", {QStringLiteral("evt1")}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        live = c.live;
        // The refresh is started but not waited for. Advancing the rig's scheduler lets it finish,
        // so the live list has to be set before and the checks have to come after.
        rig.roster->refresh();
        rig.scheduler->advance(1s);
        EXPECT_EQ(rowPlaces(), quiet);
        EXPECT_EQ(notice->isVisible(), c.lines > 0);
        if (c.lines == 0)
            continue;
        // Two lines are joined by one line break, a single line has none.
        EXPECT_EQ(notice->property("text").toString().count(u'\n'), c.lines - 1);
        // Whole, on screen and below the rows.
        const QRectF drawn = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
        // Text taller than its item would be cut off or spill over. Half a pixel is allowed for
        // rounding.
        EXPECT_GE(notice->height(), notice->property("contentHeight").toReal() - 0.5);
        EXPECT_TRUE(QRectF(0, 0, 300, 600).contains(drawn)) << drawn.y() << " + " << drawn.height();
        // Both values are top edges: the notice has to begin further down than the messages row
        // begins.
        EXPECT_GT(drawn.top(), quiet.last());
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}

// Walks through all steps once per language and compares the buttons' places with those at the
// first step of the same language.
TEST(ShellLayout, GuideButtonsKeepTheirPlaceFromStepToStep)
{
    live::test::LiveObjectsRig rig;
    rig.make();
    app::OnboardingGuideManager guide(rig.prefs());
    // Started before the screen is built, so that the panel already has a step to show when its
    // items are looked up.
    guide.startGuide();
    QmlScreen screen(shellQmlUrl("OnboardingGuidePanel.qml"), {{"guide", QVariant::fromValue(&guide)}}, QSize(300, 800));
    ASSERT_TRUE(screen.root());
    QQuickItem *title = findItem(screen.root(), QStringLiteral("guideTitle"));
    QQuickItem *next = findItem(screen.root(), QStringLiteral("guideNextButton"));
    QQuickItem *skip = findItem(screen.root(), QStringLiteral("guideSkip"));
    QQuickItem *abort = findItem(screen.root(), QStringLiteral("guideAbort"));
    ASSERT_TRUE(title && next && skip && abort);
    // Where each button lies: its top and, as the buttons are set right or
    // centred, its right edge for "next" (which reads "finish" at the end).
    const auto places = [&] {
        const auto at = [](QQuickItem *item) { return item->mapRectToScene(item->boundingRect()); };
        // One string for all the places, so a failure prints which button moved and by how much.
        return QStringLiteral("next top %1 right %2, skip top %3 left %4, abort top %5")
            .arg(at(next).top())
            .arg(at(next).right())
            .arg(at(skip).top())
            .arg(at(skip).left())
            .arg(at(abort).top())
            .toStdString();
    };

    for (const char *language : {"de", "en"}) {
        SCOPED_TRACE(language);
        // The language is written to the settings first and then picked up by the shared Tr
        // object. The assertion after it stops the test if the switch did not take effect.
        rig.settings->update([language](AppSettings &s) { s.language = QString::fromLatin1(language); });
        Tr::instance().refresh();
        ASSERT_EQ(Tr::instance().language(), QString::fromLatin1(language));
        // Begins empty for each language: texts of different length may place the buttons
        // differently in German and English, and that is not compared.
        std::string first;
        for (const app::OnboardingStep &step : app::OnboardingGuideManager::allSteps()) {
            SCOPED_TRACE(step.navigation.toStdString());
            guide.setCurrentStepIndex(step.index);
            screen.window().grabWindow(); // polishes the layouts
            // Shows that the panel has really moved to this step. A panel stuck on one step would
            // keep its buttons in place and pass.
            ASSERT_EQ(title->property("text").toString(), localizedString(step.titleKey));
            if (first.empty())
                first = places();
            EXPECT_EQ(places(), first);
        }
    }
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join(u'\n').toStdString();
}
