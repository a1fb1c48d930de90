import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// One FontPresetCard per font preset, in order, wrapping onto a second line
// where the row is narrow; `selected` is the chosen preset's raw text.
Flow {
    id: row
    Layout.fillWidth: true
    property string selected
    signal picked(string preset)
    spacing: 6

    Repeater {
        model: DesignPresets.fontPresets
        FontPresetCard {
            required property var modelData
            objectName: "fontPreset_" + modelData.raw
            name: modelData.name
            isSelected: modelData.raw === row.selected
            onClicked: row.picked(modelData.raw)
        }
    }
}
