import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One server backup: reason, size, date and counts, the restore button, and
// the restore panel while it is the restore target.
ColumnLayout {
    id: root
    required property var backup          // BackupRow::rowData
    property bool isRestoreTarget: false
    property string restoreOtpCode
    property bool restoreOtpSent: false
    property bool restoreOtpSending: false
    property bool isRestoring: false
    property bool canConfirm: false
    property string restoreResult
    property bool restoreSuccess: false
    signal requestRestore()
    signal sendOTP()
    signal restore()
    signal cancel()
    signal codeEdited(string code)

    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 2
            RowLayout {
                spacing: 6
                Label { textFormat: Text.PlainText; text: root.backup.reasonLabel; font.pixelSize: Theme.callout; font.weight: Font.Medium; color: Theme.primaryText }
                Label { textFormat: Text.PlainText; text: root.backup.sizeText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            }
            Label { textFormat: Text.PlainText; text: root.backup.dateText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "restoreButton"
            visible: !root.isRestoreTarget
            text: Tr.t("datamgmt_restore", Tr.language)
            font.pixelSize: Theme.caption
            onClicked: root.requestRestore()
        }
    }

    Label {
        visible: root.backup.hasCountsLine
        textFormat: Text.PlainText
        text: root.backup.countsLine
        font.pixelSize: Theme.caption2
        color: Theme.secondaryText
    }

    ColumnLayout {
        visible: root.isRestoreTarget
        Layout.fillWidth: true
        spacing: 8
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        RowLayout {
            visible: !root.restoreOtpSent
            Layout.fillWidth: true
            Label { text: Tr.t("datamgmt_restore_code_hint", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "sendRestoreCode"
                enabled: !root.restoreOtpSending
                text: root.restoreOtpSending ? "…" : Tr.t("datamgmt_send_code", Tr.language)
                font.pixelSize: Theme.caption
                onClicked: root.sendOTP()
            }
        }
        RowLayout {
            visible: root.restoreOtpSent
            TextField {
                objectName: "restoreCode"
                Layout.maximumWidth: 160
                placeholderText: Tr.t("datamgmt_code_placeholder", Tr.language)
                text: root.restoreOtpCode
                onTextEdited: root.codeEdited(text)
            }
            Button {
                objectName: "confirmRestore"
                enabled: root.canConfirm
                highlighted: true
                palette.button: Theme.orange
                text: root.isRestoring ? "…" : Tr.t("datamgmt_confirm", Tr.language)
                font.pixelSize: Theme.caption
                onClicked: root.restore()
            }
        }
        Button {
            flat: true
            text: Tr.t("datamgmt_cancel", Tr.language)
            font.pixelSize: Theme.caption
            palette.buttonText: Theme.secondaryText
            onClicked: root.cancel()
        }
        RowLayout {
            visible: root.restoreResult.length > 0
            SymbolImage { symbol: root.restoreSuccess ? "checkmark.circle.fill" : "xmark.circle.fill"; color: root.restoreSuccess ? Theme.green : Theme.red }
            Label { objectName: "restoreResult"; textFormat: Text.PlainText; text: root.restoreResult; font.pixelSize: Theme.caption; color: root.restoreSuccess ? Theme.green : Theme.red }
        }
    }
}
