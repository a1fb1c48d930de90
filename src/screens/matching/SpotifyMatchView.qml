import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Playlists
import Jukora.Screens.Matching
import Jukora.Live

// The Spotify match screen: a playlist by link or from the DJ's own list,
// then its review with the import and the exports.
Rectangle {
    id: root
    objectName: "spotifyMatchView"

    required property SettingsStore settings
    required property EventSession session
    // The screen's services (MatchServices) and export targets (PlaylistExportTargets) the application built.
    required property MatchServices matchServices
    required property PlaylistExportTargets exportTargets
    // This kind's imports, which outlive the screen (the application's).
    required property MatchImports matchImports
    property int serverTrackCount: 0
    readonly property SpotifyMatchViewModel model: view
    readonly property color spotifyGreen: Qt.rgba(0.11, 0.73, 0.33, 1)

    color: Theme.background

    SpotifyMatchViewModel {
        id: view
        services: root.matchServices
        exportTargets: root.exportTargets
        settings: root.settings
        eventSession: root.session
        imports: root.matchImports
        serverTrackCount: root.serverTrackCount
    }

    Component.onCompleted: view.appeared()

    Dialog {
        id: errorAlert
        objectName: "errorAlert"
        title: Tr.t("spotify_load_error_title", Tr.language)
        modal: true
        anchors.centerIn: parent
        visible: view.errorMessage.length > 0 && !view.hasSession
        standardButtons: Dialog.Ok
        Label { textFormat: Text.PlainText; text: view.errorMessage; wrapMode: Text.Wrap }
        onClosed: view.errorMessage = ""
    }

    Popup {
        id: exportSheet
        objectName: "exportSheet"
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 460
        height: Math.min(root.height - 40, exportLoader.implicitHeight)
        visible: view.showExportSheet && view.exportSheet !== null
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showExportSheet = false
        contentItem: Loader {
            id: exportLoader
            active: view.exportSheet !== null
            sourceComponent: PlaylistExportSheet {
                sheet: view.exportSheet
                onDismissRequested: view.showExportSheet = false
            }
        }
    }

    Popup {
        id: notFoundSheet
        objectName: "notFoundSheetPopup"
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 480
        height: 400
        visible: view.showAppleMusicNotFound && view.appleMusicNotFoundSheet !== null
        closePolicy: Popup.CloseOnEscape
        onClosed: view.showAppleMusicNotFound = false
        contentItem: Loader {
            active: view.appleMusicNotFoundSheet !== null
            sourceComponent: AppleMusicNotFoundSheet { sheet: view.appleMusicNotFoundSheet }
        }
    }

    ScrollView {
        objectName: "choicePage"
        anchors.fill: parent
        visible: !view.hasSession
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 24
            MatchSourcePicker { view: view; Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 24 }

            ColumnLayout {
                objectName: "linkSection"
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.fillWidth: true
                spacing: 12
                Label { text: Tr.t("spotify_import_title", Tr.language); font.pixelSize: Theme.title2; font.bold: true; color: Theme.primaryText }
                Label { text: Tr.t("spotify_import_subtitle", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    SymbolImage { symbol: "link"; color: root.spotifyGreen }
                    TextField {
                        objectName: "urlInput"
                        Layout.fillWidth: true
                        font.family: "monospace"
                        placeholderText: "https://open.spotify.com/playlist/..."
                        text: view.urlInput
                        onTextEdited: view.urlInput = text
                    }
                    ToolButton {
                        visible: view.urlInput.length > 0
                        contentItem: SymbolImage { symbol: "xmark.circle.fill" }
                        onClicked: view.urlInput = ""
                    }
                }
                RowLayout {
                    visible: view.errorMessage.length > 0
                    Layout.fillWidth: true
                    SymbolImage { symbol: "xmark.circle.fill"; color: Theme.red }
                    Label { objectName: "inlineError"; textFormat: Text.PlainText; text: view.errorMessage; font.pixelSize: Theme.callout; color: Theme.primaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    ToolButton { contentItem: SymbolImage { symbol: "xmark" }
                        onClicked: view.errorMessage = "" }
                }
                ColumnLayout {
                    visible: view.isLoading
                    Layout.fillWidth: true
                    RowLayout {
                        Spinner { running: view.isLoading; implicitWidth: 16; implicitHeight: 16 }
                        Label { textFormat: Text.PlainText; text: view.loadingStatus; font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    }
                    ProgressBar { visible: view.loadingProgress > 0; Layout.fillWidth: true; value: view.loadingProgress }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "importFromUrl"
                        text: Tr.t("spotify_import_button", Tr.language)
                        highlighted: true
                        enabled: view.urlInput.trim().length > 0 && !view.isLoading
                        onClicked: view.importFromURL()
                    }
                }
            }

            ColumnLayout {
                objectName: "ownPlaylists"
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 2
                        Label { text: Tr.t("spotify_own_playlists_title", Tr.language); font.bold: true; color: Theme.primaryText }
                        Label { textFormat: Text.PlainText; text: view.loggedInLine; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "logoutButton"
                        visible: view.isLoggedIn
                        text: Tr.t("spotify_logout", Tr.language)
                        flat: true
                        palette.buttonText: Theme.red
                        onClicked: view.logout()
                    }
                    Button {
                        objectName: "loginButton"
                        visible: !view.isLoggedIn
                        text: view.isSigningIn ? Tr.t("spotify_login_cancel", Tr.language) : Tr.t("spotify_login_button", Tr.language)
                        highlighted: !view.isSigningIn
                        enabled: view.isSigningIn || (!view.isLoading && view.hasClientId)
                        onClicked: view.isSigningIn ? view.cancelSignIn() : view.loginAndLoadPlaylists()
                    }
                }
                RowLayout {
                    objectName: "missingCredentials"
                    visible: !view.isLoggedIn && !view.hasClientId
                    spacing: 10
                    SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
                    ColumnLayout {
                        Label { text: Tr.t("spotify_credentials_missing_title", Tr.language); font.bold: true; font.pixelSize: Theme.callout; color: Theme.primaryText }
                        Label { text: Tr.t("spotify_credentials_missing", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
                    }
                }
                SpotifyDevGuide { view: view; visible: !view.isLoggedIn; Layout.fillWidth: true }
                RowLayout {
                    visible: view.isLoggedIn && view.isLoadingPlaylists
                    Spinner { running: visible; implicitWidth: 16; implicitHeight: 16 }
                    Label { text: Tr.t("spotify_loading_playlists", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                }
                RowLayout {
                    visible: view.isLoggedIn && !view.isLoadingPlaylists && view.userPlaylists.length === 0
                    spacing: 12
                    Label { text: Tr.t("spotify_no_playlists", Tr.language); font.pixelSize: Theme.callout; color: Theme.secondaryText }
                    Button { text: Tr.t("spotify_reload", Tr.language); onClicked: view.loadUserPlaylists() }
                }
                GridView {
                    id: grid
                    objectName: "playlistGrid"
                    visible: view.isLoggedIn && !view.isLoadingPlaylists && view.userPlaylists.length > 0
                    Layout.fillWidth: true
                    implicitHeight: Math.min(contentHeight, 600)
                    cellWidth: Math.max(290, width / Math.max(1, Math.floor(width / 290)))
                    cellHeight: 78
                    clip: true
                    model: view.userPlaylists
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
                                color: Qt.rgba(0.11, 0.73, 0.33, 0.15)
                                clip: true
                                SymbolImage { anchors.centerIn: parent; symbol: "music.note.list"; color: root.spotifyGreen; visible: cover.status !== Image.Ready }
                                Image {
                                    id: cover
                                    anchors.fill: parent
                                    asynchronous: true
                                    fillMode: Image.PreserveAspectCrop
                                    sourceSize.width: 96
                                    sourceSize.height: 96
                                    source: modelData.imageUrl
                                }
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Label { textFormat: Text.PlainText; text: modelData.name; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.primaryText }
                                Label { textFormat: Text.PlainText; text: modelData.ownerName + " · " + modelData.trackCountText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                            }
                            SymbolImage { symbol: "arrow.right.circle"; color: root.spotifyGreen; size: Theme.title2 }
                        }
                    }
                }
            }
        }
    }

    MatchReview {
        anchors.fill: parent
        visible: view.hasSession
        view: view
        accent: root.spotifyGreen
        status: ColumnLayout {
            objectName: "libraryStatus"
            visible: view.libraryLoadCompleted
            Layout.fillWidth: true
            Layout.leftMargin: 12
            spacing: 6
            RowLayout {
                SymbolImage {
                    symbol: view.libraryTracksLoaded === 0 ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                    color: view.libraryTracksLoaded === 0 ? Theme.red : Theme.green
                }
                ColumnLayout {
                    spacing: 2
                    Label { objectName: "libraryStatusLine"; textFormat: Text.PlainText; text: view.libraryStatusLine; font.bold: view.libraryTracksLoaded === 0; font.pixelSize: Theme.callout; color: Theme.primaryText }
                    Label {
                        visible: view.libraryTracksLoaded === 0
                        text: Tr.t("spotify_check_library_settings", Tr.language)
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryText
                    }
                }
            }
            Repeater {
                model: view.libraryWarnings
                delegate: RowLayout {
                    required property string modelData
                    SymbolImage { symbol: "exclamationmark.triangle.fill"; color: Theme.orange }
                    Label { textFormat: Text.PlainText; text: modelData; font.pixelSize: Theme.caption; color: Theme.primaryText }
                }
            }
        }
        MatchImportBar {
            view: view
            tint: Theme.accent
            busy: view.isImporting || view.isExportingToSpotify || view.isExportingToAppleMusic
            Layout.fillWidth: true
            Button {
                objectName: "exportSheetButton"
                visible: view.hasImportedPlaylist && view.importResult.length > 0
                text: Tr.t("spotify_export_sheet_button", Tr.language)
                onClicked: view.showExportSheet = true
            }
            Button {
                objectName: "exportToAppleMusic"
                text: Tr.t("spotify_export_to_apple_music", Tr.language)
                enabled: view.canExportToAppleMusic
                onClicked: view.exportToAppleMusic()
            }
            Button {
                objectName: "missingTracksButton"
                visible: view.showMissingTracksButton
                text: view.missingTracksLabel
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage { symbol: "exclamationmark.circle"; color: Theme.orange }
                    Label { textFormat: Text.PlainText; text: view.missingTracksLabel; font.pixelSize: Theme.callout; color: Theme.orange }
                }
                onClicked: view.showAppleMusicNotFound = true
            }
            Button {
                objectName: "exportToSpotify"
                visible: view.isLoggedIn
                text: Tr.t("spotify_export_to_spotify", Tr.language)
                enabled: view.canExportToSpotify
                onClicked: view.exportToSpotify()
            }
        }
    }
}
