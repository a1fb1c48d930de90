import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model
import Jukora.Ui
import Jukora.Console

// The track now playing with an equaliser and the guests' votes on it.
Rectangle {
    id: root
    property string title
    property string artist
    property int upVotes: 0
    property int downVotes: 0

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.barMaterial

    NowPlayingBarModel {
        id: bar
        upVotes: root.upVotes
        downVotes: root.downVotes
    }

    RowLayout {
        id: row
        anchors { fill: parent; margins: 12 }
        spacing: 12
        EqualizerBars {}
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                text: Tr.t("dashboard_now_playing", Tr.language).toUpperCase()
                font.pixelSize: Theme.caption2
                color: Theme.secondaryText
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.title
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.artist
                elide: Text.ElideRight
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
        }
        RowLayout {
            objectName: "voteCounts"
            visible: bar.showsVoteCounts
            spacing: 10
            RowLayout {
                spacing: 3
                SymbolImage { color: Theme.green; symbol: "hand.thumbsup.fill" }
                Label { textFormat: Text.PlainText; text: root.upVotes; font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.green }
            }
            RowLayout {
                spacing: 3
                SymbolImage { color: Theme.orange; symbol: "hand.thumbsdown.fill" }
                Label { textFormat: Text.PlainText; text: root.downVotes; font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.orange }
            }
        }
    }
}
