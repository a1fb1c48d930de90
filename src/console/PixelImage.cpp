/*
 * Keeps one image and paints it centred in the item; setImage() stores it and asks for a repaint.
 */
#include "PixelImage.h"

#include <QPainter>

namespace jukora::console {

PixelImage::PixelImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void PixelImage::setImage(const QImage &image)
{
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void PixelImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    // Half the spare space goes on each side: a 10x10 image in a 200x100 item becomes 100x100 at x
    // = 50, y = 0.
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, m_image);
}

} // namespace jukora::console

#include "moc_PixelImage.cpp"
