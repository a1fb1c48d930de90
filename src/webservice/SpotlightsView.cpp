/*
 * Computes the beams' geometry from the clock alone: now() gives the time, frame() runs each beam
 * through shape() and packs the result for the canvas. Nothing is stored between frames, so the
 * same time and size give the same picture.
 */
#include "SpotlightsView.h"

#include <QDateTime>
#include <QVariantMap>

#include <cmath>
#include <numbers>

namespace jukora::webservice {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kReferenceDateOffset = 978307200.0;

} // namespace

// Speeds of 0.33 to 0.58 make one full sway last about 19 to 11 seconds, and the differing phases
// keep the beams out of step.
SpotlightsView::SpotlightsView(QObject *parent)
    : QObject(parent)
    , m_beams {
          {QColor::fromRgbF(0.50f, 0.15f, 0.80f), 0.08, 0.38, 0.00, 0.30},
          {QColor::fromRgbF(0.95f, 0.78f, 0.20f), 0.24, 0.52, 0.55, 0.28},
          {QColor::fromRgbF(0.75f, 0.88f, 1.00f), 0.40, 0.33, 0.20, 0.26},
          {QColor::fromRgbF(0.88f, 0.25f, 0.65f), 0.58, 0.58, 0.75, 0.28},
          {QColor::fromRgbF(1.00f, 0.52f, 0.15f), 0.74, 0.44, 0.40, 0.30},
          {QColor::fromRgbF(0.38f, 0.08f, 0.92f), 0.90, 0.48, 0.85, 0.27},
      }
{
}

SpotlightsView::BeamShape SpotlightsView::shape(const SpotlightBeam &beam, double t, double width, double height)
{
    const double sourceX = beam.anchorX * width;
    // First beam at t = 0 on 1000 x 500: the source is at 80 and the sine is 0, so farX is 80;
    // later it swings 300 either way, from -220 to 380.
    const double farX = sourceX + beam.sweep * width * std::sin(beam.speed * t + 2.0 * std::numbers::pi * beam.phase);
    // The base lies 20 below the canvas, out of sight, while the gradient ends at the visible
    // edge.
    const double farY = height + 20.0;
    const double halfBase = 0.18 * height;
    return {
        QPointF(sourceX, -10.0),
        QPointF(farX - halfBase, farY),
        QPointF(farX + halfBase, farY),
        QPointF(farX, height),
        beam.color,
    };
}

double SpotlightsView::now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

QVariantList SpotlightsView::frame(double t, double width, double height) const
{
    QVariantList list;
    for (const SpotlightBeam &beam : m_beams) {
        const BeamShape s = shape(beam, t, width, height);
        list.append(QVariantMap {
            {QStringLiteral("sx"), s.source.x()},
            {QStringLiteral("sy"), s.source.y()},
            {QStringLiteral("lx"), s.farLeft.x()},
            {QStringLiteral("ly"), s.farLeft.y()},
            {QStringLiteral("rx"), s.farRight.x()},
            {QStringLiteral("ry"), s.farRight.y()},
            {QStringLiteral("gx"), s.gradientEnd.x()},
            {QStringLiteral("gy"), s.gradientEnd.y()},
            {QStringLiteral("r"), s.color.redF()},
            {QStringLiteral("g"), s.color.greenF()},
            {QStringLiteral("b"), s.color.blueF()},
        });
    }
    return list;
}

} // namespace jukora::webservice

#include "moc_SpotlightsView.cpp"
