/*
 * Mirrors an OnboardingGuideManager for the interface: it derives the step number, back state and
 * panel texts from the guide on each read and passes the guide's signals on as its own. The
 * actions only call the guide, whose signals then bring the change back. Without a guide the
 * numbers are 0, the states false, and the actions do nothing.
 */
#include "GuideMiniBadge.h"

namespace jukora::app {

GuideMiniBadge::GuideMiniBadge(QObject *parent)
    : QObject(parent)
{
}

void GuideMiniBadge::setGuide(OnboardingGuideManager *guide)
{
    if (m_guide == guide)
        return;
    // The old guide's connections are cut first, so it can no longer trigger updates here.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_guide = guide;
    if (m_guide) {
        m_connections << connect(m_guide, &OnboardingGuideManager::currentStepIndexChanged, this, &GuideMiniBadge::stepChanged)
                      << connect(m_guide, &OnboardingGuideManager::isPanelVisibleChanged, this, &GuideMiniBadge::panelChanged);
    }
    // All three are emitted, since each property depends on which guide is set.
    Q_EMIT guideChanged();
    Q_EMIT stepChanged();
    Q_EMIT panelChanged();
}

int GuideMiniBadge::stepNumber() const { return m_guide ? m_guide->currentStepIndex() + 1 : 0; }
int GuideMiniBadge::stepCount() const { return m_guide ? m_guide->stepCount() : 0; }
bool GuideMiniBadge::canGoBack() const { return m_guide && m_guide->currentStepIndex() > 0; }
bool GuideMiniBadge::isPanelVisible() const { return m_guide && m_guide->isPanelVisible(); }

QString GuideMiniBadge::panelSymbol() const
{
    return isPanelVisible() ? QStringLiteral("sidebar.right") : QStringLiteral("sidebar.squares.right");
}

QString GuideMiniBadge::panelTooltipKey() const
{
    return isPanelVisible() ? QStringLiteral("onboarding_ui_hide_guide") : QStringLiteral("onboarding_ui_show_guide");
}

void GuideMiniBadge::back()
{
    if (m_guide)
        m_guide->previousStep();
}

void GuideMiniBadge::next()
{
    if (m_guide)
        m_guide->nextStep();
}

void GuideMiniBadge::togglePanel()
{
    if (m_guide)
        m_guide->setPanelVisible(!m_guide->isPanelVisible());
}

} // namespace jukora::app

#include "moc_GuideMiniBadge.cpp"
