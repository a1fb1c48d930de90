import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library
import Jukora.Live

// The music import screen: source and mode on top, the source's playlists
// and the preview of their tracks side by side, the import bar below. For
// Spotify and Apple Music the match screens take the place of all but the
// header.
Rectangle {
    id: root
    objectName: "musikImportView"

    required property SettingsStore settings
    required property EventSession session
    required property NavigationState navigation
    // The library calls (LibraryCalls) and local sources (LocalSources) the application built.
    required property LibraryCalls libraryCalls
    required property LocalSources localSources
    // The imports that outlive the screen (the application's).
    required property PlaylistImports playlistImports
    readonly property MusikImportViewModel model: view
    // The playlist match screens, set by the application with the objects
    // they use; each gets `serverTrackCount` when made. Unset: a neutral panel.
    property Component spotifyMatchScreen: null
    property Component appleMusicMatchScreen: null

    color: Theme.background

    MusikImportViewModel {
        id: view
        api: root.libraryCalls
        sources: root.localSources
        settings: root.settings
        session: root.session
        imports: root.playlistImports
        navigation: root.navigation
        onShowLibraryNameSheetChanged: {
            if (showLibraryNameSheet) {
                nameSheet.name = libraryName
                nameSheet.open()
            }
        }
    }

    Component.onCompleted: view.appeared()
    Component.onDestruction: view.disappeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: source, mode, counter, reload. Too narrow for one row (the
        // screen beside the guide's card at the default window size), the
        // mode and the counter take a second row instead of pushing the rest
        // (and with it the whole screen) past the edge.
        GridLayout {
            id: header
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            columnSpacing: 12
            rowSpacing: 4
            readonly property real oneRowWidth: sourceLabel.implicitWidth + Math.max(175, sourcePicker.implicitWidth)
                + (!view.showsMatchScreen ? modeDivider.width + columnSpacing : 0)
                + (modes.visible ? Math.min(220, modes.implicitWidth) + columnSpacing : 0)
                + (trackCounter.visible ? trackCounter.implicitWidth + columnSpacing : 0)
                + reloadButton.implicitWidth + 4 * columnSpacing
            readonly property bool oneRow: width >= oneRowWidth

            Label {
                id: sourceLabel
                Layout.row: 0; Layout.column: 0
                text: Tr.t("Quelle", Tr.language); color: Theme.secondaryText; font.pixelSize: Theme.callout
            }
            ComboBox {
                id: sourcePicker
                objectName: "sourcePicker"
                Layout.row: 0; Layout.column: 1
                Layout.minimumWidth: 175
                implicitContentWidthPolicy: ComboBox.WidestText
                model: view.sourceLabels
                currentIndex: view.sourceNames.indexOf(view.selectedSource)
                onActivated: index => view.selectedSource = view.sourceNames[index]
            }
            Rectangle { id: modeDivider; Layout.row: 0; Layout.column: 2; visible: !view.showsMatchScreen && header.oneRow; width: 1; height: 20; color: Theme.divider }
            RowLayout {
                id: modes
                Layout.row: header.oneRow ? 0 : 1
                Layout.column: header.oneRow ? 3 : 0
                Layout.columnSpan: header.oneRow ? 1 : 2
                visible: !view.showsMatchScreen
                Layout.maximumWidth: 220
                spacing: 0
                Repeater {
                    model: [{ mode: "library", key: "import_mode_library" }, { mode: "playlist", key: "import_mode_playlist" }]
                    SegmentButton {
                        required property var modelData
                        objectName: "mode_" + modelData.mode
                        text: Tr.t(modelData.key, Tr.language)
                        checkable: true
                        checked: view.importMode === modelData.mode
                        onClicked: view.importMode = modelData.mode
                    }
                }
            }
            Item { Layout.row: 0; Layout.column: 4; Layout.fillWidth: true }
            RowLayout {
                id: trackCounter
                objectName: "trackCounter"
                Layout.row: header.oneRow ? 0 : 1
                Layout.column: header.oneRow ? 5 : 3
                Layout.columnSpan: header.oneRow ? 1 : 4
                visible: !view.showsMatchScreen
                spacing: 4
                readonly property bool intoLibrary: view.importMode === "library"
                readonly property color tint: intoLibrary ? Theme.roleColor(view.counterColor) : Theme.secondaryText
                SymbolImage {
                    symbol: parent.intoLibrary ? view.counterSymbol : "info.circle"
                    color: parent.tint
                }
                Label {
                    textFormat: Text.PlainText
                    text: view.importMode === "library" ? (Tr.language, view.counterText) : Tr.t("import_max_per_playlist", Tr.language)
                    font.pixelSize: Theme.caption
                    font.weight: view.importMode === "library" ? Font.Medium : Font.Normal
                    color: parent.tint
                }
                Label {
                    visible: view.importMode === "library" && view.limitReached
                    text: Tr.t("import_limit_reached", Tr.language)
                    font.pixelSize: Theme.caption
                    font.weight: Font.Bold
                    color: parent.tint
                }
            }
            ToolButton {
                id: reloadButton
                objectName: "reloadButton"
                Layout.row: 0; Layout.column: 6
                contentItem: SymbolImage { symbol: "arrow.clockwise" }
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("import_reload_playlists_tooltip", Tr.language)
                onClicked: view.reload()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        // A streaming service's match screen, or the import: both fill one box the
        // layout never re-measures when one of them turns visible.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                id: matchLoader
                objectName: "matchScreen"
                visible: view.showsMatchScreen
                active: view.showsMatchScreen
                anchors.fill: parent
                sourceComponent: {
                    const made = view.selectedSource === "Spotify" ? root.spotifyMatchScreen : root.appleMusicMatchScreen
                    return made ? made : matchNotAvailable
                }
                onLoaded: {
                    if (item.hasOwnProperty("serverTrackCount"))
                        item.serverTrackCount = view.serverTrackCount
                }
            }

            // The import: the sources and the preview, the bar below them.
            ColumnLayout {
                visible: !view.showsMatchScreen
                anchors.fill: parent
                spacing: 0

                SplitView {
                    id: split
                    objectName: "importSplit"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    orientation: Qt.Horizontal

                    ImportPlaylistColumn {
                        view: view
                        SplitView.minimumWidth: 240
                        SplitView.maximumWidth: 400
                        // 300 where there is room; in a narrow screen (beside the
                        // guide's card) it gives way first, so the preview keeps its
                        // 300 and nothing of it lies past the screen's edge.
                        SplitView.preferredWidth: Math.max(240, Math.min(300, split.width - 300 - 8))
                        onPickFolder: kind => {
                            folderDialog.kind = kind
                            folderDialog.currentFolder = view.pickerFolder(kind)
                            folderDialog.open()
                        }
                        onPickMusicLibrary: {
                            fileDialog.currentFolder = view.pickerFolder("musicLibrary")
                            fileDialog.open()
                        }
                    }
                    ImportPreviewColumn {
                        view: view
                        SplitView.minimumWidth: 300
                        SplitView.fillWidth: true
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

                // Import bar.
                RowLayout {
                    objectName: "importBar"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        // No event yet: nothing can be imported; what to do instead.
                        RowLayout {
                            objectName: "needsEventNote"
                            visible: view.needsEvent
                            Layout.fillWidth: true
                            spacing: 8
                            SymbolImage { symbol: "calendar.badge.plus"; color: Theme.orange }
                            Label {
                                Layout.fillWidth: true
                                Layout.maximumWidth: 520
                                text: Tr.t("import_needs_event", Tr.language)
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.callout
                                color: Theme.primaryText
                            }
                            OutlineButton {
                                objectName: "goToEventsButton"
                                text: Tr.t("import_go_to_events", Tr.language)
                                onClicked: view.openEvents()
                            }
                        }
                        RowLayout {
                            visible: view.hasImportResult
                            SymbolImage { symbol: "checkmark.circle.fill"; color: Theme.green }
                            Label { objectName: "importResult"; text: view.importResult; textFormat: Text.PlainText; color: Theme.green }
                        }
                        Loader {
                            active: view.hasImportResult && view.streamingTrackCount > 0
                            visible: active
                            sourceComponent: StreamingEnrichmentBanner { trackCount: view.streamingTrackCount; sources: root.localSources }
                        }
                        RowLayout {
                            visible: view.hasSourceError && view.playlistContent === "list"
                            SymbolImage { symbol: "exclamationmark.triangle"; size: Theme.caption; color: Theme.red }
                            Label {
                                objectName: "importError"
                                Layout.maximumWidth: 520
                                text: view.sourceError
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                font.pixelSize: Theme.caption
                                color: Theme.red
                            }
                        }
                    }
                    // Keeps the button at the bar's end whatever shows at its start.
                    Item { Layout.fillWidth: true }
                    Spinner { visible: view.isImporting; running: visible; Layout.preferredWidth: 20; Layout.preferredHeight: 20; Layout.rightMargin: 8 }
                    Button {
                        objectName: "libraryImportButton"
                        visible: view.importMode === "library"
                        highlighted: true
                        text: Tr.language, view.libraryButtonText
                        enabled: view.libraryButtonEnabled
                        ToolTip.visible: hovered && view.libraryButtonTooltip.length > 0
                        ToolTip.text: view.libraryButtonTooltip
                        onClicked: view.openLibraryNameSheet()
                    }
                    Button {
                        objectName: "playlistImportButton"
                        visible: view.importMode === "playlist"
                        highlighted: true
                        text: Tr.language, view.playlistButtonText
                        enabled: view.playlistButtonEnabled
                        onClicked: view.startImportAsPlaylists()
                    }
                }
            }
        }
    }

    Component {
        id: matchNotAvailable
        Item {
            ContentUnavailableView {
                anchors.centerIn: parent
                symbol: "music.note.list"
                title: Tr.t("import_match_not_available", Tr.language)
                description: Tr.t("import_match_not_available_description", Tr.language)
            }
        }
    }

    LibraryNameSheet {
        id: nameSheet
        onNameChanged: view.libraryName = name
        onConfirmed: view.startImportToLibrary()
        onClosed: view.showLibraryNameSheet = false
    }

    FolderPickerDialog {
        id: folderDialog
        objectName: "folderDialog"
        property string kind
        title: Tr.t(kind === "rekordboxDatabase" ? "import_panel_db_folder_msg"
                    : kind === "rekordboxAppSupport" ? "import_panel_app_support_msg"
                    : kind === "serato" ? "import_panel_serato_folder_msg" : "import_panel_vdj_folder_msg", Tr.language)
        onAccepted: view.applyPickedUrl(kind, selectedFolder)
    }

    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        nameFilters: ["Library.xml (*.xml)"]
        title: Tr.t("import_pick_music_library", Tr.language)
        onAccepted: view.applyPickedUrl("musicLibrary", selectedFile)
    }
}
