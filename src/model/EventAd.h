#pragma once

// Sponsor ads: the ad with its designed content and schedule, and the
// backgrounds and font presets that contest designs share with it.

#include "model/Json.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace jukora {

enum class AdContentType {
    image,    // "image"
    designed, // "designed"
};

enum class AdDisplayMode {
    banner,       // "banner": top banner on the guest page
    interstitial, // "interstitial": full-screen card
};

enum class AdScheduleMode {
    manual,     // "manual"
    interval,   // "interval": re-shown every intervalMinutes
    continuous, // "continuous"
};

enum class AdFontPreset {
    modern,    // "modern"
    elegant,   // "elegant"
    energetic, // "energetic"
    minimal,   // "minimal"
    neon,      // "neon"
};

enum class AdGradientPreset {
    purple,   // "purple"
    amber,    // "amber"
    rose,     // "rose"
    teal,     // "teal"
    midnight, // "midnight"
    fire,     // "fire"
};

inline constexpr std::array kAllAdDisplayModes {AdDisplayMode::banner, AdDisplayMode::interstitial};
inline constexpr std::array kAllAdScheduleModes {AdScheduleMode::manual, AdScheduleMode::interval,
                                                 AdScheduleMode::continuous};
inline constexpr std::array kAllAdFontPresets {AdFontPreset::modern, AdFontPreset::elegant, AdFontPreset::energetic,
                                               AdFontPreset::minimal, AdFontPreset::neon};
inline constexpr std::array kAllAdGradientPresets {AdGradientPreset::purple,   AdGradientPreset::amber,
                                                   AdGradientPreset::rose,     AdGradientPreset::teal,
                                                   AdGradientPreset::midnight, AdGradientPreset::fire};

// Raw texts; a text that matches no case converts to nothing.
bool fromWire(QStringView text, AdContentType &out);
QString toWire(AdContentType value);
bool fromWire(QStringView text, AdDisplayMode &out);
QString toWire(AdDisplayMode value);
bool fromWire(QStringView text, AdScheduleMode &out);
QString toWire(AdScheduleMode value);
bool fromWire(QStringView text, AdFontPreset &out);
QString toWire(AdFontPreset value);
bool fromWire(QStringView text, AdGradientPreset &out);
QString toWire(AdGradientPreset value);

// The background of an ad or contest design: a gradient preset, a solid
// colour (#RRGGBB text, taken as it comes) or the dark background.
// JSON: {"type":"gradient","value":<preset>}, {"type":"solidColor","value":<colour>}, {"type":"dark"}.
class AdBackground {
public:
    enum class Kind { gradient, solidColor, dark };

    AdBackground() = default; // the purple gradient
    static AdBackground gradient(AdGradientPreset preset);
    static AdBackground solidColor(QString color);
    static AdBackground dark();

    Kind kind() const { return m_kind; }
    AdGradientPreset gradientPreset() const { return m_preset; } // meaningful for gradient only
    const QString &color() const { return m_color; }           // meaningful for solidColor only

    // Same case and the same payload; the unused payload does not count.
    bool operator==(const AdBackground &other) const;

    // "type" is required; a gradient preset that names no preset gives purple,
    // and any type text other than "gradient" and "solidColor" gives dark.
    static AdBackground decode(json::Reader &r);
    QJsonObject toJson() const;

private:
    Kind m_kind = Kind::gradient;
    AdGradientPreset m_preset = AdGradientPreset::purple;
    QString m_color;
};

struct AdDesign {
    QString headline;
    QString subtext;
    QString emoji;
    AdFontPreset fontPreset = AdFontPreset::modern;
    AdBackground backgroundStyle;
    QString textColor;   // #RRGGBB
    QString accentColor; // #RRGGBB, also the neon glow
    bool showLogo = false;

    bool operator==(const AdDesign &) const = default;
    static AdDesign decode(json::Reader &r); // every key is required
    QJsonObject toJson() const;
};

struct AdSchedule {
    AdScheduleMode mode = AdScheduleMode::manual;
    qint64 intervalMinutes = 15;
    qint64 durationSeconds = 8;
    qint64 startDelay = 0; // stored and read back only

    static AdSchedule decode(json::Reader &r); // every key is required
    QJsonObject toJson() const;
};

struct EventAd {
    QUuid id;
    QString name;
    AdContentType type = AdContentType::designed;
    std::optional<QString> imageUrl;
    std::optional<AdDesign> design; // an ad without a design cannot be shown
    AdDisplayMode displayMode = AdDisplayMode::banner;
    AdSchedule schedule;
    bool isEnabled = false;
    qint64 showCount = 0;
    QDateTime createdAt;
    bool showInOverlay = false;

    // The stored form: camelCase keys, "id" as upper-case UUID text,
    // "createdAt" as seconds since 2001-01-01 UTC. Every key but "imageUrl"
    // and "design" is required.
    static EventAd decode(json::Reader &r);
    QJsonObject toJson() const;

    // An ad as the web service lists it (snake_case keys, design keys of its
    // own). Nothing when "id" is no UUID text; every other missing or
    // mistyped value takes a fallback, and the ad always gets a design.
    static std::optional<EventAd> fromServerDictionary(const QJsonObject &object);
};

// Canonical upper-case text of an ad identifier, as stored and sent.
QString adIdText(const QUuid &id);

} // namespace jukora
