#pragma once

#include "platform/PreferencesHandle.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace jukora::app {

// One step of the onboarding guide: the destination it is about (the name of
// a navigation item, e.g. "musikImport") and its texts.
struct OnboardingStep {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index CONSTANT)
    Q_PROPERTY(QString navigation MEMBER navigation CONSTANT)
    Q_PROPERTY(QString titleKey MEMBER titleKey CONSTANT)
    Q_PROPERTY(QString bodyKey MEMBER bodyKey CONSTANT)
    Q_PROPERTY(QString hintKey MEMBER hintKey CONSTANT) // empty: the step has no hint
public:
    int index = 0;
    QString navigation;
    QString titleKey;
    QString bodyKey;
    QString hintKey;

    bool operator==(const OnboardingStep &) const = default;
};

// The shared state of the onboarding guide: which of its sixteen steps is
// current, whether it runs, whether its panel shows, and whether it has been
// finished. Progress survives a restart through the preferences store; the
// running flag and the panel flag do not. Main thread only.
class OnboardingGuideManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one onboarding guide.")
    /// The guide has been finished or aborted; startGuide() then does nothing.
    Q_PROPERTY(bool isGuideCompleted READ isGuideCompleted WRITE setGuideCompleted NOTIFY isGuideCompletedChanged)
    /// Index into steps of the step the guide is on.
    Q_PROPERTY(int currentStepIndex READ currentStepIndex WRITE setCurrentStepIndex NOTIFY currentStepIndexChanged)
    /// The guide has been started at least once.
    Q_PROPERTY(bool hasGuideStarted READ hasGuideStarted WRITE setHasGuideStarted NOTIFY hasGuideStartedChanged)
    /// The guide runs: its panel can show, its destination glows.
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    /// The floating panel shows while the guide runs.
    Q_PROPERTY(bool isPanelVisible READ isPanelVisible WRITE setPanelVisible NOTIFY isPanelVisibleChanged)
    /// The sixteen steps, in order.
    Q_PROPERTY(QList<jukora::app::OnboardingStep> steps READ steps CONSTANT)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    /// The current step while the guide runs and the index is inside the steps; null otherwise.
    Q_PROPERTY(QVariant currentStep READ currentStepValue NOTIFY currentStepChanged)

public:
    static constexpr auto kCompletedKey = "guide_completed";
    static constexpr auto kStepKey = "guide_step";
    static constexpr auto kStartedKey = "guide_started";

    explicit OnboardingGuideManager(platform::PreferencesHandle store, QObject *parent = nullptr);

    // The one instance of the process, on the standard preferences store.
    static OnboardingGuideManager &shared();

    static const QList<OnboardingStep> &allSteps();

    bool isGuideCompleted() const { return m_isGuideCompleted; }
    int currentStepIndex() const { return m_currentStepIndex; }
    bool hasGuideStarted() const { return m_hasGuideStarted; }
    bool isActive() const { return m_isActive; }
    bool isPanelVisible() const { return m_isPanelVisible; }
    QList<OnboardingStep> steps() const { return allSteps(); }
    int stepCount() const { return int(allSteps().size()); }
    std::optional<OnboardingStep> currentStep() const;

    // The stored fields write their key on every assignment, equal or not.
    void setGuideCompleted(bool value);
    void setCurrentStepIndex(int value);
    void setHasGuideStarted(bool value);
    void setActive(bool value);
    void setPanelVisible(bool value);

    // Starts the guide, or resumes one that was left part-way.
    Q_INVOKABLE void startGuide();
    Q_INVOKABLE void activate() { setActive(true); }
    // Next step, or completes the guide on the last one.
    Q_INVOKABLE void nextStep();
    // Steps back by one when not on the first step.
    Q_INVOKABLE void previousStep();
    Q_INVOKABLE void completeGuide();
    // Ends the guide early; counts as completed but announces nothing.
    Q_INVOKABLE void abortGuide();
    // Runs the guide again from its first step (the settings screen's restart;
    // the caller moves the selection to the dashboard first).
    Q_INVOKABLE void restartGuide();

Q_SIGNALS:
    void isGuideCompletedChanged();
    void currentStepIndexChanged();
    void hasGuideStartedChanged();
    void isActiveChanged();
    void isPanelVisibleChanged();
    void currentStepChanged();
    // Posted by completeGuide() only.
    void guideCompleted();

private:
    QVariant currentStepValue() const;

    platform::PreferencesHandle m_store;
    bool m_isGuideCompleted = false;
    int m_currentStepIndex = 0;
    bool m_hasGuideStarted = false;
    bool m_isActive = false;
    bool m_isPanelVisible = true;
};

} // namespace jukora::app
