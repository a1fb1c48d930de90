import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Jukora.Ui
import Jukora.Overlay

// A colour swatch that opens the colour dialog; the pick is stored as
// #RRGGBB, its opacity dropped.
Rectangle {
    id: root
    required property OverlayViewModel view
    property string key
    readonly property string hex: key.startsWith("customTheme.") ? view.config.customTheme[key.substring(12)]
                                                                  : view.config[key]
    implicitWidth: 28
    implicitHeight: 18
    radius: 3
    color: view.colorFromHex(hex)
    border.color: Theme.divider
    MouseArea { anchors.fill: parent; onClicked: dialog.open() }
    ColorDialog {
        id: dialog
        selectedColor: root.color
        options: ColorDialog.ShowAlphaChannel
        onAccepted: root.view.setColor(root.key, selectedColor)
    }
}
