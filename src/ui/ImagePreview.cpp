/*
 * Keeps an image and a corner radius; the setters schedule a repaint through update(), and paint()
 * works out the crop afresh from the item's current size.
 */
#include "ImagePreview.h"

#include <QPainter>
#include <QPainterPath>

namespace jukora::ui {

ImagePreview::ImagePreview(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ImagePreview::setImage(const QImage &image)
{
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void ImagePreview::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void ImagePreview::paint(QPainter *painter)
{
    // A null image has zero width and height, by which the scale below divides.
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF target(0, 0, width(), height());
    // Aspect fill: the largest centred part of the image with the item's aspect.
    const double scale = std::max(width() / m_image.width(), height() / m_image.height());
    // A 400x200 image in a 100x100 item gives scale max(0.25, 0.5) = 0.5, so shown is 200x200 and
    // source starts at (100, 0).
    const QSizeF shown(width() / scale, height() / scale);
    const QRectF source((m_image.width() - shown.width()) / 2, (m_image.height() - shown.height()) / 2, shown.width(),
                        shown.height());
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image, source);
}

} // namespace jukora::ui

#include "moc_ImagePreview.cpp"
