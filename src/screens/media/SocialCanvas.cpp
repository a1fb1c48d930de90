/*
 * Paints the social picture and the content column it shares with the story.
 * SocialMediaCanvasView::paint clips to the picture, lays down the gradient and optional grid in
 * picture units, and then has paintScaledStage fit a fixed 1080 × 1920 stage into the picture. On
 * that stage paintStageColumn first gathers rows, pairing each drawn row's height with a closure
 * that draws it, and hands the finished list to paintColumn. Optional elements that are switched
 * off or empty add no row. render() runs the same paint over a fresh image of the format's pixel
 * size.
 */
#include "SocialCanvas.h"

#include "BackgroundEffects.h"
#include "CanvasKit.h"

#include "model/LocalizedString.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace jukora::media {

void GridOverlay::paint(QPainter &painter, const QSizeF &area) const
{
    // The loops advance by the spacing, so zero or a negative value would never reach the far
    // edge. The field's default of 0 therefore draws nothing.
    if (lineSpacing <= 0)
        return;
    painter.save();
    painter.setPen(QPen(color, 0.5));
    // With a width of 1080 and the spacing of 0.08 × width used below, lines stand at 86.4, 172.8
    // and so on up to 1036.8, twelve in all.
    for (double x = lineSpacing; x < area.width(); x += lineSpacing)
        painter.drawLine(QPointF(x, 0), QPointF(x, area.height()));
    for (double y = lineSpacing; y < area.height(); y += lineSpacing)
        painter.drawLine(QPointF(0, y), QPointF(area.width(), y));
    painter.restore();
}

void paintPresetGradient(QPainter &painter, const QSizeF &area, const SocialPreset &preset)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(area.width(), area.height()));
    gradient.setColorAt(0, preset.topColor);
    gradient.setColorAt(1, preset.bottomColor);
    painter.fillRect(QRectF(QPointF(0, 0), area), gradient);
}

