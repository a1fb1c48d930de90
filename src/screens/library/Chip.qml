import QtQuick
import QtQuick.Controls
import Jukora.Ui

// A short text on a capsule.
Rectangle {
    id: root
    property alias text: label.text
    property color textColor: Theme.secondaryText
    property color fill: Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.12)
    property int horizontalPadding: 6
    property int verticalPadding: 2
    property int weight: Font.Normal

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: fill

    Label {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: Theme.caption2
        font.weight: root.weight
        color: root.textColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
