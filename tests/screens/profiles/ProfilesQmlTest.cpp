// The profile, QR code, statistics and web console layouts load offscreen
// without a QML warning, with data in every part.

#include "ProfilesFakes.h"

#include "ProfileEditPanel.h"
#include "ProfilesCalls.h"
#include "ProfilesView.h"
#include "QRView.h"
#include "StatsView.h"

#include "model/LocalizedString.h"
#include "model/SavedEvent.h"

#include "QmlTestHelper.h"
#include "Waits.h"
#include "live/EventSession.h"
#include "live/RequestStore.h"

#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

using namespace jukora;
using namespace jukora::profiles;
using namespace jukora::profiles::test;

// Drives the real QML layouts against view objects whose service calls go to a FakeProfilesCalls,
// then checks both the objects' state and the items on screen. A test first fills the fake and the
// rig's stores, hands them to the layout as initial properties, lets it settle, acts on the view
// and ends by requiring that no QML warning was collected. Two tests put the fake's replies on a
// ManualScheduler, which holds the loading state until the clock is advanced. Items are looked up
// by objectName, so renaming one in the QML breaks these tests.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ProfilesPlugin)

namespace {
// Takes a bare file name such as "QRView.qml". The layouts are read from the resources built into
// the program, not from the source folder.
QUrl profilesQmlUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Jukora/Screens/Profiles/") + QString::fromLatin1(file));
}
} // namespace

