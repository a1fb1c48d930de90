import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching

// The import panel under a review: the library name, the status line and
// the import button; a screen adds its own controls before the button.
ColumnLayout {
    id: bar
    objectName: "importBar"

    required property MatchScreenModel view
    property color tint: Theme.accent
    property bool busy: view.isImporting
    default property alias controls: extraControls.data

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        SymbolImage { symbol: "books.vertical" }
        TextField {
            objectName: "libraryNameField"
            Layout.maximumWidth: 220
            placeholderText: Tr.t("match_library_name_placeholder", Tr.language)
            text: bar.view.libraryName
            onTextEdited: bar.view.libraryName = text
        }
        // Takes the room the buttons leave and wraps a long text, so that
        // the bar never gets wider than the screen.
        RowLayout {
            objectName: "importStatusLine"
            Layout.fillWidth: true
            spacing: 4
            SymbolImage {
                visible: bar.view.importStatusLine.kind !== "summary"
                readonly property bool succeeded: bar.view.importStatusLine.kind === "success"
                symbol: succeeded ? "checkmark.circle.fill" : "xmark.circle.fill"
                color: succeeded ? Theme.green : Theme.red
            }
            Label {
                objectName: "importStatusText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: bar.view.importStatusLine.text
                font.pixelSize: Theme.callout
                color: bar.view.importStatusLine.kind === "success" ? Theme.green
                     : bar.view.importStatusLine.kind === "failure" ? Theme.red : Theme.secondaryText
            }
        }
        Spinner { visible: bar.busy; running: bar.busy; implicitWidth: 16; implicitHeight: 16 }
        RowLayout { id: extraControls; spacing: 10 }
        Button {
            objectName: "importButton"
            text: Tr.t("spotify_import_as_playlist", Tr.language)
            highlighted: true
            enabled: bar.view.canImport
            palette.button: bar.tint
            onClicked: bar.view.importMatchResults()
        }
    }
}
