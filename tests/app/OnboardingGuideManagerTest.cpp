/*
 * Checks how the onboarding guide moves through its sixteen steps and what it keeps between starts
 * under guide_step, guide_started and guide_completed. Cases seed or share a preferences store,
 * build a manager on it, then drive the manager and compare its state, the stored keys and its
 * signals. The manager takes up the stored state when it is constructed, so seeding has to come
 * first. Signal spies are attached after the setup calls, so that they count only the action under
 * test.
 */
#include "app/OnboardingGuideManager.h"

#include "common/TestPreferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::app;

namespace {

// An empty optional leaves its key absent, which is a different starting point from a stored false
// or 0.
struct Stored {
    std::optional<bool> completed;
    std::optional<qint64> step;
    std::optional<bool> started;
};

void store(platform::PreferencesStore &prefs, const Stored &s)
{
    if (s.completed)
        prefs.setBoolean(QStringLiteral("guide_completed"), *s.completed);
    if (s.step)
        prefs.setInteger(QStringLiteral("guide_step"), *s.step);
    if (s.started)
        prefs.setBoolean(QStringLiteral("guide_started"), *s.started);
}

} // namespace

TEST(OnboardingGuide, StepsNameTheirDestinationsInGuideOrder)
{
    const auto &steps = OnboardingGuideManager::allSteps();
    // Fatal on a mismatch, because the loop below indexes both lists with the same i and a longer
    // step list would run past the end of expected.
    ASSERT_EQ(steps.size(), 16);
    const QStringList expected {"dashboard", "requests",   "messages", "library",  "playlists", "musikImport",
                                "profiles",  "events",     "media",    "statistics", "webConsole", "overlay",
                                "contests",  "adManager", "moderation", "settings"};
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].index, i);
        EXPECT_EQ(steps[i].navigation, expected[i]);
    }
    // Five steps have no hint.
    for (int i : {0, 8, 9, 10, 12})
        EXPECT_TRUE(steps[i].hintKey.isEmpty()) << i;
    EXPECT_EQ(steps[5].titleKey, QStringLiteral("onboarding_step_import_title"));
    EXPECT_EQ(steps[13].hintKey, QStringLiteral("onboarding_step_ads_hint"));
}

