/*
 * Builds the built-in overlay themes and converts themes, their backgrounds and saved themes to
 * and from JSON. Each decode() pulls its keys from a json::Reader and reaches nested values
 * through the decode() of their type, while toJson() writes the same key names, so both sides must
 * change together. Errors are recorded in the reader, not returned, so a decoded value counts only
 * if the reader has not failed. presetTheme() picks a preset and passes its values to makeTheme(),
 * which returns a new theme by value.
 */
#include "OverlayThemeConfig.h"

#include <QRegularExpression>

namespace jukora {

namespace {

// Inner object of the colour case, such as {"_0":"#00000000"}; a type of its own so that it can be
// the T of required<T>() for the "color" key.
struct ColorPayload {
    QString value;
    static ColorPayload decode(json::Reader &r) { return {r.required<QString>(u"_0")}; }
};

// Inner object of the gradient case. The keys are positional: "_0" and "_1" are texts and "_2" is
// a number, in the order of the fields of OverlayBackground::Gradient.
struct GradientPayload {
    QString first;
    QString second;
    double number = 0.0;
    static GradientPayload decode(json::Reader &r)
    {
        GradientPayload p;
        p.first = r.required<QString>(u"_0");
        p.second = r.required<QString>(u"_1");
        p.number = r.required<double>(u"_2");
        return p;
    }
};

// Takes whole code points, so an emoji above U+FFFF needs no hand-written surrogates: 0x1F680
// becomes the two UTF-16 units D83D DE80, and size() is then 2, not 1.
QString scalars(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), qsizetype(codePoints.size()));
}

// Arguments are matched by position only. Six colours of the same type follow blur, and several
// doubles stand side by side, so two swapped values still compile and just give a wrong look;
// check the order here when editing a preset.
OverlayThemeConfig makeTheme(const QString &name, const QString &previewEmoji, const char *widgetBackground,
                             double opacity, double blur, const char *primary, const char *secondary,
                             const char *accent, const char *text, const char *border, const char *shadow,
                             double shadowBlur, double radius, double borderWidth, OverlayFont title,
                             OverlayFont body, OverlayFont meta, double sizeTitle, double sizeBody, double sizeMeta,
                             OverlayAnimation animation, const QString &nowPlaying, const QString &request,
                             const QString &broadcast)
{
    OverlayThemeConfig t;
    t.name = name;
    t.previewEmoji = previewEmoji;
    // The same for each preset: all digits are zero, alpha included, so the background is fully
    // transparent and the visible tint has to come from widgetBackground.
    t.background = OverlayBackground {OverlayBackground::Color {QStringLiteral("#00000000")}};
    // The characters are copied into the QString, so the theme does not depend on the pointer.
    // Bytes are read as Latin-1, which suits the ASCII "#RRGGBB" texts passed here.
    t.widgetBackground = QLatin1String(widgetBackground);
    t.backgroundOpacity = opacity;
    t.backgroundBlur = blur;
    t.primaryColor = QLatin1String(primary);
    t.secondaryColor = QLatin1String(secondary);
    t.accentColor = QLatin1String(accent);
    t.textColor = QLatin1String(text);
    t.borderColor = QLatin1String(border);
    t.shadowColor = QLatin1String(shadow);
    t.shadowBlur = shadowBlur;
    t.borderRadius = radius;
    t.borderWidth = borderWidth;
    t.fontTitle = title;
    t.fontBody = body;
    t.fontMeta = meta;
    t.fontSizeTitle = sizeTitle;
    t.fontSizeBody = sizeBody;
    t.fontSizeMeta = sizeMeta;
    t.animationStyle = animation;
    t.nowPlayingEmoji = nowPlaying;
    t.requestEmoji = request;
    t.broadcastEmoji = broadcast;
    return t;
}

