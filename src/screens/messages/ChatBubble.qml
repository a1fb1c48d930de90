import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// One chat entry: the guest's on the left, the DJ's on the right, its time
// below. A reply of the DJ that is on its way says so; one that failed shows
// why, with a way to send it again or drop it. Its buttons act through the
// chat's hold (ListHold) on the entry their press began on.
Item {
    id: bubble
    // The chat's hold, and the entry's key and place in the chat.
    property ListHold hold
    property var rowKey
    property int rowIndex: -1
    // The entry left the chat while the pointer was over it.
    property bool rowLeft: false
    // A press the hold refused flashes the entry.
    RowPressFlash { hold: bubble.hold; rowKey: bubble.rowKey }
    property string content
    property string timestamp
    property bool isGuest: true
    property bool isSending: false
    property bool isFailed: false
    property string error
    property string sendingText
    property string sendAgainText
    property string discardText
    signal sendAgain()
    signal discard()

    implicitHeight: column.implicitHeight
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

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
            opacity: bubble.isSending ? 0.6 : 1
            color: bubble.isGuest ? Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.8)
                                  : bubble.isFailed ? Theme.background : Theme.accent
            border.color: bubble.isGuest ? Theme.divider : bubble.isFailed ? Theme.red : "transparent"
            border.width: bubble.isFailed ? 2 : 1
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
                color: bubble.isGuest || bubble.isFailed ? Theme.primaryText : "white"
            }
        }
        Text {
            Layout.alignment: bubble.isGuest ? Qt.AlignLeft : Qt.AlignRight
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            text: bubble.isSending ? bubble.sendingText : bubble.timestamp
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
        Text {
            objectName: "replyError"
            // A failure, or a reply on its way whose arrival is unsure.
            visible: bubble.isFailed || bubble.error !== ""
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: bubble.width - 60
            Layout.rightMargin: 4
            text: bubble.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            font.pixelSize: Theme.caption
            color: bubble.isFailed ? Theme.red : Theme.secondaryText
        }
        RowLayout {
            visible: bubble.isFailed
            Layout.alignment: Qt.AlignRight
            spacing: 6
            Button {
                objectName: "replyDiscard"
                flat: true
                text: bubble.discardText
                onPressed: bubble.hold.pressed(bubble.rowKey, bubble.rowIndex)
                onClicked: if (bubble.hold.acts(bubble.rowKey)) bubble.discard()
            }
            Button {
                objectName: "replySendAgain"
                text: bubble.sendAgainText
                onPressed: bubble.hold.pressed(bubble.rowKey, bubble.rowIndex)
                onClicked: if (bubble.hold.acts(bubble.rowKey)) bubble.sendAgain()
            }
        }
    }
}
