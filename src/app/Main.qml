import QtQuick
import QtQuick.Controls
import Jukora.WebService
import Jukora.App
import Jukora.Live
import Jukora.Screens.Contests
import Jukora.Model
import Jukora.Ui

// The main window: its root view chooses between splash, sign-in and the console.
ApplicationWindow {
    id: window

    required property AuthStore auth
    required property AppStore store
    required property ContentViewModel content
    required property OnboardingGuideManager guide
    required property DemoDataManager demo
    required property WindowActions windows
    // Closing and Ctrl+Q (QuitKey, in every window) ask first while an event is
    // online or the overlay serves pages.
    required property QuitGuardModel quitGuard
    // The web service's notices to the DJ; the dashboard shows them.
    property NotificationStore notifications: null
    // The contest service; the contests screen shows its list.
    property ContestService contests: null
    // The screens' web-service calls and services (ScreenServices).
    required property ScreenServices services
    // The work the screens start that outlives them (ScreenWork).
    required property ScreenWork work

    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    title: "Jukora"
    color: Theme.background

    onClosing: close => { close.accepted = window.quitGuard.closeRequested() }

    // The controls' locale (calendars, numbers) is the interface language's.
    Binding { target: window; property: "locale"; value: Qt.locale(window.content.language) }
    ThemePalette { palette: window.palette }
    // Qt's own file and folder dialogs, where they do not draw with the palette.
    DialogColors { window: window }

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
        services: window.services
        work: window.work
        sharedSaveDialog: saveDialog
    }

    // The window's one save dialog, which every saver shown in it borrows:
    // Qt 6.4's own file dialog leaves a thread behind for each one made.
    SharedSaveDialog { id: saveDialog }

    // The question before quitting; shown on this window, brought to the front
    // when Ctrl+Q came from the compact window.
    Dialog {
        id: quitQuestion
        objectName: "quitQuestion"
        anchors.centerIn: parent
        width: 420
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: Tr.t("quit_confirm_title", Tr.language)
        Label {
            width: parent.width
            text: window.quitGuard.questionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "quitCancel"
                text: Tr.t("btn_cancel", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "quitConfirm"
                text: Tr.t("quit_confirm_button", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: window.quitGuard.confirm()
            }
        }
        // Escape, the cancel button and a confirmed quit all close it.
        onClosed: if (window.quitGuard.isAsking) window.quitGuard.cancel()
    }
    Connections {
        target: window.quitGuard
        function onIsAskingChanged() {
            if (window.quitGuard.isAsking) {
                window.raise()
                window.requestActivate()
                quitQuestion.open()
            } else {
                quitQuestion.close()
            }
        }
    }
}
