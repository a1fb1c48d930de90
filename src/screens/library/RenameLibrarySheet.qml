import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// A library's new name. Ctrl+Return confirms (the rename runs, then the sheet
// closes), Escape cancels; Return alone does nothing.
Popup {
    id: root
    property alias name: sheet.name
    readonly property alias model: sheet
    signal confirmed()

    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 24
    closePolicy: Popup.NoAutoClose

    RenameLibrarySheetModel { id: sheet }

    function confirm() {
        if (!sheet.canConfirm)
            return
        confirmed()
        close()
    }

    Shortcut { sequence: "Ctrl+Return"; enabled: root.opened; onActivated: root.confirm() }
    Shortcut { sequence: "Ctrl+Enter"; enabled: root.opened; onActivated: root.confirm() }
    Shortcut { sequence: "Escape"; enabled: root.opened; onActivated: root.close() }

    contentItem: ColumnLayout {
        spacing: 20
        Label {
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: Tr.t("Bibliothek umbenennen", Tr.language)
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        TextField {
            objectName: "renameField"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 280
            placeholderText: Tr.t("Name", Tr.language)
            text: sheet.name
            onTextEdited: sheet.name = text
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button { objectName: "cancelButton"; text: Tr.t("btn_cancel", Tr.language); onClicked: root.close() }
            Button {
                objectName: "renameButton"
                text: Tr.t("Umbenennen", Tr.language)
                highlighted: true
                enabled: sheet.canConfirm
                onClicked: root.confirm()
            }
        }
    }
}
