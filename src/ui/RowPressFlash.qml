import QtQuick
import Jukora.Ui

// Laid over a row of a held list (HeldListView, ListHold): a short flash when
// a press on the row acted on nothing because the row had just come under the
// pointer.
Rectangle {
    id: flash
    // The list's hold and the key of the row it lies over.
    property ListHold hold
    property var rowKey
    // Whether the flash is showing.
    readonly property bool flashing: blink.running

    anchors.fill: parent
    z: 100
    color: Theme.blue
    opacity: 0

    Connections {
        target: flash.hold
        function onPressRefused(key) {
            if (key === flash.rowKey)
                blink.restart()
        }
    }
    SequentialAnimation {
        id: blink
        NumberAnimation { target: flash; property: "opacity"; to: 0.35; duration: 60 }
        NumberAnimation { target: flash; property: "opacity"; to: 0; duration: 240 }
    }
}
