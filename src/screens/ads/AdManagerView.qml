import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Live
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Ads

// The ads: the list with the active ad and its stop button on the left, the
// editor of the selected ad on the right.
Rectangle {
    id: root
    objectName: "adManagerView"
    required property SettingsStore settings
    // The ad service (AdService) the application built.
    required property AdService adService
    readonly property AdManagerViewModel model: view
    color: Theme.background

    AdManagerViewModel {
        id: view
        service: root.adService
        settings: root.settings
        onIsRenamingChanged: isRenaming ? renameDialog.open() : renameDialog.close()
        onShowCreateChanged: showCreate ? createSheet.open() : createSheet.close()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 20
                color: Theme.barMaterial
                RowLayout {
                    id: header
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    Label {
                        Layout.leftMargin: 4
                        text: Tr.t("ad_manager_title", Tr.language)
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        objectName: "createButton"
                        flat: true
                        contentItem: SymbolImage { symbol: "plus"; size: Theme.body }
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t("ad_create_help", Tr.language)
                        onClicked: view.showCreate = true
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            Rectangle {
                objectName: "activeBar"
                Layout.fillWidth: true
                visible: view.showActiveBar
                implicitHeight: activeRow.implicitHeight + 12
                color: Qt.rgba(0.2, 0.78, 0.35, 0.08)
                RowLayout {
                    id: activeRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: Theme.green }
                    Text {
                        Layout.fillWidth: true
                        text: view.activeBarText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.caption
                        color: Theme.green
                    }
                    Button {
                        objectName: "stopButton"
                        flat: true
                        enabled: !view.isDeactivating
                        font.pixelSize: Theme.caption
                        palette.buttonText: Theme.orange
                        text: Tr.t("ad_stop", Tr.language)
                        onClicked: view.stop()
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider; visible: view.showActiveBar }

            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                Layout.margins: 8
                visible: view.errorLine.length > 0
                text: view.errorLine
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }

            // The ads, or how to make the first one: both fill one box the layout never
            // re-measures when one of them turns visible.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    visible: view.rows.length === 0
                    spacing: 12
                    // The spacers also fill the width, or the column keeps to its
                    // widest child and sits at the left edge.
                    Item { Layout.fillHeight: true; Layout.fillWidth: true }
                    SymbolImage {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "megaphone"; size: 36; color: Theme.secondaryText
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: Tr.t("ad_empty_title", Tr.language)
                        color: Theme.secondaryText
                    }
                    Button {
                        objectName: "createFirstButton"
                        Layout.alignment: Qt.AlignHCenter
                        highlighted: true
                        text: Tr.t("ad_create_first", Tr.language)
                        onClicked: view.showCreate = true
                    }
                    Item { Layout.fillHeight: true; Layout.fillWidth: true }
                }

                ListView {
                    objectName: "adList"
                    anchors.fill: parent
                    visible: view.rows.length > 0
                    clip: true
                    spacing: 2
                    model: view.rows
                    delegate: AdListRow {
                        required property var modelData
                        width: ListView.view.width
                        ad: modelData
                        selected: modelData.id === view.selectedAdId
                        onClicked: view.selectedAdId = modelData.id
                        onRenameRequested: view.beginRename(modelData.id)
                        onDuplicateRequested: view.duplicate(modelData.id)
                        onDeleteRequested: view.remove(modelData.id)
                    }
                }
            }
        }

        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: editorLoader
                anchors.fill: parent
                active: view.editor !== null
                sourceComponent: AdEditorView {
                    model: view.editor
                    webViewAvailable: view.webViewAvailable
                }
            }
            ColumnLayout {
                anchors.centerIn: parent
                visible: view.editor === null
                spacing: 12
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "megaphone.fill"; size: 48; color: Qt.rgba(0.35, 0.34, 0.84, 0.4)
                }
                Text {
                    text: Tr.t("ad_empty_select", Tr.language)
                    color: Theme.secondaryText
                }
            }
        }
    }

    Connections {
        target: view
        // Another ad gets an editor of its own.
        function onSelectionChanged() { editorLoader.active = false; editorLoader.active = view.editor !== null }
    }

    Popup {
        id: createSheet
        objectName: "createSheet"
        modal: true
        anchors.centerIn: parent
        width: 360
        padding: 24
        onClosed: view.showCreate = false
        ColumnLayout {
            anchors.fill: parent
            spacing: 20
            Label {
                text: Tr.t("ad_create_title", Tr.language)
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            TextField {
                objectName: "newAdNameField"
                Layout.preferredWidth: 300
                placeholderText: Tr.t("ad_name_internal", Tr.language)
                text: view.newAdName
                onTextEdited: view.newAdName = text
            }
            RowLayout {
                Button {
                    text: Tr.t("Abbrechen", Tr.language)
                    onClicked: view.showCreate = false
                }
                Button {
                    objectName: "createConfirmButton"
                    highlighted: true
                    text: Tr.t("Erstellen", Tr.language)
                    onClicked: view.create()
                }
            }
        }
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        modal: true
        anchors.centerIn: parent
        title: Tr.t("Umbenennen", Tr.language)
        onAccepted: view.rename()
        // After a Save the rename has run by now; any other way out cancels.
        onClosed: Qt.callLater(view.cancelRename)
        ColumnLayout {
            anchors.fill: parent
            TextField {
                objectName: "renameField"
                Layout.preferredWidth: 260
                placeholderText: Tr.t("Name", Tr.language)
                text: view.renameText
                onTextEdited: view.renameText = text
            }
        }
        footer: DialogButtonBox {
            Button {
                text: Tr.t("Abbrechen", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "renameSaveButton"
                text: Tr.t("Speichern", Tr.language)
                enabled: view.canSaveRename
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
