import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Jukora.Model

// D1 to D4: load the track into a VirtualDJ deck.
RowLayout {
    id: root
    property real sizeOffset: 0
    signal deckChosen(int deck)
    spacing: 4
    Repeater {
        model: 4
        delegate: Button {
            required property int index
            padding: 2
            leftPadding: 6
            rightPadding: 6
            text: Tr.t("deck_label", Tr.language).arg(index + 1)
            font.family: "monospace"
            font.bold: true
            font.pixelSize: 9 + root.sizeOffset
            palette.buttonText: "#AF52DE"
            onClicked: root.deckChosen(index + 1)
        }
    }
    Item { Layout.fillWidth: true }
}
