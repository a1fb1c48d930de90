/*
 * Draws one frame of the animated story for a given progress through its duration. storyMotion
 * turns that progress into a StageLook, and the column painter shared with the social picture does
 * the rest. A frame has two layers: a backdrop that does not depend on progress, and everything
 * drawn over it. AnimatedStoryCanvasView::paint draws both, while StoryFrameRenderer copies a
 * backdrop kept by StoryBackdrop and draws only the upper layer. Both routes must keep the same
 * order and painter setup to give the same picture.
 */
#include "StoryCanvas.h"

#include "BackgroundEffects.h"
#include "CanvasKit.h"
#include "MappedMemory.h"

#include <QRadialGradient>

#include <cmath>
#include <cstring>

namespace jukora::media {

namespace {

constexpr ChoiceCase<StoryAnimationStyle> kStoryStyles[] = {
    {StoryAnimationStyle::pulse, u"Puls", "anim_style_pulse_desc"},
    {StoryAnimationStyle::floating, u"Float", "anim_style_float_desc"},
    {StoryAnimationStyle::intro, u"Intro", "anim_style_intro_desc"},
};

// Pulse rate times duration is the number of full cycles in the story. A rate of 0.5 over a
// duration of 10 gives 5 cycles, so progress 0.1 stands at half a cycle. When the product is
// whole, the sine ends where it began and the story loops without a jump.
double storyPhase(const AnimatedStoryConfig &config, double progress)
{
    return 2 * M_PI * config.pulseRate * config.duration * progress;
}

} // namespace

std::span<const ChoiceCase<StoryAnimationStyle>> choiceCases(StoryAnimationStyle) { return kStoryStyles; }

int AnimatedStoryConfig::frameCount() const
{
    // Thirty frames per unit of duration, with a part frame dropped: 2.55 gives 76.5 and so 76. A
    // negative duration gives 0.
    return std::max(0, int(duration * 30));
}

// Rises from 0 at progress a to 1 at a + d, fast at first and then slowing, and holds those values
// outside that span. With a = 0.05 and d = 0.22, progress 0.16 is halfway: 1 - 0.5³ = 0.875. d
// must be above 0, as it is the divisor.
double entryCurve(double progress, double a, double d)
{
    const double c = std::clamp((progress - a) / d, 0.0, 1.0);
    return 1 - std::pow(1 - c, 3);
}

StageLook storyMotion(const AnimatedStoryConfig &config, double progress)
{
    StageLook look;
    look.wreathGapBelow = 17.28;
    look.taglineGapAbove = 27;
    const double phi = storyPhase(config, progress);
    switch (config.animationStyle) {
    case StoryAnimationStyle::pulse:
        // The sine is shifted into 0 to 1, so a glow radius never goes negative. The title's
        // starts at 9 and swings between 0 and 18.
        look.titleGlowRadius = 18 * (0.5 + 0.5 * std::sin(phi));
        look.djGlowRadius = 10.8 * (0.5 + 0.5 * std::sin(phi));
        look.bannerGlowRadius = 14.4 * (0.5 + 0.5 * std::sin(phi));
        // Half the phase makes the code swing once for every two glow cycles, between 0.98 and
        // 1.02.
        look.qrScale = 1 + 0.02 * std::sin(phi / 2);
        break;
    case StoryAnimationStyle::floating:
        look.titleGlowRadius = 10;
        look.djGlowRadius = 6;
        look.bannerGlowRadius = 8;
        look.titleOffset = 6 * std::sin(phi);
        // A third of a cycle ahead of the title, so the two lines do not move in step: at progress
        // 0 the title is at 0 and this line about 3.46 lower.
        look.djOffset = 4 * std::sin(phi + 2 * M_PI / 3);
        break;
    case StoryAnimationStyle::intro:
        look.titleGlowRadius = 10;
        look.djGlowRadius = 6;
        look.bannerGlowRadius = 8;
        // The entries overlap, starting with the banner at 0, then the title, DJ name, text and
        // code, and ending with the badge at 0.72. The badge is done at 0.90, so the last tenth
        // shows the finished picture at rest.
        look.titleOpacity = entryCurve(progress, 0.05, 0.22);
        // Tied to the opacity so that rise and fade end together: the title starts 25 units low,
        // and at opacity 0.875 is 3.125 low.
        look.titleOffset = 25 * (1 - look.titleOpacity);
        look.djOpacity = entryCurve(progress, 0.22, 0.22);
        look.djOffset = 20 * (1 - look.djOpacity);
        look.bannerOpacity = entryCurve(progress, 0, 0.22);
        look.textOpacity = entryCurve(progress, 0.38, 0.22);
        look.qrOpacity = entryCurve(progress, 0.55, 0.25);
        look.qrScale = 0.85 + 0.15 * look.qrOpacity;
        look.badgeOpacity = entryCurve(progress, 0.72, 0.18);
        break;
    }
    return look;
}

double storyGlowOpacity(const AnimatedStoryConfig &config, double progress)
{
    if (config.animationStyle != StoryAnimationStyle::pulse)
        return 0;
    // The quarter-cycle shift starts the glow at its brightest, 0.18, from where it falls to 0.02.
    // It stays above 0, so for this style the glow is drawn on every frame.
    return 0.1 + 0.08 * std::sin(storyPhase(config, progress) + M_PI / 2);
}

bool AnimatedStoryCanvasView::showsWreath() const
{
    return stageShowsWreath(config);
}

void AnimatedStoryCanvasView::paint(QPainter &painter, const QSizeF &frame) const
{
    painter.save();
    beginFrame(painter, frame);
    paintBackdrop(painter, frame);
    paintOverBackdrop(painter, frame);
    painter.restore();
}

void AnimatedStoryCanvasView::beginFrame(QPainter &painter, const QSizeF &frame)
{
    // Clip and hints stay on the painter afterwards; a caller that goes on using it must save and
    // restore around this call, as paint does.
    painter.setClipRect(QRectF(QPointF(0, 0), frame), Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

// StoryBackdrop reuses this layer for as long as size and preset stay the same. Anything drawn
// here that depended on progress or another setting would freeze at its first state.
void AnimatedStoryCanvasView::paintBackdrop(QPainter &painter, const QSizeF &frame) const
{
    paintPresetGradient(painter, frame, config.preset);
}

void AnimatedStoryCanvasView::paintOverBackdrop(QPainter &painter, const QSizeF &frame) const
{
    const QColor accent = config.preset.accentColor;
    // The order is the stacking: effect, grid, glow, then the column on top.
    paintBackgroundEffect(painter, frame, config.backgroundEffect, progress, accent, config.geometricFlowShape);
    if (config.preset.showGrid)
        GridOverlay {withOpacity(accent, 0.15), 0.08 * frame.width()}.paint(painter, frame);
    if (const double glow = storyGlowOpacity(config, progress); glow > 0) {
        const QPointF centre(frame.width() / 2, frame.height() / 2);
        // A 1080 × 1920 frame gets a radius of 756, so the filled area runs from y = 204 to 1716
        // and is cut off at both sides.
        const double radius = 0.7 * frame.width();
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, withOpacity(accent, glow));
        gradient.setColorAt(1, withOpacity(accent, 0));
        // Beyond its radius the glow is fully transparent: only its circle's square is filled.
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.fillRect(circle.intersected(QRectF(QPointF(0, 0), frame)), gradient);
    }

    StageContent content = stageContentOf(*this);
    content.wreathProgress = progress;
    content.showBadge = true; // the call to action stands on every frame
    const StageLook look = storyMotion(config, progress);
    paintScaledStage(painter, frame, QSizeF(kStageWidth, kStageHeight),
                     [&](QPainter &p) { paintStageColumn(p, content, look); });
}

QImage AnimatedStoryCanvasView::render() const
{
    QImage image;
    renderInto(image);
    return image;
}

void AnimatedStoryCanvasView::renderInto(QImage &target) const
{
    const QSize size = pixelSize(config.format);
    // A fitting target is reused, so drawing many frames into one image does not allocate each
    // time.
    if (target.size() != size || target.format() != QImage::Format_ARGB32_Premultiplied)
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QPainter painter(&target);
    paint(painter, QSizeF(size));
}

std::shared_ptr<const QImage> StoryBackdrop::forView(const AnimatedStoryCanvasView &view, QSize size)
{
    // Held while painting too, so renderers asking at the same moment wait for one backdrop
    // instead of each making their own.
    std::lock_guard lock(m_mutex);
    if (!m_image || m_image->size() != size || m_preset != view.config.preset) {
        // The old picture goes once no renderer draws over it any more.
        m_image.reset();
        QImage backdrop = mappedImage(size, QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is moved into the shared pointer.
            QPainter painter(&backdrop);
            AnimatedStoryCanvasView::beginFrame(painter, QSizeF(size));
            view.paintBackdrop(painter, QSizeF(size));
        }
        m_image = std::make_shared<const QImage>(std::move(backdrop));
        m_preset = view.config.preset;
    }
    // The caller shares ownership, so its backdrop stays valid even if another size or preset
    // replaces the kept one meanwhile.
    return m_image;
}

void StoryFrameRenderer::render(const AnimatedStoryCanvasView &view, QImage &target)
{
    const QSize size = pixelSize(view.config.format);
    const std::shared_ptr<const QImage> backdrop = m_backdrop->forView(view, size);
    if (target.size() != size || target.format() != backdrop->format())
        target = mappedImage(size, backdrop->format());
    // Overwrites the whole previous frame, so no clearing is needed. The plain byte copy relies on
    // both images having the same size, format and row length, which is why the target is replaced
    // above when it does not match.
    std::memcpy(target.bits(), backdrop->constBits(), size_t(backdrop->sizeInBytes()));
    QPainter painter(&target);
    // The copied pixels bring no painter state along, so clip and hints are set again for the
    // upper layer.
    AnimatedStoryCanvasView::beginFrame(painter, QSizeF(size));
    view.paintOverBackdrop(painter, QSizeF(size));
}

} // namespace jukora::media
