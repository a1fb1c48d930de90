import QtQuick
import Jukora.Ui
import Jukora.Screens.Library

// A square cover from a web address; the note placeholder while there is none.
Item {
    id: root
    property alias artworkUrl: artwork.artworkUrl
    property real size: 36

    implicitWidth: size
    implicitHeight: size

    TrackArtworkViewModel { id: artwork }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: root.size * 0.2
        clip: true
        color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.12)

        SymbolImage {
            anchors.centerIn: parent
            visible: cover.status !== Image.Ready
            symbol: "music.note"
            size: Math.max(1, Math.round(root.size * 0.4) - 3)
            color: Theme.secondaryText
        }
        Image {
            id: cover
            anchors.fill: parent
            source: artwork.source
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(root.size * 2, root.size * 2)
            visible: status === Image.Ready
        }
    }
}
