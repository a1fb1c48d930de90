#pragma once

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"

#include "settings/HelpActions.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::app {

// The settings screen's help section over the shell's guide and demo managers
// (demo data goes into the lists the demo manager was given).
class SettingsHelpBridge : public settings::HelpActions {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(jukora::app::OnboardingGuideManager *guide MEMBER m_guide)
    Q_PROPERTY(jukora::app::DemoDataManager *demo READ demo WRITE setDemo)

public:
    using settings::HelpActions::HelpActions;

    DemoDataManager *demo() const { return m_demo; }
    void setDemo(DemoDataManager *demo);

    void restartGuide() override;
    bool isDemoActive() const override;
    void loadDemoData() override;
    void clearDemoData() override;

private:
    QPointer<OnboardingGuideManager> m_guide;
    QPointer<DemoDataManager> m_demo;
};

} // namespace jukora::app
