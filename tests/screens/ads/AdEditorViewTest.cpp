#include "AdEditorView.h"
#include "promotions/AdService.h"
#include "FakeAdsApi.h"
#include "model/LocalizedString.h"
#include "ManualScheduler.h"
#include "Waits.h"

#include "common/TestPreferences.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::ads;
using namespace std::chrono_literals;
using jukora::ads::test::FakeAdsApi;
using jukora::live::test::ManualScheduler;

class AdEditorTest : public ::testing::Test {
protected:
    AdEditorTest() : service(AdServiceParts {api, preferences.store(), clock, [] { return QSet<QUuid>(); }}) {}

    EventAd storedAd() const
    {
        EventAd ad;
        ad.id = QUuid::createUuid();
        ad.name = QStringLiteral("Sponsor");
        ad.type = AdContentType::image;
        ad.imageUrl = QStringLiteral("https://example.com/a.png");
        ad.displayMode = AdDisplayMode::banner;
        ad.schedule = {AdScheduleMode::manual, 15, 8, 0};
        ad.isEnabled = true;
        ad.showCount = 4;
        ad.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        return ad; // no design
    }

    jukora::test::TestPreferences preferences;
    ManualScheduler clock;
    FakeAdsApi api {&clock};
    AdService service;
};


// A run of design edits rebuilds the preview once, after the last one; the
// schedule and the overlay switch rebuild nothing.
TEST_F(AdEditorTest, PreviewIsRebuiltOnceAfterARunOfEdits)
{
    AdEditorView editor(storedAd(), QStringLiteral("E1"), {}, service, api);
    editor.appeared();
    EXPECT_TRUE(editor.previewHTML().contains(QStringLiteral("Jetzt Cocktail Hour!")));
    QSignalSpy changes(&editor, &AdEditorView::previewHTMLChanged);
    // Typed in one go: no event loop turn between the keys, so all five fall
    // within the wait whatever the machine's load.
    for (const char *text : {"H", "Ha", "Hap", "Happ", "Happy"})
        editor.setHeadline(QString::fromLatin1(text));
    editor.setScheduleMode(1);
    editor.setIntervalMinutes(30);
    editor.setShowInOverlay(true);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_TRUE(changes.wait(jukora::test::kGiveUpMs));
    QTest::qWait(AdEditorView::kPreviewDelayMs + 100); // a short look: no second change follows
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(editor.previewHTML().contains(QStringLiteral(">Happy<")));

    changes.clear();
    editor.setIntervalMinutes(45);
    editor.setShowInOverlay(false);
    QTest::qWait(AdEditorView::kPreviewDelayMs + 100); // a short look: no change comes
    EXPECT_EQ(changes.size(), 0);
}

// Save hands on the working state and keeps everything the editor does not edit.
TEST_F(AdEditorTest, SaveKeepsWhatTheEditorDoesNotEdit)
{
    const EventAd ad = storedAd();
    std::optional<EventAd> saved;
    AdEditorView editor(ad, QStringLiteral("E1"), [&](EventAd a) { saved = a; }, service, api);
    editor.appeared();
    editor.setDisplayMode(1);
    editor.setScheduleMode(1);
    editor.setIntervalMinutes(500); // the stepper's end
    editor.setDurationSeconds(1);
    editor.setShowInOverlay(true);
    editor.pickGradient(QStringLiteral("fire"));
    editor.saveAd();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, ad.id);
    EXPECT_EQ(saved->name, ad.name);
    EXPECT_EQ(saved->type, ad.type);
    EXPECT_EQ(saved->imageUrl, ad.imageUrl);
    EXPECT_EQ(saved->isEnabled, ad.isEnabled);
    EXPECT_EQ(saved->showCount, ad.showCount);
    EXPECT_EQ(saved->createdAt, ad.createdAt);
    EXPECT_EQ(saved->displayMode, AdDisplayMode::interstitial);
    EXPECT_EQ(saved->schedule.mode, AdScheduleMode::interval);
    EXPECT_EQ(saved->schedule.intervalMinutes, 120);
    EXPECT_EQ(saved->schedule.durationSeconds, 3);
    EXPECT_TRUE(saved->showInOverlay);
    AdDesign want = AdEditorView::defaultDesign();
    want.backgroundStyle = AdBackground::gradient(AdGradientPreset::fire);
    EXPECT_EQ(saved->design, want);
}

