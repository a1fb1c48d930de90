import QtQuick
import Jukora.Model

// "HOT" from 10 votes.
Text {
    property real sizeOffset: 0
    text: Tr.t("request_hot_badge", Tr.language)
    font.pixelSize: 7 + sizeOffset
    font.weight: Font.Black
    color: "white"
    leftPadding: 3
    rightPadding: 3
    topPadding: 1
    bottomPadding: 1
    Rectangle {
        z: -1
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#FFB340" }
            GradientStop { position: 1; color: "#FF9500" }
        }
    }
}
