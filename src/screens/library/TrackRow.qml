import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Library

// One track of a server library, with its musical data, cover and service,
// requests and the button that hides it from guests or shows it again.
RowLayout {
    id: root
    property string title
    property string artist
    property string genre
    property string bpmText
    property string keyText
    property string durationText
    property int requestCount: 0
    property bool hidden: false
    property bool hasStreamingService: false
    property string streamingService
    property string artworkUrl
    signal toggleVisibility()

    spacing: 12
    opacity: hidden ? 0.5 : 1

    TrackArtworkView { visible: root.hasStreamingService; artworkUrl: root.artworkUrl; size: 36 }
    ColumnLayout {
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 2
        RowLayout {
            spacing: 6
            Label { text: root.title; textFormat: Text.PlainText; font.pixelSize: Theme.body; font.weight: Font.Medium; color: Theme.primaryText }
            Chip {
                visible: root.hidden
                text: Tr.t("library_track_hidden", Tr.language)
                textColor: Theme.red
                fill: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.10)
                horizontalPadding: 5
                verticalPadding: 1
            }
        }
        Label { text: root.artist; textFormat: Text.PlainText; font.pixelSize: Theme.caption; color: Theme.secondaryText }
    }
    Item { Layout.fillWidth: true }
    Chip { visible: root.genre.length > 0; text: root.genre }
    Label { visible: root.bpmText.length > 0; textFormat: Text.PlainText; text: root.bpmText; font.pixelSize: Theme.caption2; font.family: "monospace"; color: Theme.secondaryText }
    Chip {
        visible: root.keyText.length > 0
        text: root.keyText
        textColor: Theme.primaryText
        weight: Font.Medium
        fill: Qt.rgba(Theme.blue.r, Theme.blue.g, Theme.blue.b, 0.15)
    }
    StreamingServiceBadge { visible: root.streamingService.length > 0; service: root.streamingService }
    Label { textFormat: Text.PlainText; text: root.durationText; font.pixelSize: Theme.caption; font.family: "monospace"; color: Theme.secondaryText }
    Row {
        visible: root.requestCount >= 1
        spacing: 2
        SymbolImage { symbol: "music.note"; size: Theme.caption2; color: Theme.orange }
        Label { textFormat: Text.PlainText; text: String(root.requestCount); font.pixelSize: Theme.caption2; color: Theme.orange }
    }
    ToolButton {
        objectName: "visibilityButton"
        implicitWidth: 26
        implicitHeight: 22
        contentItem: SymbolImage {
            symbol: root.hidden ? "eye.slash" : "eye"
            color: root.hidden ? Theme.red : Theme.secondaryText
        }
        ToolTip.visible: hovered
        ToolTip.text: Tr.t(root.hidden ? "library_show_to_guests" : "library_hide_from_guests", Tr.language)
        onClicked: root.toggleVisibility()
    }
}