// Picking a mode starts from that mode's own value; the editor opens on the
// mode of the stored background.
TEST_F(AdEditorTest, BackgroundModesStartFromTheirOwnValues)
{
    EventAd ad = storedAd();
    AdDesign design = AdEditorView::defaultDesign();
    design.backgroundStyle = AdBackground::solidColor(QStringLiteral("#123456"));
    ad.design = design;
    AdEditorView editor(ad, QStringLiteral("E1"), {}, service, api);
    editor.appeared();
    EXPECT_EQ(editor.bgMode(), 1);
    EXPECT_EQ(editor.solidColor(), QStringLiteral("#123456"));
    editor.pickBgMode(0);
    EXPECT_EQ(editor.gradientPreset(), QStringLiteral("purple"));
    editor.pickBgMode(1);
    EXPECT_EQ(editor.solidColor(), QStringLiteral("#6B21A8"));
    editor.pickBgMode(2);
    EXPECT_EQ(editor.design().backgroundStyle, AdBackground::dark());
}

// The ad the guests see is not offered for activation again; the others are,
// and the shown one is again once it was stopped.
TEST_F(AdEditorTest, TheShownAdOffersNoActivation)
{
    AdEditorView shown(storedAd(), QStringLiteral("E1"), {}, service, api);
    AdEditorView other(storedAd(), QStringLiteral("E1"), {}, service, api);
    QSignalSpy changed(&shown, &AdEditorView::isShownChanged);
    EXPECT_FALSE(shown.isShown());
    service.setActiveAdId(shown.editedAd().id);
    EXPECT_TRUE(shown.isShown());
    EXPECT_FALSE(other.isShown());
    EXPECT_GE(changed.count(), 1);
    service.setActiveAdId(std::nullopt);
    EXPECT_FALSE(shown.isShown());
}

// Saving the ad the guests see sends it to them again at once, counting no
// showing, and an interval task shows the saved design from then on; saving
// an ad that is not shown sends nothing. A stop answered while the change is
// on its way stays a stop, and a failed send says so in the error line.
TEST_F(AdEditorTest, SavingTheShownAdSendsTheChangeToTheGuests)
{
    EventAd ad = storedAd();
    ad.design = AdEditorView::defaultDesign();
    ad.schedule = {AdScheduleMode::interval, 15, 8, 0};
    service.addAd(ad);
    const auto save = [this](EventAd edited) { service.updateAd(std::move(edited)); };
    AdEditorView editor(ad, QStringLiteral("E1"), save, service, api);
    const auto htmlSent = [this] { return api.bodies.constLast().value(QStringLiteral("html")).toString(); };

    editor.setHeadline(QStringLiteral("Not shown yet"));
    editor.saveAd();
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 0);

    QCoro::waitFor(service.activateAd(editor.editedAd(), QStringLiteral("E1")));
    ASSERT_EQ(service.activeAdId(), ad.id);
    editor.setStoredAd(service.ads().at(0)); // as the manager hands on the counted ad
    const qint64 shownCount = service.ads().at(0).showCount;
    editor.setHeadline(QStringLiteral("Two for one"));
    editor.saveAd();
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 2);
    EXPECT_TRUE(htmlSent().contains(QStringLiteral("Two for one")));
    EXPECT_EQ(service.ads().at(0).showCount, shownCount);
    EXPECT_EQ(service.activeAdId(), ad.id);
    clock.advance(15min); // the interval's next showing has the saved headline
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 3);
    EXPECT_TRUE(htmlSent().contains(QStringLiteral("Two for one")));

    // The change is on its way when the DJ stops the ad.
    api.replyDelay = 2s;
    editor.setHeadline(QStringLiteral("Last call"));
    editor.saveAd();
    api.replyDelay = 1s;
    auto stopping = service.deactivateAd(QStringLiteral("E1"));
    clock.advance(2s);
    EXPECT_FALSE(service.activeAdId());
    EXPECT_FALSE(service.scheduledAd());
    EXPECT_EQ(api.calls.constLast(), QStringLiteral("deactivate E1")); // sent after the change
    EXPECT_TRUE(editor.errorMessage().isEmpty());

    api.replyDelay = 0s;
    QCoro::waitFor(service.activateAd(editor.editedAd(), QStringLiteral("E1")));
    api.failures[QStringLiteral("activate")] = {QStringLiteral("Keine Verbindung")};
    editor.saveAd();
    EXPECT_EQ(editor.errorMessage(), localizedString(QStringLiteral("ad_update_failed")).arg(QStringLiteral("Keine Verbindung")));
}

