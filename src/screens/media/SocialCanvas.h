#pragma once

// The social-media picture: a 1080 × 1920 stage over the preset's gradient
// and grid, scaled into the format's picture. A plain value; painting has no
// side effects.

#include "MediaModel.h"

#include "model/SavedEvent.h"

#include <QImage>
#include <QPainter>

#include <optional>

namespace jukora::media {

constexpr double kStageWidth = 1080;
constexpr double kStageHeight = 1920;

// Strokes the grid: vertical lines at x = s, 2s, … < width, then horizontal
// lines at y = s, 2s, … < height, 0.5 wide. No line at 0 or at the far edges.
struct GridOverlay {
    QColor color;
    double lineSpacing = 0;
    void paint(QPainter &painter, const QSizeF &area) const;
};

// The preset's gradient, from the top-left to the bottom-right corner.
void paintPresetGradient(QPainter &painter, const QSizeF &area, const SocialPreset &preset);

// What the 1080 × 1920 column of the social picture and the story frame shows.
struct StageContent {
    SocialPreset preset;
    std::optional<SavedEvent> event;
    QString fallbackDjName;
    QImage qrImage;
    QImage bannerImage;
    bool showsWreath = false;
    QString wreathNumber;
    WreathStyle wreathStyle = WreathStyle::gold;
    double wreathProgress = 0;
    double titleFontScale = 1;
    double djNameScale = 1;
    double qrSizeScale = 1;
    bool showBanner = false;
    BannerDecoration bannerDecoration = BannerDecoration::shadow;
    QString dateText; // empty: no date line
    QString customTagline;
    bool showHashtag = false;
    QString hashtagText;
    bool showQR = true;
    bool showBadge = true;
    bool showBranding = true;
};

// The column's own measures and, for the story, the animated quantities of
// one frame. The defaults are the still social picture.
struct StageLook {
    double wreathGapBelow = 27;
    double taglineGapAbove = 21.6;
    double titleGlowRadius = 16.2;
    double djGlowRadius = 10.8;
    double bannerGlowRadius = 16;
    double titleOpacity = 1;
    double titleOffset = 0;
    double djOpacity = 1;
    double djOffset = 0;
    double bannerOpacity = 1;
    double textOpacity = 1;
    double qrScale = 1;
    double qrOpacity = 1;
    double badgeOpacity = 1;
};

// With the banner on, the wreath stands only on the story format (for the
// social picture's and the story's settings alike).
template<typename Config>
bool stageShowsWreath(const Config &config)
{
    return !config.wreathNumber.isEmpty() && !(config.showBanner && config.format != SocialFormat::story);
}

// The column's content from a canvas of the social picture or the story:
// both carry the event, the fallback name, the pictures and settings of the
// same names.
template<typename Canvas>
StageContent stageContentOf(const Canvas &canvas)
{
    const auto &config = canvas.config;
    StageContent content;
    content.preset = config.preset;
    content.event = canvas.event;
    content.fallbackDjName = canvas.fallbackDjName;
    content.qrImage = canvas.qrImage;
    content.bannerImage = canvas.bannerImage;
    content.showsWreath = stageShowsWreath(config);
    content.wreathNumber = config.wreathNumber;
    content.wreathStyle = config.wreathStyle;
    content.titleFontScale = config.titleFontScale;
    content.djNameScale = config.djNameScale;
    content.qrSizeScale = config.qrSizeScale;
    content.showBanner = config.showBanner;
    content.bannerDecoration = config.bannerDecoration;
    content.customTagline = config.customTagline;
    content.showHashtag = config.showHashtag;
    content.hashtagText = config.hashtagText;
    content.showQR = config.showQR;
    content.showBranding = config.showBranding;
    return content;
}

// Paints the column into the 1080 × 1920 stage at the painter's origin.
void paintStageColumn(QPainter &painter, const StageContent &content, const StageLook &look);

struct SocialMediaCanvasView {
    std::optional<SavedEvent> event;
    QString fallbackDjName;
    QImage qrImage;
    QImage bannerImage;
    SocialConfig config;

    // With the banner on, the wreath stands only on the story format.
    bool showsWreath() const;
    void paint(QPainter &painter, const QSizeF &picture) const;
    // The picture at the format's pixel size.
    QImage render() const;
};

} // namespace jukora::media
