import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console

// A message with its unread dot, guest, text and time, and the reply area
// with quick replies and a reply field.
Rectangle {
    id: root
    property CompactMessagesTabModel tab
    property real sizeOffset: 0
    property CompactColors colors
    // The list's hold: a press acts on the message it began on, once.
    property ListHold hold
    // A press the hold refused flashes the row.
    RowPressFlash { hold: root.hold; rowKey: root.messageId }
    // The message left the list while the pointer was over it.
    required property bool rowLeft
    required property int rowIndex
    required property var messageId
    required property string content
    required property string guestName
    required property bool isRead
    required property string time
    // The DJ's own messages are answered by nobody: no reply button.
    required property bool isDjReply
    // A banned guest is answered by nobody either.
    required property bool guestBanned

    implicitHeight: column.implicitHeight + 10
    color: colors.rowBackground(rowIndex)
    enabled: !rowLeft
    opacity: rowLeft ? 0.4 : 1

    // Opens or closes the reply area. Opened, its field takes the typing that
    // follows, also when another window (the main window) had the keyboard.
    function toggleReplyArea() {
        row.toggleReply()
        if (!row.showReply)
            return
        if (root.Window.window)
            root.Window.window.requestActivate()
        field.forceActiveFocus()
    }

    CompactMessageRowModel {
        id: row
        tab: root.tab
        messageId: root.messageId
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 8; rightMargin: 8; topMargin: 5 }
        spacing: 4
        RowLayout {
            spacing: 6
            Rectangle {
                objectName: "unreadDot"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
                visible: !root.isRead
                implicitWidth: 5
                implicitHeight: 5
                radius: 2.5
                color: root.colors.blue
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    visible: root.guestName.length > 0
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    text: root.guestName
                    font.pixelSize: 9 + root.sizeOffset
                    font.weight: Font.Medium
                    color: root.colors.purple
                }
                Text {
                    Layout.fillWidth: true
                    text: root.content
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 11 + root.sizeOffset
                    color: root.colors.primaryText
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.time
                    font.pixelSize: 8 + root.sizeOffset
                    color: root.colors.tertiaryText
                }
            }
            Button {
                objectName: "replyButton"
                visible: !root.isDjReply && !root.guestBanned
                Layout.alignment: Qt.AlignTop
                implicitWidth: 26 + root.sizeOffset
                implicitHeight: 18 + root.sizeOffset
                padding: 2
                palette.button: root.colors.quaternaryFill
                contentItem: SymbolImage { size: 9 + root.sizeOffset - 3; color: root.colors.primaryText; symbol: "arrowshape.turn.up.left" }
                onPressed: root.hold.pressed(root.messageId, root.rowIndex)
                onClicked: if (root.hold.acts(root.messageId)) root.toggleReplyArea()
            }
        }
        // The DJ's replies to this message that did not go out, kept by the
        // message desk: each sent again or discarded here or in the conversation.
        Repeater {
            model: root.isDjReply ? [] : row.failedReplies
            delegate: ColumnLayout {
                required property var modelData
                objectName: "failedReply"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    text: modelData.content
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 10 + root.sizeOffset
                    color: root.colors.primaryText
                }
                Text {
                    objectName: "failedReplyError"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    text: modelData.error
                    wrapMode: Text.Wrap
                    font.pixelSize: 9 + root.sizeOffset
                    color: root.colors.orange
                }
                RowLayout {
                    spacing: 4
                    Button {
                        objectName: "failedReplyDiscard"
                        padding: 3
                        topPadding: 2
                        bottomPadding: 2
                        palette.button: root.colors.quaternaryFill
                        palette.buttonText: root.colors.primaryText
                        font.pixelSize: 9 + root.sizeOffset
                        text: Tr.t("messages_reply_discard", Tr.language)
                        onPressed: root.hold.pressed(root.messageId, root.rowIndex)
                        onClicked: if (root.hold.acts(root.messageId)) row.discardReply(modelData.id)
                    }
                    Button {
                        objectName: "failedReplySendAgain"
                        padding: 3
                        topPadding: 2
                        bottomPadding: 2
                        enabled: !row.isSending
                        palette.button: root.colors.quaternaryFill
                        palette.buttonText: root.colors.primaryText
                        font.pixelSize: 9 + root.sizeOffset
                        text: Tr.t("messages_reply_send_again", Tr.language)
                        onPressed: root.hold.pressed(root.messageId, root.rowIndex)
                        onClicked: if (root.hold.acts(root.messageId)) row.sendAgain(modelData.id)
                    }
                }
            }
        }
        ColumnLayout {
            objectName: "replyArea"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            visible: row.showReply && !root.isDjReply && !root.guestBanned
            spacing: 4
            FlowLayout {
                Layout.fillWidth: true
                availableWidth: width
                spacing: 4
                Repeater {
                    model: row.showReply ? root.tab.quickReplies() : []
                    delegate: Button {
                        required property string modelData
                        padding: 3
                        topPadding: 2
                        bottomPadding: 2
                        palette.button: root.colors.quaternaryFill
                        palette.buttonText: root.colors.primaryText
                        font.pixelSize: 8 + root.sizeOffset
                        text: modelData
                        onPressed: root.hold.pressed(root.messageId, root.rowIndex)
                        onClicked: if (root.hold.acts(root.messageId)) row.sendQuickReply(modelData)
                    }
                }
            }
            RowLayout {
                spacing: 4
                TextField {
                    id: field
                    objectName: "replyField"
                    Layout.fillWidth: true
                    placeholderText: Tr.t("compact_reply_placeholder", Tr.language)
                    font.pixelSize: 10 + root.sizeOffset
                    // The compact window's look, not the main window's.
                    color: root.colors.primaryText
                    placeholderTextColor: root.colors.secondaryText
                    palette.base: root.colors.fieldBackground
                    palette.text: root.colors.primaryText
                    palette.mid: root.colors.fieldBorder
                    palette.highlight: root.colors.accent
                    palette.highlightedText: "white"
                    text: row.replyText
                    onTextEdited: row.replyText = text
                    onAccepted: row.sendReply()
                }
                Button {
                    objectName: "sendButton"
                    enabled: row.canSend
                    // Its colours are its own: it fades when it cannot send.
                    opacity: enabled ? 1 : 0.4
                    highlighted: true
                    palette.dark: root.colors.blue
                    padding: 4
                    contentItem: Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        Spinner { anchors.fill: parent; visible: row.isSending; running: visible; color: "white" }
                        SymbolImage { anchors.centerIn: parent; visible: !row.isSending; size: 6; color: "white"; symbol: "paperplane.fill" }
                    }
                    onPressed: root.hold.pressed(root.messageId, root.rowIndex)
                    onClicked: if (root.hold.acts(root.messageId)) row.sendReply()
                }
            }
            Text {
                objectName: "replyError"
                Layout.fillWidth: true
                visible: row.replyError.length > 0
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                text: row.replyError
                wrapMode: Text.Wrap
                font.pixelSize: 9 + root.sizeOffset
                color: root.colors.orange
            }
        }
    }
}
