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

    CompactDJView {
        id: compact
        anchors.fill: parent
        settings: window.store.settingsStore
        session: window.store.session
        requests: window.store.requests
        messages: window.store.messages
        deck: window.store.deck
        webSocket: window.store.webSocket
        client: window.client
        liveNotice: window.store.roster.notice
    }

    // The window is known once it exists: it takes the pinned state now and
    // after every change of the pin.
    Component.onCompleted: Qt.callLater(() => compact.model.adoptHostWindow(window))
}
