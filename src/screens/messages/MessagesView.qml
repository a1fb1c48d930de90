import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Messages
import Jukora.Live
import Jukora.WebService

// The messages screen: the conversations on the left, the open one on the
// right, the toolbar with templates, broadcast, text size, selection and
// delete-all along the top.
Rectangle {
    id: root
    objectName: "messagesView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property MessageDesk messages
    required property MessageStore messageStore
    // The web-service client (APIClient) the application built.
    required property APIClient client
    readonly property MessagesViewModel model: view
    readonly property color blue: Theme.blue

    color: Theme.background

    MessagesViewModel {
        id: view
        client: root.client
        messageStore: root.messageStore
        messages: root.messages
        settings: root.settings
        roster: root.roster
        onShowDeleteAllConfirmChanged: showDeleteAllConfirm ? deleteAllDialog.open() : deleteAllDialog.close()
        onShowTemplateEditorChanged: showTemplateEditor ? templateSheet.open() : templateSheet.close()
        onShowBroadcastSheetChanged: showBroadcastSheet ? broadcastSheet.open() : broadcastSheet.close()
        onShowFontSizePopoverChanged: showFontSizePopover ? fontPopup.open() : fontPopup.close()
    }

    component IconButton: ToolButton {
        id: button
        property string symbol
        property string help
        implicitWidth: 32
        implicitHeight: 28
        contentItem: SymbolImage {
            symbol: button.symbol
            size: Theme.body
            color: button.enabled ? Theme.primaryText : Theme.tertiaryText
        }
        ToolTip.visible: hovered && help.length > 0
        ToolTip.text: help
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar.
        RowLayout {
            objectName: "messagesToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 4

            Label {
                text: view.text("nav_messages")
                textFormat: Text.PlainText
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Item { Layout.fillWidth: true }

            RowLayout {
                visible: !view.isSelectMode
                spacing: 4
                IconButton {
                    objectName: "templatesButton"
                    symbol: "text.bubble"
                    help: view.text("messages_manage_templates")
                    onClicked: view.openTemplateEditor()
                }
                IconButton {
                    objectName: "broadcastButton"
                    symbol: "megaphone"
                    help: view.text("broadcast_button")
                    onClicked: view.openBroadcast()
                }
                Rectangle { implicitWidth: 1; implicitHeight: 18; color: Theme.divider }
                IconButton {
                    id: fontButton
                    objectName: "fontSizeButton"
                    symbol: "textformat.size"
                    help: view.text("messages_font_size")
                    onClicked: view.showFontSizePopover = !view.showFontSizePopover

                    Popup {
                        id: fontPopup
                        objectName: "fontSizePopover"
                        y: fontButton.height + 4
                        x: fontButton.width - width
                        padding: 16
                        onClosed: view.showFontSizePopover = false
                        contentItem: FontSizePopover {}
                    }
                }
                IconButton {
                    objectName: "selectModeButton"
                    symbol: "checkmark.circle"
                    help: view.text("messages_select_mode")
                    enabled: view.hasConversations
                    onClicked: view.isSelectMode = true
                }
                IconButton {
                    objectName: "deleteAllButton"
                    symbol: "trash"
                    help: view.text("messages_delete_all")
                    enabled: view.hasConversations
                    onClicked: view.showDeleteAllConfirm = true
                }
                Rectangle {
                    objectName: "unreadBadge"
                    visible: view.unreadCount > 0
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Theme.fillBlue
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: view.unreadCount
                        font.pixelSize: Theme.caption2
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }

            RowLayout {
                visible: view.isSelectMode
                spacing: 6
                Button {
                    objectName: "cancelSelectButton"
                    text: view.text("cancel")
                    onClicked: view.cancelSelectMode()
                }
                Button {
                    objectName: "selectAllButton"
                    text: view.selectAllLabel
                    enabled: view.hasConversations
                    onClicked: view.toggleSelectAll()
                }
                Button {
                    objectName: "deleteSelectedButton"
                    enabled: view.selectedCount > 0
                    onClicked: view.deleteSelectedConversations()
                    contentItem: RowLayout {
                        spacing: 4
                        SymbolImage { symbol: "trash"; color: Theme.red }
                        Text {
                            text: view.deleteSelectedLabel
                            textFormat: Text.PlainText
                            color: Theme.red
                            font.pixelSize: Theme.body
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        // A delete the screen refused (the list is of another event than the active one).
        RowLayout {
            objectName: "messagesActionError"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 10
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            visible: view.actionError.length > 0
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: view.actionError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }
            IconButton {
                objectName: "dismissActionError"
                symbol: "xmark"
                help: view.text("btn_close")
                onClicked: view.clearActionError()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Conversations.
            Item {
                Layout.preferredWidth: 300
                Layout.fillHeight: true

                // Rows stay put under the pointer: a new message must not
                // move another guest where the DJ is about to click.
                HeldListView {
                    id: list
                    objectName: "conversationList"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    spacing: 2
                    model: view.conversations
                    ScrollBar.vertical: ScrollBar {}

                    delegate: SwipeDelegate {
                        id: swipeRow
                        objectName: "conversationRow_" + model.sessionId
                        width: ListView.view.width
                        padding: 0
                        // A conversation deleted while the pointer was over the list.
                        enabled: !model.rowLeft
                        opacity: model.rowLeft ? 0.4 : 1
                        background: Rectangle {
                            color: index % 2 === 1 ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
                            radius: 6
                        }
                        contentItem: ConversationRow {
                            guestName: model.guestName
                            time: model.time
                            preview: model.preview
                            unreadCount: model.unreadCount
                            threadCount: model.threadCount
                            isSelectMode: view.isSelectMode
                            isSelected: model.isSelected
                            isActive: model.isActive
                        }
                        // A press the hold refused flashes the row.
                        RowPressFlash { hold: list.hold; rowKey: model.sessionId }
                        // The guest of the row pressed, and once for a double-click.
                        onPressed: list.hold.pressed(model.sessionId, index)
                        onClicked: {
                            if (list.hold.acts(model.sessionId))
                                view.selectConversation(model.sessionId)
                        }
                        // The swipe only reveals the delete: the guest's
                        // messages go from the service for good, so it takes
                        // a press of the button, on the row it was pressed on.
                        swipe.right: Button {
                            objectName: "conversationDelete_" + model.sessionId
                            height: swipeRow.height
                            width: 90
                            anchors.right: parent.right
                            background: Rectangle { color: Theme.red }
                            contentItem: DeleteButtonLabel { color: "white" }
                            onPressed: list.hold.pressed(model.sessionId, index)
                            onClicked: {
                                if (!list.hold.acts(model.sessionId))
                                    return
                                swipeRow.swipe.close()
                                view.deleteConversation(model.sessionId)
                            }
                        }
                    }
                }

                ContentUnavailableView {
                    objectName: "noMessages"
                    visible: view.showsNoMessages
                    anchors.top: parent.top
                    anchors.topMargin: 40
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 24
                    symbol: "message"
                    title: view.text("messages_no_messages")
                    description: view.text("messages_no_messages_description")
                }
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.divider }

            // The open conversation.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ConversationDetailPanel {
                    objectName: "detailPanel"
                    anchors.fill: parent
                    visible: view.showsConversation
                    panel: view.panel
                    messagesView: view
                }
                ContentUnavailableView {
                    objectName: "selectConversation"
                    visible: !view.showsConversation
                    anchors.centerIn: parent
                    symbol: "message.fill"
                    title: view.text("messages_select_conversation")
                }
            }
        }
    }

    Dialog {
        id: deleteAllDialog
        objectName: "deleteAllDialog"
        modal: true
        anchors.centerIn: parent
        width: 360
        title: view.text("messages_delete_all_confirm")
        onClosed: view.showDeleteAllConfirm = false
        Label {
            objectName: "deleteAllEvent"
            width: parent.width
            visible: text.length > 0
            text: view.deleteAllEventText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "confirmDeleteAll"
                text: view.text("messages_delete_all")
                palette.buttonText: Theme.red
                onClicked: view.clearAllMessages()
            }
            Button {
                text: view.text("cancel")
                onClicked: view.showDeleteAllConfirm = false
            }
        }
    }

    Popup {
        id: templateSheet
        objectName: "templateSheet"
        modal: true
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showTemplateEditor = false
        background: Rectangle { color: Theme.background; radius: 12; border.color: Theme.divider }
        // Built afresh for every presentation.
        contentItem: Loader {
            active: templateSheet.visible
            sourceComponent: TemplateManagerSheet { owner: view }
        }
    }

    Popup {
        id: broadcastSheet
        objectName: "broadcastSheet"
        modal: true
        anchors.centerIn: parent
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showBroadcastSheet = false
        background: Rectangle { color: Theme.background; radius: 12; border.color: Theme.divider }
        contentItem: Loader {
            active: broadcastSheet.visible
            sourceComponent: BroadcastComposeSheet { owner: view }
        }
    }
}
