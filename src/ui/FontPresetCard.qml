import QtQuick
import Jukora.Ui

// The tile of one font preset: its name, purple and bold when selected.
Rectangle {
    id: card
    property string name
    property bool isSelected: false
    signal clicked()

    readonly property color controlBackground: Theme.dark ? "#3A3A3C" : "#FFFFFF"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 12
    radius: 6
    color: isSelected ? Theme.purple : controlBackground
    border.width: 1
    border.color: isSelected ? Theme.purple : Theme.divider

    Text {
        id: label
        anchors.centerIn: parent
        text: card.name
        textFormat: Text.PlainText
        font.pixelSize: Theme.caption
        font.bold: card.isSelected
        color: card.isSelected ? "white" : Theme.primaryText
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
