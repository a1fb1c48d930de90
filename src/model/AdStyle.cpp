/*
 * Translates the presets and modes of a design into labels, CSS text and swatch colours. Each
 * function depends only on its arguments, apart from the labels, which also depend on the system's
 * locale. The switches share one pattern: the case of the standard value breaks out, and the
 * return after the switch supplies it, so a value outside the enumeration gets the same result.
 * AdHtml.cpp puts the CSS results into its markup, while the background mode functions convert
 * between a design's background and the mode that shows it.
 */
#include "AdStyle.h"

#include "model/LocalizedString.h"

namespace jukora {

// The German text is the lookup key, so rewording it here also needs the string tables changed.
QString label(AdDisplayMode mode)
{
    return systemLocalizedString(mode == AdDisplayMode::interstitial ? QStringLiteral("Vollbild-Overlay")
                                                                     : QStringLiteral("Top-Banner"));
}

QString label(AdScheduleMode mode)
{
    switch (mode) {
    case AdScheduleMode::manual:
        break;
    case AdScheduleMode::interval:
        return systemLocalizedString(QStringLiteral("Intervall"));
    case AdScheduleMode::continuous:
        return systemLocalizedString(QStringLiteral("Dauerhaft"));
    }
    return systemLocalizedString(QStringLiteral("Manuell"));
}

QString displayName(AdFontPreset preset)
{
    switch (preset) {
    case AdFontPreset::modern:
        break;
    case AdFontPreset::elegant:
        return QStringLiteral("Elegant");
    case AdFontPreset::energetic:
        return QStringLiteral("Energetic");
    case AdFontPreset::minimal:
        return QStringLiteral("Minimal");
    case AdFontPreset::neon:
        return QStringLiteral("Neon");
    }
    return QStringLiteral("Modern");
}

// Family names are in single quotes because the value is placed inside double-quoted style
// attributes. A double quote would end the attribute.
QString cssFontFamily(AdFontPreset preset)
{
    switch (preset) {
    case AdFontPreset::modern:
    case AdFontPreset::neon:
        break;
    case AdFontPreset::elegant:
        return QStringLiteral("Georgia, serif");
    case AdFontPreset::energetic:
        return QStringLiteral("Impact, 'Arial Black', sans-serif");
    case AdFontPreset::minimal:
        return QStringLiteral("'Inter', sans-serif");
    }
    return QStringLiteral("'Space Grotesk', sans-serif");
}

// The names must match those in cssFontFamily, or the loaded face would never be used. Elegant and
// energetic name system fonts there, so their list is empty.
QStringList webFontFamilies(AdFontPreset preset)
{
    switch (preset) {
    case AdFontPreset::modern:
    case AdFontPreset::neon:
        return {QStringLiteral("Space Grotesk")};
    case AdFontPreset::minimal:
        return {QStringLiteral("Inter")};
    case AdFontPreset::elegant:
    case AdFontPreset::energetic:
        break;
    }
    return {};
}

// The colour is inserted as given, so the caller checks it first. "#F59E0B" gives "text-shadow: 0
// 0 8px #F59E0B, 0 0 20px #F59E0B;".
QString neonGlow(AdFontPreset preset, const QString &accentColor)
{
    if (preset != AdFontPreset::neon)
        return QString();
    return QStringLiteral("text-shadow: 0 0 8px ") + accentColor + QStringLiteral(", 0 0 20px ") + accentColor
        + QLatin1Char(';');
}

QString cssGradient(AdGradientPreset preset)
{
    // Both colours are filled in by one arg call. The literal percent signs stay, since no digit
    // follows them.
    const auto gradient = [](const char *first, const char *second) {
        return QStringLiteral("linear-gradient(135deg, %1 0%, %2 100%)")
            .arg(QLatin1String(first), QLatin1String(second));
    };
    switch (preset) {
    case AdGradientPreset::purple:
        break;
    case AdGradientPreset::amber:
        return gradient("#D97706", "#EA580C");
    case AdGradientPreset::rose:
        return gradient("#EC4899", "#7C3AED");
    case AdGradientPreset::teal:
        return gradient("#0891B2", "#1E40AF");
    case AdGradientPreset::midnight:
        return gradient("#1E3A5F", "#0A0A14");
    case AdGradientPreset::fire:
        return gradient("#DC2626", "#EA580C");
    }
    return gradient("#7C3AED", "#1E1B4B");
}

// Kept apart from cssGradient, so a changed preset needs both edited. Midnight repeats its CSS
// colours as rounded fractions: #1E is 30 of 255, or 0.12.
std::pair<QColor, QColor> colors(AdGradientPreset preset)
{
    using namespace adswatch;
    switch (preset) {
    case AdGradientPreset::purple:
        break;
    case AdGradientPreset::amber:
        return {QColor::fromRgba(orange), QColor::fromRgba(red)};
    case AdGradientPreset::rose:
        return {QColor::fromRgba(pink), QColor::fromRgba(purple)};
    case AdGradientPreset::teal:
        return {QColor::fromRgba(cyan), QColor::fromRgba(blue)};
    case AdGradientPreset::midnight:
        return {QColor::fromRgbF(0.12f, 0.23f, 0.37f), QColor::fromRgbF(0.04f, 0.04f, 0.08f)};
    case AdGradientPreset::fire:
        return {QColor::fromRgba(red), QColor::fromRgba(orange)};
    }
    return {QColor::fromRgba(purple), QColor::fromRgbF(0.12f, 0.11f, 0.30f)};
}

QString rawValue(BgMode mode)
{
    switch (mode) {
    case BgMode::gradient:
        break;
    case BgMode::solidColor:
        return QStringLiteral("Farbe");
    case BgMode::dark:
        return QStringLiteral("Dunkel");
    }
    return QStringLiteral("Gradient");
}

// Drops the details: every gradient preset gives the same mode, so the background cannot be
// rebuilt from the result.
BgMode bgModeOf(const AdBackground &background)
{
    switch (background.kind()) {
    case AdBackground::Kind::gradient:
        break;
    case AdBackground::Kind::solidColor:
        return BgMode::solidColor;
    case AdBackground::Kind::dark:
        return BgMode::dark;
    }
    return BgMode::gradient;
}

// For each mode, bgModeOf applied to this background should give that mode back; keep the two in
// step.
AdBackground startingBackground(BgMode mode)
{
    switch (mode) {
    case BgMode::gradient:
        break;
    case BgMode::solidColor:
        return AdBackground::solidColor(QString::fromLatin1(kDefaultSolidColor));
    case BgMode::dark:
        return AdBackground::dark();
    }
    return AdBackground::gradient(AdGradientPreset::purple);
}

} // namespace jukora
