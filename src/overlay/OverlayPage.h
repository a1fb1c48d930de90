#pragma once

// The overlay page: one self-contained HTML document (styles, widgets, script)
// generated from a configuration. The server sends it for every page request
// and the designer's preview shows the same text.

#include "model/OverlayConfig.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace jukora::overlay {

// The theme the page draws: the custom theme when it is in use, else the
// selected preset's; colours that are not #RRGGBB or #RRGGBBAA are replaced
// by the preset's value of the same member.
OverlayThemeConfig overlayThemeInForce(const OverlayConfig &config);

// The page as text, its labels in the interface language. A pure function of
// the configuration and the language; it cannot fail.
QString generateOverlayHTML(const OverlayConfig &config);

// Each distinct font of the theme once.
QStringList overlayFontFamilies(const OverlayThemeConfig &theme);
// The theme-specific extra styles (scan lines, neon glow, gradient titles, …).
QString overlayThemeExtraCSS(const OverlayThemeConfig &theme);
// Declarations placing the sponsor line.
QString sponsorPositionCSS(const OverlayConfig &config);
// The sponsor line's content: a logo, a prefix and name, or nothing.
QString sponsorHTML(const OverlayConfig &config);
// The configuration as JSON that is safe inside a script element: "<", ">",
// "&", U+2028 and U+2029 are written as \u escapes.
QString overlayConfigJSON(const OverlayConfig &config);
// Any object as such JSON.
QString scriptJSON(const QJsonObject &object);

// Numbers in the page: the shortest text that reads back as the same double,
// always with a fractional part (16.0, 0.85).
QString overlayNumber(double value);
// #RRGGBB or #RRGGBBAA.
bool isHexColor(const QString &text);
// A base64 data URL of a raster or SVG image, the only logo the page shows.
bool isImageDataUrl(const QString &text);

} // namespace jukora::overlay
