import QtQuick
import Jukora.Ui

// Four green bars swinging between 5 and 18 points, each at its own pace.
Row {
    id: root
    readonly property var durations: [420, 620, 500, 720]
    property bool animating: false

    width: 20
    height: 20
    spacing: 3
    leftPadding: 1

    Repeater {
        model: 4
        delegate: Item {
            required property int index
            width: 3
            height: root.height
            Rectangle {
                anchors.centerIn: parent
                width: 3
                radius: 1.5
                color: Theme.green
                height: 5
                SequentialAnimation on height {
                    running: root.animating && root.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 5; to: 18; duration: root.durations[index]; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 18; to: 5; duration: root.durations[index]; easing.type: Easing.InOutQuad }
                }
            }
        }
    }

    Component.onCompleted: animating = true
}
