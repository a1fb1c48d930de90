import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One track of the selected playlist: position, whether it has a file here,
// whether guests see it, its tags and the button that hides or shows it.
Item {
    id: root
    required property var entry
    signal toggleVisibility()

    implicitHeight: row.implicitHeight + 8
    opacity: entry.hidden ? 0.6 : 1.0

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10

        Label {
            Layout.preferredWidth: 24
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: root.entry.displayPosition
            font.pixelSize: Theme.caption
            font.bold: true
            color: Theme.secondaryText
        }
        SymbolImage {
            objectName: "libraryMark"
            Layout.preferredWidth: 16
            symbol: root.entry.inLibrary ? "checkmark.circle.fill" : "circle.dashed"
            size: Theme.caption
            color: root.entry.inLibrary ? Qt.rgba(0.2, 0.78, 0.35, 0.7) : Qt.rgba(1, 0.58, 0, 0.6)
            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered
            ToolTip.text: root.entry.inLibrary ? Tr.t("playlists_track_in_library", Tr.language)
                                               : Tr.t("playlists_track_not_in_library", Tr.language)
        }
        SymbolImage {
            Layout.preferredWidth: 16
            symbol: root.entry.hidden ? "eye.slash.fill" : "eye.fill"
            size: Theme.caption
            color: root.entry.hidden ? Theme.red : Theme.green
            opacity: 0.5
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                Layout.fillWidth: true
                text: root.entry.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.callout
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                text: root.entry.artist
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.caption
                color: Theme.secondaryText
            }
        }
        Label {
            visible: root.entry.genre.length > 0
            text: root.entry.genre
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
            leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
            background: Rectangle { radius: height / 2; color: Qt.rgba(0.5, 0.5, 0.5, 0.12) }
        }
        Label {
            visible: root.entry.bpmText.length > 0
            textFormat: Text.PlainText
            text: root.entry.bpmText
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
        Label {
            visible: root.entry.keyNotation.length > 0
            text: root.entry.keyNotation
            textFormat: Text.PlainText
            font.pixelSize: Theme.caption2
            font.weight: Font.Medium
            color: Theme.primaryText
            leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
            background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0.48, 1, 0.15) }
        }
        StreamingServiceBadge {
            visible: root.entry.streamingService.length > 0
            service: root.entry.streamingService
        }
        Label {
            textFormat: Text.PlainText
            text: root.entry.durationText
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
        Label {
            objectName: "hiddenBadge"
            visible: root.entry.hidden
            text: Tr.t("library_track_hidden", Tr.language)
            font.pixelSize: Theme.caption2
            color: Theme.red
            leftPadding: 5; rightPadding: 5; topPadding: 1; bottomPadding: 1
            background: Rectangle { radius: height / 2; color: Qt.rgba(1, 0.23, 0.19, 0.1) }
        }
        SymbolImage { symbol: "line.3.horizontal"; size: Theme.caption; color: Theme.tertiaryText }
        Button {
            objectName: "visibilityButton"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 20
            padding: 2
            contentItem: SymbolImage {
                symbol: root.entry.hidden ? "eye" : "eye.slash"
                size: Theme.caption
                color: Theme.primaryText
            }
            ToolTip.visible: hovered
            ToolTip.text: root.entry.hidden ? Tr.t("library_show_to_guests", Tr.language)
                                            : Tr.t("library_hide_from_guests", Tr.language)
            onClicked: root.toggleVisibility()
        }
    }
}
