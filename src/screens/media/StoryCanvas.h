#pragma once

// The animated story: its settings record and one frame at a progress
// between 0 and 1. A frame is a pure function of its inputs: no clock, no
// random source, so any frame can be drawn at any time, on any thread.

#include "MediaModel.h"
#include "SocialCanvas.h"

#include "model/SavedEvent.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <mutex>
#include <optional>

namespace jukora::media {

enum class StoryAnimationStyle { pulse, floating, intro };
std::span<const ChoiceCase<StoryAnimationStyle>> choiceCases(StoryAnimationStyle);

struct AnimatedStoryConfig {
    SocialFormat format = SocialFormat::story;
    SocialPreset preset = SocialPreset::all().first();
    StoryAnimationStyle animationStyle = StoryAnimationStyle::pulse;
    double duration = 10;
    bool showQR = true;
    bool showBranding = true;
    bool showBanner = false;
    BannerDecoration bannerDecoration = BannerDecoration::shadow;
    QString customTagline;
    bool showHashtag = false;
    QString hashtagText = QStringLiteral("#Jukora");
    double pulseRate = 0.5;
    BackgroundEffect backgroundEffect = BackgroundEffect::none;
    GeometricFlowShape geometricFlowShape = GeometricFlowShape::circles;
    QString wreathNumber;
    WreathStyle wreathStyle = WreathStyle::gold;
    double titleFontScale = 1.0;
    double djNameScale = 1.0;
    double qrSizeScale = 1.0;

    bool operator==(const AnimatedStoryConfig &) const = default;

    // duration × 30, truncated.
    int frameCount() const;
};

// The cubic ease-out of an element entering at progress `a` over a share `d`.
double entryCurve(double progress, double a, double d);

// The animated quantities of one frame, with the story column's own measures.
StageLook storyMotion(const AnimatedStoryConfig &config, double progress);
// Opacity of the pulse style's glow layer; 0 in the other styles.
double storyGlowOpacity(const AnimatedStoryConfig &config, double progress);

struct AnimatedStoryCanvasView {
    std::optional<SavedEvent> event;
    QString fallbackDjName;
    QImage qrImage;
    QImage bannerImage;
    AnimatedStoryConfig config;
    double progress = 0;

    bool showsWreath() const;
    void paint(QPainter &painter, const QSizeF &frame) const;
    // The frame at the format's pixel size, into `target` when it has that
    // size already (the export reuses one picture per worker).
    QImage render() const;
    void renderInto(QImage &target) const;

    // A frame in two layers: the backdrop (the preset's gradient, the same on
    // every frame) and everything over it. `beginFrame` sets up the painter
    // for both; paint() draws them in turn.
    static void beginFrame(QPainter &painter, const QSizeF &frame);
    void paintBackdrop(QPainter &painter, const QSizeF &frame) const;
    void paintOverBackdrop(QPainter &painter, const QSizeF &frame) const;
};

// The backdrop of the frames (the preset's gradient at the format's pixel
// size, the same on every frame), drawn once and shared by the threads that
// render frames: a picture of 8 MB at 1080 × 1920 per render worker otherwise.
// Drawn anew when the preset or the size changes; a worker that still draws
// over the previous one keeps it until its frame is done.
class StoryBackdrop {
public:
    std::shared_ptr<const QImage> forView(const AnimatedStoryCanvasView &view, QSize size);

private:
    std::mutex m_mutex;
    std::shared_ptr<const QImage> m_image;
    SocialPreset m_preset;
};

// Renders frames at the format's pixel size, pixel for pixel as render()
// does, over the backdrop it shares with the other renderers of an export
// (or one of its own). One per thread.
class StoryFrameRenderer {
public:
    explicit StoryFrameRenderer(std::shared_ptr<StoryBackdrop> backdrop = std::make_shared<StoryBackdrop>())
        : m_backdrop(std::move(backdrop))
    {
    }
    void render(const AnimatedStoryCanvasView &view, QImage &target);

private:
    std::shared_ptr<StoryBackdrop> m_backdrop;
};

} // namespace jukora::media
