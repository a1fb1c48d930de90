import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library
import Jukora.Live

// The library browser: the DJ's server libraries on the left, the selected
// library's tracks on the right.
Rectangle {
    id: root
    objectName: "libraryView"

    required property SettingsStore settings
    // The DJ's saved events (the application's EventRoster).
    required property EventRoster roster
    required property NavigationState navigation
    // The library calls (LibraryCalls) and local sources (LocalSources) the application built.
    required property LibraryCalls libraryCalls
    required property LocalSources localSources
    readonly property LibraryViewModel model: view

    color: Theme.background

    LibraryViewModel {
        id: view
        api: root.libraryCalls
        sources: root.localSources
        navigation: root.navigation
        settings: root.settings
        roster: root.roster
        onShowRenameSheetChanged: {
            if (showRenameSheet) {
                renameSheet.name = renameText
                renameSheet.open()
            }
        }
        onShowDeleteLibraryConfirmChanged: showDeleteLibraryConfirm ? deleteLibraryAlert.open() : deleteLibraryAlert.close()
        onShowDeleteSourceConfirmChanged: showDeleteSourceConfirm ? deleteSourceAlert.open() : deleteSourceAlert.close()
        onHasErrorChanged: hasError ? errorAlert.open() : errorAlert.close()
    }

    Component.onCompleted: view.appeared()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Libraries.
        ColumnLayout {
            // Exactly 300 wide: a crowded track header never narrows it.
            Layout.preferredWidth: 300
            Layout.minimumWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                Label { text: Tr.t("Bibliotheken", Tr.language); font.pixelSize: Theme.body; font.weight: Font.DemiBold; color: Theme.primaryText }
                Item { Layout.fillWidth: true }
                // Always in the row (it fades out when it stops): one that turns
                // visible while the screen is made is left unplaced, over the title.
                Spinner { running: view.isLoadingLibraries; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                ToolButton {
                    objectName: "importToolbarButton"
                    contentItem: SymbolImage { symbol: "square.and.arrow.down" }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("nav_import", Tr.language)
                    onClicked: view.goToImport()
                }
                ToolButton {
                    objectName: "refreshButton"
                    contentItem: SymbolImage { symbol: "arrow.clockwise" }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("common_reload", Tr.language)
                    onClicked: view.refresh()
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

            // The libraries, or how to make the first one: both fill one box the layout
            // never re-measures when one of them turns visible.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "noLibraries"
                    visible: view.libraryRows.count === 0 && !view.isLoadingLibraries
                    anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 40 }
                    spacing: 8
                    SymbolImage { Layout.alignment: Qt.AlignHCenter; symbol: "books.vertical"; size: 30; color: Theme.secondaryText }
                    Label { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: Tr.t("Noch keine Bibliotheken", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    Label { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: Tr.t("Importiere Tracks, um eine Bibliothek zu erstellen.", Tr.language); font.pixelSize: Theme.caption; color: Theme.tertiaryText }
                    Button { Layout.alignment: Qt.AlignHCenter; text: Tr.t("Tracks importieren", Tr.language); onClicked: view.goToImport() }
                }
                ListView {
                    id: libraries
                    objectName: "libraryList"
                    visible: !(view.libraryRows.count === 0 && !view.isLoadingLibraries)
                    anchors.fill: parent
                    clip: true
                    model: view.libraryRows
                    delegate: ItemDelegate {
                        id: libraryDelegate
                        required property var model
                        required property int index
                        width: libraries.width
                        highlighted: model.libraryId === view.selectedLibraryId
                        background: Rectangle { color: libraryDelegate.highlighted ? Theme.selection : (libraryDelegate.index % 2 ? Qt.rgba(0.5, 0.5, 0.5, 0.05) : "transparent") }
                        contentItem: LibraryRow {
                            name: libraryDelegate.model.name
                            trackCountText: libraryDelegate.model.trackCountText
                            eventNames: libraryDelegate.model.eventNames
                            selected: libraryDelegate.highlighted
                        }
                        onClicked: view.selectLibrary(model.libraryId)
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: { rowMenu.libraryId = libraryDelegate.model.libraryId; rowMenu.popup() }
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillHeight: true; width: 1; color: Theme.divider }

        // Tracks.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 400
            // The rest of the width, whatever the header would like.
            Layout.preferredWidth: 400
            clip: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 10
                spacing: 6
                Label {
                    visible: !view.hasSelectedLibrary
                    textFormat: Text.PlainText
                    text: Tr.t("Bibliothek auswählen", Tr.language)
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.secondaryText
                }
                SymbolImage { visible: view.hasSelectedLibrary; symbol: "books.vertical.fill"; color: Theme.accent }
                FittingLabel {
                    objectName: "selectedLibraryName"
                    visible: view.hasSelectedLibrary
                    // The search field gives way first: a name is cut only past 240 px.
                    Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 240)
                    text: view.selectedLibraryName
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label { visible: view.hasSelectedLibrary; textFormat: Text.PlainText; text: Tr.language, view.selectedLibraryCountText; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                ComboBox {
                    objectName: "sourcePicker"
                    visible: view.hasSelectedLibrary && view.availableSources.length >= 2
                    implicitContentWidthPolicy: ComboBox.WidestText // sized to its entries
                    model: [Tr.t("Alle", Tr.language)].concat(view.sourceLabels)
                    currentIndex: view.selectedSource.length === 0 ? 0 : view.availableSources.indexOf(view.selectedSource) + 1
                    onActivated: index => view.selectedSource = index === 0 ? "" : view.availableSources[index - 1]
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    visible: view.hasSelectedLibrary
                    objectName: "renameToolbarButton"
                    contentItem: SymbolImage { symbol: "pencil" }
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("Bibliothek umbenennen", Tr.language)
                    onClicked: view.beginRenameSelected()
                }
                // One bin for both deletions: with tracks of sources it offers
                // the library or one source's tracks, each named in its menu.
                ToolButton {
                    visible: view.hasSelectedLibrary
                    objectName: "deleteToolbarButton"
                    readonly property bool offersSources: view.availableSources.length >= 1
                    enabled: !view.isDeletingSource
                    contentItem: SymbolImage { symbol: "trash"; color: parent.enabled ? Theme.red : Theme.tertiaryText }
                    ToolTip.visible: hovered
                    ToolTip.text: offersSources ? Tr.t("library_delete_choice_tooltip", Tr.language)
                                                : Tr.t("Bibliothek löschen", Tr.language)
                    onClicked: offersSources ? deleteMenu.popup() : view.beginDeleteSelected()
                    Menu {
                        id: deleteMenu
                        objectName: "deleteMenu"
                        // As wide as its longest entry: the texts name the source.
                        width: {
                            let widest = 0
                            for (let i = 0; i < count; ++i) {
                                const item = itemAt(i)
                                if (item)
                                    widest = Math.max(widest, item.implicitWidth)
                            }
                            return Math.max(widest + leftPadding + rightPadding, 200)
                        }
                        MenuItem {
                            text: Tr.t("Bibliothek löschen", Tr.language)
                            onTriggered: view.beginDeleteSelected()
                        }
                        MenuSeparator {}
                        Repeater {
                            model: view.availableSources
                            MenuItem {
                                required property string modelData
                                required property int index
                                text: Tr.t("library_delete_source_tracks", Tr.language).arg(view.sourceLabels[index])
                                onTriggered: view.chooseSourceToDelete(modelData)
                            }
                        }
                    }
                }
                Rectangle {
                    visible: view.selectedLibraryId >= 0
                    Layout.fillWidth: true
                    Layout.minimumWidth: 100
                    Layout.maximumWidth: 260
                    Layout.preferredWidth: 260
                    implicitHeight: searchRow.implicitHeight + 4
                    radius: 6
                    color: Qt.rgba(Theme.grey.r, Theme.grey.g, Theme.grey.b, 0.09)
                    RowLayout {
                        id: searchRow
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        SymbolImage { symbol: "magnifyingglass"; color: Theme.secondaryText }
                        TextField {
                            objectName: "trackSearch"
                            Layout.fillWidth: true
                            background: null
                            placeholderText: Tr.t("library_search_placeholder", Tr.language)
                            text: view.searchQuery
                            onTextEdited: view.searchQuery = text
                            onAccepted: view.submitSearch()
                        }
                        ToolButton {
                            visible: view.searchQuery.length > 0
                            background: null // borderless; the field keeps its height
                            padding: 2
                            contentItem: SymbolImage { symbol: "xmark.circle.fill"; color: Theme.secondaryText }
                            onClicked: view.clearSearch()
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    visible: view.contentCase === "loading"
                    anchors.centerIn: parent
                    Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                    Label { text: Tr.t("library_loading_tracks", Tr.language); color: Theme.secondaryText }
                }

                ListView {
                    id: trackList
                    objectName: "trackList"
                    visible: view.contentCase === "list"
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    reuseItems: true
                    model: view.trackRows
                    delegate: TrackRow {
                        required property var model
                        width: trackList.width
                        title: model.title
                        artist: model.artist
                        genre: model.genre
                        bpmText: model.bpmText
                        keyText: model.keyText
                        durationText: model.durationText
                        requestCount: model.requestCount
                        hidden: model.hidden
                        hasStreamingService: model.hasStreamingService
                        streamingService: model.streamingService
                        artworkUrl: model.artworkUrl
                        onToggleVisibility: view.toggleHidden(model.trackId)
                    }
                }

                ContentUnavailableView {
                    visible: view.contentCase === "list" && view.listOverlay === "noneFromSource"
                    anchors.centerIn: parent
                    symbol: "music.quarternote.3"
                    title: Tr.t("library_no_tracks", Tr.language)
                    description: Tr.language, view.noneFromSourceText
                }
                ColumnLayout {
                    objectName: "emptyLibrary"
                    visible: view.contentCase === "list" && view.listOverlay === "emptyLibrary"
                    anchors.centerIn: parent
                    ContentUnavailableView {
                        symbol: "music.quarternote.3"
                        title: Tr.t("library_no_tracks", Tr.language)
                        description: Tr.t("library_no_tracks_description", Tr.language)
                    }
                    Button { Layout.alignment: Qt.AlignHCenter; highlighted: true; text: Tr.t("library_go_to_import", Tr.language); onClicked: view.goToImport() }
                }
                ContentUnavailableView {
                    visible: view.contentCase === "none"
                    anchors.centerIn: parent
                    symbol: "books.vertical"
                    title: Tr.t("Bibliothek wählen", Tr.language)
                    description: Tr.t("Wähle links eine Bibliothek aus.", Tr.language)
                }
            }
        }
    }

    Menu {
        id: rowMenu
        property var libraryId: -1
        MenuItem { text: Tr.t("Umbenennen", Tr.language); onTriggered: view.beginRename(rowMenu.libraryId) }
        MenuSeparator {}
        MenuItem { text: Tr.t("Löschen", Tr.language); onTriggered: view.beginDelete(rowMenu.libraryId) }
    }

    RenameLibrarySheet {
        id: renameSheet
        onNameChanged: view.renameText = name
        onConfirmed: view.confirmRename()
        onClosed: view.showRenameSheet = false
    }

    Dialog {
        id: deleteLibraryAlert
        objectName: "deleteLibraryAlert"
        anchors.centerIn: parent
        width: 380
        modal: true
        title: Tr.t("Bibliothek löschen?", Tr.language)
        Label { textFormat: Text.PlainText; text: Tr.language, view.deleteLibraryMessage; wrapMode: Text.Wrap; width: parent.width }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: Tr.t("Löschen", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
        }
        onDiscarded: { view.confirmDeleteLibrary(); close() }
        onClosed: view.showDeleteLibraryConfirm = false
    }

    Dialog {
        id: deleteSourceAlert
        objectName: "deleteSourceAlert"
        anchors.centerIn: parent
        width: 400
        modal: true
        header: DialogHeader { text: (Tr.language, view.deleteSourceTitle) }
        Label { text: Tr.language, view.deleteSourceMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: parent.width }
        footer: DialogButtonBox {
            Button { text: Tr.t("btn_cancel", Tr.language); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                visible: view.canDeleteSource
                text: Tr.t("btn_delete", Tr.language)
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            }
        }
        onDiscarded: { view.confirmDeleteSource(); close() }
        onClosed: view.showDeleteSourceConfirm = false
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
        onAccepted: view.dismissError()
    }
}
