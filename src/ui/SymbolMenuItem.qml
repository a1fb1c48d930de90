import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// A menu entry with an icon by symbol name (Qt's icon.name looks in the
// desktop's icon theme, which knows none of the symbol names).
MenuItem {
    id: item
    property string symbol

    contentItem: RowLayout {
        spacing: 8
        SymbolImage {
            symbol: item.symbol
            visible: item.symbol.length > 0
            color: item.enabled ? Theme.primaryText : Theme.secondaryText
            Layout.preferredWidth: 18
        }
        Text {
            textFormat: Text.PlainText
            text: item.text
            font: item.font
            color: item.enabled ? Theme.primaryText : Theme.secondaryText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
        }
    }
}
