import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles

// One social or tip link of the profile editor: its symbol and its field.
RowLayout {
    id: linkRow
    required property ProfileEditPanelModel panel
    required property string field
    required property string titleKey
    required property string symbol
    required property color symbolColor
    spacing: 8

    SymbolImage {
        Layout.preferredWidth: 20
        symbol: linkRow.symbol
        color: linkRow.symbolColor
    }
    TextField {
        objectName: "link_" + linkRow.field
        Layout.fillWidth: true
        placeholderText: Tr.t(linkRow.titleKey, Tr.language)
        text: linkRow.panel.link(linkRow.field)
        onTextEdited: linkRow.panel.setLink(linkRow.field, text)
    }
}
