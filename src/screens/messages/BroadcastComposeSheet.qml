import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Messages

// One message to every guest: template chips, the editor, the sent line and
// the error alert. The text and the send's state live in the messages screen.
Item {
    id: root
    objectName: "broadcastCompose"
    property MessagesViewModel owner

    implicitWidth: 460
    implicitHeight: Math.max(300, column.implicitHeight)

    BroadcastComposeSheetModel { id: sheet; owner: root.owner }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            Button {
                objectName: "broadcastCancel"
                text: root.owner.text("cancel")
                onClicked: root.owner.showBroadcastSheet = false
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.owner.text("broadcast_title")
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Button {
                objectName: "broadcastSend"
                highlighted: true
                enabled: sheet.canSend
                onClicked: root.owner.submitBroadcast()
                contentItem: Item {
                    implicitWidth: sendLabel.implicitWidth
                    implicitHeight: sendLabel.implicitHeight
                    Text {
                        id: sendLabel
                        anchors.centerIn: parent
                        visible: !root.owner.isSendingBroadcast
                        text: root.owner.text("broadcast_send")
                        textFormat: Text.PlainText
                        color: "white"
                    }
                    Spinner {
                        color: "white" // on the highlighted button
                        anchors.centerIn: parent
                        visible: root.owner.isSendingBroadcast
                        running: visible
                        scale: 0.7
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 16

                Text {
                    Layout.fillWidth: true
                    Layout.margins: 20
                    Layout.bottomMargin: 0
                    text: root.owner.text("broadcast_hint")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }

                // The chips wrap onto more lines rather than run out of sight.
                Flow {
                    objectName: "broadcastChips"
                    Layout.fillWidth: true
                    Layout.leftMargin: 21
                    Layout.rightMargin: 21
                    visible: root.owner.broadcastTemplates.length > 0
                    spacing: 8
                    Repeater {
                        model: root.owner.broadcastTemplates
                        delegate: Button {
                            required property string modelData
                            readonly property bool chosen: root.owner.broadcastText === modelData
                            highlighted: chosen
                            contentItem: Text {
                                text: parent.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.caption
                                color: parent.chosen ? "white" : Theme.primaryText
                            }
                            onClicked: sheet.chooseTemplate(modelData)
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: root.owner.broadcastDidSend ? 0 : 20
                    implicitHeight: Math.max(120, editor.implicitHeight + 12)
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.3)
                    TextArea {
                        id: editor
                        objectName: "broadcastEditor"
                        anchors.fill: parent
                        anchors.margins: 6
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        background: null
                        text: root.owner.broadcastText
                        onTextChanged: if (text !== root.owner.broadcastText) root.owner.broadcastText = text
                    }
                    Text {
                        x: 12
                        y: 14
                        visible: root.owner.broadcastText.length === 0
                        text: root.owner.text("broadcast_placeholder")
                        textFormat: Text.PlainText
                        color: Theme.tertiaryText
                    }
                }

                RowLayout {
                    objectName: "broadcastSentLine"
                    visible: root.owner.broadcastDidSend
                    Layout.leftMargin: 20
                    Layout.bottomMargin: 20
                    SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                    Text {
                        text: root.owner.text("broadcast_sent")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.callout
                        color: Theme.green
                    }
                }
            }
        }
    }

    Dialog {
        id: errorAlert
        objectName: "broadcastErrorAlert"
        modal: true
        anchors.centerIn: parent
        width: 360
        title: root.owner.text("broadcast_error_title")
        visible: root.owner.broadcastError.length > 0
        onClosed: root.owner.clearBroadcastError()
        Label {
            width: parent.width
            text: root.owner.broadcastError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: root.owner.text("btn_ok")
                onClicked: root.owner.clearBroadcastError()
            }
        }
    }
}
