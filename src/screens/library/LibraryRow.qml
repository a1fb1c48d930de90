import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Library

// One server library: its name, its track count and the events that use it.
RowLayout {
    id: root
    property string name
    property string trackCountText
    property var eventNames: []
    // On the selection's colour the count takes the primary text colour to stay readable.
    property bool selected: false

    spacing: 8

    SymbolImage { Layout.preferredWidth: 20; symbol: "books.vertical"; color: Theme.secondaryText }
    ColumnLayout {
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 2
        Label { text: root.name; textFormat: Text.PlainText; font.pixelSize: Theme.body; color: Theme.primaryText }
        Label { textFormat: Text.PlainText; text: root.trackCountText; font.pixelSize: Theme.caption; color: root.selected ? Theme.primaryText : Theme.secondaryText }
        Row {
            visible: root.eventNames.length > 0
            spacing: 4
            Repeater {
                model: root.eventNames
                Chip {
                    required property string modelData
                    text: modelData
                    textColor: Theme.purple
                    fill: Qt.rgba(Theme.purple.r, Theme.purple.g, Theme.purple.b, 0.12)
                    horizontalPadding: 5
                    verticalPadding: 1
                }
            }
        }
    }
    Item { Layout.fillWidth: true }
}
