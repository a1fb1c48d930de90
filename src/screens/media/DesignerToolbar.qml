import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// The designers' toolbar: the busy indicator, the actions and, below them,
// the line of finished work that waits to be saved (after a failed save, in
// red with the reason, or after the save dialog closed without a file) with
// "save" and "discard", and the short confirmation of a save or copy.
ColumnLayout {
    id: bar
    required property MediaDesignerModel designer
    default property alias actions: actionRow.data
    // The save button's label while no save failed.
    property string saveLabel: Tr.t("media_save_pending", Tr.language)
    // "Save" was pressed on the waiting work: the designer opens its save dialog.
    signal saveAgainRequested()
    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: actionRow.implicitHeight + 16
        color: Theme.barMaterial
        RowLayout {
            id: actionRow
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 8
            Spinner {
                visible: bar.designer.isExporting
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
        }
    }
    RowLayout {
        objectName: "pendingSaveRow"
        visible: bar.designer.statusText.length > 0 || bar.designer.hasPendingSave
        Layout.fillWidth: true
        Layout.margins: 6
        Label {
            objectName: "statusLine"
            visible: bar.designer.statusText.length > 0
            Layout.fillWidth: true
            text: bar.designer.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }
        Label {
            objectName: "unsavedLine"
            visible: bar.designer.statusText.length === 0
            Layout.fillWidth: true
            text: Tr.t("media_unsaved", Tr.language)
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.secondaryText
        }
        Button {
            objectName: "saveAgainButton"
            visible: bar.designer.hasPendingSave
            text: bar.designer.statusText.length > 0 ? Tr.t("media_save_again", Tr.language) : bar.saveLabel
            onClicked: bar.saveAgainRequested()
        }
        Button {
            objectName: "discardButton"
            visible: bar.designer.hasPendingSave
            text: Tr.t("media_discard", Tr.language)
            onClicked: bar.designer.discardPendingSave()
        }
    }
    Label {
        objectName: "confirmationLine"
        visible: bar.designer.confirmationText.length > 0
        Layout.fillWidth: true
        Layout.margins: 6
        text: bar.designer.confirmationText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.caption
        color: Theme.green
    }
}
