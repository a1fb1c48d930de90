import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.WebService
import Jukora.Console

// The compact window "compact-dj": the request console's compact view. It
// floats above other windows while pinned.
Window {
    id: window
    required property QtObject store
    required property AuthStore auth
    required property QtObject client

    title: Tr.t("compact_window_title", Tr.language)
    width: 320
    height: 600
    minimumWidth: 280
    color: compact.color

    CompactDJView {
        id: compact
        anchors.fill: parent
        store: window.store
        client: window.client
    }

    // The window is known once it exists: it takes the pinned state now and
    // after every change of the pin.
    Component.onCompleted: Qt.callLater(() => compact.model.adoptHostWindow(window))
}
