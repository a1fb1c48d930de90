import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// A button with a symbol before its text (or the symbol alone), both drawn
// in `tint` while enabled.
Button {
    id: button
    property string symbol
    property color tint: Theme.primaryText
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding

    contentItem: RowLayout {
        spacing: 6
        SymbolImage {
            Layout.alignment: Qt.AlignVCenter
            symbol: button.symbol
            size: Theme.body
            color: button.enabled ? (button.highlighted ? "white" : button.tint) : Theme.tertiaryText
        }
        Text {
            visible: button.text.length > 0
            Layout.alignment: Qt.AlignVCenter
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: button.enabled ? (button.highlighted ? "white" : button.tint) : Theme.tertiaryText
        }
    }
}