TEST(ProfilesQml, ScreensLoadWithoutWarnings)
{
    jukora::test::ScreenRig app;
    // A loopback address, so a request that went past the fake would still stay on this machine.
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
    app.make();
    EventPreferences prefs = EventPreferences::defaults();
    // Ties evt1 to profile 1, the one the fake returns with its links filled in.
    prefs.djProfileId = 1;
    SavedEvent::saveAll({makeSavedEvent(QStringLiteral("evt1"), prefs)});
    DJEvent event;
    event.id = QStringLiteral("evt1");
    // The name carries markup, so the layouts are loaded with text that a rich-text item would
    // interpret.
    event.eventName = QStringLiteral("Party <b>bold</b>");
    app.session->setEvent(event);
    QList<MusicRequest> requests;
    for (int i = 1; i <= 12; ++i) {
        // Every third request is played: 3, 6, 9 and 12, which leaves eight pending.
        MusicRequest r = makeRequest(i, i % 3 ? RequestStatus::pending : RequestStatus::played, i);
        r.title = QStringLiteral("Title %1").arg(i);
        requests << r;
    }
    app.requestStore->setRequests(requests);

    FakeProfilesCalls api;
    DJProfileEntry full = makeProfile(1, QStringLiteral("DJ One"));
    full.website = QStringLiteral("https://one.example");
    full.socials.instagram = QStringLiteral("@one");
    full.tipSettings.paypal = QStringLiteral("pp");
    // An address that names a local file instead of a web image; the screens have to take it
    // without a warning.
    full.logoUrl = QStringLiteral("file:///etc/passwd");
    // The profile is captured by value, so the handler keeps its own copy; later changes to the
    // local one would not reach the screens.
    api.profiles = [=] { return QList<DJProfileEntry> {full, makeProfile(2, QStringLiteral("DJ Two"))}; };
    api.stats = [] {
        SingleEventStats a;
        a.eventId = QStringLiteral("evt1");
        a.eventName = QStringLiteral("A");
        a.pendingCount = 3;
        a.declinedCount = 1;
        // The second event differs from the first only in its id, so the table gets two rows with
        // equal names and counts.
        SingleEventStats b = a;
        b.eventId = QStringLiteral("evt2");
        return QList<SingleEventStats> {a, b};
    };

    // The screens load as they appear, with the fake handed in as the application hands its calls.
    const QVariantMap calls {{QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&api)}};
    const QVariantMap props = app.layoutObjects({"settings", "session"}, calls);
    // The layout receives this as a bare object pointer, so it is declared outside the screen's
    // scope and outlives it.
    ProfileActions saves;
    QVariantMap profilesProps = props;
    profilesProps.insert(QStringLiteral("profileActions"), QVariant::fromValue<QObject *>(&saves));
    const QVariantMap statsProps = app.layoutObjects({"settings", "session", "requestStore", "messageStore"}, calls);
    const QVariantMap storeOnly = app.layoutObjects({"settings", "session"});
    {
        // The inner scope closes this screen before the next one is loaded, so two layouts are
        // never open together.
        jukora::test::QmlScreen screen(profilesQmlUrl("ProfilesView.qml"), profilesProps, QSize(1000, 800));
        ASSERT_TRUE(screen.root());
        auto *view = screen.model<ProfilesView>();
        ASSERT_TRUE(view);
        view->setApi(&api);
        // The fake has no clock in this test, so its replies do not wait and settling is enough to
        // have the list filled.
        view->loadProfiles();
        screen.settle();
        EXPECT_EQ(view->listCase(), QStringLiteral("list"));
        // A profile with no links shows its name level with its logo, not above it.
        {
            QQuickItem *name = nullptr;
            QQuickItem *row = nullptr;
            // Walks the visual tree. The enclosing row is passed down by value, so it holds only
            // for the items below that row, and the text "DJ Two" counts only inside a profileRow.
            // It has to be a std::function because it calls itself.
            const std::function<void(QQuickItem *, QQuickItem *)> find = [&](QQuickItem *item, QQuickItem *inRow) {
                if (item->objectName() == QLatin1String("profileRow"))
                    inRow = item;
                // The class is tested by name because QQuickText belongs to Qt's private headers.
                if (inRow && item->inherits("QQuickText") && item->property("text").toString() == QLatin1String("DJ Two")) {
                    name = item;
                    row = inRow;
                }
                for (QQuickItem *child : item->childItems())
                    find(child, inRow);
            };
            find(screen.window().contentItem(), nullptr);
            ASSERT_TRUE(name && row);
            auto *content = row->property("contentItem").value<QQuickItem *>();
            ASSERT_TRUE(content);
            // Both middles are compared in the content item's coordinates. With a content height
            // of 48, the name's middle must lie between 22.5 and 25.5; a name stacked above its
            // logo would sit higher.
            const qreal nameMiddle = name->mapToItem(content, QPointF(0, name->height() / 2)).y();
            EXPECT_NEAR(nameMiddle, content->height() / 2, 1.5);
        }
        // Goes through the editor of an existing profile, a new profile and a requested deletion,
        // settling after each so that its items are really built before the warnings are read.
        view->selectProfile(1);
        screen.settle();
        view->startNewProfile();
        screen.settle();
        view->requestDelete(2);
        screen.settle();
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlScreen screen(profilesQmlUrl("QRView.qml"), props, QSize(1000, 800),
                                       jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(screen.root());
        auto *view = screen.model<QRView>();
        view->setApi(&api);
        view->refreshQRScreen();
        screen.settle();
        EXPECT_TRUE(view->hasQRImage());
        EXPECT_TRUE(view->showPinRow());
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlScreen screen(profilesQmlUrl("StatsView.qml"), statsProps, QSize(1000, 800),
                                       jukora::test::SaveDialog::handedIn);
        ASSERT_TRUE(screen.root());
        auto *view = screen.model<StatsView>();
        view->setApi(&api);
        view->reloadStats();
        screen.settle();
        EXPECT_TRUE(view->showEventsTable());
        // Twelve requests are in the store, so ten shows that the list is cut. With only eight of
        // them pending, played ones must be among the ten.
        EXPECT_EQ(view->topRequests().size(), 10);
        EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
    }
    {
        jukora::test::QmlLoad load(profilesQmlUrl("WebConsoleView.qml"), storeOnly);
        ASSERT_TRUE(load.object());
        load.settle();
        EXPECT_TRUE(load.warnings().isEmpty()) << load.warnings().join('\n').toStdString();
    }
}

