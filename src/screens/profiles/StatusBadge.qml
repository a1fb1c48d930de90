import QtQuick
import QtQuick.Controls
import Jukora.Ui

// A request's status in its colour.
Label {
    id: badge
    // What StatusBadge gives: the text and the colour of the status.
    required property string statusText
    required property color tint
    objectName: "statusBadge"
    textFormat: Text.PlainText
    text: statusText
    font.pixelSize: Theme.caption2
    font.weight: Font.Medium
    color: tint
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    background: Rectangle { radius: height / 2; color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.15) }
}
