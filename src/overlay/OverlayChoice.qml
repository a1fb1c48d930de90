import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// A pop-up picker over stored values, each shown by its localisation key
// (or as it stands when no keys are given).
ComboBox {
    id: root
    property var keys: []
    property var values: []
    property var symbols: []
    property string current: ""
    signal chosen(string value)

    font.pixelSize: Theme.caption
    model: values.length
    currentIndex: Math.max(0, values.indexOf(current))
    displayText: labelAt(currentIndex)
    function labelAt(i) {
        return keys.length > i ? Tr.t(keys[i], Tr.language) : values[i]
    }
    function symbolAt(i) {
        return symbols.length > i && i >= 0 ? symbols[i] : ""
    }
    // The symbol is drawn in the symbol font beside the label, never inside the label's text.
    contentItem: Row {
        spacing: 6
        leftPadding: 8
        SymbolImage {
            visible: symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbolAt(root.currentIndex)
            color: Theme.primaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.displayText
            font: root.font
            color: Theme.primaryText
        }
    }
    delegate: ItemDelegate {
        id: choice
        required property int index
        width: root.width
        text: root.labelAt(index)
        font.pixelSize: Theme.caption
        highlighted: root.highlightedIndex === index
        contentItem: Row {
            spacing: 6
            SymbolImage {
                visible: symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.symbolAt(choice.index)
                color: Theme.primaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: choice.text
                font: choice.font
                color: Theme.primaryText
            }
        }
    }
    onActivated: (i) => root.chosen(values[i])
}
