import QtQuick
import QtQuick.Controls
import Jukora.WebService

ApplicationWindow {
    id: window

    // The one sign-in session of the application.
    required property AuthStore auth

    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Jukora"

    // The sign-in screen while nobody is signed in; the console comes with the
    // application shell, an empty page stands in for it until then.
    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (window.auth.state) {
            case AuthStore.Unauthenticated:
                return signInPage
            case AuthStore.Authenticated:
                return signedInPage
            default:
                return null
            }
        }
    }

    Component {
        id: signInPage
        LoginView {
            auth: window.auth
        }
    }

    Component {
        id: signedInPage
        Item {
            objectName: "signedInPlaceholder"
        }
    }
}
