import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Ui

// A titled colour well of a design: shows the stored colour text, opens the
// colour dialog with its opacity control, and reports the pick as #RRGGBB.
RowLayout {
    id: well
    property string title
    property string hex
    signal picked(string hex)
    spacing: 6

    Text {
        text: well.title
        textFormat: Text.PlainText
        color: Theme.primaryText
        font.pixelSize: Theme.body
        visible: well.title.length > 0
    }
    Rectangle {
        objectName: "colorSwatch"
        implicitWidth: 36
        implicitHeight: 20
        radius: 4
        border.color: Theme.divider
        color: DesignPresets.colorFromHex(well.hex)
        MouseArea { anchors.fill: parent; onClicked: dialog.open() }
    }
    ColorDialog {
        id: dialog
        title: well.title
        selectedColor: DesignPresets.colorFromHex(well.hex)
        options: ColorDialog.ShowAlphaChannel
        onAccepted: well.picked(DesignPresets.hexStringFromColor(selectedColor))
    }
}