// Sizes here are in stage units, whatever the output format. Text is laid out while the rows are
// being gathered, because a row's height must be known before the column can be placed. StageLook
// changes opacities, offsets, glow and scale, but of the row spacing only the two gaps it carries,
// so an animation does not shift neighbouring rows.
void paintStageColumn(QPainter &painter, const StageContent &content, const StageLook &look)
{
    const SocialPreset &preset = content.preset;
    const QColor text = preset.textColor;
    const QColor accent = preset.accentColor;
    // A preset without the glow effect gets a transparent shadow colour, so the title and DJ rows
    // need no second drawing path.
    const auto glow = [&](double opacity) {
        return preset.glowEffect ? withOpacity(accent, opacity) : QColor(Qt::transparent);
    };
    // An element drawn at an opacity, moved down by an offset.
    const auto faded = [](QPainter &p, double opacity, double offset, const std::function<void()> &draw) {
        // Only the drawing is skipped at zero opacity. The row keeps its height, so an element
        // that has yet to appear already holds its place.
        if (opacity <= 0)
            return;
        // Multiplies into the painter's present opacity instead of replacing it, so a fade set
        // further out still counts.
        p.setOpacity(p.opacity() * std::min(opacity, 1.0));
        p.translate(0, offset);
        draw();
    };

    QList<ColumnItem> rows;
    rows << ColumnItem::gap(153.6);
    if (content.showsWreath) {
        // The wreath is a 432 square centred in the row; 216 is half its side.
        rows << ColumnItem {432, -1, [&content](QPainter &p, const QRectF &r) {
                                paintWreath(p, QRectF(r.center().x() - 216, r.top(), 432, 432), content.wreathNumber,
                                            content.wreathProgress, content.wreathStyle);
                            }};
        rows << ColumnItem::space(look.wreathGapBelow);
    }
    {
        const QString title = content.event ? content.event->eventName : QStringLiteral("Event-Name");
        // The inset of 86.4 on both sides leaves 1080 - 172.8 = 907.2 for the title. The closure
        // insets its row by the same amount, so the block is drawn in the width it was measured
        // for; change both together.
        const TextBlock block = layoutText(title, {102.6 * content.titleFontScale, QFont::Black}, kStageWidth - 2 * 86.4, 3, 0.5);
        // Captured by value because the block goes out of scope before the rows are painted.
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                faded(p, look.titleOpacity, look.titleOffset, [&] {
                                    const QRectF area = r.adjusted(86.4, 0, -86.4, 0);
                                    paintWithShadow(p, area, look.titleGlowRadius, glow(0.6), [&](QPainter &q) {
                                        drawTextBlock(q, block, area, Qt::AlignHCenter, text);
                                    });
                                });
                            }};
    }
    const QString djName = storyCanvasDjName(content.event, content.fallbackDjName);
    // An empty name drops both the line and the space above it, so no hole is left in the column.
    if (!djName.isEmpty()) {
        const QString line = djNameLine(djName);
        const TextBlock block = layoutText(line, {51.84 * content.djNameScale, QFont::DemiBold}, kStageWidth);
        rows << ColumnItem::space(21.6);
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                faded(p, look.djOpacity, look.djOffset, [&] {
                                    paintWithShadow(p, r, look.djGlowRadius, glow(0.5), [&](QPainter &q) {
                                        drawTextBlock(q, block, r, Qt::AlignHCenter, accent);
                                    });
                                });
                            }};
    }
    if (content.showBanner && !content.bannerImage.isNull()) {
        // The banner is as wide as the title's text area, and its height follows from the 0.3
        // ratio: 907.2 × 0.3 = 272.16.
        const double bw = 907.2, bh = bw * 0.3;
        BannerLook banner;
        banner.decoration = content.bannerDecoration;
        banner.accent = accent;
        banner.glowRadius = look.bannerGlowRadius;
        rows << ColumnItem::space(43.2);
        rows << ColumnItem {bh, -1, [=, &content](QPainter &p, const QRectF &r) {
                                faded(p, look.bannerOpacity, 0, [&] {
                                    paintBanner(p, QRectF(r.center().x() - bw / 2, r.top(), bw, bh), content.bannerImage, banner);
                                });
                            }};
    }
    // Builds one centred line of plain text with its space above, for the date, tagline and
    // hashtag. The inset narrows both the measuring width and the drawing area. The inner closure
    // copies what it needs, since the block and the arguments are gone once this helper returns.
    const auto textRow = [&](const QString &value, const TextStyle &style, double inset, double above, QColor color,
                             double opacity) {
        const TextBlock block = layoutText(value, style, kStageWidth - 2 * inset);
        rows << ColumnItem::space(above);
        rows << ColumnItem {block.height(), -1, [=](QPainter &p, const QRectF &r) {
                                faded(p, opacity, 0, [&] {
                                    drawTextBlock(p, block, r.adjusted(inset, 0, -inset, 0), Qt::AlignHCenter, color);
                                });
                            }};
    };
    // stageContentOf leaves the date text empty, so it appears only when the caller fills it in.
    // Its opacity is fixed at 1, while the tagline and hashtag follow the look's text opacity.
    if (!content.dateText.isEmpty())
        textRow(content.dateText, {36.72, QFont::Normal}, 86.4, 21.6, withOpacity(text, 0.7), 1);
    if (!content.customTagline.isEmpty())
        textRow(content.customTagline, {38.88, QFont::Medium}, 108, look.taglineGapAbove, withOpacity(text, 0.8),
                look.textOpacity);
    if (content.showHashtag && !content.hashtagText.isEmpty())
        textRow(content.hashtagText, {32.4, QFont::Normal}, 86.4, 16.2, withOpacity(accent, 0.85), look.textOpacity);
    rows << ColumnItem::gap(76.8);
    if (content.showQR && !content.qrImage.isNull()) {
        // Only the code grows with the scale; the 19.44 padding on each side stays. Scale 1 gives
        // 345.6 + 38.88 = 384.48, scale 1.5 gives 557.28.
        const double card = 345.6 * content.qrSizeScale + 2 * 19.44;
        rows << ColumnItem {card, -1, [=, &content](QPainter &p, const QRectF &r) {
                                faded(p, look.qrOpacity, 0, [&] {
                                    const QPointF centre(r.center().x(), r.top() + card / 2);
                                    // The origin moves to the card's centre before scaling, so the
                                    // card grows and shrinks around its middle. The row height
                                    // ignores this scale: at 1.02 the card reaches about 3.8 units
                                    // past its row on each side, and nothing else moves.
                                    p.translate(centre);
                                    p.scale(look.qrScale, look.qrScale);
                                    paintQRCard(p, QRectF(-card / 2, -card / 2, card, card), content.qrImage, 19.44, 21.6,
                                                withOpacity(accent, 0.4), 2);
                                });
                            }};
    }
    if (content.showBadge) {
        const TextBlock block = layoutText(localizedString(QStringLiteral("media_request_badge")), {32.4, QFont::DemiBold},
                                           kStageWidth - 2 * 43.2 - 2 * 86.4);
        // The capsule hugs the first line's measured width plus 43.2 on each side. The text limit
        // of 820.8 keeps a fitting line's capsule within 907.2. value(0) yields 0 when there is no
        // line.
        const double capsuleWidth = block.widths.value(0) + 2 * 43.2;
        const double capsuleHeight = block.height() + 2 * 16.2;
        rows << ColumnItem::space(27);
        rows << ColumnItem {capsuleHeight, -1, [=](QPainter &p, const QRectF &r) {
                                faded(p, look.badgeOpacity, 0, [&] {
                                    const QRectF capsule(r.center().x() - capsuleWidth / 2, r.top(), capsuleWidth, capsuleHeight);
                                    QPainterPath shape;
                                    // A corner radius of half the height makes the ends
                                    // semicircles.
                                    shape.addRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
                                    p.setRenderHint(QPainter::Antialiasing);
                                    p.fillPath(shape, withOpacity(accent, 0.25));
                                    p.setPen(QPen(withOpacity(accent, 0.5), 1));
                                    p.drawPath(shape);
                                    drawTextBlock(p, block, capsule.adjusted(43.2, 16.2, -43.2, -16.2), Qt::AlignHCenter, text);
                                });
                            }};
    }
    rows << ColumnItem::gap(96);
    if (content.showBranding) {
        const BrandingLook branding {23.76, text, 0.4, accent, 0.8};
        rows << ColumnItem {brandingLineHeight(branding), -1, [=](QPainter &p, const QRectF &r) {
                                paintBrandingLine(p, r.center().x(), r.top(), branding);
                            }};
        rows << ColumnItem::space(57.6);
    } else {
        // Keeps the same 57.6 measure at the bottom when the branding line is off.
        rows << ColumnItem::gap(57.6);
    }
    // The rows must be painted before this function returns: some closures refer to content, and
    // the glow helper refers to the local accent colour.
    paintColumn(painter, QRectF(0, 0, kStageWidth, kStageHeight), rows);
}

