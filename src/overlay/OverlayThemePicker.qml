import QtQuick
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Overlay

// The eight built-in looks as tiles; a click makes one the overlay's look
// and resets the custom theme to it.
ColumnLayout {
    id: root
    required property OverlayViewModel view
    spacing: 12

    Text { text: Tr.t("overlay_theme_template", Tr.language); font.bold: true; font.pixelSize: Theme.body; color: Theme.primaryText }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        rowSpacing: 12
        columnSpacing: 8
        Repeater {
            model: root.view.presetTiles
            Rectangle {
                id: tile
                required property var modelData
                required property int index
                readonly property bool selected: root.view.selectedPresetIndex === index
                objectName: "presetTile" + index
                Layout.fillWidth: true
                implicitHeight: column.implicitHeight + 16
                radius: 10
                color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.barMaterial
                border.width: 2
                border.color: selected ? Theme.accent : "transparent"
                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 60
                        radius: 8
                        color: tile.modelData.widgetBackground
                        border.color: tile.modelData.borderColor
                        border.width: tile.modelData.borderWidth
                        Column {
                            anchors.centerIn: parent
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                textFormat: Text.PlainText
                                text: Tr.t("overlay_tile_now_playing", Tr.language).arg(tile.modelData.nowPlayingEmoji)
                                font.pixelSize: 9; font.bold: true; color: tile.modelData.primaryColor
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: Tr.t("overlay_tile_track_artist", Tr.language)
                                font.pixelSize: 7; color: tile.modelData.textColor; opacity: 0.8
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: tile.modelData.previewEmoji + " " + tile.modelData.name
                        font.pixelSize: Theme.caption; font.bold: true; color: Theme.primaryText
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: root.view.choosePreset(tile.index) }
            }
        }
    }
}
