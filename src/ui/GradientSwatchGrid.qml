import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Jukora.Ui

// The gradient presets as swatches, six to a row, each painted from its
// top-leading to its bottom-trailing corner; the `selected` preset (raw
// text, empty for none) wears a white outline inside a ring of the text colour.
GridLayout {
    id: grid
    property string selected
    signal picked(string preset)
    columns: 6
    columnSpacing: 6
    rowSpacing: 6

    Repeater {
        model: DesignPresets.gradientPresets
        Item {
            id: tile
            required property var modelData
            readonly property bool isSelected: modelData.raw === grid.selected
            readonly property real r: 6
            objectName: "swatch_" + modelData.raw
            Layout.fillWidth: true
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
            implicitHeight: 36

            // A ring in the text colour around the white outline, so that the
            // choice also shows on a light background.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -2
                radius: tile.r + 2
                visible: tile.isSelected
                color: "transparent"
                border.width: 1.5
                border.color: Theme.primaryText
            }
            Shape {
                anchors.fill: parent
                antialiasing: true
                ShapePath {
                    strokeWidth: tile.isSelected ? 2 : -1
                    strokeColor: "white"
                    fillGradient: LinearGradient {
                        x1: 0; y1: 0; x2: tile.width; y2: tile.height
                        GradientStop { position: 0.0; color: tile.modelData.first }
                        GradientStop { position: 1.0; color: tile.modelData.second }
                    }
                    startX: tile.r; startY: 0
                    PathLine { x: tile.width - tile.r; y: 0 }
                    PathArc { x: tile.width; y: tile.r; radiusX: tile.r; radiusY: tile.r }
                    PathLine { x: tile.width; y: tile.height - tile.r }
                    PathArc { x: tile.width - tile.r; y: tile.height; radiusX: tile.r; radiusY: tile.r }
                    PathLine { x: tile.r; y: tile.height }
                    PathArc { x: 0; y: tile.height - tile.r; radiusX: tile.r; radiusY: tile.r }
                    PathLine { x: 0; y: tile.r }
                    PathArc { x: tile.r; y: 0; radiusX: tile.r; radiusY: tile.r }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: grid.picked(tile.modelData.raw)
            }
        }
    }
}
