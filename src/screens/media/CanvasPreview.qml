import QtQuick
import Jukora.Ui
import Jukora.Screens.Media

// The designer's canvas, scaled as vectors to fit the area with `margin` free
// on each side, on the under-page colour, with a soft shadow.
Rectangle {
    id: pane
    required property MediaDesignerModel designer
    property real margin: 24
    property real progress: 0
    // Reading canvasSize makes a new format or page size resize the preview, not only a new area.
    readonly property size shown: {
        designer.canvasSize;
        return designer.previewSizeIn(width, height, margin);
    }
    color: Theme.sidebarBackground
    clip: true

    Rectangle {
        x: canvas.x
        y: canvas.y + 4
        width: canvas.width
        height: canvas.height
        color: "black"
        opacity: 0.15
        radius: 2
    }
    MediaCanvas {
        id: canvas
        objectName: "mediaCanvas"
        designer: pane.designer
        progress: pane.progress
        width: pane.shown.width
        height: pane.shown.height
        anchors.centerIn: parent
    }
}
