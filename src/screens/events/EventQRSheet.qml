import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// The guest link of one event and its QR code: copy the link, save the code
// as PNG, or go on to the poster designer.
Popup {
    id: sheet
    objectName: "qrSheet"

    required property EventQRCode qrCode
    // The window's save dialog, which its savers share.
    required property SharedSaveDialog sharedSaveDialog

    modal: true
    width: 400
    // As tall as its column: the line under the link has its room from the
    // start, so a save's confirmation moves no button and cuts none off.
    contentHeight: column.implicitHeight
    padding: 30
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: sheet.qrCode.refresh()

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 20

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("event_qr_title", Tr.language)
            font.pixelSize: Theme.title2
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: sheet.qrCode.eventName
            textFormat: Text.PlainText
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 266
            implicitHeight: 266
            radius: 12
            color: "white"
            visible: sheet.qrCode.imageSource.length > 0
            Image {
                objectName: "qrImage"
                anchors.centerIn: parent
                width: 250
                height: 250
                smooth: false
                fillMode: Image.PreserveAspectFit
                source: sheet.qrCode.imageSource
            }
        }
        TextEdit {
            objectName: "guestLink"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 340
            text: sheet.qrCode.link
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: Theme.caption
            color: Theme.blue
        }
        // The last save's outcome, where two lines are kept free for it.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(2 * lineMetrics.lineSpacing, qrError.implicitHeight, qrSaved.implicitHeight)
            FontMetrics {
                id: lineMetrics
                font.pixelSize: Theme.caption
            }
            Label {
                id: qrError
                objectName: "qrError"
                visible: sheet.qrCode.error.length > 0
                width: parent.width
                text: sheet.qrCode.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.red
            }
            Label {
                id: qrSaved
                objectName: "qrSaved"
                visible: sheet.qrCode.saved.length > 0
                width: parent.width
                text: sheet.qrCode.saved
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption
                color: Theme.green
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "copyLinkButton"
                text: Tr.t("event_copy_url", Tr.language)
                onClicked: sheet.qrCode.copyLink()
            }
            Button {
                objectName: "saveQRButton"
                text: Tr.t("event_save_qr", Tr.language)
                enabled: sheet.qrCode.imageSource.length > 0
                onClicked: saveDialog.openToSave()
            }
        }
        Button {
            objectName: "printButton"
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("event_qr_design_print", Tr.language)
            highlighted: true
            onClicked: sheet.qrCode.openPrintDesigner()
        }
        Button {
            objectName: "closeQRSheetButton"
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("btn_close", Tr.language)
            onClicked: sheet.qrCode.close()
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialog: sheet.sharedSaveDialog
        nameFilters: ["PNG (*.png)"]
        suffix: "png"
        folderKind: "pictures"
        title: Tr.t("save_title_qr_code", Tr.language)
        proposedName: sheet.qrCode.fileName
        onChosen: file => { if (sheet.qrCode.saveTo(file)) saveDialog.saved(file) }
    }
}
