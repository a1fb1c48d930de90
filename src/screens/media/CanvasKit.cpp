/*
 * The drawing tools the media canvases share: text layout, row spacing, scaling, soft shadows,
 * banners, QR cards and the texts taken from an event. layoutText settles the font size and the
 * line breaks in a TextBlock, which drawTextBlock then draws with the same enlarged font, so
 * measured and drawn widths agree. A shadow comes from running the element's own paint callback
 * into an offscreen picture, blurring its alpha and tinting it; paintWithShadow then runs the
 * callback again on top. The offscreen memory is kept per thread and shared by successive shadows.
 */
#include "CanvasKit.h"
#include "MappedMemory.h"

#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <cmath>
#include <cstring>

namespace jukora::media {

namespace {

// Text is laid out and drawn at this many times its size with the painter
// scaled back, so fractional font sizes keep their exact proportions.
constexpr double kTextOversize = 8.0;

// setPixelSize takes whole numbers, so rounding after the enlargement leaves steps of an eighth:
// 13.3 becomes 106 and is drawn as 13.25. The floor of 1 keeps tiny sizes valid, and hinting is
// off because it would fit glyphs to the grid of the enlarged size.
QFont oversizedFont(const TextStyle &style)
{
    QFont font(style.family.isEmpty() ? canvasFontFamily() : style.family);
    font.setPixelSize(std::max(1, int(std::lround(style.size * kTextOversize))));
    font.setWeight(style.weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Breaks the text into lines no wider than `width` at the style's size.
QStringList breakLines(const QString &text, const QFont &font, double width, QList<double> *widths)
{
    QStringList lines;
    widths->clear();
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width * kTextOversize);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // The space at which a line wrapped still belongs to it; left in, it would count in
            // the width and push centred and right-aligned lines to the left.
            while (part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            lines << part;
            *widths << QFontMetricsF(font).horizontalAdvance(part) / kTextOversize;
        }
        layout.endLayout();
        if (paragraph.isEmpty()) {
            lines << QString();
            *widths << 0;
        }
    }
    return lines;
}

// Box sizes whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma)
{
    // The ideal box width is rarely an odd whole number, so the odd widths on either side of it
    // are mixed, m passes with the lower and the rest with the upper. For sigma 2 the ideal is
    // 4.12, the widths are 3 and 5, m is 2 and the radii come out as 1, 1, 2.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> radii {};
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// A running sum: after each output the value leaving the window is subtracted and the one entering
// is added, so the cost doesn't grow with r. Values beyond the edge count as 0 because the divisor
// stays 2r + 1; with r = 1 the row 0 0 3 0 0 becomes 0 1 1 1 0. src and dst must not overlap, as
// inputs are read again after their place has been written.
void boxBlurPass(const float *src, float *dst, int w, int h, int r, bool horizontal)
{
    if (r <= 0) {
        std::memcpy(dst, src, size_t(w) * size_t(h) * sizeof(float));
        return;
    }
    const float scale = 1.0f / float(2 * r + 1);
    if (horizontal) {
        for (int l = 0; l < h; ++l) {
            const float *in = src + size_t(l) * w;
            float *out = dst + size_t(l) * w;
            float acc = 0;
            for (int k = 0; k <= r && k < w; ++k)
                acc += in[k];
            for (int i = 0; i < w; ++i) {
                out[i] = acc * scale;
                if (i - r >= 0)
                    acc -= in[i - r];
                if (i + r + 1 < w)
                    acc += in[i + r + 1];
            }
        }
        return;
    }
    // Columns run side by side, row after row, so memory is read in order;
    // each column still sums in the same order as a pass down it would.
    std::vector<float> acc(size_t(w), 0.0f);
    for (int k = 0; k <= r && k < h; ++k) {
        const float *row = src + size_t(k) * w;
        for (int x = 0; x < w; ++x)
            acc[x] += row[x];
    }
    for (int i = 0; i < h; ++i) {
        float *out = dst + size_t(i) * w;
        for (int x = 0; x < w; ++x)
            out[x] = acc[x] * scale;
        if (i - r >= 0) {
            const float *row = src + size_t(i - r) * w;
            for (int x = 0; x < w; ++x)
                acc[x] -= row[x];
        }
        if (i + r + 1 < h) {
            const float *row = src + size_t(i + r + 1) * w;
            for (int x = 0; x < w; ++x)
                acc[x] += row[x];
        }
    }
}

// `tmp` has room for w × h values; every pass writes each value before it is
// read, so it may hold anything.
void blurAlpha(float *alpha, float *tmp, int w, int h, double sigma)
{
    // So small a sigma gives three radii of 0, which would just copy the values back and forth.
    // Otherwise each round goes across into tmp and down back into alpha, so the result ends in
    // alpha.
    if (sigma < 0.3)
        return;
    for (int r : boxRadii(sigma)) {
        boxBlurPass(alpha, tmp, w, h, r, true);
        boxBlurPass(tmp, alpha, w, h, r, false);
    }
}

} // namespace

QString canvasFontFamily() { return QStringLiteral("Inter"); }
QString wreathFontFamily() { return QStringLiteral("DejaVu Serif"); }

// Shares the height equally, but a gap whose minimum exceeds the equal share gets that minimum and
// leaves the sum. This lowers the share for the others, so the search repeats until no more gaps
// are fixed. With 100 free and minimums 10, 60, 10 the share is 33.3; 60 is fixed, and the other
// two get 20 each. If the minimums don't fit at all, they are returned as they are, and their sum
// exceeds the free height.
QList<double> shareGaps(double freeHeight, const QList<double> &minimums)
{
    QList<double> gaps(minimums.size(), 0.0);
    QList<bool> fixed(minimums.size(), false);
    double remaining = freeHeight;
    qsizetype open = minimums.size();
    bool changed = true;
    while (open > 0 && changed) {
        changed = false;
        const double share = remaining / double(open);
        for (qsizetype i = 0; i < minimums.size(); ++i) {
            if (!fixed[i] && minimums[i] > share) {
                fixed[i] = true;
                gaps[i] = minimums[i];
                remaining -= minimums[i];
                --open;
                changed = true;
            }
        }
    }
    const double share = open > 0 ? remaining / double(open) : 0;
    for (qsizetype i = 0; i < minimums.size(); ++i) {
        if (!fixed[i])
            gaps[i] = std::max(share, minimums[i]);
    }
    return gaps;
}

void paintColumn(QPainter &painter, const QRectF &column, const QList<ColumnItem> &items)
{
    double fixedHeight = 0;
    QList<double> minimums;
    for (const ColumnItem &item : items) {
        if (item.isGap())
            minimums << item.gapMinimum;
        else
            fixedHeight += item.height;
    }
    // Rows that need more than the column are drawn smaller, as a whole and
    // centred, rather than cut off at the bottom.
    const double needed = fixedHeight + std::accumulate(minimums.begin(), minimums.end(), 0.0);
    // With 500 needed in a column 400 high, k is 0.8. The inner call gets a column exactly 500
    // high, so it doesn't shrink again, and a width divided by k, so the rows still span the full
    // width once scaled.
    if (needed > column.height() && needed > 0) {
        const double k = column.height() / needed;
        painter.save();
        painter.translate(column.center().x(), column.top());
        painter.scale(k, k);
        paintColumn(painter, QRectF(-column.width() / (2 * k), 0, column.width() / k, needed), items);
        painter.restore();
        return;
    }
    const QList<double> gaps = shareGaps(column.height() - fixedHeight, minimums);
    double y = column.top();
    qsizetype gap = 0;
    for (const ColumnItem &item : items) {
        const double h = item.isGap() ? gaps[gap++] : item.height;
        if (item.paint) {
            painter.save();
            item.paint(painter, QRectF(column.left(), y, column.width(), h));
            painter.restore();
        }
        y += h;
    }
}

void paintScaledStage(QPainter &painter, const QSizeF &output, const QSizeF &stage,
                      const std::function<void(QPainter &)> &paintStage)
{
    // The smaller ratio fits the whole stage: 360 × 640 on 1080 × 1920 gives 3. The transforms act
    // on points in reverse order, so the stage's centre goes to 0, 0, is scaled there and then
    // lands on the output's centre.
    const double s = std::min(output.width() / stage.width(), output.height() / stage.height());
    painter.save();
    painter.translate(output.width() / 2.0, output.height() / 2.0);
    painter.scale(s, s);
    painter.translate(-stage.width() / 2.0, -stage.height() / 2.0);
    paintStage(painter);
    painter.restore();
}

// The largest size of the content's shape inside the margins: content of 1080 × 1920 in an area of
// 400 × 600 with margin 20 gives 315 × 560. Empty content returns early because the aspect would
// divide by zero; an area smaller than its margins gives a size of 0.
QSizeF previewSize(const QSizeF &area, const QSizeF &content, double margin)
{
    if (content.isEmpty())
        return {};
    const double aspect = content.width() / content.height();
    const double width = std::max(0.0, std::min((area.height() - 2 * margin) * aspect, area.width() - 2 * margin));
    return {width, width / aspect};
}

TextBlock layoutText(const QString &text, const TextStyle &style, double width, int maxLines, double minScale)
{
    TextBlock block;
    block.style = style;
    // A block without lines is a valid result: drawTextBlock draws nothing for it and
    // widths.value(0) reads 0.
    if (text.isEmpty() || width <= 0)
        return block;
    // Shrink in small steps until the lines fit; the smallest size elides.
    const int steps = minScale < 1.0 ? 20 : 0;
    for (int step = 0; step <= steps; ++step) {
        TextStyle tried = style;
        // Twenty equal steps down to minScale: a size of 40 with minScale 0.5 is tried at 40, 39,
        // 38 and so on to 20. Without shrinking there is one step, and the max avoids dividing by
        // zero.
        tried.size = style.size * (1.0 - (1.0 - minScale) * double(step) / std::max(steps, 1));
        const QFont font = oversizedFont(tried);
        QList<double> widths;
        QStringList lines = breakLines(text, font, width, &widths);
        const bool fits = maxLines <= 0 || lines.size() <= maxLines;
        // A word broken inside counts as not fitting while the text may still shrink.
        bool wordBroken = false;
        // Line breaking may split a long word to keep the width, so the line count alone wouldn't
        // show it. The last step skips the test, since there is no smaller size left to try.
        if (step < steps) {
            for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                if (QFontMetricsF(font).horizontalAdvance(word) / kTextOversize > width) {
                    wordBroken = true;
                    break;
                }
            }
        }
        if ((fits && !wordBroken) || step == steps) {
            if (!fits) {
                lines = lines.mid(0, maxLines);
                widths = widths.mid(0, maxLines);
                // The last line takes the rest of the text, elided.
                const qsizetype shown = std::accumulate(lines.begin(), lines.end() - 1, qsizetype(0),
                                                        [](qsizetype n, const QString &l) { return n + l.size(); });
                QString rest = text.mid(shown).simplified();
                const QFontMetricsF metrics(font);
                lines.last() = metrics.elidedText(rest, Qt::ElideRight, width * kTextOversize);
                widths.last() = metrics.horizontalAdvance(lines.last()) / kTextOversize;
            }
            block.lines = lines;
            block.widths = widths;
            // The size that fitted, not the one asked for; drawTextBlock builds its font from it.
            block.style = tried;
            block.lineHeight = QFontMetricsF(font).lineSpacing() / kTextOversize;
            return block;
        }
    }
    return block;
}

double textWidth(const QString &text, const TextStyle &style)
{
    return QFontMetricsF(oversizedFont(style)).horizontalAdvance(text) / kTextOversize;
}

void drawTextBlock(QPainter &painter, const TextBlock &block, const QRectF &area, Qt::Alignment align,
                   const QColor &color)
{
    if (block.lines.isEmpty())
        return;
    const QFont font = oversizedFont(block.style);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.translate(area.topLeft());
    painter.scale(1.0 / kTextOversize, 1.0 / kTextOversize);
    // Lines that set no alignment of their own start at the block's left edge,
    // and the block is centred as a whole.
    const double blockWidth = *std::max_element(block.widths.begin(), block.widths.end());
    // In an area 200 wide, lines of 120 and 80 start at 40 and 60 when centred, at 80 and 120 when
    // right-aligned, and both at 40 otherwise. Callers that pass an area as wide as the block
    // therefore get x = 0.
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        double x = 0;
        if (align & Qt::AlignHCenter)
            x = (area.width() - block.widths[i]) / 2.0;
        else if (align & Qt::AlignRight)
            x = area.width() - block.widths[i];
        else
            x = (area.width() - blockWidth) / 2.0;
        const double baseline = block.lineHeight * double(i) * kTextOversize + metrics.ascent();
        painter.drawText(QPointF(x * kTextOversize, baseline), block.lines[i]);
    }
    painter.restore();
}

