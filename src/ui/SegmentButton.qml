import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// One segment of a segmented picker (in a TabBar or a row layout): the chosen
// one in the accent colour with white text, the others on the bar colour,
// alike on every screen and in both themes. Segments side by side are equally
// wide, as wide as the longest label asks; a row that stretches them shares
// its width among them equally.
TabButton {
    id: segment
    readonly property bool isSegment: true

    Layout.preferredWidth: {
        let widest = implicitWidth
        const row = parent
        if (row) {
            for (let i = 0; i < row.children.length; ++i) {
                const other = row.children[i]
                if (other.isSegment === true && other.visible)
                    widest = Math.max(widest, other.implicitWidth)
            }
        }
        return widest
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: segment.text
        font: segment.font
        color: !segment.enabled ? Theme.tertiaryText : segment.checked ? "white" : Theme.primaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 28
        color: segment.checked ? Theme.accent : segment.hovered ? Theme.selection : Theme.barMaterial
    }
}
