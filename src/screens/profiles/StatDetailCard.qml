import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One tile of the statistics: symbol, value, title and subtitle.
Rectangle {
    id: card
    property string title
    property string value
    property string subtitle
    property string icon
    property color tint

    radius: 12
    color: Theme.barMaterial
    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24

    ColumnLayout {
        id: column
        anchors { fill: parent; margins: 12 }
        spacing: 8
        RowLayout {
            SymbolImage { symbol: card.icon; size: Theme.title2; color: card.tint }
            Item { Layout.fillWidth: true }
        }
        Label {
            objectName: "tileValue"
            textFormat: Text.PlainText
            text: card.value
            font.pixelSize: 28
            font.bold: true
            color: Theme.primaryText
        }
        ColumnLayout {
            spacing: 2
            Label { textFormat: Text.PlainText; text: card.title; font.pixelSize: Theme.caption; font.weight: Font.Medium; color: Theme.primaryText }
            Label { textFormat: Text.PlainText; text: card.subtitle; font.pixelSize: Theme.caption2; color: Theme.secondaryText }
        }
    }
}
