import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// The open conversation: header with ban and close, the chat, quick replies
// and the reply field.
Item {
    id: root
    property ConversationDetailPanelModel panel
    property MessagesViewModel messagesView

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8
            SymbolImage { symbol: "person.circle.fill"; size: Theme.title2 }
            ColumnLayout {
                spacing: 1
                Text {
                    objectName: "panelGuestName"
                    text: root.panel ? root.panel.guestName : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Text {
                    text: root.panel ? root.panel.threadCount : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "banButton"
                visible: root.panel && root.panel.canBan
                enabled: root.panel && !root.panel.isBanning
                contentItem: SymbolImage {
                    symbol: root.panel && root.panel.isBanning ? "progress.indicator" : "person.badge.minus"
                    size: Theme.body
                    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                }
                ToolTip.visible: hovered
                ToolTip.text: root.messagesView ? root.messagesView.text("Gast sperren") : ""
                onClicked: root.panel.showBanDialog = true
            }
            ToolButton {
                objectName: "closeButton"
                contentItem: SymbolImage { symbol: "xmark.circle.fill"; size: Theme.body }
                ToolTip.visible: hovered
                ToolTip.text: root.messagesView ? root.messagesView.text("btn_close") : ""
                onClicked: root.messagesView.closeConversation()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        // Entries hold still while the pointer is over the chat.
        HeldListView {
            id: chat
            objectName: "chatList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            topMargin: 12
            bottomMargin: 12
            model: root.panel ? root.panel.chat : null
            ScrollBar.vertical: ScrollBar {}
            delegate: ChatBubble {
                x: 16
                width: ListView.view.width - 32
                objectName: "chatBubble_" + model.itemId
                hold: chat.hold
                rowKey: model.itemId
                rowIndex: index
                rowLeft: model.rowLeft
                content: model.content
                timestamp: model.timestamp
                isGuest: model.isGuest
                isSending: model.isSending
                isFailed: model.isFailed
                error: model.error
                sendingText: root.messagesView ? root.messagesView.text("messages_reply_sending") : ""
                sendAgainText: root.messagesView ? root.messagesView.text("messages_reply_send_again") : ""
                discardText: root.messagesView ? root.messagesView.text("messages_reply_discard") : ""
                onSendAgain: root.panel.sendReplyAgain(model.itemId)
                onDiscard: root.panel.discardReply(model.itemId)
            }
            // Scrolled to the end when first shown; later entries do not move it.
            property bool scrolled: false
            onCountChanged: if (!scrolled && count > 0) { positionViewAtEnd(); scrolled = true }
            Component.onCompleted: if (count > 0) { positionViewAtEnd(); scrolled = true }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8

            // The chips wrap onto more lines rather than run out of sight.
            Flow {
                objectName: "quickReplies"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: root.panel && root.panel.quickReplies.length > 0
                spacing: 6
                Repeater {
                    model: root.panel ? root.panel.quickReplies : []
                    delegate: Button {
                        required property string modelData
                        text: modelData
                        font.pixelSize: Theme.caption
                        enabled: !root.panel.isSending
                        contentItem: Text {
                            text: parent.modelData
                            textFormat: Text.PlainText
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Theme.caption
                            color: parent.enabled ? Theme.primaryText : Theme.tertiaryText
                        }
                        onClicked: root.panel.sendReply(modelData)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                TextField {
                    id: replyField
                    objectName: "replyField"
                    Layout.fillWidth: true
                    placeholderText: root.messagesView ? root.messagesView.text("messages_write_reply") : ""
                    text: root.panel ? root.panel.replyText : ""
                    onTextEdited: root.panel.replyText = text
                    onAccepted: root.panel.sendReply(root.panel.replyText)
                }
                Button {
                    objectName: "sendButton"
                    highlighted: true
                    enabled: root.panel && root.panel.canSend
                    onClicked: root.panel.sendReply(root.panel.replyText)
                    contentItem: Item {
                        implicitWidth: 22
                        implicitHeight: 18
                        SymbolImage {
                            anchors.centerIn: parent
                            visible: !(root.panel && root.panel.isSending)
                            symbol: "paperplane.fill"
                            color: "white"
                        }
                        Spinner {
                            color: "white" // on the highlighted button
                            anchors.centerIn: parent
                            visible: root.panel && root.panel.isSending
                            running: visible
                            scale: 0.7
                        }
                    }
                }
            }

            Text {
                objectName: "panelError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: root.panel && root.panel.errorMessage.length > 0
                text: root.panel ? root.panel.errorMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }

            RowLayout {
                objectName: "panelNotice"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: root.panel !== null && (root.panel.notice.length > 0 || root.panel.declineOffer.length > 0)
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: root.panel ? root.panel.notice : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption
                    color: Theme.green
                }
                Button {
                    objectName: "declineOpenRequests"
                    visible: root.panel !== null && root.panel.declineOffer.length > 0
                    enabled: root.panel !== null && !root.panel.isDeclining
                    text: root.panel ? root.panel.declineOffer : ""
                    onClicked: root.panel.declineOpenRequests()
                }
            }
        }
    }

    Connections {
        target: root.panel
        function onStateChanged() {
            if (root.panel.showBanDialog !== banDialog.visible)
                root.panel.showBanDialog ? banDialog.open() : banDialog.close()
        }
    }

    Dialog {
        id: banDialog
        objectName: "banDialog"
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 560
        header: DialogHeader { text: root.panel ? root.panel.banDialogTitle : "" }
        onClosed: if (root.panel) root.panel.showBanDialog = false
        Label {
            width: parent.width
            text: root.panel ? root.panel.banDialogMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        // Each button as wide as its text (a button box gives them equal widths
        // and cut the longest).
        footer: Item {
            implicitHeight: banButtons.implicitHeight + 24
            RowLayout {
                id: banButtons
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
            Button {
                text: root.messagesView ? root.messagesView.text("Temporär sperren (1 Stunde)") : ""
                palette.buttonText: Theme.red
                onClicked: root.panel.banGuest(false)
            }
            Button {
                text: root.messagesView ? root.messagesView.text("Permanent sperren") : ""
                palette.buttonText: Theme.red
                onClicked: root.panel.banGuest(true)
            }
            Button {
                text: root.messagesView ? root.messagesView.text("Abbrechen") : ""
                onClicked: root.panel.showBanDialog = false
            }
            }
        }
    }
}
