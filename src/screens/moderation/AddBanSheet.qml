import QtQuick
import QtQuick.Controls
import Jukora.Model
import QtQuick.Layouts
import Jukora.Ui
import Jukora.Screens.Moderation

// Bans a device by its id, for some hours or for good, for the active event
// or for all events.
Item {
    id: root
    objectName: "addBanContent"
    property ModerationViewModel owner

    implicitWidth: 420
    implicitHeight: 480

    AddBanSheetModel {
        id: sheet
        owner: root.owner
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Text {
                text: root.owner.text("Nutzer sperren")
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "addBanCancel"
                text: root.owner.text("Abbrechen")
                onClicked: root.owner.showAddBanSheet = false
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8

            Text { text: root.owner.text("Geräte-ID"); textFormat: Text.PlainText; font.pixelSize: Theme.caption; font.weight: Font.DemiBold; color: Theme.secondaryText }
            TextField {
                objectName: "banDeviceId"
                Layout.fillWidth: true
                font.family: "monospace"
                placeholderText: root.owner.text("Geräte-ID (UUID)")
                text: sheet.deviceId
                onTextEdited: sheet.deviceId = text
            }
            Text {
                text: root.owner.text("Die Geräte-ID findest du in der Geräte-Übersicht.")
                textFormat: Text.PlainText
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }

            Text { Layout.topMargin: 8; text: root.owner.text("Einstellungen"); textFormat: Text.PlainText; font.pixelSize: Theme.caption; font.weight: Font.DemiBold; color: Theme.secondaryText }
            TextField {
                objectName: "banReason"
                Layout.fillWidth: true
                placeholderText: root.owner.text("Begründung (optional)")
                text: sheet.reason
                onTextEdited: sheet.reason = text
            }
            RowLayout {
                Text { text: root.owner.text("Typ"); textFormat: Text.PlainText; color: Theme.primaryText }
                TabBar {
                    objectName: "banTypePicker"
                    Layout.fillWidth: true
                    currentIndex: sheet.banType === "permanent" ? 1 : 0
                    onCurrentIndexChanged: sheet.banType = currentIndex === 1 ? "permanent" : "temp"
                    SegmentButton { text: root.owner.text("Temporär") }
                    SegmentButton { text: root.owner.text("Permanent") }
                }
            }
            RowLayout {
                objectName: "durationRow"
                visible: sheet.banType === "temp"
                Text { Layout.fillWidth: true; text: sheet.durationLabel; textFormat: Text.PlainText; color: Theme.primaryText }
                ToolButton {
                    enabled: sheet.durationHours > 1
                    contentItem: SymbolImage { symbol: "minus.circle"; color: enabled ? Theme.primaryText : Theme.tertiaryText }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("moderation_duration_shorter", Tr.language)
                    onClicked: sheet.durationHours = sheet.durationHours - 1
                }
                ToolButton {
                    enabled: sheet.durationHours < 168
                    contentItem: SymbolImage { symbol: "plus.circle"; color: enabled ? Theme.primaryText : Theme.tertiaryText }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("moderation_duration_longer", Tr.language)
                    onClicked: sheet.durationHours = sheet.durationHours + 1
                }
            }
            Switch {
                objectName: "banGlobal"
                text: root.owner.text("Global (alle Events)")
                checked: sheet.scopeGlobal
                onToggled: sheet.scopeGlobal = checked
            }
            Text {
                objectName: "addBanError"
                Layout.fillWidth: true
                visible: sheet.error.length > 0
                text: sheet.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }
            Button {
                objectName: "submitBan"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: sheet.canSubmit
                onClicked: sheet.submitBan()
                contentItem: Item {
                    implicitHeight: submitLabel.implicitHeight
                    Text {
                        id: submitLabel
                        anchors.centerIn: parent
                        visible: !sheet.isCreating
                        text: root.owner.text("Sperren")
                        textFormat: Text.PlainText
                        color: enabled ? Theme.red : Theme.tertiaryText
                    }
                    Spinner {
                        anchors.centerIn: parent
                        visible: sheet.isCreating
                        running: visible
                        scale: 0.8
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
