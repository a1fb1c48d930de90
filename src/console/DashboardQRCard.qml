import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console
import Jukora.Live

// The guest page's QR code with its link, copy and PNG save.
Rectangle {
    id: root
    required property SettingsStore settings
    required property EventSession session
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog
    readonly property DashboardQRCardModel model: card

    visible: card.hasEvent
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    radius: 12
    color: Theme.barMaterial

    DashboardQRCardModel {
        id: card
        session: root.session
        settings: root.settings
    }

    RowLayout {
        id: row
        anchors { fill: parent; margins: 12 }
        spacing: 20

        Rectangle {
            objectName: "qrImage"
            visible: card.hasQRImage
            implicitWidth: 120
            implicitHeight: 120
            radius: 8
            color: "white"
            PixelImage {
                anchors.fill: parent
                anchors.margins: 4
                image: card.qrImage
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                spacing: 6
                SymbolImage { size: 13; color: Theme.primaryText; symbol: "qrcode" }
                Label { text: Tr.t("dashboard_qr_title", Tr.language); font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.primaryText }
            }
            Label {
                Layout.fillWidth: true
                text: Tr.t("dashboard_qr_hint", Tr.language)
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            Label {
                objectName: "guestLink"
                Layout.fillWidth: true
                visible: card.linkIsURL
                text: card.guestPageURL
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: "monospace"
                font.pixelSize: Theme.caption
                color: Theme.blue
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Qt.openUrlExternally(card.guestPageURL)
                }
            }
            Label {
                objectName: "loopbackWarning"
                Layout.fillWidth: true
                visible: card.linkIsLoopback
                text: Tr.t("dashboard_qr_loopback_warning", Tr.language)
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.orange
            }
            RowLayout {
                spacing: 10
                OutlineButton {
                    objectName: "copyLinkButton"
                    font.pixelSize: Theme.caption
                    text: Tr.t(card.copied ? "dashboard_qr_copied" : "dashboard_qr_copy", Tr.language)
                    onClicked: card.copyLink()
                }
                OutlineButton {
                    objectName: "saveQRButton"
                    font.pixelSize: Theme.caption
                    text: Tr.t("dashboard_qr_save", Tr.language)
                    enabled: !saveDialog.visible
                    onClicked: if (card.beginSave()) saveDialog.openToSave()
                }
            }
            Label {
                objectName: "saveMessage"
                Layout.fillWidth: true
                visible: card.saveMessage.length > 0
                textFormat: Text.PlainText
                text: card.saveMessage
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: card.saveFailed ? Theme.orange : Theme.green
            }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: root.sharedSaveDialog
        title: Tr.t("save_title_qr_code", Tr.language)
        nameFilters: ["PNG (*.png)"]
        suffix: "png"
        folderKind: "pictures"
        proposedName: card.proposedFileName
        onChosen: file => { if (card.writeQRCodePNG(file)) saveDialog.saved(file) }
    }
}
