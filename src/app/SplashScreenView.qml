import QtQuick
import QtQuick.Controls
import Jukora.App
import Jukora.Ui

// Start-up screen: the icon springs into place, the glow blooms, particles
// appear, then the spinner and status line fade in.
Rectangle {
    id: root
    property alias status: splash.status

    property real logoScale: 0.3
    property real logoOpacity: 0
    property real logoRotation: -12
    property real glowRadius: 0
    property real glowOpacity: 0
    property real pulseScale: 1.0
    property bool particlesVisible: false
    property real progressOpacity: 0

    implicitWidth: 900
    implicitHeight: 600

    SplashScreenViewModel { id: splash }

    color: splash.brandDarkBg

    // Background: radial gradient from deep purple in the centre to the dark edge.
    Canvas {
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            const g = ctx.createRadialGradient(width / 2, height / 2, 50, width / 2, height / 2, 500)
            g.addColorStop(0, splash.brandDeepPurple)
            g.addColorStop(1, splash.brandDarkBg)
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Loader {
        anchors.fill: parent
        active: root.particlesVisible
        opacity: root.particlesVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.InQuad } }
        sourceComponent: FloatingParticlesView {
            brandPurple: splash.brandPurple
            brandGold: splash.brandGold
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 32

        Item {
            id: logoStack
            width: Math.min(root.width * 0.6, 420)
            height: width
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle { // outer glow
                anchors.centerIn: parent
                width: parent.width * 1.25; height: width; radius: width / 2
                scale: root.pulseScale
                opacity: root.glowOpacity * 0.8
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(0.55, 0.36, 0.85, 0.18) }
                    GradientStop { position: 1.0; color: "transparent" }
                }
            }
            Rectangle { // inner glow
                anchors.centerIn: parent
                width: parent.width * (0.8 + root.glowRadius / 300); height: width; radius: width / 2
                opacity: root.glowOpacity
                color: Qt.rgba(0.55, 0.36, 0.85, 0.35)
                border.color: Qt.rgba(0.95, 0.75, 0.25, 0.2)
                border.width: 2
            }
            Image { // the application icon
                anchors.centerIn: parent
                width: parent.width * 0.8; height: width
                source: "qrc:/jukora/images/JukoraIcon.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                scale: root.logoScale
                rotation: root.logoRotation
                opacity: root.logoOpacity
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            opacity: root.progressOpacity
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                running: true
                scale: 0.9
                color: splash.brandPurple
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: splash.status.length > 0
                textFormat: Text.PlainText
                text: splash.status
                color: Qt.rgba(1, 1, 1, 0.72)
                font.pixelSize: Theme.callout
                horizontalAlignment: Text.AlignHCenter
                Behavior on text {
                    SequentialAnimation {
                        NumberAnimation { target: statusFade; property: "opacity"; to: 0; duration: 125 }
                        PropertyAction {}
                        NumberAnimation { target: statusFade; property: "opacity"; to: 1; duration: 125 }
                    }
                }
                QtObject { id: statusFade; property real opacity: 1 }
                opacity: statusFade.opacity
            }
        }
    }

    Component.onCompleted: startAnimations()

    function startAnimations() {
        logoAnimation.start()
        glowAnimation.start()
        particlesAnimation.start()
        progressAnimation.start()
    }

    ParallelAnimation {
        id: logoAnimation
        NumberAnimation { target: root; property: "logoScale"; to: 1.0; duration: 1800; easing.type: Easing.OutBack; easing.overshoot: 1.4 }
        NumberAnimation { target: root; property: "logoOpacity"; to: 1.0; duration: 900 }
        NumberAnimation { target: root; property: "logoRotation"; to: 0; duration: 1800; easing.type: Easing.OutBack }
    }
    SequentialAnimation {
        id: glowAnimation
        PauseAnimation { duration: 200 }
        ParallelAnimation {
            NumberAnimation { target: root; property: "glowRadius"; to: 60; duration: 2000; easing.type: Easing.OutQuad }
            NumberAnimation { target: root; property: "glowOpacity"; to: 1.0; duration: 2000; easing.type: Easing.OutQuad }
        }
    }
    SequentialAnimation {
        id: particlesAnimation
        PauseAnimation { duration: 1000 }
        PropertyAction { target: root; property: "particlesVisible"; value: true }
    }
    SequentialAnimation {
        id: progressAnimation
        PauseAnimation { duration: 1800 }
        NumberAnimation { target: root; property: "progressOpacity"; to: 1.0; duration: 800; easing.type: Easing.InQuad }
    }
}
