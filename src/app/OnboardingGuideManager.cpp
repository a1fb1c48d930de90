/*
 * Tracks where the DJ stands in the guide and moves through a fixed table of steps. Three values
 * are read from the preferences store on construction and written back by their setters, while the
 * running and panel flags live in memory. The start, next, complete, abort and restart calls are
 * built from those setters, so the order of the calls decides what listeners see. The current step
 * is not stored but derived from the running flag and the index.
 */
#include "OnboardingGuideManager.h"

namespace jukora::app {

namespace {

// The text keys come from the area, not from the navigation name: step 5 goes to "musikImport" but
// reads "onboarding_step_import_title". Without a hint the key stays empty.
OnboardingStep step(int index, const char *navigation, const char *area, bool hasHint)
{
    const QString prefix = QStringLiteral("onboarding_step_%1_").arg(QLatin1String(area));
    return {index, QString::fromLatin1(navigation), prefix + QStringLiteral("title"), prefix + QStringLiteral("body"),
            hasHint ? prefix + QStringLiteral("hint") : QString()};
}

} // namespace

OnboardingGuideManager::OnboardingGuideManager(platform::PreferencesHandle store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_isGuideCompleted = m_store->boolean(QString::fromLatin1(kCompletedKey)).value_or(false);
    // A negative stored index becomes 0. One past the end is kept: currentStep() then yields
    // nothing and nextStep() completes the guide.
    m_currentStepIndex = int(std::max<qint64>(0, m_store->integer(QString::fromLatin1(kStepKey)).value_or(0)));
    m_hasGuideStarted = m_store->boolean(QString::fromLatin1(kStartedKey)).value_or(false);

    // The current step depends on both the flag and the index, so a change of either announces it.
    connect(this, &OnboardingGuideManager::isActiveChanged, this, &OnboardingGuideManager::currentStepChanged);
    connect(this, &OnboardingGuideManager::currentStepIndexChanged, this, &OnboardingGuideManager::currentStepChanged);
}

OnboardingGuideManager &OnboardingGuideManager::shared()
{
    // Allocated once and never deleted, so no destructor runs for it at process exit.
    static OnboardingGuideManager *instance = new OnboardingGuideManager(platform::PreferencesHandle::standard());
    return *instance;
}

// Each step's index equals its position here. The stored progress is that position, so inserting
// or moving a step changes where a half-finished guide resumes.
const QList<OnboardingStep> &OnboardingGuideManager::allSteps()
{
    // The order walks the DJ through the console first, then the library,
    // the event and the promotion tools; settings come last.
    static const QList<OnboardingStep> steps {
        step(0, "dashboard", "dashboard", false),
        step(1, "requests", "requests", true),
        step(2, "messages", "messages", true),
        step(3, "library", "library", true),
        step(4, "playlists", "playlists", true),
        step(5, "musikImport", "import", true),
        step(6, "profiles", "profiles", true),
        step(7, "events", "events", true),
        step(8, "media", "media", false),
        step(9, "statistics", "statistics", false),
        step(10, "webConsole", "webconsole", false),
        step(11, "overlay", "overlay", true),
        step(12, "contests", "contests", false),
        step(13, "adManager", "ads", true),
        step(14, "moderation", "moderation", true),
        step(15, "settings", "settings", true),
    };
    return steps;
}

std::optional<OnboardingStep> OnboardingGuideManager::currentStep() const
{
    // The index setter does not check the range, so it is checked here before at() is called.
    if (!m_isActive || m_currentStepIndex < 0 || m_currentStepIndex >= stepCount())
        return std::nullopt;
    return allSteps().at(m_currentStepIndex);
}

QVariant OnboardingGuideManager::currentStepValue() const
{
    const auto current = currentStep();
    return current ? QVariant::fromValue(*current) : QVariant();
}

void OnboardingGuideManager::setGuideCompleted(bool value)
{
    m_store->setBoolean(QString::fromLatin1(kCompletedKey), value);
    if (m_isGuideCompleted == value)
        return;
    m_isGuideCompleted = value;
    Q_EMIT isGuideCompletedChanged();
}

void OnboardingGuideManager::setCurrentStepIndex(int value)
{
    m_store->setInteger(QString::fromLatin1(kStepKey), value);
    if (m_currentStepIndex == value)
        return;
    m_currentStepIndex = value;
    Q_EMIT currentStepIndexChanged();
}

void OnboardingGuideManager::setHasGuideStarted(bool value)
{
    m_store->setBoolean(QString::fromLatin1(kStartedKey), value);
    if (m_hasGuideStarted == value)
        return;
    m_hasGuideStarted = value;
    Q_EMIT hasGuideStartedChanged();
}

void OnboardingGuideManager::setActive(bool value)
{
    if (m_isActive == value)
        return;
    m_isActive = value;
    Q_EMIT isActiveChanged();
}

void OnboardingGuideManager::setPanelVisible(bool value)
{
    if (m_isPanelVisible == value)
        return;
    m_isPanelVisible = value;
    Q_EMIT isPanelVisibleChanged();
}

void OnboardingGuideManager::startGuide()
{
    if (m_isGuideCompleted)
        return;
    // A guide left at index 4 resumes at "playlists"; one left at index 0 takes the path below,
    // which leads to the same step.
    if (m_hasGuideStarted && m_currentStepIndex >= 1) {
        setActive(true);
        return;
    }
    // The index is reset before the guide becomes active, so a leftover index is never announced
    // as the current step.
    setCurrentStepIndex(0);
    setHasGuideStarted(true);
    setActive(true);
}

void OnboardingGuideManager::nextStep()
{
    // ">=" so that a stored index past the end (an older build's list) also ends the guide.
    if (m_currentStepIndex >= stepCount() - 1) {
        completeGuide();
        return;
    }
    setCurrentStepIndex(m_currentStepIndex + 1);
    // Moving on brings back a panel that was hidden; previousStep() leaves its visibility alone.
    setPanelVisible(true);
}

void OnboardingGuideManager::previousStep()
{
    if (m_currentStepIndex >= 1)
        setCurrentStepIndex(m_currentStepIndex - 1);
}

void OnboardingGuideManager::completeGuide()
{
    // Deactivating first keeps the reset to index 0 from showing the first step again. The signal
    // goes out last, when listeners find the guide inactive, completed and back at 0.
    setActive(false);
    setGuideCompleted(true);
    setCurrentStepIndex(0);
    Q_EMIT guideCompleted();
}

void OnboardingGuideManager::abortGuide()
{
    // The index stays where it was; the completed flag is what stops startGuide() from resuming
    // there.
    setActive(false);
    setGuideCompleted(true);
}

void OnboardingGuideManager::restartGuide()
{
    // Works from any state. If the guide is already running, activate() changes nothing and the
    // index change alone announces the first step.
    setGuideCompleted(false);
    setCurrentStepIndex(0);
    setHasGuideStarted(true);
    activate();
}

} // namespace jukora::app

#include "moc_OnboardingGuideManager.cpp"
