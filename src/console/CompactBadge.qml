import QtQuick

// A small capsule with a text (BPM, key).
Text {
    property real sizeOffset: 0
    property color fill
    property color textColor
    font.pixelSize: 8 + sizeOffset
    color: textColor
    leftPadding: 4
    rightPadding: 4
    topPadding: 1
    bottomPadding: 1
    Rectangle { z: -1; anchors.fill: parent; radius: height / 2; color: parent.fill }
}
