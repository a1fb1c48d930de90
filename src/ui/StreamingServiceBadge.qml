import QtQuick
import QtQuick.Controls
import Jukora.Ui

// A track's streaming service as a small coloured symbol; the name shows as
// tooltip on hover.
SymbolImage {
    id: root
    property alias service: badge.service
    readonly property alias model: badge

    StreamingServiceBadgeModel { id: badge }

    symbol: badge.symbol
    size: Theme.caption2
    color: Theme.roleColor(badge.colorRole)

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && badge.tooltip.length > 0
    ToolTip.text: badge.tooltip
}
