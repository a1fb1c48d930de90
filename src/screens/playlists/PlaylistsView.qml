import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Live
import Jukora.Ui
import Jukora.Screens.Playlists

// The DJ's server playlists: the list with its source filter on the left, the
// selected playlist's tracks on the right, and the export and rematch sheets.
Rectangle {
    id: root
    objectName: "playlistsView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    // The playlist calls (PlaylistsCalls) and export targets (PlaylistExportTargets) the application built.
    required property PlaylistsCalls playlistsCalls
    required property PlaylistExportTargets exportTargets
    // The rematch's replacements, which outlive its sheets (the application's).
    required property RematchImports rematchImports
    // Where the rematch reads the DJ's library (the application's).
    required property RematchLibraries rematchLibraries
    readonly property PlaylistsViewModel model: view

    color: Theme.background

    PlaylistsViewModel {
        id: view
        api: root.playlistsCalls
        exportTargets: root.exportTargets
        settings: root.settings
        roster: root.roster
        rematchImports: root.rematchImports
        rematchLibraries: root.rematchLibraries
        onShowDeleteConfirmationChanged: showDeleteConfirmation ? deleteAlert.open() : deleteAlert.close()
        onErrorMessageChanged: errorMessage.length > 0 ? errorAlert.open() : errorAlert.close()
    }

    Component.onCompleted: view.loadPlaylists()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The list pane.
        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.minimumWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                Label {
                    text: Tr.t("nav_playlists", Tr.language)
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Item { Layout.fillWidth: true }
                ComboBox {
                    objectName: "sourcePicker"
                    visible: view.showSourcePicker
                    model: view.sourceChoices
                    textRole: "text"
                    valueRole: "value"
                    implicitContentWidthPolicy: ComboBox.WidestText
                    currentIndex: Math.max(0, indexOfValue(view.sourceFilter))
                    onActivated: view.setSourceFilter(currentValue)
                }
                Spinner {
                    visible: view.isLoading
                    running: visible
                    implicitWidth: 20
                    implicitHeight: 20
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            // The playlists, or what to do while there are none: both fill one box the
            // layout never re-measures when one of them turns visible.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    objectName: "playlistList"
                    visible: view.listCase === "list"
                    anchors { fill: parent; margins: 6 }
                    clip: true
                    spacing: 2
                    model: view.playlistRows
                    delegate: PlaylistRow {
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        entry: modelData
                        alternate: index % 2 === 1
                        onSelected: view.selectPlaylist(modelData.id)
                        onDeleteRequested: view.requestDelete(modelData.id)
                    }
                }

                ContentUnavailableView {
                    objectName: "emptyView"
                    visible: view.listCase === "empty"
                    anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 40 }
                    symbol: "music.note.list"
                    title: Tr.t("import_no_playlists", Tr.language)
                    description: Tr.t("playlists_empty_description", Tr.language)
                }
            }
        }

        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.divider }

        // The detail pane.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            spacing: 0

            // Two rows, so that nothing is cut at the narrowest window: the
            // playlist and its actions, then its library match and rematch.
            ColumnLayout {
                objectName: "detailHeader"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        visible: view.header.name === undefined
                        text: Tr.t("playlists_select_title", Tr.language)
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                        color: Theme.secondaryText
                    }
                    // The title block: the name and the event's name give way
                    // (elided) before anything else; in the narrowest window
                    // its end is cut rather than run under the buttons.
                    RowLayout {
                        visible: view.header.name !== undefined
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        clip: true
                        spacing: 6
                        SymbolImage { symbol: "music.note.list"; color: Theme.accent }
                        Label {
                            objectName: "headerName"
                            // Whole pixels: a width rounded down would elide a text that fits.
                            Layout.preferredWidth: Math.min(Math.ceil(implicitWidth), 240)
                            Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 60)
                            text: view.header.name ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                            color: Theme.primaryText
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: view.header.trackCountText ?? ""
                            font.pixelSize: Theme.callout
                            color: Theme.secondaryText
                        }
                        Label {
                            objectName: "headerEventBadge"
                            visible: (view.header.usedInEvent ?? "").length > 0
                            Layout.preferredWidth: Math.min(Math.ceil(implicitWidth), 180)
                            Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 60)
                            text: view.header.usedInEvent ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.caption2
                            color: Theme.green
                            leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
                            background: Rectangle { radius: height / 2; color: Qt.rgba(0.2, 0.78, 0.35, 0.12) }
                        }
                        Label {
                            objectName: "headerSource"
                            visible: (view.header.sourceText ?? "").length > 0
                            text: view.header.sourceText ?? ""
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.caption2
                            color: Theme.tertiaryText
                            leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
                            background: Rectangle { radius: height / 2; color: Qt.rgba(0.5, 0.5, 0.5, 0.1) }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Item { visible: view.header.name === undefined; Layout.fillWidth: true }
                    ToolButton {
                        objectName: "exportButton"
                        visible: view.header.name !== undefined
                        text: Symbols.glyph("square.and.arrow.up")
                        font.family: Symbols.fontFamily
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t("playlist_export_tooltip", Tr.language)
                        onClicked: view.openExport(view.selectedPlaylistId)
                    }
                    ToolButton {
                        objectName: "deleteButton"
                        visible: view.header.name !== undefined
                        text: Symbols.glyph("trash")
                        font.family: Symbols.fontFamily
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t("playlists_delete_tooltip", Tr.language)
                        onClicked: view.showDeleteConfirmation = true
                    }
                    ToolButton {
                        objectName: "reloadButton"
                        text: Symbols.glyph("arrow.clockwise")
                        font.family: Symbols.fontFamily
                        onClicked: view.loadPlaylists()
                    }
                }

                // A narrow pane puts the library chooser on a line of its own.
                GridLayout {
                    visible: view.header.name !== undefined
                    Layout.fillWidth: true
                    columns: width >= 440 ? 4 : 2
                    columnSpacing: 12
                    rowSpacing: 6

                    Rectangle {
                        objectName: "libraryBadge"
                        visible: view.header.showLibraryBadge === true
                        readonly property color tint: (view.header.missingCount ?? 0) > 0 ? Theme.orange : Theme.green
                        implicitWidth: badgeRow.implicitWidth + 12
                        implicitHeight: badgeRow.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                        RowLayout {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolImage { symbol: "internaldrive"; size: Theme.caption2; color: parent.parent.tint }
                            Label { textFormat: Text.PlainText; text: view.header.libraryBadgeText ?? ""; font.pixelSize: Theme.caption2; color: parent.parent.tint }
                        }
                        HoverHandler { id: badgeHover }
                        ToolTip.visible: badgeHover.hovered
                        ToolTip.text: view.header.libraryBadgeTooltip ?? ""
                    }
                    SymbolButton {
                        objectName: "rematchButton"
                        visible: (view.header.missingCount ?? 0) > 0
                        symbol: "arrow.triangle.2.circlepath"
                        // Dark text on the dark theme's light orange, white on the light theme's deep one.
                        tint: Theme.dark ? "black" : "white"
                        topPadding: 4; bottomPadding: 4; leftPadding: 8; rightPadding: 8
                        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
                        text: view.header.rematchLabel ?? ""
                        font.pixelSize: Theme.caption2
                        palette.button: Theme.orange
                        palette.buttonText: tint
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t("rematch_button_tooltip", Tr.language)
                        onClicked: view.openRematch()
                    }
                    Item { Layout.fillWidth: true }
                    RowLayout {
                        spacing: 4
                        HoverHandler { id: sourceHover }
                        ToolTip.visible: sourceHover.hovered
                        ToolTip.text: Tr.t("rematch_db_source_tooltip", Tr.language)
                        Label {
                            text: Tr.t("rematch_db_source_label", Tr.language)
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryText
                        }
                        ComboBox {
                            objectName: "matchSourcePicker"
                            Layout.maximumWidth: 120
                            model: view.matchSourceChoices
                            textRole: "text"
                            valueRole: "value"
                            currentIndex: Math.max(0, indexOfValue(view.djMatchSource))
                            onActivated: view.djMatchSource = currentValue
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ContentUnavailableView {
                    objectName: "noSelection"
                    anchors.centerIn: parent
                    visible: view.detailCase === "none"
                    symbol: "music.note.list"
                    title: Tr.t("playlists_select_title", Tr.language)
                    description: Tr.t("playlists_select_description", Tr.language)
                }
                ColumnLayout {
                    objectName: "tracksLoading"
                    anchors.centerIn: parent
                    visible: view.detailCase === "loading"
                    Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: Tr.t("playlists_loading", Tr.language)
                        color: Theme.secondaryText
                    }
                }
                ListView {
                    objectName: "trackList"
                    anchors.fill: parent
                    anchors.margins: 8
                    visible: view.detailCase === "tracks"
                    clip: true
                    model: view.trackRows
                    delegate: Item {
                        id: trackDelegate
                        required property var modelData
                        width: ListView.view.width
                        implicitHeight: trackRow.implicitHeight

                        PlaylistTrackRow {
                            id: trackRow
                            width: parent.width
                            entry: trackDelegate.modelData
                            onToggleVisibility: view.toggleTrackVisibility(trackDelegate.modelData.id)
                            Drag.active: dragHandler.active
                            Drag.dragType: Drag.Automatic
                            Drag.supportedActions: Qt.MoveAction
                            Drag.mimeData: { "text/plain": trackDelegate.modelData.dragText }
                            DragHandler { id: dragHandler; target: null }
                        }
                        DropArea {
                            anchors.fill: parent
                            keys: ["text/plain"]
                            onDropped: (drop) => {
                                if (view.handleTrackDrop([drop.text], trackDelegate.modelData.id))
                                    drop.accept(Qt.MoveAction)
                            }
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: deleteAlert
        objectName: "deleteAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("playlists_delete_title", Tr.language)
        Label { text: view.deleteMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: parent.width }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("btn_delete", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
        }
        onDiscarded: { view.deleteSelectedPlaylist(); close() }
        onClosed: view.showDeleteConfirmation = false
    }

    Dialog {
        id: errorAlert
        objectName: "errorAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        closePolicy: Popup.NoAutoClose
        title: Tr.t("library_error_title", Tr.language)
        Label { text: view.errorMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: parent.width }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_ok", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: view.clearError()
    }

    Popup {
        id: exportPopup
        objectName: "exportPopup"
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 460
        height: Math.min(root.height - 40, exportLoader.implicitHeight)
        visible: view.exportSheet !== null
        closePolicy: Popup.CloseOnEscape
        onClosed: view.closeExport()
        contentItem: Loader {
            id: exportLoader
            active: view.exportSheet !== null
            sourceComponent: PlaylistExportSheet {
                sheet: view.exportSheet
                onDismissRequested: view.closeExport()
            }
        }
    }

    Popup {
        id: rematchPopup
        objectName: "rematchPopup"
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 620
        height: Math.min(root.height - 40, 520)
        visible: view.rematchSheet !== null
        closePolicy: Popup.CloseOnEscape
        onClosed: view.closeRematch()
        contentItem: Loader {
            active: view.rematchSheet !== null
            sourceComponent: RematchSheet {
                sheet: view.rematchSheet
                onDismissRequested: view.closeRematch()
            }
        }
    }
}