namespace {
// Searches depth first and returns the first match, or null when there is none; root itself must
// not be null. Hidden items are found too, which the visibility checks rely on.
QQuickItem *profilesItemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = profilesItemNamed(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

// The PIN field of a new profile: titled, masked until revealed, and what the
// DJ types replaces the random PIN it came with; that is what is saved.
TEST(ProfilesQml, ThePinFieldIsTitledRevealedAndReplacedByTyping)
{
    FakeProfilesCalls api;
    ProfileActions saves;
    // No profile is passed, which makes this the panel of a new one. It is declared before the
    // screen so that it outlives the layout bound to it.
    ProfileEditPanel panel(std::nullopt, QStringLiteral("http://127.0.0.1:9"), api, saves);
    const QString random = panel.djPin();
    ASSERT_EQ(random.size(), 4);

    jukora::test::QmlScreen screen(profilesQmlUrl("ProfileEditPanel.qml"), {{QStringLiteral("panel"), QVariant::fromValue(&panel)}},
                                   QSize(420, 700));
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    // The clicks and keys below go through the window, so it has to be on screen first.
    ASSERT_TRUE(screen.waitExposed());
    screen.settle();

    QQuickItem *label = profilesItemNamed(root, QStringLiteral("djPinLabel"));
    QQuickItem *field = profilesItemNamed(root, QStringLiteral("djPin"));
    QQuickItem *reveal = profilesItemNamed(root, QStringLiteral("revealPin"));
    ASSERT_TRUE(label && field && reveal);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->property("text").toString(), localizedString(QStringLiteral("profiles_pin_field")));
    EXPECT_EQ(field->property("echoMode").toInt(), 2); // TextInput.Password

    // A click into the field, then the DJ's own PIN.
    const QPoint inField = field->mapToScene(QPointF(field->width() - 8, field->height() / 2)).toPoint();
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, inField);
    // Keys sent to the window reach whichever item has the focus, so typing must wait until the
    // click has given it to the field.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasActiveFocus(); }, jukora::test::kGiveUpMs));
    for (const char key : {'4', '3', '2', '1'})
        QTest::keyClick(&screen.window(), key);
    // Exactly these four digits: had they been added to the random PIN, or been refused because
    // the field was full, the value would differ.
    EXPECT_EQ(panel.djPin(), QStringLiteral("4321"));
    EXPECT_EQ(panel.recordToSend().djPin, QStringLiteral("4321"));

    // Shown on request: the digits the field holds are the saved ones.
    const QPoint onEye = reveal->mapToScene(QPointF(reveal->width() / 2, reveal->height() / 2)).toPoint();
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, onEye);
    EXPECT_TRUE(panel.pinRevealed());
    EXPECT_EQ(field->property("echoMode").toInt(), 0); // TextInput.Normal
    // displayText is what the field draws. While masked it holds mask characters, so the digits
    // appear here only once the PIN is revealed.
    EXPECT_EQ(field->property("displayText").toString(), QStringLiteral("4321"));

    // Back into the field by keyboard: typing replaces again.
    field->setFocus(false);
    // The field has to lose the focus first, or forcing it back would not count as entering the
    // field again.
    ASSERT_FALSE(field->hasActiveFocus());
    field->forceActiveFocus(Qt::TabFocusReason);
    for (const char key : {'0', '0', '0', '7'})
        QTest::keyClick(&screen.window(), key);
    // The leading zeros must survive, so the PIN has to stay text; as a number it would be 7.
    EXPECT_EQ(panel.djPin(), QStringLiteral("0007"));
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, onEye);
    EXPECT_FALSE(panel.pinRevealed());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// What the screen shows while the profiles load (the spinner and its line in
