import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Ui

// The guests' votes on the track playing: a split bar and the two counts.
ColumnLayout {
    id: root
    property alias up: bar.up
    property alias down: bar.down
    spacing: 3

    TrackVoteBarModel { id: bar }

    Item {
        id: track
        Layout.fillWidth: true
        implicitHeight: 6
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: bar.hasVotes ? Qt.rgba(1, 0.23, 0.19, 0.45) : Qt.rgba(0.56, 0.56, 0.58, 0.22)
        }
        Rectangle {
            visible: bar.hasVotes
            height: parent.height
            radius: 3
            width: bar.upWidth(track.width)
            color: Theme.green
            Behavior on width { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        }
    }

    RowLayout {
        spacing: 12
        RowLayout {
            spacing: 3
            SymbolImage { symbol: "hand.thumbsup.fill"; color: Theme.green; size: Theme.caption2 }
            Label { textFormat: Text.PlainText; text: String(bar.up); font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; color: Theme.green }
        }
        RowLayout {
            spacing: 3
            SymbolImage { symbol: "hand.thumbsdown.fill"; color: Theme.red; size: Theme.caption2 }
            Label { textFormat: Text.PlainText; text: String(bar.down); font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; color: Theme.red }
        }
    }
}
