import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// The empty state of a list or pane: a large symbol, a title and a
// description, centred. The texts are shown as given (already looked up).
ColumnLayout {
    id: root
    property string symbol
    property string title
    property string description

    spacing: 8

    SymbolImage {
        Layout.alignment: Qt.AlignHCenter
        symbol: root.symbol
        size: 34
        color: Theme.secondaryText
    }
    // The texts wrap within the space they get (at most 320 px), never past it.
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 320
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Theme.title2
        font.weight: Font.DemiBold
        color: Theme.primaryText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 320
        visible: root.description.length > 0
        text: root.description
        textFormat: Text.PlainText
        font.pixelSize: Theme.callout
        color: Theme.secondaryText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
