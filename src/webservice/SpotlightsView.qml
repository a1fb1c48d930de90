import QtQuick
import Jukora.WebService

// Six coloured beams swaying over the sign-in background, redrawn every frame.
Canvas {
    id: canvas
    renderStrategy: Canvas.Immediate

    SpotlightsViewModel {
        id: model
    }

    FrameAnimation {
        running: canvas.visible
        onTriggered: canvas.requestPaint()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.globalCompositeOperation = "qt-screen"
        const beams = model.frame(model.now(), width, height)
        for (let i = 0; i < beams.length; ++i) {
            const b = beams[i]
            ctx.save()
            ctx.beginPath()
            ctx.moveTo(b.sx, b.sy)
            ctx.lineTo(b.lx, b.ly)
            ctx.lineTo(b.rx, b.ry)
            ctx.closePath()
            ctx.clip()
            const gradient = ctx.createLinearGradient(b.sx, b.sy, b.gx, b.gy)
            gradient.addColorStop(0, Qt.rgba(b.r, b.g, b.b, 0.65))
            gradient.addColorStop(0.6, Qt.rgba(b.r, b.g, b.b, 0.12))
            gradient.addColorStop(1, Qt.rgba(b.r, b.g, b.b, 0))
            ctx.fillStyle = gradient
            ctx.fillRect(0, 0, width, height)
            ctx.restore()
        }
    }
}
