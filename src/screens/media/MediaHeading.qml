import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// A section heading of the designers' control column.
Label {
    property string key
    textFormat: Text.PlainText
    text: Tr.t(key, Tr.language)
    font.pixelSize: Theme.body
    font.weight: Font.DemiBold
    color: Theme.primaryText
}
