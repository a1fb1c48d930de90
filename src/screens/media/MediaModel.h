#pragma once

// The values the marketing designers share: the choice lists with their
// stored texts, the poster settings, the social formats and style presets and
// the social picture's settings. Plain values; nothing here is stored.

#include <QColor>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>

namespace jukora::media {

enum class BackgroundEffect { none, starfield, snow, glowSymbols, geometricFlow };
enum class GeometricFlowShape { circles, squares, rectangles, random };
enum class WreathStyle { gold, silver };
enum class BannerDecoration { none, frame, glow, shadow };
enum class QRPrintLayout { a4Portrait, a5Portrait, label, a4Landscape };
enum class QRPrintBackground { white, light, dark, accent };
enum class SocialFormat { square, story, landscape };

// One case of a choice list: its stored text and, where it has one, the
// string-table key of its label.
template<typename E>
struct ChoiceCase {
    E value;
    const char16_t *raw;
    const char *labelKey;
};

// The cases of a choice list in their fixed order.
std::span<const ChoiceCase<BackgroundEffect>> choiceCases(BackgroundEffect);
std::span<const ChoiceCase<GeometricFlowShape>> choiceCases(GeometricFlowShape);
std::span<const ChoiceCase<WreathStyle>> choiceCases(WreathStyle);
std::span<const ChoiceCase<BannerDecoration>> choiceCases(BannerDecoration);
std::span<const ChoiceCase<QRPrintLayout>> choiceCases(QRPrintLayout);
std::span<const ChoiceCase<QRPrintBackground>> choiceCases(QRPrintBackground);
std::span<const ChoiceCase<SocialFormat>> choiceCases(SocialFormat);

template<typename E>
QString rawValue(E value)
{
    for (const auto &c : choiceCases(E {}))
        if (c.value == value)
            return QString::fromUtf16(c.raw);
    return QString();
}

// The case whose stored text is exactly `text` (case-sensitive, no trimming).
template<typename E>
std::optional<E> fromRawValue(const QString &text)
{
    for (const auto &c : choiceCases(E {}))
        if (text == QString::fromUtf16(c.raw))
            return c.value;
    return std::nullopt;
}

// The string-table key of the case's label; empty for lists shown verbatim.
template<typename E>
QString labelKey(E value)
{
    for (const auto &c : choiceCases(E {}))
        if (c.value == value)
            return c.labelKey ? QString::fromLatin1(c.labelKey) : QString();
    return QString();
}

// The wreath's three colours per style.
struct WreathColors {
    QColor main;
    QColor light;
    QColor dark;
};
WreathColors wreathColors(WreathStyle style);

// Page size in points.
QSizeF pageSize(QRPrintLayout layout);
// Picture size in pixels (one pixel per point).
QSize pixelSize(SocialFormat format);

struct QRPrintConfig {
    bool showEventName = true;
    bool showDJName = true;
    QString djNamePrefix = QStringLiteral("DJ");
    bool showDateTime = false;
    bool showVenue = false;
    QString venueText;
    bool showTagline = true;
    QString taglineText = QStringLiteral("Scann mich & wünsch dir einen Song! 🎵");
    bool showBranding = true;
    QRPrintBackground backgroundStyle = QRPrintBackground::white;
    QString accentColor = QStringLiteral("#7C3AED");
    bool showBanner = false;
    BannerDecoration bannerDecoration = BannerDecoration::shadow;
    QString wreathNumber;
    WreathStyle wreathStyle = WreathStyle::gold;
    double djNameScale = 1.0;
    double qrSizeScale = 1.0;

    bool operator==(const QRPrintConfig &) const = default;
};

struct SocialPreset {
    int id = 0;
    QString name;
    QString mood;
    QColor topColor;
    QColor bottomColor;
    QColor textColor;
    QColor accentColor;
    bool showGrid = false;
    bool glowEffect = false;

    bool operator==(const SocialPreset &) const = default;

    // The seventeen presets in id order, built once.
    static const QList<SocialPreset> &all();
    // The preset with this id; nothing for an unknown id.
    static std::optional<SocialPreset> byId(int id);
    // The preset's animated background for the story; none for unknown ids.
    static BackgroundEffect defaultBackgroundEffect(int id);
};

struct SocialConfig {
    SocialFormat format = SocialFormat::square;
    SocialPreset preset = SocialPreset::all().first();
    QString customTagline;
    bool showQR = true;
    bool showDate = false;
    bool showVotingBadge = true;
    bool showBranding = true;
    bool showHashtag = false;
    QString hashtagText = QStringLiteral("#Jukora");
    bool showBanner = false;
    BannerDecoration bannerDecoration = BannerDecoration::shadow;
    QString wreathNumber;
    WreathStyle wreathStyle = WreathStyle::gold;
    double titleFontScale = 1.0;
    double djNameScale = 1.0;
    double qrSizeScale = 1.0;

    bool operator==(const SocialConfig &) const = default;
};

// A size choice of the designers' pickers: the label key and the factor.
struct ScaleOption {
    const char *labelKey;
    double value;
};
// Small, normal, large (QR code sizes).
std::span<const ScaleOption> qrScaleOptions();
// Small, normal, large, extra large (font sizes).
std::span<const ScaleOption> fontScaleOptions();

} // namespace jukora::media
