#pragma once

// The drawing pieces the poster, the social picture and the story frame share.
// Every piece draws with the painter's current transform, so the same calls
// serve the scaled preview, PNG export at any scale and printing. Nothing here
// reads a clock or a random source.

#include "MediaModel.h"

#include "model/SavedEvent.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

namespace jukora::media {

// The text face of the canvases (Debian's fonts-inter) and the heavy serif of
// the wreath number.
QString canvasFontFamily();
QString wreathFontFamily();

// ---- Layout ---------------------------------------------------------------

// Shares `freeHeight` equally among flexible gaps, none below its minimum: a
// gap whose share would be smaller keeps its minimum and the others share the
// rest. When even the minimums do not fit, every gap keeps its minimum.
QList<double> shareGaps(double freeHeight, const QList<double> &minimums);

// One child of a vertical column: a fixed height with an optional painter
// (given the child's rectangle), or a flexible gap with its minimum.
struct ColumnItem {
    double height = 0;
    double gapMinimum = -1;
    std::function<void(QPainter &, const QRectF &)> paint;

    static ColumnItem gap(double minimum) { return {0, minimum, {}}; }
    static ColumnItem space(double height) { return {height, -1, {}}; }
    bool isGap() const { return gapMinimum >= 0; }
};

// Lays the children out top to bottom in `column` (full width each) and paints
// them. Children that need more than the column's height are drawn scaled down
// as a whole, centred, so nothing is cut off.
void paintColumn(QPainter &painter, const QRectF &column, const QList<ColumnItem> &items);

// Scales a stage of `stage` points uniformly by min(w / stage w, h / stage h)
// about its centre into an output of `output`, and paints it there.
void paintScaledStage(QPainter &painter, const QSizeF &output, const QSizeF &stage,
                      const std::function<void(QPainter &)> &paintStage);

// The displayed size of a picture of `content` fitted into an area with at
// least `margin` free on each side of the limiting direction.
QSizeF previewSize(const QSizeF &area, const QSizeF &content, double margin);

// ---- Text -----------------------------------------------------------------

struct TextStyle {
    TextStyle(double size = 12, QFont::Weight weight = QFont::Normal, QString family = QString())
        : size(size), weight(weight), family(std::move(family))
    {
    }
    double size;
    QFont::Weight weight;
    QString family; // the canvas face when empty
};

// Text broken into lines for a width: at most `maxLines` lines (0: no limit),
// shrinking down to `minScale` of the size before the last line is elided.
struct TextBlock {
    QStringList lines;
    QList<double> widths;
    TextStyle style;   // with the size finally used
    double lineHeight = 0;
    double height() const { return lineHeight * lines.size(); }
};
TextBlock layoutText(const QString &text, const TextStyle &style, double width, int maxLines = 0,
                     double minScale = 1.0);
// Draws the block's lines in `area` (top aligned), each line placed by `align`.
void drawTextBlock(QPainter &painter, const TextBlock &block, const QRectF &area, Qt::Alignment align,
                   const QColor &color);
// The advance width of one line of text.
double textWidth(const QString &text, const TextStyle &style);

// ---- Effects --------------------------------------------------------------

// Draws a soft shadow of what `draw` paints inside `bounds`: its coverage in
// `color`, blurred with `radius`, moved by `offset`. Only the bounds (with room
// for the blur) are rendered and blurred.
void paintShadow(QPainter &painter, const QRectF &bounds, double radius, const QColor &color,
                 const std::function<void(QPainter &)> &draw, QPointF offset = {});
// The shadow, then the element itself.
void paintWithShadow(QPainter &painter, const QRectF &bounds, double radius, const QColor &color,
                     const std::function<void(QPainter &)> &draw, QPointF offset = {});

QColor withOpacity(QColor color, double opacity);

// ---- Shared elements ------------------------------------------------------

// How one canvas draws the event banner and its decoration.
struct BannerLook {
    double heightRatio = 0.3;
    double cornerRatio = 0.04;
    BannerDecoration decoration = BannerDecoration::none;
    QColor accent;
    double glowOpacity = 0.7;
    double glowRadius = 16;
    double shadowOpacity = 0.45;
    double shadowRadius = 10;
    double shadowOffsetY = 5;
};
// The banner scaled to fill `rect`, clipped to its rounded shape, decorated.
void paintBanner(QPainter &painter, const QRectF &rect, const QImage &banner, const BannerLook &look);

// The QR code on a white rounded card: the image fitted, with hard module
// edges, into the card less `inset` on every side; an optional outline.
void paintQRCard(QPainter &painter, const QRectF &card, const QImage &qr, double inset, double cornerRadius,
                 const QColor &outline = QColor(), double outlineWidth = 0);

// The "Powered by" row, two texts 3 apart, centred on `centreX`, top at `top`.
struct BrandingLook {
    double size = 23.76;
    QColor text;
    double textOpacity = 0.4;
    QColor accent;
    double accentOpacity = 0.8;
};
double brandingLineHeight(const BrandingLook &look);
void paintBrandingLine(QPainter &painter, double centreX, double top, const BrandingLook &look);

// The QR placeholder glyph (finder squares and modules) filling `rect`.
QPainterPath qrPlaceholderGlyph(const QRectF &rect);

// ---- Event texts ----------------------------------------------------------

// The DJ name a canvas shows: the preferences' DJ name when the event has
// preferences, else the event's own; the fallback when that is empty or there
// is no event.
QString storyCanvasDjName(const std::optional<SavedEvent> &event, const QString &fallbackDjName);

// The DJ line every canvas prints: the prefix ("DJ"), a space and the name,
// unless the name already begins with the prefix as a word of its own, in any
// case ("DJ Nova", "dj nova", "DJ-Nova", "DJ.Nova", a name that is only "DJ"):
// then the name alone. A longer word that merely starts with the prefix
// ("DJane Mira", "Djembe") gets it. Blanks around the prefix are dropped; an
// empty prefix gives the name, an empty name an empty line.
QString djNameLine(const QString &name, const QString &prefix = QStringLiteral("DJ"));

// The start text of a saved event: the preferences' when they hold one (even
// an empty or unreadable one), else the event's own.
std::optional<QString> eventStartText(const std::optional<SavedEvent> &event);

// The event's start as "dd.MM.yyyy, HH:mm" in local time; empty without an
// event, a start or a start that the strict ISO-8601 reader refuses.
QString formattedEventDate(const std::optional<SavedEvent> &event);

} // namespace jukora::media
