import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// One contest type on the creation sheet's grid.
Rectangle {
    id: card
    property string name
    property string symbol
    property bool isSelected: false
    signal picked()

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: isSelected ? Theme.fillPurple : (Theme.dark ? "#2C2C2E" : "#F2F2F7")
    border.width: 1
    border.color: isSelected ? Theme.fillPurple : Theme.divider

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: parent.width - 8
        spacing: 6
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: card.symbol
            size: Theme.title2
            color: card.isSelected ? "white" : Theme.purple
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.name
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            font.weight: Font.Medium
            color: card.isSelected ? "white" : Theme.primaryText
        }
    }

    TapHandler { onTapped: card.picked() }
}
