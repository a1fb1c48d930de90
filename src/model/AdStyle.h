#pragma once

// The looks of ad and contest designs: labels, font presets with their CSS
// and the families served with the page, gradient presets with their CSS and
// swatch colours.

#include "model/EventAd.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace jukora {

// Interface labels, looked up in the string tables of the system's locale
// (the German text is the key).
QString label(AdDisplayMode mode);
QString label(AdScheduleMode mode);

// The name on a font tile, shown as it stands ("Modern", "Neon").
QString displayName(AdFontPreset preset);
// The CSS font-family value, for headline and subtext alike.
QString cssFontFamily(AdFontPreset preset);
// The families the page loads from this computer (model/WebFonts.h); none
// for the system fonts.
QStringList webFontFamilies(AdFontPreset preset);
// The headline glow of the neon preset in the accent colour, else empty.
QString neonGlow(AdFontPreset preset, const QString &accentColor);

// The preset as a 135-degree two-colour CSS gradient.
QString cssGradient(AdGradientPreset preset);
// The two colours that paint the preset's swatches, first to second.
std::pair<QColor, QColor> colors(AdGradientPreset preset);

// The background section's modes; the raw value is also the segment label.
enum class BgMode {
    gradient,   // "Gradient": any gradient preset
    solidColor, // "Farbe": any solid colour
    dark,       // "Dunkel"
};
inline constexpr std::array kAllBgModes {BgMode::gradient, BgMode::solidColor, BgMode::dark};
QString rawValue(BgMode mode);
// The mode that shows a background.
BgMode bgModeOf(const AdBackground &background);
// What picking a mode puts in the design, whatever was there: the purple
// gradient, the solid colour kDefaultSolidColor, or dark.
AdBackground startingBackground(BgMode mode);
inline constexpr auto kDefaultSolidColor = "#6B21A8";

// The fixed palette the swatches and thumbnails are painted from.
namespace adswatch {
inline constexpr QRgb purple = 0xFFAF52DE;
inline constexpr QRgb orange = 0xFFFF9500;
inline constexpr QRgb red = 0xFFFF3B30;
inline constexpr QRgb pink = 0xFFFF2D55;
inline constexpr QRgb cyan = 0xFF32ADE6;
inline constexpr QRgb blue = 0xFF007AFF;
inline constexpr QRgb indigo = 0xFF5856D6;
} // namespace adswatch

} // namespace jukora
