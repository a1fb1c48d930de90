import QtQuick
import Jukora.Ui

// A list the DJ acts on while it changes: while the pointer is over it, its
// rows hold still, and a row's buttons act through `hold` (ListHold) on the
// row their press began on.
ListView {
    id: list
    readonly property ListHold hold: rowHold

    ListHold {
        id: rowHold
        rows: list.model
        area: list
        hovered: listHover.hovered
    }
    HoverHandler {
        id: listHover
    }
}
