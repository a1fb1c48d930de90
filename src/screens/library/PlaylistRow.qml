import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// One row of the playlist column: a folder that opens and closes, a folder
// found by the search (does nothing), or a playlist to select or tick.
ItemDelegate {
    id: root
    required property string playlistId
    required property string name
    required property int trackCount
    required property int depth
    required property bool isFolder
    required property bool isOpen
    required property bool isChecked
    required property bool isFocused
    required property bool tooLarge
    property bool searching: false
    property bool playlistMode: false
    signal folderToggled(bool drawnOpen, string id)
    signal playlistPressed(bool drawnTicked, string id)

    hoverEnabled: !(searching && isFolder)
    padding: 3
    leftPadding: 4
    rightPadding: 4
    background: Rectangle {
        radius: 4
        color: root.playlistMode && root.isFocused ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : "transparent"
    }
    onClicked: {
        if (isFolder) {
            if (!searching)
                folderToggled(isOpen, playlistId)
        } else {
            playlistPressed(isChecked, playlistId)
        }
    }

    contentItem: RowLayout {
        spacing: root.isFolder ? 6 : 8
        Item { visible: !root.searching && root.depth > 0; Layout.preferredWidth: root.depth * 16 }
        SymbolImage {
            visible: root.isFolder && !root.searching
            Layout.preferredWidth: 10
            symbol: root.isOpen ? "chevron.down" : "chevron.right"
            size: Theme.caption2
        }
        SymbolImage {
            visible: root.isFolder
            Layout.preferredWidth: 18
            symbol: root.isOpen && !root.searching ? "folder.open" : "folder"
        }
        SymbolImage {
            visible: !root.isFolder
            Layout.preferredWidth: 18
            symbol: root.isChecked ? "checkmark.circle.fill" : "circle"
            color: root.isChecked ? Theme.blue : Theme.secondaryText
        }
        SymbolImage {
            visible: !root.isFolder && root.playlistMode
            Layout.preferredWidth: 18
            symbol: "music.note.list"
            color: root.isFocused ? Theme.blue : Theme.secondaryText
        }
        Label {
            Layout.fillWidth: true
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.body
            color: Theme.primaryText
        }
        Label {
            visible: !root.isFolder && root.playlistMode && root.tooLarge
            text: Tr.t("import_too_large", Tr.language)
            font.pixelSize: Theme.caption2
            color: Theme.red
        }
        Label {
            visible: !root.isFolder
            textFormat: Text.PlainText
            text: String(root.trackCount)
            font.pixelSize: Theme.caption
            font.family: "monospace"
            color: Theme.secondaryText
        }
    }
}
