import QtQuick
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// One chat entry: the guest's on the left, the DJ's on the right, its time below.
Item {
    id: bubble
    property string content
    property string timestamp
    property bool isGuest: true

    implicitHeight: column.implicitHeight

    ChatBubbleModel { id: size }

    ColumnLayout {
        id: column
        spacing: 2
        width: Math.min(implicitWidth, bubble.width - 60)
        anchors.left: bubble.isGuest ? parent.left : undefined
        anchors.right: bubble.isGuest ? undefined : parent.right

        Rectangle {
            Layout.alignment: bubble.isGuest ? Qt.AlignLeft : Qt.AlignRight
            Layout.maximumWidth: bubble.width - 60
            implicitWidth: text.implicitWidth + 24
            implicitHeight: text.implicitHeight + 16
            radius: 14
            color: bubble.isGuest ? Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.8) : Theme.accent
            border.color: bubble.isGuest ? Theme.divider : "transparent"
            Text {
                id: text
                objectName: "bubbleText"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                text: bubble.content
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: size.messageFontSize
                color: bubble.isGuest ? Theme.primaryText : "white"
            }
        }
        Text {
            Layout.alignment: bubble.isGuest ? Qt.AlignLeft : Qt.AlignRight
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            text: bubble.timestamp
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
    }
}
