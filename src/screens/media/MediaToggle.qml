import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// A switch of the designers: writes its field only when the DJ flips it.
Switch {
    id: toggle
    property string key
    required property MediaDesignerModel designer
    property string field
    Layout.fillWidth: true
    text: Tr.t(key, Tr.language)
    font.pixelSize: Theme.callout
    checked: designer.config[field] === true
    onToggled: designer.set(field, checked)
}
