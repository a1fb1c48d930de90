/*
 * Makes a fixed number of randomly placed dots once and hands them to QML as a list of maps. Every
 * random value comes from one injected function, so a predictable function gives a repeatable
 * layout. Each dot copies its colour while it is made, so the brand colours must be set before
 * generateParticles() to show in the dots.
 */
#include "FloatingParticlesView.h"

#include "ui/Brand.h"

#include <QRandomGenerator>
#include <QVariantMap>

namespace jukora::ui {

namespace {

double systemRandom(double low, double high)
{
    // An empty or reversed range gives low, as for x when the width is 0.
    if (high <= low)
        return low;
    // Closed range: scale 0..1 inclusive.
    return low + (high - low) * (double(QRandomGenerator::system()->generate()) / double(UINT32_MAX));
}

} // namespace

FloatingParticlesView::FloatingParticlesView(QObject *parent)
    : FloatingParticlesView(systemRandom, parent)
{
}

FloatingParticlesView::FloatingParticlesView(Random random, QObject *parent)
    : QObject(parent)
    , m_random(std::move(random))
    , m_purple(brand::purple())
    , m_gold(brand::gold())
{
}

void FloatingParticlesView::setBrandPurple(const QColor &value)
{
    if (m_purple == value)
        return;
    m_purple = value;
    Q_EMIT colorsChanged();
}

void FloatingParticlesView::setBrandGold(const QColor &value)
{
    if (m_gold == value)
        return;
    m_gold = value;
    Q_EMIT colorsChanged();
}

void FloatingParticlesView::generateParticles(double width, double height)
{
    if (!m_particles.isEmpty())
        return;
    QList<Particle> made;
    for (int i = 0; i < kParticleCount; ++i) {
        Particle p;
        // The order of these draws matters to an injected function that returns a prepared
        // sequence.
        p.color = m_random(0, 1) < 0.5 ? m_purple : m_gold;
        p.size = m_random(2, 6);
        p.x = m_random(0, width);
        // A height of 600 gives a start between 180 and 600, the lower 70 percent.
        p.y = m_random(0.3 * height, height);
        p.duration = m_random(3, 6);
        p.targetY = m_random(0.3 * height, height);
        p.opacity = m_random(0.15, 0.45);
        p.id = QUuid::createUuid();
        // With a height of 600 this lies between -20 and 240, so a dot can float past the top
        // edge.
        p.floatToY = m_random(-20, 0.4 * height);
        made.append(p);
    }
    m_particles = made;
    Q_EMIT particlesChanged();
}

QVariantList FloatingParticlesView::particlesValue() const
{
    QVariantList out;
    for (const Particle &p : m_particles) {
        // These keys are what QML reads; the id is left out.
        out.append(QVariantMap {{QStringLiteral("x"), p.x},
                                {QStringLiteral("y"), p.y},
                                {QStringLiteral("size"), p.size},
                                {QStringLiteral("color"), p.color},
                                {QStringLiteral("duration"), p.duration},
                                {QStringLiteral("targetY"), p.targetY},
                                {QStringLiteral("floatToY"), p.floatToY},
                                {QStringLiteral("opacity"), p.opacity}});
    }
    return out;
}

} // namespace jukora::ui

#include "moc_FloatingParticlesView.cpp"
