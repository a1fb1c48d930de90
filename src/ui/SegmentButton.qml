import QtQuick
import QtQuick.Controls
import Jukora.Ui

// One segment of a segmented picker (in a TabBar): the chosen one in the
// accent colour with white text, the others on the bar colour, alike on every
// screen and in both themes.
TabButton {
    id: segment
    contentItem: Text {
        textFormat: Text.PlainText
        text: segment.text
        font: segment.font
        color: !segment.enabled ? Theme.tertiaryText : segment.checked ? "white" : Theme.primaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 28
        color: segment.checked ? Theme.accent : segment.hovered ? Theme.selection : Theme.barMaterial
    }
}
