import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Library

// One local track of a preview; the blue mark only when selected.
RowLayout {
    id: root
    property string title
    property string artist
    property string genre
    property string bpmText
    property string keyText
    property string durationText
    property bool isSelected: false
    signal toggle()

    spacing: 10

    SymbolImage {
        visible: root.isSelected
        symbol: "checkmark.circle.fill"
        color: Theme.blue
        TapHandler { onTapped: root.toggle() }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.body
            font.weight: Font.Medium
            color: Theme.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: root.artist
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
    }
    Chip { visible: root.genre.length > 0; text: root.genre }
    Label { visible: root.bpmText.length > 0; textFormat: Text.PlainText; text: root.bpmText; font.pixelSize: Theme.caption2; font.family: "monospace"; color: Theme.secondaryText }
    Chip {
        visible: root.keyText.length > 0
        text: root.keyText
        textColor: Theme.primaryText
        weight: Font.Medium
        fill: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.15)
    }
    Label { visible: root.durationText.length > 0; textFormat: Text.PlainText; text: root.durationText; font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.secondaryText }
}
