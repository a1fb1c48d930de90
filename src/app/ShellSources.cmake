# The shell's sources and layouts; src/app/CMakeLists.txt builds them into jukora_app.
set(JUKORA_SHELL_SOURCES
    Symbols.h Symbols.cpp
    ImagePreview.h ImagePreview.cpp
    OnboardingGuideManager.h OnboardingGuideManager.cpp
    DemoDataManager.h DemoDataManager.cpp
    QuickTip.h QuickTip.cpp
    TrackVoteBar.h TrackVoteBar.cpp
    GuestPresenceView.h GuestPresenceView.cpp
    EmojiField.h EmojiField.cpp
    EmojiPickerView.h EmojiPickerView.cpp
    SplashScreenView.h SplashScreenView.cpp
    FloatingParticlesView.h FloatingParticlesView.cpp
    ImageDropZone.h ImageDropZone.cpp
    JKDragHelper.h JKDragHelper.cpp
    ContentView.h ContentView.cpp ContentViewStores.cpp
    SidebarView.h SidebarView.cpp
    WindowActions.h
    MainView.h MainView.cpp
    SidebarHeaderView.h SidebarHeaderView.cpp
    GuideMiniBadge.h GuideMiniBadge.cpp
    OnboardingGuidePanel.h OnboardingGuidePanel.cpp
    GuideWelcomeSheet.h
    JukoraApp.h JukoraApp.cpp)
set(JUKORA_SHELL_QML
    Theme.qml
    SymbolImage.qml
    QuickTip.qml
    TrackVoteBar.qml
    GuestPresenceView.qml
    EmojiField.qml
    EmojiPickerView.qml
    SplashScreenView.qml
    FloatingParticlesView.qml
    ImageDropZone.qml
    ScreenPlaceholder.qml
    ContentView.qml
    MainView.qml
    SidebarView.qml
    SidebarHeaderView.qml
    GuideMiniBadge.qml
    OnboardingGuidePanel.qml
    GuideWelcomeSheet.qml
    CompactWindow.qml)
set_source_files_properties(Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
set(JUKORA_SHELL_IMAGES
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraIcon.png
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraLogoBig.png)
