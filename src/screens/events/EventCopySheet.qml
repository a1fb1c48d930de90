import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Events

// A new event as a copy of a saved one, under a new name.
Popup {
    id: sheet
    objectName: "copySheet"

    required property EventManagementViewModel view

    modal: true
    width: 420
    height: 320
    padding: 30
    closePolicy: Popup.CloseOnEscape

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("event_copy_title", Tr.language)
            font.pixelSize: Theme.title2
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: sheet.view.copyForm.sourceName.length > 0
            text: Tr.t("event_copy_source", Tr.language).arg(sheet.view.copyForm.sourceName)
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: Tr.t("event_new_name_label", Tr.language)
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
            TextField {
                objectName: "copyNameField"
                Layout.fillWidth: true
                placeholderText: Tr.t("event_name_placeholder", Tr.language)
                text: sheet.view.copyForm.eventName
                onTextEdited: sheet.view.copyForm.eventName = text
            }
        }
        Label {
            visible: sheet.view.errorMessage.length > 0
            Layout.fillWidth: true
            text: sheet.view.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            Button {
                text: Tr.t("btn_cancel", Tr.language)
                onClicked: sheet.view.copyForm.shown = false
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "copyCreateButton"
                text: Tr.t("event_copy_create_btn", Tr.language)
                highlighted: true
                enabled: sheet.view.copyForm.eventName.length > 0 && !sheet.view.isConnecting
                onClicked: sheet.view.confirmCopy()
            }
        }
    }
}
