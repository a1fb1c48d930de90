import QtQuick
import Jukora.Console

// One line, cut at its end; while the pointer rests on a text too wide, the
// full text runs through sideways, again and again.
Item {
    id: root
    property string text
    property font font
    property color color

    implicitHeight: visibleText.implicitHeight
    clip: true

    MarqueeTextModel {
        id: marquee
        textWidth: measure.implicitWidth
        containerWidth: root.width
        isHovering: hover.hovered
    }

    Text {
        id: visibleText
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        textFormat: Text.PlainText
        // At the row's start whatever the script, like the row's other lines.
        horizontalAlignment: Text.AlignLeft
        text: root.text
        font: root.font
        color: root.color
        elide: Text.ElideRight
        maximumLineCount: 1
        opacity: marquee.scrolls ? 0 : 1
    }

    Text {
        id: measure
        visible: false
        textFormat: Text.PlainText
        text: root.text
        font: root.font
    }

    Row {
        id: scrolling
        visible: marquee.scrolls
        anchors.verticalCenter: parent.verticalCenter
        spacing: 40
        Text { textFormat: Text.PlainText; text: root.text; font: root.font; color: root.color }
        Text { textFormat: Text.PlainText; text: root.text; font: root.font; color: root.color }
        NumberAnimation on x {
            running: marquee.scrolls
            from: 0
            to: -marquee.distance
            duration: Math.max(1, marquee.passDuration)
            loops: Animation.Infinite
            onRunningChanged: if (!running) scrolling.x = 0
        }
    }

    HoverHandler { id: hover }
}
