import QtQuick
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// The centred placeholder of an empty compact tab.
ColumnLayout {
    id: root
    property string icon
    property string titleKey
    property string description
    property CompactColors colors

    spacing: 4
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4
        SymbolImage { size: 11; color: root.colors.secondaryText; symbol: root.icon }
        Text { textFormat: Text.PlainText; text: Tr.t(root.titleKey, Tr.language); font.pixelSize: 11; color: root.colors.primaryText }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 240
        visible: root.description.length > 0
        textFormat: Text.PlainText
        text: root.description
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: root.colors.secondaryText
    }
}
