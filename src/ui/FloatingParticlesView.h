#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace jukora::ui {

// The splash's layer of soft dots that drift up from the lower part of the
// window and sink back, each at its own pace. Made once, when the layer first
// appears; a later resize leaves them where they are.
class FloatingParticlesView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FloatingParticlesViewModel)
    Q_PROPERTY(QColor brandPurple READ brandPurple WRITE setBrandPurple NOTIFY colorsChanged)
    Q_PROPERTY(QColor brandGold READ brandGold WRITE setBrandGold NOTIFY colorsChanged)
    /// The particles, as maps with x, y, size, color, duration, targetY, floatToY, opacity.
    Q_PROPERTY(QVariantList particles READ particlesValue NOTIFY particlesChanged)

public:
    struct Particle {
        QUuid id;
        double x = 0;
        double y = 0;
        double size = 0;
        QColor color;
        double duration = 0;
        double targetY = 0;  // first height of the float movement
        double floatToY = 0; // the height it floats to and back from
        double opacity = 0;
    };

    static constexpr int kParticleCount = 14;

    // random(low, high): a uniform value of the closed range; tests inject their own.
    using Random = std::function<double(double, double)>;
    explicit FloatingParticlesView(QObject *parent = nullptr);
    explicit FloatingParticlesView(Random random, QObject *parent = nullptr);

    QColor brandPurple() const { return m_purple; }
    QColor brandGold() const { return m_gold; }
    void setBrandPurple(const QColor &value);
    void setBrandGold(const QColor &value);
    const QList<Particle> &particles() const { return m_particles; }

    // Fills particles for a layer of this size; does nothing once made.
    Q_INVOKABLE void generateParticles(double width, double height);

Q_SIGNALS:
    void colorsChanged();
    void particlesChanged();

private:
    QVariantList particlesValue() const;

    Random m_random;
    QColor m_purple;
    QColor m_gold;
    QList<Particle> m_particles;
};

} // namespace jukora::ui
