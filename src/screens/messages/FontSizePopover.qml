import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Messages

// The chat text size in steps; the value previews the size.
ColumnLayout {
    id: root
    objectName: "fontSizeContent"
    spacing: 12

    FontSizePopoverModel { id: popover }

    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.minimumWidth: 180
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t("messages_font_size", Tr.language)
        font.pixelSize: Theme.body
        font.weight: Font.DemiBold
        color: Theme.primaryText
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        ToolButton {
            objectName: "stepDownButton"
            enabled: popover.canStepDown
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("common_smaller", Tr.language)
            onClicked: popover.stepDown()
            contentItem: SymbolImage { symbol: "minus.circle"; size: Theme.title2; color: parent.enabled ? Theme.primaryText : Theme.tertiaryText }
        }
        Text {
            objectName: "fontSizeValue"
            Layout.minimumWidth: 60
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: popover.valueText
            font.pixelSize: popover.fontSize
            color: Theme.primaryText
        }
        ToolButton {
            objectName: "stepUpButton"
            enabled: popover.canStepUp
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("common_larger", Tr.language)
            onClicked: popover.stepUp()
            contentItem: SymbolImage { symbol: "plus.circle"; size: Theme.title2; color: parent.enabled ? Theme.primaryText : Theme.tertiaryText }
        }
    }
}