bool SocialMediaCanvasView::showsWreath() const
{
    return stageShowsWreath(config);
}

void SocialMediaCanvasView::paint(QPainter &painter, const QSizeF &picture) const
{
    painter.save();
    // Intersecting keeps a clip the caller has already set; the closing restore() brings that clip
    // back.
    painter.setClipRect(QRectF(QPointF(0, 0), picture), Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paintPresetGradient(painter, picture, config.preset);
    // The grid is drawn outside the scaled stage, so its spacing follows the picture's real width
    // rather than stage units.
    if (config.preset.showGrid)
        GridOverlay {withOpacity(config.preset.accentColor, 0.15), 0.08 * picture.width()}.paint(painter, picture);

    // stageContentOf does not carry over the date or the badge switch. Both are set afterwards,
    // otherwise the date would be missing and the badge would show regardless of the setting.
    StageContent content = stageContentOf(*this);
    content.dateText = config.showDate ? formattedEventDate(event) : QString();
    content.showBadge = config.showVotingBadge;
    paintScaledStage(painter, picture, QSizeF(kStageWidth, kStageHeight),
                     [&](QPainter &p) { paintStageColumn(p, content, StageLook {}); });
    painter.restore();
}

QImage SocialMediaCanvasView::render() const
{
    const QSize size = pixelSize(config.format);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    painter.end();
    return image;
}

} // namespace jukora::media
