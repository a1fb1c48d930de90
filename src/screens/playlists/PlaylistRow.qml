import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui

// One server playlist in the list: name, the event that plays it, source,
// stored track count, hidden tracks and, for streaming playlists, the tracks
// without a file here.
Rectangle {
    id: root
    required property var entry
    property bool alternate: false
    signal selected()
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 4 + 12
    radius: 6
    color: entry.selected ? Theme.selection : (alternate ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent")

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 6
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        SymbolImage { Layout.preferredWidth: 20; symbol: "music.note.list"; color: Theme.blue }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 5
                Label {
                    Layout.fillWidth: true
                    text: root.entry.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                    color: Theme.primaryText
                }
                Label {
                    objectName: "usedInEventBadge"
                    visible: root.entry.usedInEvent.length > 0
                    text: root.entry.usedInEvent
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.caption2
                    color: Theme.green
                    leftPadding: 4; rightPadding: 4; topPadding: 1; bottomPadding: 1
                    background: Rectangle { radius: height / 2; color: Qt.rgba(0.2, 0.78, 0.35, 0.12) }
                }
            }
            RowLayout {
                spacing: 6
                Label {
                    visible: root.entry.sourceText.length > 0
                    text: root.entry.sourceText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.caption2
                    color: Theme.tertiaryText
                }
                Label {
                    textFormat: Text.PlainText
                    text: root.entry.trackCountText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "hiddenBadge"
                    visible: root.entry.hiddenCount > 0
                    textFormat: Text.PlainText
                    text: root.entry.hiddenText
                    font.pixelSize: Theme.caption2
                    color: Theme.orange
                    leftPadding: 4; rightPadding: 4; topPadding: 1; bottomPadding: 1
                    background: Rectangle { radius: height / 2; color: Qt.rgba(1, 0.58, 0, 0.12) }
                }
                RowLayout {
                    objectName: "unmatchedLabel"
                    visible: root.entry.unmatchedCount > 0
                    spacing: 3
                    SymbolImage { symbol: "arrow.triangle.2.circlepath"; size: Theme.caption2; color: Theme.orange }
                    Label { textFormat: Text.PlainText; text: root.entry.unmatchedText; font.pixelSize: Theme.caption2; color: Theme.orange }
                }
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.selected()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    Menu {
        id: contextMenu
        MenuItem {
            text: Tr.t("btn_delete", Tr.language)
            onTriggered: root.deleteRequested()
        }
    }
}
