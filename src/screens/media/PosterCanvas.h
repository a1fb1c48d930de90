#pragma once

// One page of the QR poster: laid out on a 595 × 842 column and scaled into
// the page of the chosen format. A plain value; painting has no side effects.

#include "MediaModel.h"

#include "model/SavedEvent.h"

#include <QImage>
#include <QPainter>

#include <optional>

namespace jukora::media {

struct QRPrintCanvasView {
    std::optional<SavedEvent> event;
    QString fallbackDjName;
    QImage qrImage;
    QImage bannerImage;
    QRPrintConfig config;
    QRPrintLayout layout = QRPrintLayout::a4Portrait;

    static constexpr double kColumnWidth = 595;
    static constexpr double kColumnHeight = 842;

    // The DJ line: the prefix (blanks and tabs trimmed), one space and the
    // name; the name alone without a prefix; empty without a name.
    QString djNameLine() const;
    // True when the wreath is drawn: a number, and not the banner in landscape.
    bool showsWreath() const;
    // The page's colours by background style.
    QColor pageColor() const;
    QColor textColor() const;
    QColor accent() const;

    // Paints the page into `page` (normally the layout's page size, in the
    // painter's units).
    void paint(QPainter &painter, const QSizeF &page) const;
    // The page as a picture of page size × `scale` pixels.
    QImage render(double scale) const;
};

} // namespace jukora::media
