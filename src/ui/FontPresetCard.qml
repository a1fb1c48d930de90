import QtQuick
import Jukora.Ui

// The tile of one font preset: its name, bold and white on the deep purple
// fill when selected (the fill that keeps white text readable in both themes).
Rectangle {
    id: card
    property string name
    property bool isSelected: false
    signal clicked()

    readonly property color controlBackground: Theme.dark ? "#3A3A3C" : "#FFFFFF"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 12
    radius: 6
    color: isSelected ? Theme.fillPurple : controlBackground
    border.width: 1
    border.color: isSelected ? Theme.fillPurple : Theme.divider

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
