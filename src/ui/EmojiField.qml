import QtQuick
import QtQuick.Controls
import Jukora.Model
import QtQuick.Layouts
import Jukora.Ui

// A narrow emoji text field with a picker popover.
RowLayout {
    id: root
    property alias emoji: field.emoji
    readonly property EmojiFieldModel model: field
    // Fires after every change of the text and after each pick.
    signal changeReported()
    spacing: 6

    EmojiFieldModel {
        id: field
        onChangeReported: root.changeReported()
    }

    TextField {
        Layout.preferredWidth: 48
        text: field.emoji
        font.family: Fonts.emoji
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
        onTextEdited: field.emoji = text
    }

    ToolButton {
        id: pickerButton
        flat: true
        contentItem: SymbolImage { symbol: "face.smiling"; size: Theme.body }
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("ui_choose_emoji", Tr.language)
        onClicked: field.togglePicker()

        Popup {
            y: -height - 4
            visible: field.showPicker
            onClosed: field.showPicker = false
            padding: 0
            EmojiPickerView {
                selectedEmoji: field.emoji
                onPicked: entry => field.pick(entry)
            }
        }
    }
}