TEST(OnboardingGuide, StartGuideByStoredState)
{
    // indexAfter also holds for a guide that stays closed: the completed case keeps its stored 4
    // although it never becomes active.
    struct Case {
        const char *name;
        Stored stored;
        bool activeAfter;
        int indexAfter;
        bool writes; // guide_step and guide_started written by startGuide
    };
    const Case cases[] = {
        {"first start", {}, true, 0, true},
        {"resumes at a stored step", {std::nullopt, 5, true}, true, 5, false},
        {"started but on the first step begins afresh", {std::nullopt, 0, true}, true, 0, true},
        {"a negative stored step reads as 0", {std::nullopt, -3, std::nullopt}, true, 0, true},
        {"completed stays closed", {true, 4, true}, false, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPreferences prefs;
        store(prefs.store(), c.stored);
        OnboardingGuideManager guide(prefs.store());
        // Construction alone never opens the guide, even with step 5 stored and started set; only
        // startGuide does.
        EXPECT_FALSE(guide.isActive());
        EXPECT_TRUE(guide.isPanelVisible());
        EXPECT_FALSE(guide.currentStep().has_value());
        // The manager has already read these keys, so removing them loses nothing it needs. If
        // they exist after startGuide, then startGuide wrote them: a fresh start does, resuming at
        // 5 does not.
        prefs.store().remove(QStringLiteral("guide_step"));
        prefs.store().remove(QStringLiteral("guide_started"));

        guide.startGuide();
        EXPECT_EQ(guide.isActive(), c.activeAfter);
        EXPECT_EQ(guide.currentStepIndex(), c.indexAfter);
        EXPECT_EQ(prefs.store().contains(QStringLiteral("guide_step")), c.writes);
        EXPECT_EQ(prefs.store().contains(QStringLiteral("guide_started")), c.writes);
        // An inactive guide has no current step, so dereferencing the optional is valid only for
        // the active cases.
        if (c.activeAfter) {
            EXPECT_EQ(guide.currentStep()->index, c.indexAfter);
        }
    }
}

TEST(OnboardingGuide, LastStepCompletesAndAnnouncesOnce)
{
    test::TestPreferences prefs;
    OnboardingGuideManager guide(prefs.store());
    guide.startGuide();
    // Index 14 is the last but one, so the first nextStep reaches 15 and only the second finishes
    // the guide.
    guide.setCurrentStepIndex(14);
    // Hidden here so that the check after nextStep proves that moving on shows the panel again.
    guide.setPanelVisible(false);
    QSignalSpy completed(&guide, &OnboardingGuideManager::guideCompleted);

    guide.nextStep();
    EXPECT_EQ(guide.currentStepIndex(), 15);
    EXPECT_EQ(guide.currentStep()->navigation, QStringLiteral("settings"));
    EXPECT_TRUE(guide.isPanelVisible());
    EXPECT_EQ(completed.count(), 0);

    guide.nextStep();
    EXPECT_FALSE(guide.isActive());
    EXPECT_TRUE(guide.isGuideCompleted());
    // Finishing resets the index in memory and in the store, while the started flag stays set.
    EXPECT_EQ(guide.currentStepIndex(), 0);
    EXPECT_EQ(prefs.store().boolean(QStringLiteral("guide_completed")), true);
    EXPECT_EQ(prefs.store().integer(QStringLiteral("guide_step")), 0);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(guide.hasGuideStarted());

    // A restart of the process keeps it closed.
    OnboardingGuideManager again(prefs.store());
    again.startGuide();
    EXPECT_FALSE(again.isActive());
}

TEST(OnboardingGuide, AbortKeepsTheStepAndAnnouncesNothing)
{
    test::TestPreferences prefs;
    OnboardingGuideManager guide(prefs.store());
    guide.startGuide();
    guide.setCurrentStepIndex(6);
    QSignalSpy completed(&guide, &OnboardingGuideManager::guideCompleted);
    // Aborting stores the same guide_completed flag as finishing does, but leaves the index at 6
    // and emits no guideCompleted.
    guide.abortGuide();
    EXPECT_FALSE(guide.isActive());
    EXPECT_EQ(guide.currentStepIndex(), 6);
    EXPECT_EQ(prefs.store().boolean(QStringLiteral("guide_completed")), true);
    EXPECT_EQ(completed.count(), 0);

    // Restarting overrides that flag, where startGuide would leave a completed guide closed.
    guide.restartGuide();
    EXPECT_TRUE(guide.isActive());
    EXPECT_EQ(guide.currentStepIndex(), 0);
    EXPECT_FALSE(guide.isGuideCompleted());
}

TEST(OnboardingGuide, EqualAssignmentWritesButDoesNotNotify)
{
    test::TestPreferences prefs;
    OnboardingGuideManager guide(prefs.store());
    guide.startGuide();
    guide.setCurrentStepIndex(3);
    // With the key gone, a stored 3 can only come from the second, equal assignment.
    prefs.store().remove(QStringLiteral("guide_step"));
    QSignalSpy index(&guide, &OnboardingGuideManager::currentStepIndexChanged);
    QSignalSpy step(&guide, &OnboardingGuideManager::currentStepChanged);
    guide.setCurrentStepIndex(3);
    EXPECT_EQ(prefs.store().integer(QStringLiteral("guide_step")), 3);
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(step.count(), 0);

    guide.previousStep();
    EXPECT_EQ(guide.currentStepIndex(), 2);
    guide.setCurrentStepIndex(0);
    // At index 0 there is nothing before, so the index stays instead of going to -1.
    guide.previousStep();
    EXPECT_EQ(guide.currentStepIndex(), 0);

    // No current step while inactive, whatever the index.
    guide.setActive(false);
    // Index 4 is a valid step, so the empty result comes from inactivity alone.
    guide.setCurrentStepIndex(4);
    EXPECT_FALSE(guide.currentStep().has_value());
}

// A stored step past the end of the list (written by a build with more steps):
// the guide resumes without a step to show, and the next step ends it.
TEST(OnboardingGuide, StoredStepPastTheEndResumesEmptyAndNextCompletes)
{
    // Valid indexes are 0 to 15: 16 is the first past the end, 40 lies well beyond it.
    for (const qint64 stored : {16, 40}) {
        SCOPED_TRACE(stored);
        test::TestPreferences prefs;
        store(prefs.store(), {std::nullopt, stored, true});
        OnboardingGuideManager guide(prefs.store());
        // Too large a step is kept as stored, unlike a negative one, which reads as 0.
        EXPECT_EQ(guide.currentStepIndex(), stored);

        guide.startGuide();
        EXPECT_TRUE(guide.isActive());
        EXPECT_FALSE(guide.currentStep().has_value());
        // The property read by name gives an invalid QVariant, matching the empty optional in C++.
        EXPECT_FALSE(guide.property("currentStep").isValid());

        QSignalSpy completed(&guide, &OnboardingGuideManager::guideCompleted);
        guide.nextStep();
        EXPECT_FALSE(guide.isActive());
        EXPECT_TRUE(guide.isGuideCompleted());
        EXPECT_EQ(guide.currentStepIndex(), 0);
        EXPECT_EQ(prefs.store().integer(QStringLiteral("guide_step")), 0);
        EXPECT_EQ(completed.count(), 1);
    }
}
