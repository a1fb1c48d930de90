/*
 * Computes and draws the moving background layers and the laurel wreath with its number. For each
 * frame paintBackgroundEffect walks the chosen effect's elements by index, asks a function such as
 * starAt for position, size and opacity at that progress, and paints the answer. paintWreath does
 * the same for its orbiting sparkles and its glows, and takes the rest from fixed proportions of
 * its square. No animation state is kept between frames, so they can be drawn in any order.
 */
#include "BackgroundEffects.h"

#include "CanvasKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>

#include <cmath>

namespace jukora::media {

// The result keeps the sign of x, so the functions below count on a progress of 0 or more: a
// negative one could give negative fractions and put elements outside the area.
double frac(double x)
{
    return std::fmod(x, 1.0);
}

Particle starAt(int i, double progress, const QSizeF &area)
{
    // Multiplying the index by these constants and keeping the fraction scatters the stars without
    // a random generator; star 0 sits at 0.137 of the width and 0.321 of the height.
    const double n = i;
    const double phase = frac(1.2360679774 * n);
    const double rate = frac(0.3819660112 * n);
    // A star twinkles at its own pace, from 0.5 to 3 cycles per unit of progress. The return maps
    // the sine onto opacities from 0.25 to 1, so a star dims but never vanishes.
    const double s = std::sin(kTau * phase + progress * kTau * (2.5 * rate + 0.5));
    return {QPointF(area.width() * frac(0.6180339887 * n + 0.137), area.height() * frac(0.7548776662 * n + 0.321)),
            1.9 * frac(0.9472135955 * n) + 0.8, (0.5 * s + 0.5) * 0.75 + 0.25};
}

Particle snowflakeAt(int i, double progress, const QSizeF &area)
{
    const double n = i;
    // Fall speed in area heights per unit of progress, from 0.14 to 0.36. The outer frac below
    // brings a flake that leaves the bottom back in at the top, while x sways by up to 0.035 of
    // the width.
    const double v = 0.22 * frac(0.191 * n) + 0.14;
    const double y = area.height() * frac(frac(0.7548776662 * n) + progress * v);
    const double x = area.width() * (frac(0.6180339887 * n + 0.05) + 0.035 * std::sin(2 * progress * M_PI * 0.35 + 1.27 * n));
    return {QPointF(x, y), 2.5 * frac(0.311 * n) + 1.8, 0.5 * frac(0.293 * n) + 0.35};
}

Particle glowSymbolAt(int i, double progress, const QSizeF &area)
{
    const double n = i;
    const double v = 0.11 * frac(0.173 * n) + 0.07;
    // The way already climbed: 0 at the bottom edge, near 1 at the top. The opacity follows half a
    // sine over t, so a symbol is invisible just when it wraps and the jump doesn't show.
    const double t = frac(frac(0.6180339887 * n) + progress * v);
    const double x = area.width() * (frac(0.7548776662 * n + 0.03) + 0.04 * std::sin(2 * progress * M_PI * 0.23 + 1.11 * n));
    return {QPointF(x, area.height() * (1 - t)), 14 * frac(0.433 * n) + 9, std::max(0.0, 0.6 * std::sin(M_PI * t))};
}

FlowShape flowShapeAt(int i, double progress, const QSizeF &area, GeometricFlowShape shape)
{
    const double n = i;
    const double p = progress * kTau;
    const double sx = 0.18 * frac(0.131 * n) + 0.27;
    const double sy = 0.15 * frac(0.193 * n) + 0.33;
    FlowShape out;
    out.centre = QPointF(area.width() * (0.44 * std::cos(p * sx + kTau * frac(0.413 * n)) + 0.5),
                         area.height() * (0.44 * std::sin(p * sy + kTau * frac(0.671 * n)) + 0.5));
    // Later shapes are larger, and each pulses between 0.4 and 1 times its full d: shape 0 reaches
    // 18, shape 9 runs from 39.6 to 99.
    const double d = (9 * n + 18) * (0.3 * std::sin(0.4 * p + 0.9 * n) + 0.7);
    // The sum dips to -0.01, so the clamp hides a shape for a moment; the peak is 0.12.
    out.opacity = std::max(0.0, 0.065 * std::sin(0.3 * p + 1.23 * n) + 0.055);
    switch (shape) {
    case GeometricFlowShape::circles:
        out.kind = FlowKind::circle;
        break;
    case GeometricFlowShape::squares:
        out.kind = FlowKind::square;
        break;
    case GeometricFlowShape::rectangles:
        out.kind = FlowKind::rectangle;
        break;
    case GeometricFlowShape::random:
        // A fixed pattern, not chance: the index picks the kind in the enum's order, so shape 4 is
        // a square in every frame.
        out.kind = FlowKind(i % 3);
        break;
    }
    switch (out.kind) {
    case FlowKind::circle:
        out.size = QSizeF(2 * d, 2 * d);
        break;
    case FlowKind::square:
        out.size = QSizeF(1.6 * d, 1.6 * d);
        break;
    case FlowKind::rectangle:
        out.size = QSizeF(d * (0.8 * frac(0.31 * n) + 1.5), d * (0.5 * frac(0.19 * n) + 0.5));
        break;
    }
    return out;
}

const QStringList &glowSymbolGlyphs()
{
    static const QStringList glyphs {QStringLiteral("♪"), QStringLiteral("♫"), QStringLiteral("★"), QStringLiteral("✦"),
                                     QStringLiteral("♩"), QStringLiteral("✸"), QStringLiteral("♥"), QStringLiteral("♬")};
    return glyphs;
}

void paintBackgroundEffect(QPainter &painter, const QSizeF &area, BackgroundEffect effect, double progress,
                           const QColor &accent, GeometricFlowShape shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (effect) {
    case BackgroundEffect::none:
        break;
    case BackgroundEffect::starfield:
        for (int i = 0; i < kStarCount; ++i) {
            const Particle star = starAt(i, progress, area);
            painter.setBrush(withOpacity(Qt::white, star.opacity));
            painter.drawEllipse(star.centre, star.size, star.size);
        }
        break;
    case BackgroundEffect::snow:
        for (int i = 0; i < kSnowflakeCount; ++i) {
            const Particle flake = snowflakeAt(i, progress, area);
            painter.setBrush(withOpacity(Qt::white, flake.opacity));
            painter.drawEllipse(flake.centre, flake.size, flake.size);
        }
        break;
    case BackgroundEffect::glowSymbols: {
        const QStringList &glyphs = glowSymbolGlyphs();
        for (int i = 0; i < kGlowSymbolCount; ++i) {
            const Particle symbol = glowSymbolAt(i, progress, area);
            if (symbol.opacity <= 0)
                continue;
            const QString glyph = glyphs.at(i % glyphs.size());
            const TextBlock block = layoutText(glyph, {symbol.size, QFont::Normal, QStringLiteral("DejaVu Sans")}, 1e6);
            const QSizeF size(block.widths.value(0), block.height());
            drawTextBlock(painter, block, QRectF(symbol.centre - QPointF(size.width() / 2, size.height() / 2), size),
                          Qt::AlignLeft, withOpacity(accent, symbol.opacity));
        }
        break;
    }
    case BackgroundEffect::geometricFlow:
        for (int i = 0; i < kFlowShapeCount; ++i) {
            const FlowShape s = flowShapeAt(i, progress, area, shape);
            if (s.opacity <= 0)
                continue;
            painter.setBrush(withOpacity(accent, s.opacity));
            const QRectF rect(s.centre - QPointF(s.size.width() / 2, s.size.height() / 2), s.size);
            if (s.kind == FlowKind::circle)
                painter.drawEllipse(rect);
            else
                painter.drawRect(rect);
        }
        break;
    }
    painter.restore();
}

OrbitingSparkle orbitingSparkleAt(int j, double progress)
{
    // Five sparkles stand 72 degrees apart and go 0.4 of a turn per unit of progress: sparkle 1 at
    // progress 0.5 is at 72 + 72 = 144 degrees. The opacity falls to -0.2 before the clamp, which
    // puts a sparkle out for part of its cycle.
    const double theta = kTau * j / 5.0 + 0.4 * progress * kTau;
    const double opacity = std::max(0.0, 0.6 * std::sin(kTau * j / 5.0 + 2.5 * progress * kTau) + 0.4);
    return {std::fmod(theta * 180.0 / M_PI, 360.0), opacity};
}

double wreathSparkleGlowOpacity(double progress)
{
    return 0.65 + 0.35 * std::sin(progress * kTau);
}

double wreathNumberGlowRadius(double progress)
{
    return 5 + 5 * std::sin(progress * kTau);
}

QRectF wreathSquare(const QRectF &area)
{
    const double side = std::min(area.width(), area.height());
    return {area.center().x() - side / 2, area.center().y() - side / 2, side, side};
}

QPainterPath leafGlyph(double size)
{
    // A pointed leaf standing upright: two arcs meeting at tip and stem.
    const double h = size, w = size * 0.55;
    QPainterPath path;
    path.moveTo(0, -h / 2);
    path.cubicTo(w * 0.75, -h * 0.25, w * 0.6, h * 0.3, 0, h / 2);
    path.cubicTo(-w * 0.6, h * 0.3, -w * 0.75, -h * 0.25, 0, -h / 2);
    return path;
}

QPainterPath sparkleGlyph(double size)
{
    // Four points with concave sides.
    const double r = size / 2, k = r * 0.18;
    QPainterPath path;
    path.moveTo(0, -r);
    path.quadTo(k, -k, r, 0);
    path.quadTo(k, k, 0, r);
    path.quadTo(-k, k, -r, 0);
    path.quadTo(-k, -k, 0, -r);
    return path;
}

void paintWreath(QPainter &painter, const QRectF &area, const QString &number, double progress, WreathStyle style)
{
    const QRectF square = wreathSquare(area);
    const double side = square.width();
    if (side <= 0)
        return;
    const QPointF centre = square.center();
    const double r = 0.4 * side;
    const WreathColors colors = wreathColors(style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // 1. Leaves, left branch then right.
    const QPainterPath leaf = leafGlyph(0.074 * side);
    for (int branch = 0; branch < 2; ++branch) {
        for (int i = 0; i <= 10; ++i) {
            // Angles run clockwise from the right, as y points down. Both branches start at the
            // top at -90 and take ten steps of 15 degrees, the left to -240, the right to 60,
            // which leaves a gap of 60 degrees at the bottom for the sparkle.
            const double a = branch == 0 ? -90 - 150.0 * i / 10 : -90 + 150.0 * i / 10;
            const bool even = i % 2 == 0;
            // a + 90 points the leaf's tip outwards; the extra 20 degrees alternate along a branch
            // and are mirrored between the two, so the pair at the top crosses.
            const double tilt = a + 90 + ((branch == 0) == even ? 20 : -20);
            const QColor color = i % 3 == 0 ? colors.dark : i % 3 == 1 ? colors.main : colors.light;
            painter.save();
            painter.translate(centre + QPointF(r * std::cos(a * M_PI / 180), r * std::sin(a * M_PI / 180)));
            painter.rotate(tilt);
            painter.fillPath(leaf, color);
            painter.restore();
        }
    }

    // 2. Bottom sparkle with its glow.
    {
        const QPainterPath sparkle = sparkleGlyph(0.11 * side).translated(centre + QPointF(0, r));
        paintWithShadow(painter, sparkle.boundingRect(), 7, withOpacity(colors.main, wreathSparkleGlowOpacity(progress)),
                        [&](QPainter &p) {
                            p.setRenderHint(QPainter::Antialiasing);
                            p.fillPath(sparkle, colors.light);
                        });
    }

    // 3. The number, on one line, shrinking to 0.3 of its size to fit.
    if (!number.isEmpty()) {
        const double fullSize = 0.36 * side;
        const double maxWidth = 0.62 * side;
        QFont font(wreathFontFamily());
        font.setWeight(QFont::Bold);
        // Measured and outlined at 1000 pixels and scaled afterwards, so the width grows in step
        // with the size and no second measuring is needed.
        font.setPixelSize(1000);
        const QFontMetricsF metrics(font);
        const double widthAt1000 = metrics.horizontalAdvance(number);
        double size = fullSize;
        // With a side of 500 the full size is 180 and the limit 310. A number 2500 wide at 1000
        // pixels would take 450, so the size drops to 310 * 1000 / 2500 = 124; the floor is 54.
        if (widthAt1000 * fullSize / 1000.0 > maxWidth)
            size = std::max(fullSize * 0.3, maxWidth * 1000.0 / widthAt1000);
        QPainterPath text;
        text.addText(0, 0, font, number);
        const double k = size / 1000.0;
        // Centred on the wreath's centre by the glyphs' own bounds.
        const QPointF middle = text.boundingRect().center();
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.scale(k, k);
        t.translate(-middle.x(), -middle.y());
        text = t.map(text);
        // Long numbers past the smallest size are cut at the square's edge.
        QPainterPath clip;
        clip.addRect(QRectF(centre.x() - maxWidth / 2, square.top(), maxWidth, side));
        // The clip is maxWidth wide and centred, so a number cut here loses both ends alike. The
        // half unit of slack spares numbers scaled to just that width a needless cut.
        if (text.boundingRect().width() > maxWidth + 0.5)
            text = text.intersected(clip);
        const QRectF box = text.boundingRect();
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0.0, colors.light);
        gradient.setColorAt(0.25, colors.main);
        gradient.setColorAt(0.5, colors.dark);
        gradient.setColorAt(0.75, colors.main);
        gradient.setColorAt(1.0, colors.light);
        paintWithShadow(painter, box, wreathNumberGlowRadius(progress), withOpacity(colors.main, 0.8), [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(text, gradient);
        });
    }

    // 4. Orbiting sparkles.
    const QPainterPath small = sparkleGlyph(0.045 * side);
    // The orbit at 0.46 of the side runs just outside the leaves, and a sparkle's outer point
    // still stays within the square.
    for (int j = 0; j < 5; ++j) {
        const OrbitingSparkle s = orbitingSparkleAt(j, progress);
        if (s.opacity <= 0)
            continue;
        const double theta = s.angleDegrees * M_PI / 180;
        painter.fillPath(small.translated(centre + QPointF(0.46 * side * std::cos(theta), 0.46 * side * std::sin(theta))),
                         withOpacity(colors.light, s.opacity));
    }
    painter.restore();
}

} // namespace jukora::media
