import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// A borderless symbol button with a tooltip.
AbstractButton {
    id: root
    property string symbol
    property real size: 12
    property color tint
    property string tooltipKey

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight
    contentItem: SymbolImage { id: glyph; size: root.size - 3; color: root.tint; symbol: root.symbol }
    ToolTip.visible: hovered && tooltipKey.length > 0
    ToolTip.text: Tr.t(tooltipKey, Tr.language)
}
