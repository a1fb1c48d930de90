import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Settings
import Jukora.WebService

// The data management screen: import from another account, server backups,
// server reset.
Rectangle {
    id: root
    objectName: "dataManagementView"

    required property SettingsStore settings
    // The web-service client (APIClient) the application built.
    required property APIClient client
    readonly property DataManagementViewModel model: view
    signal backRequested()

    color: Theme.background

    DataManagementViewModel {
        id: view
        client: root.client
        settings: root.settings
    }

    Component.onCompleted: view.appeared()

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth - 48
            x: 24
            spacing: 18

            RowLayout {
                Layout.topMargin: 18
                Button {
                    objectName: "backButton"
                    flat: true
                    text: Tr.t("nav_settings", Tr.language)
                    onClicked: root.backRequested()
                }
                Label {
                    text: Tr.t("datamgmt_title", Tr.language)
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
            }

            // Import from another account.
            SettingsSection {
                header: Tr.t("datamgmt_migration", Tr.language)
                rowSpacing: 12
                RowLayout {
                    SymbolImage { symbol: "arrow.down.doc"; size: Theme.body; color: Theme.primaryText }
                    Label { text: Tr.t("datamgmt_import_title", Tr.language); font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.primaryText }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: Tr.t("datamgmt_import_explanation", Tr.language)
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        objectName: "sourceEmail"
                        Layout.fillWidth: true
                        placeholderText: Tr.t("datamgmt_source_email_placeholder", Tr.language)
                        enabled: !view.otpSent
                        text: view.sourceEmail
                        onTextEdited: view.sourceEmail = text
                    }
                    Button {
                        objectName: "sendSourceCode"
                        visible: !view.otpSent
                        highlighted: true
                        enabled: view.canSendSourceOTP
                        text: view.otpSending ? "…" : Tr.t("datamgmt_send_code", Tr.language)
                        onClicked: view.sendSourceOTP()
                    }
                }
                ColumnLayout {
                    visible: view.otpSent
                    Layout.fillWidth: true
                    spacing: 12
                    RowLayout {
                        TextField {
                            objectName: "migrationCode"
                            Layout.maximumWidth: 200
                            placeholderText: Tr.t("datamgmt_code_placeholder", Tr.language)
                            text: view.otpCode
                            onTextEdited: view.otpCode = text
                        }
                        Button {
                            flat: true
                            text: Tr.t("datamgmt_other_account", Tr.language)
                            palette.buttonText: Theme.secondaryText
                            onClicked: view.chooseOtherAccount()
                        }
                    }
                    RowLayout {
                        Label { text: Tr.t("datamgmt_import_mode", Tr.language); color: Theme.primaryText; font.pixelSize: Theme.body }
                        Repeater {
                            model: ["datamgmt_mode_replace", "datamgmt_mode_merge"]
                            delegate: Button {
                                required property string modelData
                                required property int index
                                highlighted: view.migrationMode === index
                                text: Tr.t(modelData, Tr.language)
                                onClicked: view.migrationMode = index
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: view.migrationMode === 1
                              ? Tr.t("datamgmt_merge_explanation", Tr.language)
                              : Tr.t("datamgmt_replace_explanation", Tr.language)
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                    RowLayout {
                        visible: view.migrationMode === 0
                        SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
                        Label { text: Tr.t("datamgmt_replace_warning", Tr.language); font.pixelSize: Theme.caption; color: Theme.orange }
                    }
                    Button {
                        objectName: "startMigration"
                        highlighted: true
                        enabled: view.canStartMigration
                        palette.button: view.migrationMode === 0 ? Theme.orange : Theme.purple
                        text: view.isMigrating ? Tr.t("datamgmt_migration_running", Tr.language) : Tr.t("datamgmt_start_migration", Tr.language)
                        onClicked: view.startMigration()
                    }
                }
                ResultLabel {
                    objectName: "migrationResult"
                    text: view.migrationResult
                    success: view.migrationSuccess
                }
            }

            // Server backups.
            SettingsSection {
                header: Tr.t("datamgmt_backups", Tr.language)
                rowSpacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    SymbolImage { symbol: "externaldrive.badge.timemachine"; size: Theme.body; color: Theme.primaryText }
                    Label { text: Tr.t("datamgmt_your_backups", Tr.language); font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.primaryText }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "backupCountBadge"
                        textFormat: Text.PlainText
                        text: view.backupCount + "/" + view.maxBackups
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                        leftPadding: 8; rightPadding: 8; topPadding: 2; bottomPadding: 2
                        background: Rectangle { radius: height / 2; color: Theme.barMaterial }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: Tr.t("datamgmt_backup_limit", Tr.language).arg(view.maxBackups)
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "createBackup"
                    highlighted: true
                    enabled: !view.isCreatingBackup
                    text: view.isCreatingBackup ? Tr.t("datamgmt_backup_creating", Tr.language) : Tr.t("datamgmt_create_backup", Tr.language)
                    onClicked: view.createNewBackup()
                }
                ResultLabel {
                    objectName: "backupResult"
                    text: view.backupResult
                    success: view.backupSuccess
                }
                RowLayout {
                    visible: view.isLoadingBackups
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("datamgmt_loading_backups", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                }
                Label {
                    visible: !view.isLoadingBackups && view.backupCount === 0
                    text: Tr.t("datamgmt_no_backups", Tr.language)
                    font.pixelSize: Theme.callout
                    font.italic: true
                    color: Theme.secondaryText
                }
                Repeater {
                    objectName: "backupList"
                    model: view.isLoadingBackups ? [] : view.backupRows
                    delegate: ColumnLayout {
                        id: entry
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        BackupRow {
                            objectName: "backupRow" + entry.index
                            backup: entry.modelData
                            isRestoreTarget: view.restoreTargetId === entry.modelData.id
                            restoreOtpCode: view.restoreOtpCode
                            restoreOtpSent: view.restoreOtpSent
                            restoreOtpSending: view.restoreOtpSending
                            isRestoring: view.isRestoring
                            canConfirm: view.canConfirmRestore
                            restoreResult: isRestoreTarget ? view.restoreResult : ""
                            restoreSuccess: view.restoreSuccess
                            onRequestRestore: view.requestRestore(entry.modelData.id)
                            onSendOTP: view.sendRestoreOTP()
                            onRestore: view.confirmRestore(entry.modelData.id)
                            onCancel: view.cancelRestore()
                            onCodeEdited: code => view.restoreOtpCode = code
                        }
                        Rectangle {
                            visible: entry.index < view.backupCount - 1
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Theme.divider
                        }
                    }
                }
            }

            // Server reset.
            SettingsSection {
                header: Tr.t("datamgmt_danger_zone", Tr.language)
                rowSpacing: 12
                RowLayout {
                    SymbolImage { symbol: "arrow.counterclockwise.circle"; size: Theme.body; color: Theme.red }
                    Label { text: Tr.t("datamgmt_reset_title", Tr.language); font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.red }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: Tr.t("datamgmt_reset_explanation", Tr.language)
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "openReset"
                    visible: !view.showResetConfirm
                    text: Tr.t("datamgmt_reset_open", Tr.language)
                    palette.buttonText: Theme.red
                    onClicked: view.openResetConfirm()
                }
                ColumnLayout {
                    visible: view.showResetConfirm
                    spacing: 8
                    RowLayout {
                        SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.red }
                        Label { text: Tr.t("datamgmt_reset_irreversible", Tr.language); font.pixelSize: Theme.callout; color: Theme.red }
                    }
                    Button {
                        objectName: "sendResetCode"
                        visible: !view.resetOtpSent
                        enabled: !view.resetOtpSending
                        palette.buttonText: Theme.red
                        text: (view.resetOtpSending ? "… " : "") + Tr.t("datamgmt_reset_send_code", Tr.language)
                        onClicked: view.sendResetOTP()
                    }
                    RowLayout {
                        visible: view.resetOtpSent
                        TextField {
                            objectName: "resetCode"
                            Layout.maximumWidth: 200
                            placeholderText: Tr.t("datamgmt_code_placeholder", Tr.language)
                            text: view.resetOtpCode
                            onTextEdited: view.resetOtpCode = text
                        }
                        Button {
                            objectName: "performReset"
                            highlighted: true
                            palette.button: Theme.red
                            enabled: view.canPerformReset
                            text: (view.isResetting ? "… " : "") + Tr.t("datamgmt_reset_final", Tr.language)
                            onClicked: view.performReset()
                        }
                    }
                    Button {
                        flat: true
                        text: Tr.t("datamgmt_cancel", Tr.language)
                        palette.buttonText: Theme.secondaryText
                        onClicked: view.cancelReset()
                    }
                }
                ResultLabel {
                    objectName: "resetResult"
                    text: view.resetResult
                    success: view.resetSuccess
                }
            }

            Item { implicitHeight: 24 }
        }
    }

    // A result with its symbol, green or red; hidden while empty.
    component ResultLabel: RowLayout {
        property alias text: label.text
        property bool success: false
        visible: label.text.length > 0
        SymbolImage { symbol: parent.success ? "checkmark.circle.fill" : "xmark.circle.fill"; color: parent.success ? Theme.green : Theme.red }
        Label { id: label; Layout.fillWidth: true; wrapMode: Text.Wrap; font.pixelSize: Theme.callout; color: parent.success ? Theme.green : Theme.red }
    }
}
