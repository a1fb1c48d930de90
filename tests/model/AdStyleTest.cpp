/*
 * Pins the fixed style tables behind ads: fonts, gradients, labels and background modes. The two
 * preset tests keep their expected rows in the same order as the kAll arrays and walk both in
 * step, so an added, missing or moved preset fails just as a changed text does. The last test
 * compares labels with the string tables and then takes each background mode from design to picker
 * and from picker to starting design.
 */
#include "model/AdStyle.h"
#include "model/LocalizedString.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {
// HexArgb yields lower-case "#aarrggbb", so the text is upper-cased to match the tables: an opaque
// #AF52DE becomes "#FFAF52DE". Keeping the alpha part means a translucent colour fails too.
QString rgbText(const QColor &c)
{
    return c.name(QColor::HexArgb).toUpper();
}
} // namespace

TEST(AdStyle, FontPresetTable)
{
    struct Row {
        AdFontPreset preset;
        const char *name;
        const char *family;
        const char *served; // the family served with the page; nullptr: none
    };
    // The order counts, because the loop compares row i with entry i of kAllAdFontPresets.
    const Row rows[] = {
        {AdFontPreset::modern, "Modern", "'Space Grotesk', sans-serif", "Space Grotesk"},
        {AdFontPreset::elegant, "Elegant", "Georgia, serif", nullptr},
        {AdFontPreset::energetic, "Energetic", "Impact, 'Arial Black', sans-serif", nullptr},
        {AdFontPreset::minimal, "Minimal", "'Inter', sans-serif", "Inter"},
        {AdFontPreset::neon, "Neon", "'Space Grotesk', sans-serif", "Space Grotesk"},
    };
    // This has to be an ASSERT: the loop indexes the preset array by the row count, and a shorter
    // array would be read past its end.
    ASSERT_EQ(std::size(rows), kAllAdFontPresets.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(kAllAdFontPresets[i], r.preset);
        EXPECT_EQ(displayName(r.preset), QString::fromLatin1(r.name));
        EXPECT_EQ(cssFontFamily(r.preset), QString::fromLatin1(r.family));
        EXPECT_EQ(webFontFamilies(r.preset), r.served ? QStringList {QString::fromLatin1(r.served)} : QStringList());
        // Each preset is asked for a glow in the same colour. Neon puts that colour into both
        // shadows; the others must return an empty text.
        const QString glow = neonGlow(r.preset, QStringLiteral("#F59E0B"));
        EXPECT_EQ(glow, r.preset == AdFontPreset::neon
                            ? QStringLiteral("text-shadow: 0 0 8px #F59E0B, 0 0 20px #F59E0B;")
                            : QString());
    }
}

TEST(AdStyle, GradientPresetTable)
{
    // The CSS and the colour pair are separate data, not derived from each other: purple's CSS
    // starts at #7C3AED while its first colour is #AF52DE. A change to one does not carry over to
    // the other.
    struct Row {
        AdGradientPreset preset;
        const char *css;
        const char *first;
        const char *second;
    };
    const Row rows[] = {
        {AdGradientPreset::purple, "linear-gradient(135deg, #7C3AED 0%, #1E1B4B 100%)", "#FFAF52DE", "#FF1F1C4D"},
        {AdGradientPreset::amber, "linear-gradient(135deg, #D97706 0%, #EA580C 100%)", "#FFFF9500", "#FFFF3B30"},
        {AdGradientPreset::rose, "linear-gradient(135deg, #EC4899 0%, #7C3AED 100%)", "#FFFF2D55", "#FFAF52DE"},
        {AdGradientPreset::teal, "linear-gradient(135deg, #0891B2 0%, #1E40AF 100%)", "#FF32ADE6", "#FF007AFF"},
        {AdGradientPreset::midnight, "linear-gradient(135deg, #1E3A5F 0%, #0A0A14 100%)", "#FF1F3B5E", "#FF0A0A14"},
        {AdGradientPreset::fire, "linear-gradient(135deg, #DC2626 0%, #EA580C 100%)", "#FFFF3B30", "#FFFF9500"},
    };
    ASSERT_EQ(std::size(rows), kAllAdGradientPresets.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.css);
        EXPECT_EQ(kAllAdGradientPresets[i], r.preset);
        EXPECT_EQ(cssGradient(r.preset), QString::fromLatin1(r.css));
        // The order within the pair matters: amber and fire hold the same two colours, #FF9500 and
        // #FF3B30, the opposite way round.
        const auto [first, second] = colors(r.preset);
        EXPECT_EQ(rgbText(first), QString::fromLatin1(r.first));
        EXPECT_EQ(rgbText(second), QString::fromLatin1(r.second));
    }
}

// The labels are the German texts, looked up for the system's locale; the
// background modes round-trip between a design's background and the picker.
TEST(AdStyle, LabelsAndBackgroundModes)
{
    const StringTables &tables = StringTables::bundled();
    const struct {
        QString label;
        const char *german;
        const char *english;
    } labels[] = {
        {label(AdDisplayMode::banner), "Top-Banner", "Top banner"},
        {label(AdDisplayMode::interstitial), "Vollbild-Overlay", "Full-screen overlay"},
        {label(AdScheduleMode::manual), "Manuell", "Manual"},
        {label(AdScheduleMode::interval), "Intervall", "Interval"},
        {label(AdScheduleMode::continuous), "Dauerhaft", "Permanent"},
    };
    for (const auto &l : labels) {
        // The German text doubles as the lookup key, so the "de" table has to return it unchanged.
        // Comparing the label through systemLocalizedString keeps the test independent of the
        // machine's language.
        const QString german = QString::fromUtf8(l.german);
        EXPECT_EQ(l.label, systemLocalizedString(german));
        EXPECT_EQ(tables.text(QStringLiteral("de"), german), german);
        EXPECT_EQ(tables.text(QStringLiteral("en"), german), QString::fromUtf8(l.english));
    }

    EXPECT_EQ(rawValue(BgMode::gradient), QStringLiteral("Gradient"));
    EXPECT_EQ(rawValue(BgMode::solidColor), QStringLiteral("Farbe"));
    EXPECT_EQ(rawValue(BgMode::dark), QStringLiteral("Dunkel"));
    // Fire is not the gradient the picker starts with, so the mode has to come from the kind of
    // background and not from its value.
    EXPECT_EQ(bgModeOf(AdBackground::gradient(AdGradientPreset::fire)), BgMode::gradient);
    EXPECT_EQ(bgModeOf(AdBackground::solidColor(QStringLiteral("#123456"))), BgMode::solidColor);
    EXPECT_EQ(bgModeOf(AdBackground::dark()), BgMode::dark);
    // Picking a mode always starts from its own value, never the previous one.
    EXPECT_EQ(startingBackground(BgMode::gradient), AdBackground::gradient(AdGradientPreset::purple));
    EXPECT_EQ(startingBackground(BgMode::solidColor), AdBackground::solidColor(QStringLiteral("#6B21A8")));
    EXPECT_EQ(startingBackground(BgMode::dark), AdBackground::dark());
}
