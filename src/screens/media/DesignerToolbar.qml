import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Media

// The designers' toolbar: the busy indicator, the actions and, below them,
// the status line of a failed save or print (with "save again" while a
// rendered picture waits) and the short confirmation of a save or copy.
ColumnLayout {
    id: bar
    required property MediaDesignerModel designer
    default property alias actions: actionRow.data
    // "Save again" was pressed: the designer opens its save dialog.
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
        visible: bar.designer.statusText.length > 0
        Layout.fillWidth: true
        Layout.margins: 6
        Label {
            objectName: "statusLine"
            Layout.fillWidth: true
            text: Tr.t("media_save_failed", Tr.language).arg(bar.designer.statusText)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.caption
            color: Theme.red
        }
        Button {
            objectName: "saveAgainButton"
            visible: bar.designer.hasPendingSave
            text: Tr.t("media_save_again", Tr.language)
            onClicked: bar.saveAgainRequested()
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
