import QtQuick
import QtQuick.Controls
import Jukora.Ui

// The grid of 80 party emoji, eight to a row.
ScrollView {
    id: root
    property alias selectedEmoji: picker.selectedEmoji
    signal picked(string entry)
    implicitWidth: 360
    implicitHeight: 220
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    EmojiPickerViewModel {
        id: picker
        onPicked: entry => root.picked(entry)
    }

    Grid {
        x: (root.availableWidth - width) / 2
        topPadding: 8
        bottomPadding: 8
        columns: picker.columns
        columnSpacing: 4
        rowSpacing: 4
        Repeater {
            model: picker.emojis
            delegate: AbstractButton {
                required property string modelData
                width: 40
                height: 38
                background: Rectangle {
                    radius: 6
                    color: picker.selectedEmoji === modelData ? Qt.rgba(0.49, 0.23, 0.93, 0.2) : "transparent"
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: modelData
                    font.family: Fonts.emoji
                    font.pixelSize: 22
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: picker.select(modelData)
            }
        }
    }
}
