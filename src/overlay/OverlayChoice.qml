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
        const label = keys.length > i ? Tr.t(keys[i], Tr.language) : values[i]
        return symbols.length > i ? Symbols.glyph(symbols[i]) + " " + label : label
    }
    delegate: ItemDelegate {
        required property int index
        width: root.width
        text: root.labelAt(index)
        font.pixelSize: Theme.caption
        highlighted: root.highlightedIndex === index
    }
    onActivated: (i) => root.chosen(values[i])
}
