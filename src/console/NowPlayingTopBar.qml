import QtQuick
import QtQuick.Layouts
import Jukora.Ui

// The track playing now with its up and down votes, full width.
Rectangle {
    id: root
    property string title
    property string artist
    property int upVotes: 0
    property int downVotes: 0
    property CompactColors colors

    visible: title.length > 0
    implicitHeight: visible ? row.implicitHeight + 10 : 0
    color: "transparent"

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 10; rightMargin: 10 }
        spacing: 6
        SymbolImage { size: 10; color: root.colors.green; symbol: "music.note" }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: root.artist.length > 0 ? root.title + " – " + root.artist : root.title
            elide: Text.ElideRight
            font.pixelSize: 11
            color: root.colors.primaryText
        }
        SymbolImage { size: 8; color: root.colors.green; symbol: "hand.thumbsup.fill" }
        Text { textFormat: Text.PlainText; text: root.upVotes; font.pixelSize: 10; color: root.colors.green }
        SymbolImage { size: 8; color: root.colors.orange; symbol: "hand.thumbsdown.fill" }
        Text { textFormat: Text.PlainText; text: root.downVotes; font.pixelSize: 10; color: root.colors.orange }
    }
}
