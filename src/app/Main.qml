import QtQuick
import QtQuick.Controls
import Jukora.WebService
import Jukora.App
import Jukora.Ui

// The main window: its root view chooses between splash, sign-in and the console.
ApplicationWindow {
    id: window

    required property AuthStore auth
    required property QtObject store
    required property ContentViewModel content
    required property OnboardingGuideManager guide
    required property DemoDataManager demo
    required property QtObject windows

    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    title: "Jukora"
    locale: Qt.locale(content.language)
    color: Theme.background

    ContentView {
        anchors.fill: parent
        auth: window.auth
        store: window.store
        content: window.content
        guide: window.guide
        demo: window.demo
        windows: window.windows
    }
}
