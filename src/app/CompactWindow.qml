import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.WebService
import Jukora.Console
import Jukora.App
import Jukora.Ui

// The compact window "compact-dj": the request console's compact view. It
// floats above other windows while pinned.
Window {
    id: window
    required property AppStore store
    required property AuthStore auth
    required property APIClient client

    title: Tr.t("compact_window_title", Tr.language)
    width: 320
    height: 600
    minimumWidth: 280
    color: compact.color

    // An outcome not known yet, or another event still live (the sidebar says the same).
    Rectangle {
        id: liveNotice
        objectName: "compactLiveNotice"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: window.store.roster.notice.length > 0
        height: visible ? noticeText.implicitHeight + 8 : 0
        color: Theme.fillOrange
        Label {
            id: noticeText
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
            textFormat: Text.PlainText
            text: window.store.roster.notice
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: "white"
        }
    }

    CompactDJView {
        id: compact
        anchors { left: parent.left; right: parent.right; top: liveNotice.bottom; bottom: parent.bottom }
        settings: window.store.settingsStore
        session: window.store.session
        requests: window.store.requests
        messages: window.store.messages
        deck: window.store.deck
        webSocket: window.store.webSocket
        client: window.client
    }

    // The window is known once it exists: it takes the pinned state now and
    // after every change of the pin.
    Component.onCompleted: Qt.callLater(() => compact.model.adoptHostWindow(window))
}
