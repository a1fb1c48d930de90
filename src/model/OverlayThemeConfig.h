#pragma once

#include "model/Json.h"
#include "model/OverlayVocabularies.h"
#include "model/WireNames.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

namespace jukora {

// Background value of a theme. Stored as {"color":{"_0":...}} or
// {"gradient":{"_0":...,"_1":...,"_2":n}}; exactly one of the two keys.
struct OverlayBackground {
    struct Color {
        QString value;
        bool operator==(const Color &) const = default;
    };
    struct Gradient {
        QString first;
        QString second;
        double number = 0.0;
        bool operator==(const Gradient &) const = default;
    };

    std::variant<Color, Gradient> value = Color {QStringLiteral("#00000000")};

    bool operator==(const OverlayBackground &) const = default;

    static OverlayBackground decode(json::Reader &reader);
    QJsonObject toJson() const;
};

// The complete look of the overlay's widgets. Every key is required on decoding.
struct OverlayThemeConfig {
    QString name;
    QString previewEmoji;
    OverlayBackground background;
    QString widgetBackground;       // "#RRGGBB"
    double backgroundOpacity = 1.0; // 0 to 1
    double backgroundBlur = 0.0;
    QString primaryColor;
    QString secondaryColor;
    QString accentColor;
    QString textColor;
    QString borderColor;
    QString shadowColor;
    double shadowBlur = 0.0;
    double borderRadius = 0.0;
    double borderWidth = 0.0;
    OverlayFont fontTitle = OverlayFont::inter;
    OverlayFont fontBody = OverlayFont::inter;
    OverlayFont fontMeta = OverlayFont::inter;
    double fontSizeTitle = 0.0;
    double fontSizeBody = 0.0;
    double fontSizeMeta = 0.0;
    OverlayAnimation animationStyle = OverlayAnimation::fadeIn;  // the page uses the configuration's own
    QString nowPlayingEmoji;
    QString requestEmoji;
    QString broadcastEmoji;

    bool operator==(const OverlayThemeConfig &) const = default;

    static OverlayThemeConfig decode(json::Reader &reader);
    QJsonObject toJson() const;
};

// The eight built-in themes; the wire text is the theme's name.
enum class OverlayThemePreset {
    futuristic = 0, // "Futuristic"
    synthwave = 1,  // "80s Synthwave"
    retro = 2,      // "Retro Vintage"
    arcade = 3,     // "8-Bit Arcade"
    glass = 4,      // "Glass"
    aurora = 5,     // "Aurora"
    minimal = 6,    // "Minimal"
    sunset = 7      // "Sunset"
};

inline constexpr json::WireName<OverlayThemePreset> kOverlayThemePresetNames[] = {
    {OverlayThemePreset::futuristic, u"Futuristic"}, {OverlayThemePreset::synthwave, u"80s Synthwave"},
    {OverlayThemePreset::retro, u"Retro Vintage"},   {OverlayThemePreset::arcade, u"8-Bit Arcade"},
    {OverlayThemePreset::glass, u"Glass"},           {OverlayThemePreset::aurora, u"Aurora"},
    {OverlayThemePreset::minimal, u"Minimal"},       {OverlayThemePreset::sunset, u"Sunset"},
};

inline bool fromWire(QStringView t, OverlayThemePreset &out) { return json::fromWireName(kOverlayThemePresetNames, t, out); }
inline QString toWire(OverlayThemePreset v) { return json::toWireName(kOverlayThemePresetNames, v); }

// The theme of a built-in preset; a fresh value on each call.
OverlayThemeConfig presetTheme(OverlayThemePreset preset);

// A theme the DJ saved under a name.
struct SavedOverlayTheme {
    QUuid id = QUuid::createUuid();
    QString name;
    OverlayThemeConfig theme;

    bool operator==(const SavedOverlayTheme &) const = default;

    static SavedOverlayTheme decode(json::Reader &reader);
    QJsonObject toJson() const;
};

} // namespace jukora
