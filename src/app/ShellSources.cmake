# The shell's sources and layouts; src/app/CMakeLists.txt builds them into jukora_app.
set(JUKORA_SHELL_SOURCES
    OnboardingGuideManager.h OnboardingGuideManager.cpp
    DemoDataManager.h DemoDataManager.cpp
    SplashScreenView.h SplashScreenView.cpp
    ContentView.h ContentView.cpp ContentViewStores.cpp
    SidebarView.h SidebarView.cpp
    WindowActions.h AppStoreType.h
    MainView.h MainView.cpp
    SidebarHeaderView.h SidebarHeaderView.cpp
    GuideMiniBadge.h GuideMiniBadge.cpp
    OnboardingGuidePanel.h OnboardingGuidePanel.cpp
    GuideWelcomeSheet.h
    JukoraApp.h JukoraApp.cpp
    ScreenServices.h ScreenServices.cpp
    ScreenWork.h ScreenWork.cpp
    QuitGuard.h QuitGuard.cpp
    ScreenMemory.h ScreenMemory.cpp
    SceneGraphBackend.h SceneGraphBackend.cpp
    WindowPlacement.h WindowPlacement.cpp
    SettingsHelpBridge.h SettingsHelpBridge.cpp
    InterfaceLanguage.h InterfaceLanguage.cpp)
set(JUKORA_SHELL_QML
    SplashScreenView.qml
    ScreenPlaceholder.qml
    ContentView.qml
    MainView.qml
    SidebarView.qml
    SidebarHeaderView.qml
    GuideMiniBadge.qml
    OnboardingGuidePanel.qml
    GuideWelcomeSheet.qml
    CompactWindow.qml)
set(JUKORA_SHELL_IMAGES
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraIcon.png
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraLogoBig.png)
