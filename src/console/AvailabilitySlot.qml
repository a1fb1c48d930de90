import QtQuick
import QtQuick.Controls
import Jukora.Model
import Jukora.Ui

// A spinner while the track file downloads, the download button while it is
// only in the cloud folder, nothing otherwise.
Item {
    id: root
    property string availability: "unknown"
    property real sizeOffset: 0
    signal downloadRequested()

    visible: availability === "downloading" || availability === "cloudOnly"
    implicitWidth: visible ? 16 : 0
    implicitHeight: 16

    Spinner {
        anchors.fill: parent
        visible: root.availability === "downloading"
        running: visible
        HoverHandler { id: spinHover }
        ToolTip.visible: spinHover.hovered
        ToolTip.text: Tr.t("compact_downloading", Tr.language)
    }
    SymbolImage {
        anchors.centerIn: parent
        visible: root.availability === "cloudOnly"
        symbol: "icloud.and.arrow.down"
        size: 12 + root.sizeOffset - 3
        color: Theme.blue
        HoverHandler { id: cloudHover }
        TapHandler { onTapped: root.downloadRequested() }
        ToolTip.visible: cloudHover.hovered
        ToolTip.text: Tr.t("compact_download_from_dropbox", Tr.language)
    }
}
