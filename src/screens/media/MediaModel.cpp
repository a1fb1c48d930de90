/*
 * Holds the fixed choices of the media designers: tables of enum cases with their texts, size
 * steps, wreath colours, page and picture sizes, and the social presets. The tables are constants
 * handed out as spans, and the preset list is built once on first use, so callers share the same
 * data and own none of it. Presets are found by number, and a second lookup by the same number
 * gives the background effect that goes with each.
 */
#include "MediaModel.h"

namespace jukora::media {

namespace {

// The last entry is null in this table and the next two, while the four after them name a text key
// there. Code that handles the tables alike has to allow for null.
constexpr ChoiceCase<BackgroundEffect> kBackgroundEffects[] = {
    {BackgroundEffect::none, u"Kein", nullptr},
    {BackgroundEffect::starfield, u"Sterne", nullptr},
    {BackgroundEffect::snow, u"Schnee", nullptr},
    {BackgroundEffect::glowSymbols, u"Symbole", nullptr},
    {BackgroundEffect::geometricFlow, u"Formen", nullptr},
};
constexpr ChoiceCase<GeometricFlowShape> kFlowShapes[] = {
    {GeometricFlowShape::circles, u"Kreise", nullptr},
    {GeometricFlowShape::squares, u"Quadrate", nullptr},
    {GeometricFlowShape::rectangles, u"Rechtecke", nullptr},
    {GeometricFlowShape::random, u"Gemischt", nullptr},
};
constexpr ChoiceCase<WreathStyle> kWreathStyles[] = {
    {WreathStyle::gold, u"Gold", nullptr},
    {WreathStyle::silver, u"Silber", nullptr},
};
constexpr ChoiceCase<BannerDecoration> kDecorations[] = {
    {BannerDecoration::none, u"Kein", "media_deco_none"},
    {BannerDecoration::frame, u"Rahmen", "media_deco_frame"},
    {BannerDecoration::glow, u"Glow", "media_deco_glow"},
    {BannerDecoration::shadow, u"Schatten", "media_deco_shadow"},
};
// A new layout needs a row here and a case in pageSize; without the case it would get the A4
// portrait size.
constexpr ChoiceCase<QRPrintLayout> kLayouts[] = {
    {QRPrintLayout::a4Portrait, u"A4 Hoch", "media_layout_a4_portrait"},
    {QRPrintLayout::a5Portrait, u"A5 Hoch", "media_layout_a5_portrait"},
    {QRPrintLayout::label, u"Etikett", "media_layout_label"},
    {QRPrintLayout::a4Landscape, u"A4 Quer", "media_layout_a4_landscape"},
};
constexpr ChoiceCase<QRPrintBackground> kBackgrounds[] = {
    {QRPrintBackground::white, u"Weiß", "qr_bg_white"},
    {QRPrintBackground::light, u"Hell", "qr_bg_light"},
    {QRPrintBackground::dark, u"Dunkel", "qr_bg_dark"},
    {QRPrintBackground::accent, u"Akzent", "qr_bg_accent"},
};
// A new format likewise needs a case in pixelSize, or it would come out as 1080 × 1080.
constexpr ChoiceCase<SocialFormat> kFormats[] = {
    {SocialFormat::square, u"1:1", "media_format_square"},
    {SocialFormat::story, u"9:16", "media_format_story"},
    {SocialFormat::landscape, u"1.91:1", "media_format_landscape"},
};

// The values are factors around 1.0: a length of 100 becomes 70, 100 or 125.
constexpr ScaleOption kQrScales[] = {{"media_size_small", 0.7}, {"media_size_normal", 1.0}, {"media_size_large", 1.25}};
// The first three steps match those of the QR code; text alone has a fourth, at 1.5.
constexpr ScaleOption kFontScales[] = {
    {"media_size_small", 0.7}, {"media_size_normal", 1.0}, {"media_size_large", 1.25}, {"media_size_xlarge", 1.5}};

QColor presetRgb(double r, double g, double b)
{
    // Channels run from 0 to 1, and alpha is left at its default, so preset colours are opaque.
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QColor presetGrey(double g)
{
    return presetRgb(g, g, g);
}

} // namespace

// These overloads are picked by the type of the argument; its value is ignored. A template can
// therefore pass any value of an enum to reach its table. The spans point at constants of this
// file and stay valid as long as the program runs.
std::span<const ChoiceCase<BackgroundEffect>> choiceCases(BackgroundEffect) { return kBackgroundEffects; }
std::span<const ChoiceCase<GeometricFlowShape>> choiceCases(GeometricFlowShape) { return kFlowShapes; }
std::span<const ChoiceCase<WreathStyle>> choiceCases(WreathStyle) { return kWreathStyles; }
std::span<const ChoiceCase<BannerDecoration>> choiceCases(BannerDecoration) { return kDecorations; }
std::span<const ChoiceCase<QRPrintLayout>> choiceCases(QRPrintLayout) { return kLayouts; }
std::span<const ChoiceCase<QRPrintBackground>> choiceCases(QRPrintBackground) { return kBackgrounds; }
std::span<const ChoiceCase<SocialFormat>> choiceCases(SocialFormat) { return kFormats; }

std::span<const ScaleOption> qrScaleOptions() { return kQrScales; }
std::span<const ScaleOption> fontScaleOptions() { return kFontScales; }

WreathColors wreathColors(WreathStyle style)
{
    // Both styles list their colours in the same order: a middle tone, a lighter one, a darker
    // one. For silver the red channel goes 0.70, 0.91, 0.48. Any style other than silver gets the
    // gold set.
    if (style == WreathStyle::silver)
        return {presetRgb(0.70, 0.73, 0.77), presetRgb(0.91, 0.93, 0.96), presetRgb(0.48, 0.51, 0.55)};
    return {presetRgb(0.87, 0.72, 0.22), presetRgb(0.97, 0.87, 0.52), presetRgb(0.60, 0.48, 0.08)};
}

// Sizes are in points, 72 to the inch, rounded to whole numbers. A4 is 210 × 297 mm: 210 / 25.4 ×
// 72 is about 595.3 and 297 / 25.4 × 72 about 841.9, which gives 595 × 842. Landscape swaps the
// two.
QSizeF pageSize(QRPrintLayout layout)
{
    switch (layout) {
    case QRPrintLayout::a4Portrait:
        return {595, 842};
    case QRPrintLayout::a5Portrait:
        return {420, 595};
    case QRPrintLayout::label:
        return {256, 370};
    case QRPrintLayout::a4Landscape:
        return {842, 595};
    }
    // Reached only by a value outside the enum's cases. The switch has no default, so a compiler
    // can warn when a new layout lacks a case.
    return {595, 842};
}

// The sides follow the ratio each format is named for: 1080 / 1920 is 9:16, and 1200 / 628 is
// about 1.91.
QSize pixelSize(SocialFormat format)
{
    switch (format) {
    case SocialFormat::square:
        return {1080, 1080};
    case SocialFormat::story:
        return {1080, 1920};
    case SocialFormat::landscape:
        return {1200, 628};
    }
    return {1080, 1080};
}

const QList<SocialPreset> &SocialPreset::all()
{
    // Built by the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this first build happen once even when threads call together.
    static const QList<SocialPreset> presets = [] {
        const QColor white = presetGrey(1.0);
        // Each row is filled by position: number, two texts, four colours, two flags. Swapping
        // neighbours of the same type still compiles, so check the order when editing. The numbers
        // 1 to 17 are unique and also select the effect in defaultBackgroundEffect, so renumbering
        // a preset means changing both places.
        return QList<SocialPreset> {
            {1, QStringLiteral("Dark Stage"), QStringLiteral("Club · Dramatisch"), presetRgb(0.1, 0.02, 0.2),
             presetRgb(0.04, 0.04, 0.08), white, presetRgb(0.49, 0.23, 0.93), false, true},
            {2, QStringLiteral("Neon Nights"), QStringLiteral("Elektrisch · Urban"), presetRgb(0.04, 0.09, 0.16),
             presetRgb(0.02, 0.05, 0.11), white, presetRgb(0.0, 0.9, 1.0), false, true},
            {3, QStringLiteral("Minimal"), QStringLiteral("Elegant · Premium"), presetGrey(0.98), presetGrey(0.93),
             presetGrey(0.1), presetGrey(0.2), false, false},
            {4, QStringLiteral("Synthwave"), QStringLiteral("Retro · 80er"), presetRgb(0.43, 0.17, 0.62),
             presetRgb(0.76, 0.1, 0.36), white, presetRgb(0.0, 1.0, 0.8), true, true},
            {5, QStringLiteral("Gold Rush"), QStringLiteral("Prestige · VIP"), presetRgb(0.1, 0.1, 0.17),
             presetRgb(0.04, 0.04, 0.08), presetRgb(0.83, 0.69, 0.22), presetRgb(0.83, 0.69, 0.22), false, false},
            {6, QStringLiteral("Vinyl Classic"), QStringLiteral("Nostalgisch · Retro"), presetRgb(0.24, 0.17, 0.12),
             presetRgb(0.1, 0.06, 0.03), presetRgb(0.88, 0.76, 0.58), presetRgb(0.72, 0.58, 0.42), false, false},
            {7, QStringLiteral("Festival"), QStringLiteral("Energie · Laut"), presetRgb(0.96, 0.62, 0.04),
             presetRgb(0.86, 0.15, 0.15), presetGrey(0.05), presetGrey(0.05), false, false},
            {8, QStringLiteral("Summer Vibes"), QStringLiteral("Warm · Verspielt"), presetRgb(1.0, 0.42, 0.42),
             presetRgb(1.0, 0.85, 0.24), presetGrey(0.08), presetGrey(0.08), false, false},
            {9, QStringLiteral("Techno Grid"), QStringLiteral("Industriell · Underground"), presetRgb(0.04, 0.04, 0.06),
             presetRgb(0.02, 0.02, 0.03), white, presetRgb(0.0, 1.0, 1.0), true, false},
            {10, QStringLiteral("Elegant Gala"), QStringLiteral("Formal · Exklusiv"), presetRgb(0.04, 0.09, 0.16),
             presetRgb(0.02, 0.05, 0.11), presetRgb(0.92, 0.82, 0.6), presetRgb(0.83, 0.69, 0.22), false, false},
            {11, QStringLiteral("Gradient Bloom"), QStringLiteral("Modern · Instagram"), presetRgb(0.75, 0.52, 0.99),
             presetRgb(0.98, 0.66, 0.85), presetGrey(0.08), presetGrey(0.1), false, false},
            {12, QStringLiteral("Neon Sign"), QStringLiteral("Retro Diner · Marquee"), presetRgb(0.18, 0.05, 0.05),
             presetRgb(0.08, 0.02, 0.02), white, presetRgb(1.0, 0.18, 0.33), false, true},
            {13, QStringLiteral("80er Party"), QStringLiteral("Retro · Neon · Synthwave"), presetRgb(0.07, 0.03, 0.22),
             presetRgb(0.02, 0.01, 0.08), presetRgb(1.0, 0.1, 0.8), presetRgb(0.0, 0.85, 1.0), true, true},
            {14, QStringLiteral("90er Rave"), QStringLiteral("90er · Eurodance · Bunt"), presetRgb(0.48, 0.0, 0.78),
             presetRgb(0.05, 0.02, 0.2), presetRgb(1.0, 0.95, 0.0), presetRgb(0.15, 1.0, 0.2), false, true},
            {15, QStringLiteral("Schlager"), QStringLiteral("Heimelig · Volkstümlich"), presetRgb(0.62, 0.07, 0.07),
             presetRgb(0.28, 0.11, 0.02), presetRgb(1.0, 0.87, 0.22), presetRgb(0.92, 0.67, 0.18), false, false},
            {16, QStringLiteral("Hochzeit"), QStringLiteral("Romantisch · Elegant"), presetRgb(0.97, 0.9, 0.88),
             presetRgb(0.99, 0.97, 0.93), presetRgb(0.38, 0.26, 0.18), presetRgb(0.73, 0.53, 0.37), false, false},
            {17, QStringLiteral("Geburtstag"), QStringLiteral("Festlich · Feierlich"), presetRgb(0.06, 0.04, 0.18),
             presetRgb(0.1, 0.08, 0.05), presetRgb(0.95, 0.8, 0.36), presetRgb(0.93, 0.76, 0.26), false, true},
        };
    }();
    return presets;
}

// Goes through the list in order and returns a copy, so changing the result leaves the shared list
// as it is. A number with no preset, such as 0 or 18, gives nothing, and the caller has to handle
// that.
std::optional<SocialPreset> SocialPreset::byId(int id)
{
    for (const SocialPreset &p : all())
        if (p.id == id)
            return p;
    return std::nullopt;
}

BackgroundEffect SocialPreset::defaultBackgroundEffect(int id)
{
    switch (id) {
    case 2:
    case 5:
    case 10:
    case 17:
        return BackgroundEffect::starfield;
    // These three are also the presets whose first flag is true in the list above. Nothing ties
    // the two together, so a change to one does not carry over to the other.
    case 4:
    case 9:
    case 13:
        return BackgroundEffect::geometricFlow;
    case 11:
    case 14:
        return BackgroundEffect::glowSymbols;
    case 15:
    case 16:
        return BackgroundEffect::snow;
    // Presets 1, 3, 6, 7, 8 and 12 end here, as does any number without a preset, so an unknown id
    // gives no effect and no error.
    default:
        return BackgroundEffect::none;
    }
}

} // namespace jukora::media
