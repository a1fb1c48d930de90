import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Screens.Profiles

// The requests by status: one bar of four blocks and its legend.
ColumnLayout {
    id: bar
    objectName: "requestStatusBar"
    required property var counts    // {pending, confirmed, played, declined, total}
    required property StatsViewModel viewModel // gives the block widths for the offered width
    required property var colors
    spacing: 8

    Label {
        objectName: "noRequestsYet"
        visible: bar.counts.total < 1
        text: Tr.t("stats_no_requests_yet", Tr.language)
        font.pixelSize: Theme.caption
        color: Theme.secondaryText
    }
    // Four blocks side by side, 2 apart, each its share of the offered
    // width; the whole clipped to a capsule.
    Canvas {
        id: track
        objectName: "statusTrack"
        visible: bar.counts.total >= 1
        Layout.fillWidth: true
        implicitHeight: 12
        readonly property var widths: bar.counts, bar.viewModel.barWidths(width)
        readonly property var fills: [bar.colors.pending, bar.colors.confirmed, bar.colors.played, bar.colors.declined]
        onWidthsChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.save()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, height / 2, height / 2)
            ctx.clip()
            let x = 0
            for (let i = 0; i < 4; ++i) {
                ctx.fillStyle = fills[i]
                ctx.fillRect(x, 0, widths[i], height)
                x += widths[i] + 2
            }
            ctx.restore()
        }
    }
    RowLayout {
        visible: bar.counts.total >= 1
        spacing: 16
        Repeater {
            model: [["stats_label_pending", "pending"], ["stats_label_confirmed", "confirmed"],
                    ["stats_label_played", "played"], ["stats_label_declined", "declined"]]
            RowLayout {
                required property var modelData
                spacing: 4
                SymbolImage { symbol: "circle.fill"; size: Theme.caption2; color: bar.colors[modelData[1]] }
                Label {
                    textFormat: Text.PlainText
                    text: Tr.t(modelData[0], Tr.language).arg(bar.counts[modelData[1]])
                    font.pixelSize: Theme.caption
                    color: bar.colors[modelData[1]]
                }
            }
        }
        Item { Layout.fillWidth: true }
    }
}
