import QtQuick
import Jukora.Ui

// An icon by symbol name, drawn from the icon font.
Text {
    property string symbol
    property int size: Theme.caption

    font.family: Symbols.fontFamily
    font.pixelSize: size + 3
    textFormat: Text.PlainText
    text: symbol.length > 0 ? Symbols.glyph(symbol) : ""
    color: Theme.secondaryText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}
