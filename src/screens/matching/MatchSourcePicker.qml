import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// The DJ library a run matches against: one segment per offered source.
RowLayout {
    id: picker
    objectName: "matchSourcePicker"

    required property QtObject view

    spacing: 12
    Label {
        text: Tr.t("spotify_match_source_label", Tr.language)
        font.pixelSize: Theme.body
        font.bold: true
        color: Theme.primaryText
    }
    Row {
        spacing: 0
        Layout.maximumWidth: 400
        Repeater {
            model: picker.view.availableMatchSources
            delegate: Button {
                required property var modelData
                objectName: "matchSource_" + modelData.label
                checkable: true
                checked: picker.view.selectedMatchSource === modelData.label
                flat: !checked
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage { symbol: modelData.symbol }
                    Label { text: modelData.label; font.pixelSize: Theme.callout; color: Theme.primaryText }
                }
                onClicked: picker.view.selectedMatchSource = modelData.label
            }
        }
    }
}
