import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Matching
import Jukora.Live

// The Apple Music match screen: the library's playlists, then the review of
// the chosen one.
Rectangle {
    id: root
    objectName: "appleMusicMatchView"

    required property SettingsStore settings
    required property EventSession session
    // The screen's services (MatchServices) the application built.
    required property MatchServices matchServices
    // This kind's imports, which outlive the screen (the application's).
    required property MatchImports matchImports
    property int serverTrackCount: 0
    readonly property AppleMusicMatchViewModel model: view
    readonly property color pink: "#FF2D55"

    color: Theme.background

    AppleMusicMatchViewModel {
        id: view
        services: root.matchServices
        settings: root.settings
        eventSession: root.session
        imports: root.matchImports
        serverTrackCount: root.serverTrackCount
    }

    Component.onCompleted: view.appeared()

    FileDialog {
        id: libraryFileDialog
        title: Tr.t("applemusic_permission_open_settings", Tr.language)
        nameFilters: ["Library (*.xml)"]
        function openPicker() {
            currentFolder = FilePickers.startFolder("musicLibrary")
            open()
        }
        onAccepted: {
            FilePickers.remember("musicLibrary", selectedFile)
            view.chooseLibraryFile(selectedFile.toString())
        }
    }

    component ErrorBanner: RowLayout {
        visible: view.errorMessage.length > 0
        Layout.fillWidth: true
        SymbolImage { symbol: "xmark.circle.fill"; color: Theme.red }
        Label { objectName: "errorBannerText"; textFormat: Text.PlainText; text: view.errorMessage; font.pixelSize: Theme.callout; color: Theme.primaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        ToolButton { contentItem: SymbolImage { symbol: "xmark" }
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("btn_close", Tr.language)
            onClicked: view.errorMessage = "" }
    }

    ScrollView {
        objectName: "browser"
        anchors.fill: parent
        visible: !view.hasSession
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 24
            MatchSourcePicker { view: view; Layout.margins: 24 }
            ColumnLayout {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.fillWidth: true
                spacing: 12
                Label { text: Tr.t("applemusic_title", Tr.language); font.pixelSize: Theme.title2; font.bold: true; color: Theme.primaryText }
                Label { text: Tr.t("applemusic_subtitle", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }

                Rectangle {
                    objectName: "permissionCard"
                    visible: view.musicPermissionDenied
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight + 28
                    radius: 10
                    color: Qt.rgba(1, 0.58, 0, 0.08)
                    border.color: Qt.rgba(1, 0.58, 0, 0.25)
                    ColumnLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        RowLayout {
                            spacing: 10
                            SymbolImage { symbol: "lock.fill"; color: Theme.orange; size: Theme.title2 }
                            ColumnLayout {
                                Label { text: Tr.t("applemusic_permission_title", Tr.language); font.bold: true; color: Theme.primaryText }
                                Label { text: Tr.t("applemusic_permission_subtitle", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            }
                        }
                        Label { text: Tr.t("applemusic_permission_steps", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        Label { textFormat: Text.PlainText; text: view.musicLibraryFile; font.pixelSize: Theme.caption; color: Theme.tertiaryText }
                        RowLayout {
                            spacing: 10
                            Button { objectName: "chooseLibraryFile"; text: Tr.t("applemusic_permission_open_settings", Tr.language); highlighted: true; onClicked: libraryFileDialog.openPicker() }
                            Button { objectName: "retryLibrary"; text: Tr.t("applemusic_permission_retry", Tr.language); onClicked: view.retry() }
                        }
                    }
                }

                RowLayout {
                    visible: !view.musicPermissionDenied && view.isLoadingPlaylists
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("applemusic_loading_playlists", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                }
                RowLayout {
                    visible: !view.musicPermissionDenied && !view.isLoadingPlaylists && !view.hasPlaylists
                    Label { objectName: "noPlaylists"; text: Tr.t("applemusic_no_playlists", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    Button { text: Tr.t("applemusic_choose_library_file", Tr.language); flat: true; onClicked: libraryFileDialog.openPicker() }
                }

                ColumnLayout {
                    objectName: "playlistBrowser"
                    visible: !view.musicPermissionDenied && !view.isLoadingPlaylists && view.hasPlaylists
                    Layout.fillWidth: true
                    spacing: 12
                    RowLayout {
                        spacing: 16
                        Label { text: Tr.t("applemusic_show_kinds", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                        CheckBox { objectName: "showRegular"; text: Tr.t("applemusic_kind_regular", Tr.language); checked: view.showRegular; onToggled: view.showRegular = checked }
                        CheckBox { objectName: "showSmart"; text: Tr.t("applemusic_kind_smart", Tr.language); checked: view.showSmart; onToggled: view.showSmart = checked }
                        CheckBox { objectName: "showSystem"; text: Tr.t("applemusic_kind_system", Tr.language); checked: view.showSystem; onToggled: view.showSystem = checked }
                        CheckBox { objectName: "showFolders"; text: Tr.t("applemusic_kind_folder", Tr.language); checked: view.showFolders; onToggled: view.showFolders = checked }
                        Item { Layout.fillWidth: true }
                        Label {
                            objectName: "playlistCounts"
                            textFormat: Text.PlainText
                            text: view.countsText
                            font.pixelSize: Theme.caption2
                            color: Theme.tertiaryText
                            ToolTip.visible: countsHover.hovered
                            ToolTip.text: Tr.t("applemusic_kinds_counts_tip", Tr.language)
                            HoverHandler { id: countsHover }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        SymbolImage { symbol: "magnifyingglass" }
                        TextField {
                            objectName: "playlistSearch"
                            Layout.fillWidth: true
                            placeholderText: Tr.t("applemusic_search_playlist", Tr.language)
                            text: view.playlistSearchQuery
                            onTextEdited: view.playlistSearchQuery = text
                        }
                        ToolButton {
                            visible: view.playlistSearchQuery.length > 0
                            contentItem: SymbolImage { symbol: "xmark.circle.fill" }
                            onClicked: view.playlistSearchQuery = ""
                        }
                        Label { textFormat: Text.PlainText; text: Tr.count("applemusic_playlist_count", view.filteredPlaylists.length, Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                    Label {
                        objectName: "emptyResult"
                        visible: view.filteredPlaylists.length === 0
                        textFormat: Text.PlainText
                        text: view.emptyResultText
                        font.pixelSize: Theme.callout
                        color: Theme.secondaryText
                    }
                    GridView {
                        id: grid
                        objectName: "playlistGrid"
                        Layout.fillWidth: true
                        implicitHeight: Math.min(contentHeight, 600)
                        cellWidth: Math.max(290, width / Math.max(1, Math.floor(width / 290)))
                        cellHeight: 78
                        clip: true
                        model: view.filteredPlaylists
                        delegate: ItemDelegate {
                            required property var modelData
                            width: grid.cellWidth - 10
                            height: grid.cellHeight - 10
                            enabled: !view.isLoading
                            onClicked: view.choosePlaylist(modelData.id)
                            background: Rectangle { radius: 10; color: Theme.sidebarBackground }
                            contentItem: RowLayout {
                                spacing: 12
                                Rectangle {
                                    implicitWidth: 48; implicitHeight: 48; radius: 6
                                    color: Qt.rgba(1, 0.18, 0.33, 0.15)
                                    SymbolImage { anchors.centerIn: parent; symbol: "music.note.list"; color: root.pink }
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    Label { textFormat: Text.PlainText; text: modelData.name; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.primaryText }
                                    Label { textFormat: Text.PlainText; text: modelData.trackCountText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                                }
                                SymbolImage { symbol: "arrow.right.circle"; color: root.pink; size: Theme.title2 }
                            }
                        }
                    }
                }
                ErrorBanner {}
            }
        }
    }

    MatchReview {
        anchors.fill: parent
        visible: view.hasSession
        view: view
        accent: root.pink
        MatchImportBar { view: view; tint: root.pink; Layout.fillWidth: true }
    }
}
