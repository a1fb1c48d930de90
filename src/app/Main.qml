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
    // The web service's notices to the DJ; the dashboard shows them.
    property QtObject notifications: null
    // The contest service; the contests screen shows its list.
    property QtObject contests: null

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
        notifications: window.notifications
        contests: window.contests
    }
}
