import QtQuick
import Jukora.Ui

// Soft dots that drift up and sink back; made once when the layer appears.
Item {
    id: root
    property alias brandPurple: layer.brandPurple
    property alias brandGold: layer.brandGold
    enabled: false // never takes input

    FloatingParticlesViewModel { id: layer }

    Component.onCompleted: layer.generateParticles(width, height)

    Repeater {
        model: layer.particles
        delegate: Rectangle {
            id: dot
            required property var modelData
            width: modelData.size
            height: modelData.size
            radius: modelData.size / 2
            color: modelData.color
            opacity: modelData.opacity
            x: modelData.x - modelData.size / 2
            property real targetY: modelData.targetY
            y: targetY - modelData.size / 2
            SequentialAnimation on targetY {
                loops: Animation.Infinite
                NumberAnimation { from: dot.modelData.targetY; to: dot.modelData.floatToY; duration: dot.modelData.duration * 1000; easing.type: Easing.InOutQuad }
                NumberAnimation { from: dot.modelData.floatToY; to: dot.modelData.targetY; duration: dot.modelData.duration * 1000; easing.type: Easing.InOutQuad }
            }
        }
    }
}
