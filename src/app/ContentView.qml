import QtQuick
import QtQuick.Controls
import Jukora.WebService
import Jukora.App
import Jukora.Live
import Jukora.Screens.Contests
import Jukora.Ui

// The root view of the main window: splash, sign-in or the main view, with
// the appearance of the settings in use.
Item {
    id: root
    objectName: "contentView"

    required property AuthStore auth
    required property AppStore store
    required property ContentViewModel content
    required property OnboardingGuideManager guide
    required property DemoDataManager demo
    required property WindowActions windows
    property NotificationStore notifications: null
    property ContestService contests: null
    // The screens' web-service calls and services (ScreenServices).
    required property ScreenServices services
    // The work the screens start that outlives them (ScreenWork).
    required property ScreenWork work
    // The window's save dialog (SharedSaveDialog).
    required property SharedSaveDialog sharedSaveDialog

    Binding {
        target: Theme
        property: "dark"
        value: root.content.dark
    }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (root.content.page) {
            case "login":
                return loginPage
            case "main":
                return mainPage
            default:
                return splashPage
            }
        }
    }

    Component {
        id: splashPage
        SplashScreenView {
            objectName: "splashScreen"
            status: root.content.startupStatus
        }
    }

    Component {
        id: loginPage
        LoginView {
            auth: root.auth
            settings: root.content.settings
        }
    }

    Component {
        id: mainPage
        MainView {
            store: root.store
            guide: root.guide
            demo: root.demo
            windows: root.windows
            notifications: root.notifications
            auth: root.auth
            contests: root.contests
            services: root.services
            work: root.work
            sharedSaveDialog: root.sharedSaveDialog
        }
    }

    Component.onCompleted: root.content.appeared()
}
