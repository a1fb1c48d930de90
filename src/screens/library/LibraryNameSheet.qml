import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// Names the library an import fills. Ctrl+Return confirms, Escape cancels;
// Return alone does nothing. The sheet closes before the import starts.
Popup {
    id: root
    property alias name: sheet.name
    readonly property alias model: sheet
    signal confirmed()

    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 28
    closePolicy: Popup.NoAutoClose

    LibraryNameSheetModel { id: sheet }

    onOpened: field.forceActiveFocus()

    function confirm() {
        if (!sheet.canConfirm)
            return
        close()
        confirmed()
    }

    Shortcut { sequence: "Ctrl+Return"; enabled: root.opened; onActivated: root.confirm() }
    Shortcut { sequence: "Ctrl+Enter"; enabled: root.opened; onActivated: root.confirm() }
    Shortcut { sequence: "Escape"; enabled: root.opened; onActivated: root.close() }

    contentItem: ColumnLayout {
        spacing: 20
        SymbolImage { Layout.alignment: Qt.AlignHCenter; symbol: "books.vertical.fill"; size: 30; color: Theme.accent }
        Label {
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: Tr.t("Bibliothek benennen", Tr.language)
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 320
            textFormat: Text.PlainText
            text: Tr.t("Gib der importierten Bibliothek einen Namen. Du kannst ihn später in der Musik-Bibliothek ändern.", Tr.language)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.callout
            color: Theme.secondaryText
        }
        TextField {
            id: field
            objectName: "libraryNameField"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 300
            placeholderText: Tr.t("z. B. Rekordbox, House 2025 …", Tr.language)
            text: sheet.name
            onTextEdited: sheet.name = text
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "cancelButton"
                text: Tr.t("Abbrechen", Tr.language)
                onClicked: root.close()
            }
            Button {
                objectName: "importButton"
                text: Tr.t("Importieren", Tr.language)
                highlighted: true
                enabled: sheet.canConfirm
                onClicked: root.confirm()
            }
        }
    }
}
