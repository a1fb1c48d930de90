import QtQuick
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// The label of a destructive delete action: the trash symbol and "btn_delete".
RowLayout {
    id: label
    property color color: Theme.red
    spacing: 6

    SymbolImage { symbol: "trash"; color: label.color }
    Text {
        text: Tr.t("btn_delete", Tr.language)
        color: label.color
        font.pixelSize: Theme.body
        verticalAlignment: Text.AlignVCenter
    }
}
