import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// The style presets as swatch tiles, as many columns of at least 110 points as fit.
GridLayout {
    id: grid
    property var presets: []
    property int selectedId: 0
    signal picked(int id)
    columns: Math.max(1, Math.floor((width + 8) / 118))
    columnSpacing: 8
    rowSpacing: 8

    Repeater {
        model: grid.presets
        Rectangle {
            id: tile
            required property var modelData
            readonly property bool selected: grid.selectedId === modelData.id
            objectName: "presetTile"
            Layout.fillWidth: true
            Layout.minimumWidth: 100
            implicitHeight: tileColumn.implicitHeight + 12
            radius: 8
            color: selected ? Qt.rgba(0.49, 0.23, 0.93, 0.08) : "transparent"
            border.width: selected ? 2 : 1
            border.color: selected ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.2)
            ColumnLayout {
                id: tileColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
                spacing: 4
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 44
                    radius: 6
                    gradient: Gradient {
                        orientation: Gradient.Vertical
                        GradientStop { position: 0; color: tile.modelData.topColor }
                        GradientStop { position: 1; color: tile.modelData.bottomColor }
                    }
                    Label {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: tile.modelData.name
                        wrapMode: Text.Wrap
                        font.pixelSize: 9
                        font.bold: true
                        color: tile.modelData.textColor
                    }
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: tile.modelData.mood
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    font.pixelSize: 9
                    color: Theme.secondaryText
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: grid.picked(tile.modelData.id)
            }
        }
    }
}
