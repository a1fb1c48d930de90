import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// The green file mark of a track in the library, or the orange button that
// copies "artist - title" for the DJ software's search.
Item {
    id: root
    property bool inLibrary: false
    property real sizeOffset: 0
    signal copyRequested()

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    SymbolImage {
        id: glyph
        symbol: root.inLibrary ? "doc.fill" : "doc.on.clipboard"
        size: 9 + root.sizeOffset - 2
        color: root.inLibrary ? "#34C759" : "#FF9500"
    }
    HoverHandler { id: hover }
    TapHandler {
        enabled: !root.inLibrary
        onTapped: root.copyRequested()
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: Tr.t(root.inLibrary ? "request_in_library" : "request_copy_to_search", Tr.language)
}
