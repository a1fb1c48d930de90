#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace jukora::webservice {

// The animated background of the sign-in screen: six coloured light beams
// that hang from above the top edge and sway slowly. SpotlightsView.qml draws
// them on a canvas once per frame from the geometry computed here.
class SpotlightsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SpotlightsViewModel)

public:
    struct SpotlightBeam {
        QColor color;
        double anchorX = 0;  // source position, fraction of the width
        double speed = 0;    // sway, radians per second
        double phase = 0;    // start of the sway, fraction of a turn
        double sweep = 0;    // sway of the far end, fraction of the width
    };

    // One beam in one frame: a triangle from the source to the far edge, filled
    // with a gradient from the source to the far end's centre.
    struct BeamShape {
        QPointF source;
        QPointF farLeft;
        QPointF farRight;
        QPointF gradientEnd;
        QColor color;
    };

    explicit SpotlightsView(QObject *parent = nullptr);

    const QList<SpotlightBeam> &beams() const { return m_beams; }

    // Geometry of a beam at time t (seconds since 2001-01-01 UTC) on a canvas
    // of the given size.
    static BeamShape shape(const SpotlightBeam &beam, double t, double width, double height);

    // Seconds since 2001-01-01 UTC now.
    Q_INVOKABLE static double now();
    // Every beam's shape as maps for the canvas: sx, sy, lx, ly, rx, ry, gx, gy,
    // and the colour as r, g, b (0…1).
    Q_INVOKABLE QVariantList frame(double t, double width, double height) const;

private:
    QList<SpotlightBeam> m_beams;
};

} // namespace jukora::webservice
