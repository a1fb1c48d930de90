import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// The accent colour: a swatch of the stored text and a colour dialog without
// alpha; texts go through the screen's conversions.
RowLayout {
    id: row
    required property string hex
    required property EventManagementViewModel view
    signal picked(string hex)

    Label { text: Tr.t("event_accent_color", Tr.language); color: Theme.primaryText }
    Item { Layout.fillWidth: true }
    Rectangle {
        objectName: "accentSwatch"
        implicitWidth: 44
        implicitHeight: 22
        radius: 4
        border.color: Theme.divider
        color: row.view.colorOf(row.hex)
        MouseArea { anchors.fill: parent; onClicked: dialog.open() }
    }
    ColorDialog {
        id: dialog
        selectedColor: row.view.colorOf(row.hex)
        onAccepted: row.picked(row.view.hexOf(selectedColor))
    }
}
