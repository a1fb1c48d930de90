/*
 * Presents the guide manager's state as the values the card binds to, and passes the card's
 * buttons back to the manager. It keeps no copy of the step: each getter asks the manager again,
 * and the manager's change signal is relayed as stepChanged. Without a guide the getters fall back
 * to empty texts and zero counts.
 */
#include "OnboardingGuidePanel.h"

namespace jukora::app {

OnboardingGuidePanel::OnboardingGuidePanel(QObject *parent)
    : QObject(parent)
{
}

void OnboardingGuidePanel::setGuide(OnboardingGuideManager *guide)
{
    if (m_guide == guide)
        return;
    // Otherwise the previous guide would go on triggering stepChanged here.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_guide = guide;
    if (m_guide)
        m_connections << connect(m_guide, &OnboardingGuideManager::currentStepChanged, this, &OnboardingGuidePanel::stepChanged);
    // Both are needed: the step count and the list of all texts notify through guideChanged, the
    // other step values through stepChanged.
    Q_EMIT guideChanged();
    Q_EMIT stepChanged();
}

std::optional<OnboardingStep> OnboardingGuidePanel::step() const
{
    return m_guide ? m_guide->currentStep() : std::nullopt;
}

bool OnboardingGuidePanel::hasStep() const { return step().has_value(); }
// Read straight from the manager, so it has a value even while the guide is not running and
// hasStep() is false.
int OnboardingGuidePanel::stepIndex() const { return m_guide ? m_guide->currentStepIndex() : 0; }
int OnboardingGuidePanel::stepCount() const { return m_guide ? m_guide->stepCount() : 0; }
QString OnboardingGuidePanel::titleKey() const { return step() ? step()->titleKey : QString(); }
QString OnboardingGuidePanel::bodyKey() const { return step() ? step()->bodyKey : QString(); }
QString OnboardingGuidePanel::hintKey() const { return step() ? step()->hintKey : QString(); }

double OnboardingGuidePanel::progress() const
{
    const int count = stepCount();
    // With 16 steps the first fills 1/16 = 0.0625 and the last 16/16 = 1.0. The cast avoids
    // integer division.
    return count > 0 ? double(stepIndex() + 1) / count : 0.0;
}

bool OnboardingGuidePanel::isLastStep() const { return stepCount() > 0 && stepIndex() == stepCount() - 1; }

QVariantList OnboardingGuidePanel::allStepTexts() const
{
    QVariantList texts;
    if (!m_guide)
        return texts;
    // Lists the steps whether or not the guide is running.
    for (const OnboardingStep &s : m_guide->steps())
        texts.append(QVariantMap {{QStringLiteral("titleKey"), s.titleKey},
                                  {QStringLiteral("bodyKey"), s.bodyKey},
                                  {QStringLiteral("hintKey"), s.hintKey}});
    return texts;
}

QString OnboardingGuidePanel::nextKey() const
{
    return isLastStep() ? QStringLiteral("onboarding_ui_finish") : QStringLiteral("onboarding_ui_next");
}

void OnboardingGuidePanel::next()
{
    // Nothing is emitted here; the manager's currentStepChanged comes back through the connection
    // made in setGuide().
    if (m_guide)
        m_guide->nextStep();
}

void OnboardingGuidePanel::abort()
{
    if (m_guide)
        m_guide->abortGuide();
}

} // namespace jukora::app

#include "moc_OnboardingGuidePanel.cpp"
#include "moc_GuideWelcomeSheet.cpp"
