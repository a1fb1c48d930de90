import QtQuick
import Jukora.Ui

// Laid over a row of a held list (HeldListView, ListHold): a short flash when
// a press on the row acted on nothing because the row had just come under the
// pointer. It also tells the hold when the row moves on screen once drawn in
// its place (a row above it grew or shrank): that row, too, has just come
// under the pointer.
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

    // The row's place on screen once laid out; NaN until then.
    property real shownAtY: NaN

    // Once the list has laid its rows out: later moves are seen.
    Timer {
        interval: 0
        running: true
        onTriggered: flash.shownAtY = flash.parent ? flash.parent.y : NaN
    }
    Connections {
        target: flash.parent
        function onYChanged() {
            if (!isNaN(flash.shownAtY) && flash.parent.y !== flash.shownAtY && flash.hold)
                flash.hold.rowShifted(flash.rowKey)
            if (!isNaN(flash.shownAtY))
                flash.shownAtY = flash.parent.y
        }
    }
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
