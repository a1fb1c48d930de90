import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One counter of the dashboard: symbol, number and caption.
Rectangle {
    id: root
    property string title
    property string value
    property string icon
    property color tint: Theme.secondaryText

    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    radius: 12
    color: Theme.barMaterial

    ColumnLayout {
        id: column
        anchors { fill: parent; margins: 12 }
        spacing: 8
        SymbolImage { size: Theme.body; color: root.tint; symbol: root.icon }
        Label { textFormat: Text.PlainText; text: root.value; font.pixelSize: 32; font.bold: true; color: Theme.primaryText }
        Label { textFormat: Text.PlainText; text: root.title; font.pixelSize: Theme.caption; color: Theme.secondaryText }
    }
}