// Multiplies the colour's own alpha rather than replacing it: 0.5 at opacity 0.5 gives 0.25.
// Opacities outside 0 to 1 are clamped.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

void paintShadow(QPainter &painter, const QRectF &bounds, double radius, const QColor &color,
                 const std::function<void(QPainter &)> &draw, QPointF offset)
{
    if (color.alpha() == 0 || bounds.isEmpty())
        return;
    const QTransform &t = painter.worldTransform();
    // The determinant gives the scale even under a rotation, where the matrix entries on their own
    // would not.
    const double deviceScale = std::sqrt(std::abs(t.determinant()));
    if (deviceScale <= 0)
        return;
    // Sigma is half the radius, so 1.5 radii are three sigmas, where a Gaussian has all but faded;
    // less would cut the shadow off visibly. Radius 10 gives a margin of 16. `bounds` has to
    // enclose what `draw` paints, as the margin is meant for the blur.
    const double margin = std::max(0.0, radius) * 1.5 + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    // Keep the offscreen picture to a sane size; the blur hides the coarser grid.
    const double scale = std::min(deviceScale, 4096.0 / std::max(area.width(), area.height()));
    const int w = std::max(1, int(std::ceil(area.width() * scale)));
    const int h = std::max(1, int(std::ceil(area.height() * scale)));
    // The offscreen pictures live in two buffers kept per thread: a video
    // export draws several shadows per frame, and fresh pictures of this size
    // would each be mapped and cleared by the system anew. They are mapped
    // pages (MappedMemory.h), so an export's threads give them back exactly
    // when they end. One holds the coverage, then the blur's scratch values,
    // then the shadow (each done with before the next is written, and all of
    // four bytes a pixel); the other the blurred alpha. A shadow drawn inside
    // another's element gets buffers of its own.
    thread_local PageBuffer keptPixels;
    thread_local PageBuffer keptAlpha;
    thread_local bool kept = false;
    std::optional<PageBuffer> ownPixels, ownAlpha;
    // The flag is set while this call uses the kept pair, so a shadow drawn from within `draw`
    // sees it and takes its own buffers instead of overwriting the coverage. The guard clears it
    // on any way out, exceptions included.
    const bool outermost = !kept;
    PageBuffer &pixelBuffer = outermost ? keptPixels : ownPixels.emplace();
    PageBuffer &alphaBuffer = outermost ? keptAlpha : ownAlpha.emplace();
    kept = true;
    const auto release = qScopeGuard([outermost] {
        if (outermost)
            kept = false;
    });
    const size_t pixels = size_t(w) * size_t(h);
    static_assert(sizeof(QRgb) == sizeof(float));
    uchar *const pixelBytes = reinterpret_cast<uchar *>(pixelBuffer.reserve<QRgb>(pixels));
    QImage coverage(pixelBytes, w, h, w * int(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read and the image is let go. The
        // callback draws in the caller's coordinates; scale and translation put the area's corner
        // at pixel 0, 0.
        QPainter p(&coverage);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        draw(p);
    }
    float *alpha = alphaBuffer.reserve<float>(pixels);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = float(qAlpha(line[x])) / 255.0f;
    }
    // The radius reads as the blur's extent: sigma is half of it.
    coverage = QImage();
    blurAlpha(alpha, pixelBuffer.reserve<float>(pixels), w, h, radius * scale / 2.0);
    QImage shadow(pixelBytes, w, h, w * int(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Running sums can end a hair outside 0 to 1, hence the clamp. The format is
            // premultiplied, so the colour is scaled by the cover too: coverage 0.5 with alpha 0.8
            // gives 0.4, an alpha of 102 and a red of at most 102.
            const float cover = std::clamp(alpha[size_t(y) * w + x] * a, 0.0f, 1.0f);
            line[x] = qRgba(int(r * cover * 255.0f + 0.5f), int(g * cover * 255.0f + 0.5f),
                            int(b * cover * 255.0f + 0.5f), int(cover * 255.0f + 0.5f));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(area.translated(offset), shadow);
    painter.restore();
}

// `draw` runs twice when there is a shadow, first offscreen and then for real, so it has to paint
// the same both times and set the render hints it needs on the painter it is handed.
void paintWithShadow(QPainter &painter, const QRectF &bounds, double radius, const QColor &color,
                     const std::function<void(QPainter &)> &draw, QPointF offset)
{
    paintShadow(painter, bounds, radius, color, draw, offset);
    painter.save();
    draw(painter);
    painter.restore();
}

void paintBanner(QPainter &painter, const QRectF &rect, const QImage &banner, const BannerLook &look)
{
    if (banner.isNull())
        return;
    const double radius = rect.width() * look.cornerRatio;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    const auto drawImage = [&](QPainter &p) {
        p.save();
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setClipPath(shape, Qt::IntersectClip);
        // Aspect fill: cover the rectangle, overflow cut off.
        const QSizeF cover = QSizeF(banner.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center().x() - cover.width() / 2, rect.center().y() - cover.height() / 2,
                            cover.width(), cover.height());
        p.drawImage(target, banner);
        p.restore();
    };
    // The black never shows: paintShadow reads just the alpha. Using the rounded shape instead of
    // the picture gives a full shadow even for a banner with transparent parts.
    const auto drawShape = [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::black);
    };
    switch (look.decoration) {
    case BannerDecoration::glow:
        paintShadow(painter, rect, look.glowRadius, withOpacity(look.accent, look.glowOpacity), drawShape);
        break;
    case BannerDecoration::shadow:
        paintShadow(painter, rect, look.shadowRadius, QColor::fromRgbF(0, 0, 0, float(look.shadowOpacity)),
                    drawShape, QPointF(0, look.shadowOffsetY));
        break;
    default:
        break;
    }
    drawImage(painter);
    // Drawn after the picture, because the pen is centred on the edge and its inner half would
    // otherwise be covered.
    if (look.decoration == BannerDecoration::frame) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(look.accent, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
}

void paintQRCard(QPainter &painter, const QRectF &card, const QImage &qr, double inset, double cornerRadius,
                 const QColor &outline, double outlineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, Qt::white);
    // Hard module edges at any scale.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The inset leaves a white border around the code, which scanners need to find it.
    const QRectF inner = card.adjusted(inset, inset, -inset, -inset);
    const QSizeF fitted = QSizeF(qr.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      qr);
    if (outline.isValid() && outlineWidth > 0) {
        painter.setPen(QPen(outline, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}

double brandingLineHeight(const BrandingLook &look)
{
    return layoutText(QStringLiteral("Jukora"), {look.size, QFont::DemiBold}, 1e6).height();
}

void paintBrandingLine(QPainter &painter, double centreX, double top, const BrandingLook &look)
{
    const TextStyle regular {look.size, QFont::Normal};
    const TextStyle semibold {look.size, QFont::DemiBold};
    const TextBlock powered = layoutText(localizedString(QStringLiteral("media_powered_by")), regular, 1e6);
    const TextBlock brand = layoutText(localizedString(QStringLiteral("media_brand_name")), semibold, 1e6);
    const double w1 = powered.widths.value(0), w2 = brand.widths.value(0);
    // The two texts are centred as one line with 3 between them: widths of 60 and 40 make 103, so
    // the line starts 51.5 left of centreX.
    const double left = centreX - (w1 + 3 + w2) / 2.0;
    const double height = std::max(powered.height(), brand.height());
    drawTextBlock(painter, powered, QRectF(left, top + (height - powered.height()) / 2, w1, powered.height()),
                  Qt::AlignLeft, withOpacity(look.text, look.textOpacity));
    drawTextBlock(painter, brand, QRectF(left + w1 + 3, top + (height - brand.height()) / 2, w2, brand.height()),
                  Qt::AlignLeft, withOpacity(look.accent, look.accentOpacity));
}

QPainterPath qrPlaceholderGlyph(const QRectF &rect)
{
    // Three finder patterns and a few modules: reads as a QR code at a glance.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // The grid has 21 modules a side and sits centred: a rectangle of 210 × 300 gives modules of
    // 10 and starts 45 below its top. In each finder the odd-even rule turns the nested squares
    // into a ring, a gap and a solid core.
    const double u = std::min(rect.width(), rect.height()) / 21.0;
    const QPointF o(rect.center().x() - 10.5 * u, rect.center().y() - 10.5 * u);
    const auto finder = [&](double x, double y) {
        path.addRect(QRectF(o.x() + x * u, o.y() + y * u, 7 * u, 7 * u));
        path.addRect(QRectF(o.x() + (x + 1) * u, o.y() + (y + 1) * u, 5 * u, 5 * u));
        path.addRect(QRectF(o.x() + (x + 2) * u, o.y() + (y + 2) * u, 3 * u, 3 * u));
    };
    finder(0, 0);
    finder(14, 0);
    finder(0, 14);
    // Column and row of single modules. They must stay clear of the finders and of one another, as
    // an overlap would be punched out by the fill rule.
    static constexpr int kModules[][2] = {{9, 1},  {11, 3}, {9, 5},   {10, 9},  {12, 10}, {8, 12}, {14, 9},
                                          {16, 11}, {18, 9}, {19, 13}, {10, 15}, {12, 17}, {9, 19}, {15, 15},
                                          {17, 17}, {19, 19}, {14, 19}, {1, 9},   {3, 11},  {5, 9}};
    for (const auto &m : kModules)
        path.addRect(QRectF(o.x() + m[0] * u, o.y() + m[1] * u, u, u));
    return path;
}

// When the event has preferences, their name decides even if it is empty; the result is then the
// fallback, not the event's own name.
QString storyCanvasDjName(const std::optional<SavedEvent> &event, const QString &fallbackDjName)
{
    QString name;
    if (event)
        name = event->preferences ? event->preferences->djName : event->djName;
    return name.isEmpty() ? fallbackDjName : name;
}

// Puts the prefix in front unless the name already starts with it as a word, in any case. With the
// prefix "DJ", "Nova" becomes "DJ Nova", "dj Nova" stays, and "DJane Nova" becomes "DJ DJane Nova"
// because a letter follows. Trimming the name serves the comparison; the returned text keeps its
// own spaces.
QString djNameLine(const QString &name, const QString &prefix)
{
    const QString trimmedPrefix = prefix.trimmed();
    if (name.isEmpty())
        return QString();
    if (trimmedPrefix.isEmpty())
        return name;
    const QString lead = name.trimmed();
    if (lead.startsWith(trimmedPrefix, Qt::CaseInsensitive)) {
        // A word of its own: the name ends there, or a character that is no
        // letter or digit follows.
        if (lead.size() == trimmedPrefix.size() || !lead.at(trimmedPrefix.size()).isLetterOrNumber())
            return name;
    }
    return trimmedPrefix + QLatin1Char(' ') + name;
}

// Unlike the DJ name, preferences without a start fall through to the event's own.
std::optional<QString> eventStartText(const std::optional<SavedEvent> &event)
{
    if (!event)
        return std::nullopt;
    if (event->preferences && event->preferences->startsAt)
        return event->preferences->startsAt;
    return event->startsAt;
}

// A missing event, a missing or empty start and one that can't be parsed give an empty string. The
// time is shown in the machine's zone: 18:00 UTC reads 20:00 where the clock is two hours ahead.
QString formattedEventDate(const std::optional<SavedEvent> &event)
{
    const std::optional<QString> text = eventStartText(event);
    if (!text || text->isEmpty())
        return QString();
    const std::optional<QDateTime> start = parseIsoDateTime(*text);
    if (!start)
        return QString();
    return start->toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

} // namespace jukora::media
