/*
 * Shows a designer's canvas in a Qt Quick scene: the designer's change signal and new progress
 * values schedule repaints, and paint() lets the designer draw in canvas units, scaled to the
 * item.
 */
#include "MediaCanvasItem.h"

#include "MediaDesigner.h"

#include <QPainter>

namespace jukora::media {

MediaCanvasItem::MediaCanvasItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MediaCanvasItem::setDesigner(MediaDesigner *designer)
{
    if (m_designer == designer)
        return;
    // Otherwise the previous designer's changes would go on repainting this item.
    disconnect(m_connection);
    m_designer = designer;
    if (m_designer)
        m_connection = connect(m_designer, &MediaDesigner::canvasChanged, this, [this] { update(); });
    Q_EMIT designerChanged();
    update();
}

void MediaCanvasItem::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged();
    update();
}

void MediaCanvasItem::paint(QPainter *painter)
{
    if (!m_designer)
        return;
    const QSizeF canvas = m_designer->canvasSize();
    if (canvas.isEmpty() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The axes scale separately: a 1080 × 1920 canvas in a 540 × 960 item gets 0.5 both ways,
    // while another aspect ratio stretches it.
    painter->scale(width() / canvas.width(), height() / canvas.height());
    m_designer->paintCanvas(*painter, canvas, m_progress);
}

} // namespace jukora::media

#include "moc_MediaCanvasItem.cpp"
