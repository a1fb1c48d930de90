import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// The import screen's left column: the source's playlists as a tree (or the
// search results), with its loading, error and empty states.
ColumnLayout {
    id: root
    objectName: "playlistColumn"
    required property MusikImportViewModel view
    signal pickFolder(string kind)
    signal pickMusicLibrary()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        SymbolImage { symbol: root.view.sourceSymbol; color: Theme.secondaryText }
        // A long source name is cut: the column keeps to its side of the divider.
        Label {
            objectName: "playlistsHeader"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: Tr.language, root.view.playlistsHeader
            elide: Text.ElideRight
            font.pixelSize: Theme.body
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        Spinner { visible: root.view.isLoadingPlaylists; running: visible; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

    Rectangle {
        visible: root.view.playlistContent === "list"
        Layout.fillWidth: true
        implicitHeight: search.implicitHeight + 12
        color: Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.09)
        RowLayout {
            id: search
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            SymbolImage { symbol: "magnifyingglass"; size: Theme.caption; color: Theme.secondaryText }
            TextField {
                objectName: "playlistSearch"
                Layout.fillWidth: true
                background: null
                font.pixelSize: Theme.callout
                placeholderText: Tr.t("import_search_playlist", Tr.language)
                text: root.view.playlistSearchQuery
                onTextEdited: root.view.playlistSearchQuery = text
            }
            ToolButton {
                visible: root.view.playlistSearchQuery.length > 0
                contentItem: SymbolImage { symbol: "xmark.circle.fill"; size: Theme.caption; color: Theme.secondaryText }
                onClicked: root.view.playlistSearchQuery = ""
            }
        }
    }
    Rectangle { visible: root.view.playlistContent === "list"; Layout.fillWidth: true; height: 1; color: Theme.divider }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            visible: root.view.playlistContent === "loading"
            anchors.centerIn: parent
            spacing: 12
            Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
            Label { text: Tr.t("import_loading_playlists", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
        }

        ColumnLayout {
            objectName: "errorPanel"
            visible: root.view.playlistContent === "error"
            anchors.centerIn: parent
            width: parent.width
            spacing: 16
            SymbolImage { Layout.alignment: Qt.AlignHCenter; symbol: "exclamationmark.triangle"; size: 30; color: Theme.orange }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: root.view.sourceError
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            ColumnLayout {
                visible: root.view.selectedSource === "Rekordbox"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button { objectName: "pickDbFolder"; Layout.alignment: Qt.AlignHCenter; text: Tr.t("import_pick_db_folder", Tr.language); onClicked: root.pickFolder("rekordboxDatabase") }
                Button { objectName: "pickAppSupportFolder"; Layout.alignment: Qt.AlignHCenter; text: Tr.t("import_pick_app_support_folder", Tr.language); onClicked: root.pickFolder("rekordboxAppSupport") }
            }
            Button {
                objectName: "pickVdjFolder"
                visible: root.view.selectedSource === "VirtualDJ"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                text: Tr.t("import_pick_vdj_folder", Tr.language)
                onClicked: root.pickFolder("virtualDJ")
            }
            Button {
                objectName: "pickSeratoFolder"
                visible: root.view.selectedSource === "Serato"
                Layout.alignment: Qt.AlignHCenter
                highlighted: true
                text: Tr.t("import_pick_serato_folder", Tr.language)
                onClicked: root.pickFolder("serato")
            }
            Button {
                objectName: "pickMusicLibrary"
                visible: root.view.selectedSource === "Music.app"
                Layout.alignment: Qt.AlignHCenter
                text: Tr.t("import_pick_music_library", Tr.language)
                onClicked: root.pickMusicLibrary()
            }
            Label {
                visible: root.view.selectedSource === "Rekordbox" && root.view.dbPathLine.length > 0
                Layout.fillWidth: true
                text: root.view.dbPathLine
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
            }
            Label {
                visible: root.view.selectedSource === "Rekordbox" && root.view.appSupportPathLine.length > 0
                Layout.fillWidth: true
                text: root.view.appSupportPathLine
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
            }
        }

        ContentUnavailableView {
            id: emptyPanel
            objectName: "emptyPanel"
            visible: root.view.playlistContent === "empty"
            anchors.centerIn: parent
            width: parent.width
            symbol: "music.note.list"
            title: Tr.t("import_no_playlists", Tr.language)
            description: Tr.language, root.view.emptyPlaylistsText
        }
        // A folder without lists may be the wrong one: another can be chosen.
        Button {
            objectName: "emptyPickFolder"
            readonly property bool serato: root.view.selectedSource === "Serato"
            visible: emptyPanel.visible && (serato || root.view.selectedSource === "VirtualDJ")
            anchors.top: emptyPanel.bottom
            anchors.topMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.t(serato ? "import_pick_serato_folder" : "import_pick_vdj_folder", Tr.language)
            onClicked: root.pickFolder(serato ? "serato" : "virtualDJ")
        }

        ListView {
            id: list
            objectName: "playlistList"
            visible: root.view.playlistContent === "list"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            reuseItems: true
            model: root.view.playlistRows
            readonly property bool searching: root.view.playlistSearchQuery.length > 0
            readonly property bool playlistMode: root.view.importMode === "playlist"

            header: ColumnLayout {
                width: list.width
                spacing: 0
                ItemDelegate {
                    objectName: "allTracksRow"
                    visible: !list.searching && !list.playlistMode
                    Layout.fillWidth: true
                    padding: 3
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolImage {
                            Layout.preferredWidth: 18
                            symbol: root.view.allTracksSelected ? "checkmark.circle.fill" : "circle"
                            color: root.view.allTracksSelected ? Theme.blue : Theme.secondaryText
                        }
                        SymbolImage { Layout.preferredWidth: 18; symbol: "music.note.list" }
                        Label { Layout.fillWidth: true; text: Tr.t("import_all_tracks", Tr.language); color: Theme.primaryText }
                    }
                    onClicked: root.view.toggleAllTracks()
                }
                Label {
                    visible: list.searching && list.count === 0
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("import_no_tracks_matched", Tr.language)
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryText
                }
            }

            delegate: PlaylistRow {
                width: list.width
                searching: list.searching
                playlistMode: list.playlistMode
                onFolderToggled: (drawnOpen, id) => root.view.toggleFolderExpansion(drawnOpen, id)
                onPlaylistPressed: (drawnTicked, id) => {
                    if (list.playlistMode)
                        root.view.togglePlaylistForImport(drawnTicked, id)
                    else
                        root.view.toggleLibraryPlaylist(id)
                }
            }

            footer: ColumnLayout {
                width: list.width
                spacing: 0
                Rectangle { visible: footerRow.visible; Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    id: footerRow
                    visible: !list.searching && root.view.selectionFooterText.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    Label { textFormat: Text.PlainText; text: Tr.language, root.view.selectionFooterText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        objectName: "deselectAll"
                        background: null // a borderless link-like button
                        padding: 2
                        contentItem: Label { text: Tr.t("import_deselect_all", Tr.language); font.pixelSize: Theme.caption; color: Theme.blue }
                        onClicked: list.playlistMode ? root.view.clearImportSelection() : root.view.clearLibrarySelection()
                    }
                }
                Label {
                    visible: root.view.totalLineText.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: Tr.language, root.view.totalLineText
                    font.pixelSize: Theme.caption2
                    color: Theme.tertiaryText
                }
            }
        }
    }
}