// A new activation clears the last error; a failed broadcast shows one. The
// broadcast uses the stored display mode, whatever the editor shows.
TEST_F(AdEditorTest, ErrorLineFollowsTheLatestActivationAndShowsBroadcastFailures)
{
    AdEditorView editor(storedAd(), QStringLiteral("E1"), {}, service, api);
    editor.appeared();
    api.replyDelay = 1s;
    api.failures[QStringLiteral("activate")] = {QStringLiteral("Event not found"), std::nullopt};
    editor.activateNow();
    EXPECT_TRUE(editor.isActivating());
    editor.activateNow(); // the button is disabled meanwhile
    clock.advance(1s);
    EXPECT_EQ(editor.errorMessage(), QStringLiteral("Event not found"));
    EXPECT_FALSE(editor.isActivating());
    editor.activateNow();
    EXPECT_TRUE(editor.errorMessage().isEmpty());
    clock.advance(1s);
    EXPECT_TRUE(editor.errorMessage().isEmpty());
    EXPECT_EQ(api.calls.count(QStringLiteral("activate E1")), 2);

    editor.setDisplayMode(1);
    editor.setEmoji(QString());
    editor.setSubtext(QString());
    api.failures[QStringLiteral("broadcast")] = {QStringLiteral("Keine Verbindung")};
    editor.sendAsBroadcast();
    clock.advance(1s);
    EXPECT_EQ(api.calls.last(), QStringLiteral("broadcast E1  Jetzt Cocktail Hour! \u2013 "));
    EXPECT_TRUE(api.lastBroadcastHtml.contains(QStringLiteral("height:48px"))); // the stored banner
    EXPECT_TRUE(editor.errorMessage().contains(QStringLiteral("Keine Verbindung")));
    EXPECT_TRUE(editor.notice().isEmpty());
    EXPECT_FALSE(editor.isBroadcasting());
}

// A double click sends one broadcast: the button is off while it is on its
// way, and a short confirmation follows; the next send clears it.
TEST_F(AdEditorTest, BroadcastSendsOnceAndConfirms)
{
    AdEditorView editor(storedAd(), QStringLiteral("E1"), {}, service, api);
    editor.appeared();
    api.replyDelay = 1s;
    editor.sendAsBroadcast();
    editor.sendAsBroadcast();
    EXPECT_TRUE(editor.isBroadcasting());
    EXPECT_TRUE(editor.notice().isEmpty());
    clock.advance(1s);
    EXPECT_EQ(api.calls.filter(QStringLiteral("broadcast E1")).size(), 1);
    EXPECT_FALSE(editor.isBroadcasting());
    EXPECT_EQ(editor.notice(), localizedString(QStringLiteral("ad_broadcast_sent")));
    EXPECT_TRUE(editor.errorMessage().isEmpty());

    editor.sendAsBroadcast();
    EXPECT_TRUE(editor.notice().isEmpty());
    clock.advance(1s);
    EXPECT_EQ(api.calls.filter(QStringLiteral("broadcast E1")).size(), 2);
}

// A reply that arrives after the editor is gone touches nothing.
TEST_F(AdEditorTest, LateRepliesDoNotReachAClosedEditor)
{
    auto editor = std::make_unique<AdEditorView>(storedAd(), QStringLiteral("E1"), std::function<void(EventAd)>(),
                                                 service, api);
    api.replyDelay = 1s;
    api.failures[QStringLiteral("activate")] = {QStringLiteral("Event not found")};
    api.failures[QStringLiteral("broadcast")] = {QStringLiteral("Keine Verbindung")};
    editor->activateNow();
    editor->sendAsBroadcast();
    editor.reset();
    clock.advance(1s);
    EXPECT_FALSE(service.isActivating());
}
