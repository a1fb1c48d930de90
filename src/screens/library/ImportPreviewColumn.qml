import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// The import screen's right column: the tracks of the chosen playlists.
Item {
    id: root
    required property MusikImportViewModel view

    ColumnLayout {
        visible: root.view.previewContent === "loading"
        anchors.centerIn: parent
        spacing: 12
        Spinner { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Label { Layout.alignment: Qt.AlignHCenter; text: Tr.t("import_loading_tracks", Tr.language); font.pixelSize: Theme.caption; color: Theme.secondaryText }
        // The files' tags of a long list take a while: how far it got.
        ProgressBar {
            objectName: "tagProgress"
            visible: root.view.tagProgressText.length > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 220
            value: root.view.tagProgress
        }
        Label {
            visible: root.view.tagProgressText.length > 0
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: Tr.language, root.view.tagProgressText
            font.pixelSize: Theme.caption2
            color: Theme.tertiaryText
        }
    }

    ContentUnavailableView {
        visible: root.view.previewContent === "error"
        anchors.centerIn: parent
        width: parent.width
        symbol: "exclamationmark.triangle"
        title: Tr.t("library_error_title", Tr.language)
        description: root.view.sourceError
    }

    ContentUnavailableView {
        visible: root.view.previewContent === "empty"
        anchors.centerIn: parent
        width: parent.width
        symbol: "music.quarternote.3"
        title: Tr.t("library_no_tracks", Tr.language)
        description: Tr.t("import_select_playlists_hint", Tr.language)
    }

    ColumnLayout {
        visible: root.view.previewContent === "list"
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Label { objectName: "previewTitle"; text: Tr.language, root.view.previewTitle; textFormat: Text.PlainText; font.pixelSize: Theme.body; font.weight: Font.Medium; color: Theme.primaryText }
            Label { visible: root.view.dedupNote.length > 0; textFormat: Text.PlainText; text: Tr.language, root.view.dedupNote; font.pixelSize: Theme.caption; color: Theme.secondaryText }
            Item { Layout.fillWidth: true }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        ListView {
            id: tracks
            objectName: "previewList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            reuseItems: true
            model: root.view.previewRows
            delegate: RekordboxTrackRow {
                required property var model
                title: model.title
                artist: model.artist
                genre: model.genre
                bpmText: model.bpmText
                keyText: model.keyText
                durationText: model.durationText
                width: tracks.width - 16
                x: 8
            }
        }
    }
}
