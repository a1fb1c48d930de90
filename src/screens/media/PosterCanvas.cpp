/*
 * Draws one poster page from a plain record of event, settings and pictures. The paint method
 * fills the background in page units, then collects the content as a list of rows, each with a
 * height worked out beforehand and a function that draws it. The rows are drawn only at the end,
 * when paintColumn places them on the fixed column that paintScaledStage fits into the page. The
 * render method runs the same painting on an image, so a picture and a direct painting share one
 * layout.
 */
#include "PosterCanvas.h"

#include "BackgroundEffects.h"
#include "CanvasKit.h"

#include "model/HexColor.h"

#include <QPainterPath>

namespace jukora::media {

namespace {

// Left and right margin of the column: 595 − 2 × 47.6 leaves 499.8 for text and banner.
constexpr double kPosterMargin = 47.6;

// A calendar page and a map pin as outlines of `size` points, top-left at 0, 0.
QPainterPath posterCalendarGlyph(double size)
{
    // With the odd-even rule, overlapping shapes cut holes. The second rectangle opens the page
    // area inside the body, and the two rings are solid above the body (0 to 0.12 of the size) but
    // hollow where they overlap it (0.12 to 0.26).
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(QRectF(0, size * 0.12, size, size * 0.85), size * 0.12, size * 0.12);
    path.addRect(QRectF(size * 0.1, size * 0.38, size * 0.8, size * 0.5));
    path.addRect(QRectF(size * 0.22, 0, size * 0.12, size * 0.26));
    path.addRect(QRectF(size * 0.66, 0, size * 0.12, size * 0.26));
    return path;
}

QPainterPath posterPinGlyph(double size)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // The head is a circle of radius 0.36 × size, centred 0.40 × size below the top. The outline
    // starts at the tip, meets the circle at −60° (lower right), runs 300° counter-clockwise to
    // the lower left and closes back to the tip. The small circle added last becomes the hole
    // through the odd-even rule.
    const double r = size * 0.36;
    const QPointF c(size / 2, r + size * 0.04);
    path.moveTo(size / 2, size);
    path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -60, 300);
    path.closeSubpath();
    path.addEllipse(c, r * 0.4, r * 0.4);
    return path;
}

} // namespace

QString QRPrintCanvasView::djNameLine() const
{
    return media::djNameLine(storyCanvasDjName(event, fallbackDjName), config.djNamePrefix);
}

bool QRPrintCanvasView::showsWreath() const
{
    // Only the drawing is suppressed: the number stays in the settings, so the wreath returns once
    // the banner is off or another format is chosen.
    return !config.wreathNumber.isEmpty() && !(config.showBanner && layout == QRPrintLayout::a4Landscape);
}

QColor QRPrintCanvasView::accent() const
{
    return colorFromHex(config.accentColor);
}

