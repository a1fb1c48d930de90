import QtQuick
import Jukora.Console

// Laid over a row whose track file is on this computer: dragging it drags the
// file. The trailing 40 points let presses through to the row's buttons.
Item {
    id: root
    property string filePath
    property string trackTitle
    property string trackArtist

    DragSourceModel {
        id: source
        filePath: root.filePath
        trackTitle: root.trackTitle
        trackArtist: root.trackArtist
    }

    MouseArea {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: Math.max(0, parent.width - source.trailingPassthroughWidth)
        cursorShape: Qt.OpenHandCursor
        onPositionChanged: mouse => {
            if (pressed && !source.isDragging)
                source.startDrag(root, Qt.point(mouse.x, mouse.y))
        }
        onReleased: source.released()
    }
}
