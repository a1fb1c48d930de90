import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The requests screen: status picker, export bar on the confirmed tab, the
// export's outcome, and the list of request rows or its empty state.
Rectangle {
    id: root
    objectName: "requestsView"

    required property SettingsStore settings
    required property EventSession session
    required property RequestDesk requests
    required property DeckHandOff deck
    readonly property RequestsViewModel model: view

    color: Theme.background

    RequestsViewModel {
        id: view
        requests: root.requests
        session: root.session
        deck: root.deck
        settings: root.settings
        onShowPostExportResetAlertChanged: showPostExportResetAlert ? resetAlert.open() : resetAlert.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Status picker.
        RowLayout {
            objectName: "statusPicker"
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 0
            Accessible.name: Tr.t("requests_status_label", Tr.language)
            Repeater {
                model: view.tabs
                delegate: SegmentButton {
                    required property int index
                    required property string modelData
                    objectName: "tab_" + modelData
                    Layout.fillWidth: true
                    checkable: true
                    checked: view.selectedTab === modelData
                    text: view.tabLabels[index] ?? ""
                    font.pixelSize: Theme.caption
                    onClicked: view.selectedTab = modelData
                }
            }
        }

        // Export bar.
        ColumnLayout {
            objectName: "exportBar"
            Layout.fillWidth: true
            visible: view.showsExportBar
            spacing: 0
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 10
                visible: view.hasDjSoftware
                SymbolImage { size: Theme.callout; symbol: "music.note.list" }
                ColumnLayout {
                    spacing: 1
                    Label {
                        textFormat: Text.PlainText
                        text: Tr.count("requests_export_target_count", view.confirmedCount, Tr.language)
                        font.pixelSize: Theme.callout
                        font.weight: Font.Medium
                        color: Theme.primaryText
                    }
                    RowLayout {
                        spacing: 4
                        Label { textFormat: Text.PlainText; text: view.djSoftwareName; font.pixelSize: Theme.caption; color: Theme.primaryText }
                        Label { text: "›"; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
                        Label { text: "Jukora"; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                        Label { text: "›"; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
                        Label { textFormat: Text.PlainText; text: view.eventName; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "exportButton"
                    enabled: view.canExport
                    implicitWidth: Math.max(100, implicitContentWidth + leftPadding + rightPadding)
                    highlighted: true
                    palette.dark: Theme.fillBlue
                    onClicked: view.startExport()
                    contentItem: Item {
                        implicitWidth: view.isExporting ? 80 : exportLabel.implicitWidth
                        implicitHeight: exportLabel.implicitHeight
                        Spinner {
                            anchors.centerIn: parent
                            visible: view.isExporting
                            running: visible
                            width: 16
                            height: 16
                        }
                        RowLayout {
                            id: exportLabel
                            anchors.centerIn: parent
                            visible: !view.isExporting
                            spacing: 4
                            SymbolImage { color: "white"; symbol: "square.and.arrow.down.on.square" }
                            Label { text: Tr.t("requests_export_btn", Tr.language); color: "white"; font.pixelSize: Theme.caption }
                        }
                    }
                }
            }
            RowLayout {
                objectName: "noDjSoftwareHint"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8
                visible: !view.hasDjSoftware
                SymbolImage { color: Theme.orange; symbol: "exclamationmark.triangle.fill" }
                Label {
                    Layout.fillWidth: true
                    text: Tr.t("requests_no_dj_software", Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        }

        // The export's outcome: success in green, refusals and errors as warnings.
        RowLayout {
            objectName: "exportMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            visible: view.exportMessage.length > 0
            spacing: 6
            SymbolImage {
                symbol: view.exportMessageIsFailure ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                color: view.exportMessageIsFailure ? Theme.orange : Theme.green
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: view.exportMessage
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: view.exportMessageIsFailure ? Theme.orange : Theme.green
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Rows hold still while the pointer is over the list.
            HeldListView {
                id: list
                objectName: "requestList"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                model: view.rows
                spacing: 0
                ScrollBar.vertical: ScrollBar {}
                delegate: RequestDetailRow {
                    width: ListView.view.width
                    settings: root.settings
                    session: root.session
                    requests: root.requests
                    deck: root.deck
                    hold: list.hold
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 360)
                // Not over rows that left the tab while the pointer held them.
                visible: view.isEmpty && list.count === 0
                spacing: 6
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    SymbolImage { size: Theme.title2; color: Theme.secondaryText; symbol: view.emptyIcon }
                    Label {
                        textFormat: Text.PlainText
                        text: Tr.t(view.emptyTitleKey, Tr.language)
                        font.pixelSize: Theme.title2
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: Tr.t(view.emptyDescriptionKey, Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.body
                    color: Theme.secondaryText
                }
            }
        }
    }

    Dialog {
        id: resetAlert
        objectName: "exportResetAlert"
        modal: true
        anchors.centerIn: parent
        width: 380
        title: Tr.t("export_reset_title", Tr.language)
        closePolicy: Popup.CloseOnEscape
        onClosed: view.closeResetAlert()
        Label {
            width: parent.width
            text: Tr.t("export_reset_message", Tr.language)
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "exportResetYes"
                text: Tr.t("export_reset_yes", Tr.language)
                onClicked: view.markExportedAsPlayed()
            }
            Button {
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: view.closeResetAlert()
            }
        }
    }
}
