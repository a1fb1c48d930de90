#pragma once

#include "app/DemoDataManager.h"
#include "app/OnboardingGuideManager.h"

#include "settings/HelpActions.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace jukora::live {
class AppStore;
}
Q_MOC_INCLUDE("live/AppStore.h")

namespace jukora::app {

// The settings screen's help section over the shell's guide and demo managers.
class SettingsHelpBridge : public settings::HelpActions {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(jukora::live::AppStore *store MEMBER m_store)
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
    QPointer<live::AppStore> m_store;
    QPointer<OnboardingGuideManager> m_guide;
    QPointer<DemoDataManager> m_demo;
};

} // namespace jukora::app