// Accepts only the 8-4-4-4-12 form in hex digits of either case. Braces are refused, although
// QUuid::fromString() would take them.
bool isUuidText(const QString &text)
{
    // Static, so the pattern is compiled on the first call and reused afterwards.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

OverlayBackground OverlayBackground::decode(json::Reader &r)
{
    const bool hasColor = r.contains(u"color");
    const bool hasGradient = r.contains(u"gradient");
    // Equal means both keys are there or neither is; either way the case is undecided. The
    // returned default is only a filler, as the failure stands in the reader.
    if (hasColor == hasGradient) {
        r.fail(QString(), QStringLiteral("Invalid number of keys found, expected one."));
        return {};
    }
    if (hasColor)
        return {Color {r.required<ColorPayload>(u"color").value}};
    // Here "gradient" is known to exist, because exactly one key was found and it was not "color".
    const auto g = r.required<GradientPayload>(u"gradient");
    return {Gradient {g.first, g.second, g.number}};
}

QJsonObject OverlayBackground::toJson() const
{
    if (const auto *color = std::get_if<Color>(&value))
        return {{QStringLiteral("color"), QJsonObject {{QStringLiteral("_0"), color->value}}}};
    // With two alternatives, a null get_if leaves only Gradient. A third alternative would make
    // std::get throw here until it gets its own branch.
    const auto &g = std::get<Gradient>(value);
    return {{QStringLiteral("gradient"),
             QJsonObject {{QStringLiteral("_0"), g.first}, {QStringLiteral("_1"), g.second}, {QStringLiteral("_2"), g.number}}}};
}

// Does not stop between keys, so after a failure the returned theme may be partly filled and must
// be dropped.
OverlayThemeConfig OverlayThemeConfig::decode(json::Reader &r)
{
    OverlayThemeConfig t;
    t.name = r.required<QString>(u"name");
    t.previewEmoji = r.required<QString>(u"previewEmoji");
    t.background = r.required<OverlayBackground>(u"background");
    t.widgetBackground = r.required<QString>(u"widgetBackground");
    t.backgroundOpacity = r.required<double>(u"backgroundOpacity");
    t.backgroundBlur = r.required<double>(u"backgroundBlur");
    t.primaryColor = r.required<QString>(u"primaryColor");
    t.secondaryColor = r.required<QString>(u"secondaryColor");
    t.accentColor = r.required<QString>(u"accentColor");
    t.textColor = r.required<QString>(u"textColor");
    t.borderColor = r.required<QString>(u"borderColor");
    t.shadowColor = r.required<QString>(u"shadowColor");
    t.shadowBlur = r.required<double>(u"shadowBlur");
    t.borderRadius = r.required<double>(u"borderRadius");
    t.borderWidth = r.required<double>(u"borderWidth");
    // Fonts and the animation are stored by wire text, such as "Space Grotesk" or "Einblenden",
    // not by enum number.
    t.fontTitle = r.required<OverlayFont>(u"fontTitle");
    t.fontBody = r.required<OverlayFont>(u"fontBody");
    t.fontMeta = r.required<OverlayFont>(u"fontMeta");
    t.fontSizeTitle = r.required<double>(u"fontSizeTitle");
    t.fontSizeBody = r.required<double>(u"fontSizeBody");
    t.fontSizeMeta = r.required<double>(u"fontSizeMeta");
    t.animationStyle = r.required<OverlayAnimation>(u"animationStyle");
    t.nowPlayingEmoji = r.required<QString>(u"nowPlayingEmoji");
    t.requestEmoji = r.required<QString>(u"requestEmoji");
    t.broadcastEmoji = r.required<QString>(u"broadcastEmoji");
    return t;
}

// Must write all 25 keys that decode() requires; leaving one out would make a theme saved here
// unreadable. The order of the calls does not matter, since QJsonObject keeps its keys sorted.
QJsonObject OverlayThemeConfig::toJson() const
{
    return json::Writer()
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("previewEmoji"), previewEmoji)
        .set(QStringLiteral("background"), background)
        .set(QStringLiteral("widgetBackground"), widgetBackground)
        .set(QStringLiteral("backgroundOpacity"), backgroundOpacity)
        .set(QStringLiteral("backgroundBlur"), backgroundBlur)
        .set(QStringLiteral("primaryColor"), primaryColor)
        .set(QStringLiteral("secondaryColor"), secondaryColor)
        .set(QStringLiteral("accentColor"), accentColor)
        .set(QStringLiteral("textColor"), textColor)
        .set(QStringLiteral("borderColor"), borderColor)
        .set(QStringLiteral("shadowColor"), shadowColor)
        .set(QStringLiteral("shadowBlur"), shadowBlur)
        .set(QStringLiteral("borderRadius"), borderRadius)
        .set(QStringLiteral("borderWidth"), borderWidth)
        .set(QStringLiteral("fontTitle"), fontTitle)
        .set(QStringLiteral("fontBody"), fontBody)
        .set(QStringLiteral("fontMeta"), fontMeta)
        .set(QStringLiteral("fontSizeTitle"), fontSizeTitle)
        .set(QStringLiteral("fontSizeBody"), fontSizeBody)
        .set(QStringLiteral("fontSizeMeta"), fontSizeMeta)
        .set(QStringLiteral("animationStyle"), animationStyle)
        .set(QStringLiteral("nowPlayingEmoji"), nowPlayingEmoji)
        .set(QStringLiteral("requestEmoji"), requestEmoji)
        .set(QStringLiteral("broadcastEmoji"), broadcastEmoji);
}

