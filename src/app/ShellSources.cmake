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
    SidebarView.h SidebarView.cpp)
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
    ImageDropZone.qml)
set_source_files_properties(Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
set(JUKORA_SHELL_IMAGES
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraIcon.png
    ${PROJECT_SOURCE_DIR}/resources/images/JukoraLogoBig.png)
# Link with: jukora_live jukora_webservice Qt6::Network QCoro6::Network, and
# qt_add_resources(jukora_app jukora_images PREFIX /jukora/images
#   BASE ${PROJECT_SOURCE_DIR}/resources/images FILES ${JUKORA_SHELL_IMAGES})
# Tests: tests/app/{SymbolIcons,OnboardingGuideManager,DemoDataManager,Components,
#   ImageDropZone,ContentView,SidebarView,QmlFiles}Test.cpp with tests/live/ManualScheduler.cpp.