// the list column, below its header, the line clear of the column's edges),
// when the DJ has none (the detail area says so and how to make one, not
// that none is chosen) and when none of them is chosen.
TEST(ProfilesQml, LoadingNoProfilesAndNoneChosen)
{
    jukora::test::ScreenRig app;
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
    app.make();
    ManualScheduler clock;
    FakeProfilesCalls api;
    api.clock = &clock;
    // Time on this clock passes only through advance(), so the first fetch stays unanswered for as
    // long as the checks need.
    api.replyDelay = std::chrono::milliseconds(100);

    ProfileActions saves;
    jukora::test::QmlScreen screen(
        profilesQmlUrl("ProfilesView.qml"),
        app.layoutObjects({"settings", "session"},
                          {{QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&api)},
                           {QStringLiteral("profileActions"), QVariant::fromValue<QObject *>(&saves)}}),
        QSize(1000, 700));
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    ASSERT_TRUE(screen.waitExposed());
    auto *view = screen.model<ProfilesView>();
    ASSERT_TRUE(view);
    screen.settle();
    // Reports a missing item by name but carries on, because ASSERT macros return without a value
    // and cannot be used in a lambda that returns one. The ASSERT after the lookups stops the test
    // before a null item is used.
    const auto named = [root](const char *name) {
        QQuickItem *item = profilesItemNamed(root, QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    };
    // Items with different parents can only be compared once their rectangles are in scene
    // coordinates.
    const auto scene = [](QQuickItem *item) { return item->mapRectToScene(item->boundingRect()); };
    QQuickItem *count = named("profileCount");
    QQuickItem *spinner = named("loadingIndicator");
    QQuickItem *loadingText = named("loadingText");
    QQuickItem *empty = named("emptyView");
    QQuickItem *unselected = named("noProfileSelected");
    ASSERT_TRUE(count && spinner && loadingText && empty && unselected);

    ASSERT_EQ(view->listCase(), QStringLiteral("loading"));
    EXPECT_EQ(view->detailCase(), QStringLiteral("loading"));
    EXPECT_TRUE(spinner->isVisible());
    // Scene y grows downwards, so a top at or past the other's bottom means the spinner lies below
    // the header.
    EXPECT_GE(scene(spinner).top(), scene(count).bottom()) << "the spinner lies over the header";
    // The list column: the screen's left 300 px.
    const QRectF column(scene(root).topLeft(), QSizeF(300, root->height()));
    // With the column running from 0 to 300, the text has to stay between 12 and 288.
    EXPECT_GE(scene(loadingText).left() - column.left(), 12);
    EXPECT_GE(column.right() - scene(loadingText).right(), 12);
    EXPECT_LE(scene(spinner).bottom(), scene(loadingText).top());
    EXPECT_FALSE(unselected->isVisible());
    EXPECT_FALSE(empty->isVisible());

    // Exactly the fake's delay, which releases the waiting reply; the wait then lets the event
    // loop run until the view has taken it in.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view->detailCase(), QStringLiteral("empty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(unselected->isVisible());
    EXPECT_FALSE(spinner->isVisible());
    // Saves a picture only when the variable names a folder; the test's result does not depend on
    // it.
    if (const QString shots = qEnvironmentVariable("JUKORA_SCREENSHOT_DIR"); !shots.isEmpty())
        screen.window().grabWindow().save(shots + QStringLiteral("/profiles-no-profiles.png"));

    // The fake takes its answer when the call is made, not when the reply arrives, so the handler
    // must be replaced before loadProfiles().
    api.profiles = [] { return QList<DJProfileEntry> {makeProfile(1, QStringLiteral("DJ One"))}; };
    view->loadProfiles();
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    // A single profile is not chosen by itself; the DJ still has to select it.
    EXPECT_EQ(view->detailCase(), QStringLiteral("unselected"));
    EXPECT_TRUE(unselected->isVisible());
    EXPECT_FALSE(empty->isVisible());
    view->selectProfile(1);
    EXPECT_EQ(view->detailCase(), QStringLiteral("editor"));
    EXPECT_FALSE(unselected->isVisible());
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}

// The statistics until the service's figures are in: loading, not a screen
// of zeros beside a most-voted list that already shows the live requests.
TEST(ProfilesQml, StatisticsShowTheyAreLoadingUntilTheFiguresAreIn)
{
    jukora::test::ScreenRig app;
    app.api.baseUrl = QStringLiteral("http://127.0.0.1:9");
    app.make();
    app.requestStore->setRequests({makeRequest(1, RequestStatus::pending, 3)});
    ManualScheduler clock;
    FakeProfilesCalls api;
    api.clock = &clock;
    api.replyDelay = std::chrono::milliseconds(100);
    // Set before the screen exists, because the screen fetches as it appears and the fake fixes
    // its answer at that moment.
    api.stats = [] {
        SingleEventStats e;
        e.eventId = QStringLiteral("evt1");
        e.pendingCount = 1;
        e.totalVotes = 3;
        return QList<SingleEventStats> {e};
    };
    jukora::test::QmlScreen screen(
        profilesQmlUrl("StatsView.qml"),
        app.layoutObjects({"settings", "session", "requestStore", "messageStore"},
                          {{QStringLiteral("profilesCalls"), QVariant::fromValue<QObject *>(&api)}}),
        QSize(1000, 700), jukora::test::SaveDialog::handedIn);
    QQuickItem *root = screen.root();
    ASSERT_TRUE(root);
    auto *view = screen.model<StatsView>();
    ASSERT_TRUE(view);
    screen.settle();
    QQuickItem *loading = profilesItemNamed(root, QStringLiteral("statsLoading"));
    QQuickItem *content = profilesItemNamed(root, QStringLiteral("statsContent"));
    ASSERT_TRUE(loading && content);
    // The test has not asked for the figures itself; the fetch in progress is the one the screen
    // started.
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(content->isVisible());
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, jukora::test::kGiveUpMs));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(view->totals().requests(), 1);
    EXPECT_TRUE(screen.warnings().isEmpty()) << screen.warnings().join('\n').toStdString();
}
