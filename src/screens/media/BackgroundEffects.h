#pragma once

// The animated background layers and the anniversary wreath. Every position,
// size and opacity is a pure function of the element's index, a few constants
// and `progress`, so the same progress always draws the same picture.

#include "MediaModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace jukora::media {

constexpr double kTau = 6.283185307179586;

// frac(x) = fmod(x, 1).
double frac(double x);

// One round particle or glyph: its centre, its size (radius, font size or
// shape size d) and its opacity.
struct Particle {
    QPointF centre;
    double size = 0;
    double opacity = 0;
};

constexpr int kStarCount = 90;
constexpr int kSnowflakeCount = 60;
constexpr int kGlowSymbolCount = 20;
constexpr int kFlowShapeCount = 10;

Particle starAt(int i, double progress, const QSizeF &area);
Particle snowflakeAt(int i, double progress, const QSizeF &area);
Particle glowSymbolAt(int i, double progress, const QSizeF &area);

enum class FlowKind { circle, square, rectangle };
struct FlowShape {
    QPointF centre;
    QSizeF size; // circle: diameter square; square: side; rectangle: width × height
    double opacity = 0;
    FlowKind kind = FlowKind::circle;
};
FlowShape flowShapeAt(int i, double progress, const QSizeF &area, GeometricFlowShape shape);

// The glyphs of the symbol layer, in order.
const QStringList &glowSymbolGlyphs();

// Draws the effect over the whole area; `none` draws nothing.
void paintBackgroundEffect(QPainter &painter, const QSizeF &area, BackgroundEffect effect, double progress,
                           const QColor &accent, GeometricFlowShape shape);

// ---- Wreath ---------------------------------------------------------------

struct OrbitingSparkle {
    double angleDegrees = 0; // 0 points right, turning clockwise on screen
    double opacity = 0;
};
OrbitingSparkle orbitingSparkleAt(int j, double progress);

// Opacity of the bottom sparkle's glow and radius of the number's glow.
double wreathSparkleGlowOpacity(double progress);
double wreathNumberGlowRadius(double progress);

// The square the wreath is drawn in: the largest one centred in `area`.
QRectF wreathSquare(const QRectF &area);

// A leaf and a four-pointed sparkle as paths of height `size` centred on 0, 0.
QPainterPath leafGlyph(double size);
QPainterPath sparkleGlyph(double size);

// The number inside the laurel, in the largest centred square of `area`.
void paintWreath(QPainter &painter, const QRectF &area, const QString &number, double progress, WreathStyle style);

} // namespace jukora::media
