import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// One card per output format; a click chooses it.
RowLayout {
    id: cards
    required property MediaDesignerModel designer
    Layout.fillWidth: true
    spacing: 8
    Repeater {
        model: cards.designer.formats
        Rectangle {
            id: card
            required property var modelData
            readonly property bool selected: cards.designer.config.format === modelData.value
            objectName: "formatCard"
            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + 16
            radius: 7
            color: selected ? Theme.accent : Theme.sidebarBackground
            border.width: 1
            border.color: selected ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.25)
            ColumnLayout {
                id: content
                anchors.centerIn: parent
                spacing: 4
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: card.modelData.symbol
                    size: Theme.title2
                    color: card.selected ? "white" : Theme.primaryText
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: Tr.t(card.modelData.labelKey, Tr.language)
                    font.pixelSize: Theme.caption2
                    color: card.selected ? "white" : Theme.secondaryText
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: cards.designer.set("format", card.modelData.value)
            }
        }
    }
}