OverlayThemeConfig presetTheme(OverlayThemePreset preset)
{
    using F = OverlayFont;
    using A = OverlayAnimation;
    // No default branch, so compilers can warn when a new preset has no case. The first argument
    // of each theme repeats the preset's wire text from kOverlayThemePresetNames.
    switch (preset) {
    case OverlayThemePreset::futuristic:
        return makeTheme(QStringLiteral("Futuristic"), scalars({0x1F680}), "#0A0A1E", 0.15, 12, "#00F5FF", "#7C3AED",
                         "#FF2D78", "#FFFFFF", "#00F5FF", "#00F5FF", 20, 8, 1, F::orbitron, F::rajdhani, F::exo2, 28,
                         18, 13, A::perspective3D, scalars({0x1F3B5}), scalars({0x2705}), scalars({0x1F4E2}));
    case OverlayThemePreset::synthwave:
        return makeTheme(QStringLiteral("80s Synthwave"), scalars({0x1F306}), "#1A0030", 0.85, 0, "#FF2D78", "#BF5FFF",
                         "#FFD700", "#FFFFFF", "#FF2D78", "#FF2D78", 30, 0, 3, F::bebasNeue, F::rajdhani,
                         F::courierPrime, 32, 18, 13, A::neonFlicker, scalars({0x1F3B9}), scalars({0x1F525}),
                         scalars({0x1F4E1}));
    // The request emoji takes two code points: U+2709 is the envelope and U+FE0F asks for its
    // emoji form instead of the plain text one.
    case OverlayThemePreset::retro:
        return makeTheme(QStringLiteral("Retro Vintage"), scalars({0x1F4FB}), "#2C1A0E", 0.9, 0, "#D4A853", "#8B4513",
                         "#F5E6C8", "#F5E6C8", "#D4A853", "#8B4513", 8, 4, 2, F::specialElite, F::courierPrime,
                         F::courierPrime, 26, 16, 12, A::swingIn, scalars({0x1F3B7}), scalars({0x2709, 0xFE0F}),
                         scalars({0x1F4F0}));
    // The one preset whose title is smaller than its body (18 against 20), so layout code cannot
    // assume that the title is the largest text.
    case OverlayThemePreset::arcade:
        return makeTheme(QStringLiteral("8-Bit Arcade"), scalars({0x1F579, 0xFE0F}), "#0D0D0D", 0.92, 0, "#00FF41",
                         "#FF4500", "#FFE000", "#FFFFFF", "#00FF41", "#00FF41", 0, 0, 3, F::pressStart, F::vt323,
                         F::vt323, 18, 20, 16, A::glitch, scalars({0x1F3AE}), scalars({0x2B50}), scalars({0x1F4AC}));
    case OverlayThemePreset::glass:
        return makeTheme(QStringLiteral("Glass"), scalars({0x1F9CA}), "#0B0E16", 0.38, 22, "#A78BFA", "#22D3EE",
                         "#F472B6", "#FFFFFF", "#FFFFFF", "#000000", 14, 18, 1, F::spaceGrotesk, F::inter, F::inter, 26,
                         17, 12, A::fadeIn, scalars({0x1F3B5}), scalars({0x2705}), scalars({0x1F4E2}));
    case OverlayThemePreset::aurora:
        return makeTheme(QStringLiteral("Aurora"), scalars({0x1F30C}), "#160B2E", 0.55, 14, "#C084FC", "#22D3EE",
                         "#F472B6", "#F5F3FF", "#7C3AED", "#7C3AED", 22, 16, 1, F::spaceGrotesk, F::sora, F::inter, 28,
                         18, 12, A::slideFromBottom, scalars({0x1F3B6}), scalars({0x2728}), scalars({0x1F4E1}));
    // U+2713 and U+2022 are plain text symbols, one UTF-16 unit each, unlike the emoji of other
    // presets.
    case OverlayThemePreset::minimal:
        return makeTheme(QStringLiteral("Minimal"), scalars({0x2B1C}), "#0A0A0A", 0.6, 8, "#9CA3AF", "#D1D5DB",
                         "#FFFFFF", "#FFFFFF", "#3A3A3A", "#000000", 12, 12, 1, F::inter, F::inter, F::inter, 24, 16, 11,
                         A::fadeIn, scalars({0x1F3B5}), scalars({0x2713}), scalars({0x2022}));
    case OverlayThemePreset::sunset:
        return makeTheme(QStringLiteral("Sunset"), scalars({0x1F305}), "#1A0E0A", 0.5, 14, "#FB923C", "#F472B6",
                         "#FDE68A", "#FFF7ED", "#FB923C", "#FB7185", 22, 16, 1, F::bebasNeue, F::montserrat, F::inter,
                         32, 17, 12, A::zoomIn, scalars({0x1F3B5}), scalars({0x1F525}), scalars({0x1F4E3}));
    }
    // Reached only by a value outside the enumerators, for instance from an integer cast, which is
    // undefined behaviour in release builds. Callers must pass a real preset.
    Q_UNREACHABLE();
    return {};
}

SavedOverlayTheme SavedOverlayTheme::decode(json::Reader &r)
{
    SavedOverlayTheme s;
    const QString id = r.required<QString>(u"id");
    // Checks failed() first, so an id that could not be read does not also get the UUID error.
    if (!r.failed() && !isUuidText(id))
        r.fail(QStringLiteral("id"), QStringLiteral("expected a UUID"));
    // Replaces the random id that the member initialiser made. Text that cannot be parsed gives a
    // null QUuid, but by then the reader has failed.
    s.id = QUuid::fromString(id);
    s.name = r.required<QString>(u"name");
    s.theme = r.required<OverlayThemeConfig>(u"theme");
    return s;
}

QJsonObject SavedOverlayTheme::toJson() const
{
    // QUuid prints lower-case hex in braces by default; the id is stored without braces, as
    // isUuidText() demands, and in upper case.
    return json::Writer()
        .set(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper())
        .set(QStringLiteral("name"), name)
        .set(QStringLiteral("theme"), theme);
}

} // namespace jukora
