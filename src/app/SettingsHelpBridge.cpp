/*
 * Passes the help section's actions on to the guide and demo managers; while a manager is missing
 * its actions do nothing and demo mode reads as off.
 */
#include "SettingsHelpBridge.h"

namespace jukora::app {

void SettingsHelpBridge::setDemo(DemoDataManager *demo)
{
    if (m_demo == demo)
        return;
    // Cut the old manager off first, or its changes would still be announced here.
    if (m_demo)
        disconnect(m_demo, nullptr, this, nullptr);
    m_demo = demo;
    if (m_demo)
        connect(m_demo, &DemoDataManager::isDemoActiveChanged, this, &HelpActions::isDemoActiveChanged);
    Q_EMIT isDemoActiveChanged();
}

void SettingsHelpBridge::restartGuide()
{
    if (m_guide)
        m_guide->restartGuide();
}

bool SettingsHelpBridge::isDemoActive() const
{
    return m_demo && m_demo->isDemoActive();
}

void SettingsHelpBridge::loadDemoData()
{
    if (m_demo)
        m_demo->loadDemoData();
}

void SettingsHelpBridge::clearDemoData()
{
    if (m_demo)
        m_demo->clearDemoData();
}

} // namespace jukora::app

#include "moc_SettingsHelpBridge.cpp"