QColor QRPrintCanvasView::pageColor() const
{
    switch (config.backgroundStyle) {
    case QRPrintBackground::white:
        return Qt::white;
    case QRPrintBackground::light:
        return QColor::fromRgbF(0.96f, 0.96f, 0.96f);
    case QRPrintBackground::dark:
        return QColor::fromRgbF(0.05f, 0.05f, 0.12f);
    case QRPrintBackground::accent:
        return accent();
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new style lacks its case.
    return Qt::white;
}

QColor QRPrintCanvasView::textColor() const
{
    // The accent background counts as dark: its text is white whatever accent colour is chosen.
    const bool light = config.backgroundStyle == QRPrintBackground::white || config.backgroundStyle == QRPrintBackground::light;
    return light ? QColor::fromRgbF(0.1f, 0.1f, 0.1f) : QColor(Qt::white);
}

void QRPrintCanvasView::paint(QPainter &painter, const QSizeF &page) const
{
    const double w = page.width(), h = page.height();
    const QColor text = textColor();
    const QColor accentColor = accent();
    painter.save();
    // Intersecting narrows a clip the caller may have set instead of replacing it. The matching
    // restore at the end gives the painter back with its former clip and transform.
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    painter.fillRect(QRectF(0, 0, w, h), pageColor());
    // The accent strip takes 1.2 % of the page height, about 10.1 on a page 842 high. It is
    // painted on the page itself, not on the scaled column, so it spans the full width in every
    // format.
    if (config.backgroundStyle == QRPrintBackground::white || config.backgroundStyle == QRPrintBackground::light)
        painter.fillRect(QRectF(0, 0, w, h * 0.012), accentColor);

    const double m = kPosterMargin;
    const double textWidth = kColumnWidth - 2 * m;
    // Texts are measured while the list is built, because a row needs its height before it can be
    // placed. Most drawing functions copy the locals they use; those that also hold this object
    // stay valid because the rows are painted before this method returns.
    QList<ColumnItem> rows;
    rows << ColumnItem::gap(42.1);
    if (showsWreath()) {
        rows << ColumnItem {238, -1, [this](QPainter &p, const QRectF &r) {
                                paintWreath(p, QRectF(r.center().x() - 119, r.top(), 238, 238), config.wreathNumber, 0,
                                            config.wreathStyle);
                            }};
        rows << ColumnItem::space(11.9);
    }
    if (config.showEventName) {
        // The placeholder stands in only when there is no event; an event with an empty name keeps
        // its empty title.
        const QString title = event ? event->eventName : QStringLiteral("Event-Name");
        const TextBlock block = layoutText(title, {44.03, QFont::Black}, textWidth, 2, 0.6);
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                drawTextBlock(p, block, r.adjusted(m, 0, -m, 0), Qt::AlignHCenter, text);
                            }};
    }
    const QString djLine = djNameLine();
    if (config.showDJName && !djLine.isEmpty()) {
        const TextBlock block = layoutText(djLine, {24.99 * config.djNameScale, QFont::Medium}, textWidth);
        rows << ColumnItem::space(10.71);
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                drawTextBlock(p, block, r.adjusted(m, 0, -m, 0), Qt::AlignLeft, withOpacity(text, 0.65));
                            }};
    }
    if (config.showBanner && !bannerImage.isNull()) {
        // With a text width of 499.8 the banner is about 160 high. The same 0.32 goes into the
        // look below, so a new ratio has to be changed in both places.
        const double bw = textWidth, bh = bw * 0.32;
        rows << ColumnItem::space(20.825);
        BannerLook look;
        look.heightRatio = 0.32;
        look.cornerRatio = 0.03;
        look.decoration = config.bannerDecoration;
        look.accent = accentColor;
        look.glowOpacity = 0.65;
        look.glowRadius = 14;
        look.shadowOpacity = 0.4;
        look.shadowRadius = 8;
        look.shadowOffsetY = 4;
        rows << ColumnItem {bh, -1, [=, this](QPainter &p, const QRectF &r) {
                                paintBanner(p, QRectF(r.center().x() - bw / 2, r.top(), bw, bh), bannerImage, look);
                            }};
    }
    rows << ColumnItem::gap(33.68);
    // The size factor applies to the code, not to the white border of 13.09 around it: factor 1
    // gives a card of 333.2 + 26.18 = 359.38, factor 1.2 gives 399.84 + 26.18 = 426.02. Without a
    // code there is no border and the card is just the scaled size.
    const double q = 333.2 * config.qrSizeScale;
    const double card = qrImage.isNull() ? q : q + 2 * 13.09;
    rows << ColumnItem {card, -1, [=, this](QPainter &p, const QRectF &r) {
                            const QRectF box(r.center().x() - card / 2, r.top(), card, card);
                            if (!qrImage.isNull()) {
                                paintQRCard(p, box, qrImage, 13.09, 14.875);
                                return;
                            }
                            // Without a code the same place shows a nearly opaque white card with
                            // a grey glyph half as wide, so the layout can still be judged.
                            p.setRenderHint(QPainter::Antialiasing);
                            QPainterPath shape;
                            shape.addRoundedRect(box, 14.875, 14.875);
                            p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.9f));
                            const double glyph = q * 0.5;
                            p.fillPath(qrPlaceholderGlyph(QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2,
                                                                 glyph, glyph)),
                                       QColor::fromRgbF(0.75f, 0.75f, 0.75f));
                        }};
    rows << ColumnItem::gap(25.26);
    if (config.showTagline && !config.taglineText.isEmpty()) {
        const TextBlock block = layoutText(config.taglineText, {20.23, QFont::DemiBold}, textWidth);
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                drawTextBlock(p, block, r.adjusted(m, 0, -m, 0), Qt::AlignHCenter, withOpacity(text, 0.82));
                            }};
    }
    // Details: date and venue lines, each a glyph and a text.
    struct DetailLine {
        QPainterPath glyph;
        TextBlock block;
    };
    QList<DetailLine> details;
    const TextStyle detailStyle {16.66, QFont::Normal};
    // Glyph and gap take 14.16 + 6 from the line, which leaves about 479.6 of the 499.8 for the
    // text to wrap in.
    const double glyphSize = 16.66 * 0.85, glyphGap = 6;
    const QString date = formattedEventDate(event);
    if (config.showDateTime && !date.isEmpty())
        details << DetailLine {posterCalendarGlyph(glyphSize), layoutText(date, detailStyle, textWidth - glyphSize - glyphGap)};
    if (config.showVenue && !config.venueText.isEmpty())
        details << DetailLine {posterPinGlyph(glyphSize),
                               layoutText(config.venueText, detailStyle, textWidth - glyphSize - glyphGap)};
    double detailsHeight = 0;
    for (const DetailLine &line : details)
        detailsHeight += line.block.height();
    // The distance of 9.52 lies between lines, so two details add it once. Without the check an
    // empty list would get a height of −9.52.
    if (!details.isEmpty())
        detailsHeight += 9.52 * double(details.size() - 1);
    rows << ColumnItem::space(13.09);
    // This row is added even without details; it then has height 0 and the spacing around it
    // remains.
    rows << ColumnItem {detailsHeight, -1, [=](QPainter &p, const QRectF &r) {
                            double y = r.top();
                            const QColor color = withOpacity(text, 0.6);
                            for (const DetailLine &line : details) {
                                // The widest line of the wrapped text sets the width, so glyph,
                                // gap and text are centred together as one unit.
                                const double lineWidth = *std::max_element(line.block.widths.begin(), line.block.widths.end());
                                const double left = r.center().x() - (glyphSize + glyphGap + lineWidth) / 2;
                                p.setRenderHint(QPainter::Antialiasing);
                                // The glyph is centred on the first line of its text, not on the
                                // whole block, so it stays at the top when a long venue wraps.
                                p.fillPath(line.glyph.translated(left, y + (line.block.lineHeight - glyphSize) / 2), color);
                                drawTextBlock(p, line.block,
                                              QRectF(left + glyphSize + glyphGap, y, lineWidth, line.block.height()),
                                              Qt::AlignLeft, color);
                                // The step must match the distance used for the row's height
                                // above, or the lines would run out of their row.
                                y += line.block.height() + 9.52;
                            }
                        }};
    rows << ColumnItem::gap(25.26);
    if (config.showBranding) {
        const BrandingLook look {13.685, text, 0.38, accentColor, 0.75};
        // Height and drawing use the same look, so a new font size moves both together.
        rows << ColumnItem {brandingLineHeight(look), -1, [=](QPainter &p, const QRectF &r) {
                                paintBrandingLine(p, r.center().x(), r.top(), look);
                            }};
        rows << ColumnItem::space(21.05);
    } else {
        rows << ColumnItem::gap(21.05);
    }

    // Everything in the rows is measured in column units; the scaling to the real page happens
    // here alone, so the sizes above hold for every format.
    paintScaledStage(painter, page, QSizeF(kColumnWidth, kColumnHeight), [&](QPainter &p) {
        paintColumn(p, QRectF(0, 0, kColumnWidth, kColumnHeight), rows);
    });
    painter.restore();
}

QImage QRPrintCanvasView::render(double scale) const
{
    const QSizeF page = pageSize(layout);
    // Rounded to whole pixels: a page of 595 × 842 at scale 2 becomes 1190 × 1684.
    QImage image(int(std::lround(page.width() * scale)), int(std::lround(page.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Scaling the painter lets the page be drawn in points, with text and shapes rendered at the
    // full pixel resolution instead of being enlarged afterwards.
    painter.scale(scale, scale);
    paint(painter, page);
    painter.end();
    return image;
}

} // namespace jukora::media
