import QtQuick
import QtQuick.Controls

// A secondary button on a card: the card shows through it; its outline (the
// palette's midlight, 3:1 against the theme's backgrounds and cards, as
// ThemePalette sets it) and its text (buttonText) show where it is. Disabled,
// both take the palette's dimmed colours.
Button {
    id: control
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 6
        color: control.down ? control.palette.mid : "transparent"
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? control.palette.highlight : control.palette.midlight
    }
}
