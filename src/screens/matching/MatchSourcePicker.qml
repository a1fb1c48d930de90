import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching

// The DJ library a run matches against: one segment per offered source.
RowLayout {
    id: picker
    objectName: "matchSourcePicker"

    required property MatchScreenModel view

    spacing: 12
    Label {
        text: Tr.t("spotify_match_source_label", Tr.language)
        font.pixelSize: Theme.body
        font.bold: true
        color: Theme.primaryText
    }
    Row {
        spacing: 4
        Layout.maximumWidth: 400
        Repeater {
            model: picker.view.availableMatchSources
            delegate: Button {
                id: segment
                required property var modelData
                objectName: "matchSource_" + modelData.label
                checkable: true
                checked: picker.view.selectedMatchSource === modelData.label
                // The chosen segment in the accent colour with light text;
                // the others plain, framed.
                background: Rectangle {
                    implicitHeight: 30
                    radius: 6
                    color: segment.checked ? Theme.accent : "transparent"
                    border.width: segment.checked ? 0 : 1
                    border.color: Theme.divider
                }
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage {
                        symbol: modelData.symbol
                        color: segment.checked ? "white" : Theme.secondaryText
                    }
                    Label { textFormat: Text.PlainText; text: modelData.label; font.pixelSize: Theme.callout; color: segment.checked ? "white" : Theme.primaryText }
                }
                onClicked: picker.view.selectedMatchSource = modelData.label
            }
        }
    }
}
