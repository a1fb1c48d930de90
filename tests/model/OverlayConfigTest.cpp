/*
 * Pins the stored form of the overlay settings and the rules for picking an ambient effect. Most
 * decoding tests start from an encoded default configuration, change it, and decode it again, so a
 * failure points at the change. Nested themes, saved themes and backgrounds are covered through
 * the same path, and backgrounds also on their own. The remaining tests cover equality, the
 * presets and the exact texts that enum values are stored as.
 */
#include "model/OverlayConfig.h"

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// Encoding the defaults gives a complete document, which the tests need because a missing key
// makes decoding fail.
QJsonObject defaultObject()
{
    return OverlayConfig {}.toJson();
}

// Decodes straight from the object, without the step through JSON text that the round trip test
// takes.
json::Result<OverlayConfig> decodeObject(const QJsonObject &object)
{
    return json::decodeValue<OverlayConfig>(object);
}

} // namespace

TEST(OverlayConfig, DefaultsAndRoundTrip)
{
    const OverlayConfig d;
    EXPECT_EQ(d.customTheme, presetTheme(OverlayThemePreset::futuristic));
    EXPECT_EQ(d.port, 8765);
    EXPECT_EQ(d.sponsorPrefix, QStringLiteral("Sponsored by"));

    const QJsonObject encoded = d.toJson();
    // The count pins the set of top-level keys: a field added to or dropped from toJson shows up
    // here, even if encoder and decoder agree with each other.
    EXPECT_EQ(encoded.size(), 49);
    // Enum values are stored as their display texts, several of them German, and not as their
    // names in code. Changing such a text would make configurations that are already stored
    // unreadable.
    EXPECT_EQ(encoded.value(QLatin1String("selectedPreset")).toString(), QStringLiteral("Futuristic"));
    EXPECT_EQ(encoded.value(QLatin1String("animationStyle")).toString(), QStringLiteral("Slide von rechts"));
    EXPECT_EQ(encoded.value(QLatin1String("ambientStyle")).toString(), QStringLiteral("Automatisch"));
    EXPECT_EQ(encoded.value(QLatin1String("nowPlayingPosition")).toString(), QStringLiteral("Unten links"));
    EXPECT_EQ(encoded.value(QLatin1String("sponsorMode")).toString(), QStringLiteral("Text"));
    EXPECT_EQ(encoded.value(QLatin1String("nowPlayingVoteStyle")).toString(), QStringLiteral("bar"));
    EXPECT_EQ(encoded.value(QLatin1String("customTheme")).toObject().size(), 25);

    // This second value leaves the defaults in many places, so a field that is lost on the way and
    // falls back to its default is noticed. It also covers the gradient background and a filled
    // list of saved themes; 45.5 and 1.25 would show a cut to whole numbers.
    OverlayConfig changed;
    changed.enabled = true;
    changed.selectedPreset = OverlayThemePreset::sunset;
    changed.customTheme = presetTheme(OverlayThemePreset::arcade);
    changed.customTheme.background.value = OverlayBackground::Gradient {QStringLiteral("#000"), QStringLiteral("#fff"), 45.5};
    changed.savedThemes = {SavedOverlayTheme {QUuid::createUuid(), QStringLiteral("Mein Thema"), presetTheme(OverlayThemePreset::glass)}};
    changed.animationStyle = OverlayAnimation::pixelFade;
    changed.ambientStyle = OverlayAmbient::fire;
    changed.requestPosition = WidgetPosition::custom;
    changed.sponsorLogoURL = QStringLiteral("data:image/png;base64,AAAA");
    changed.sponsorScale = 1.25;
    for (const OverlayConfig &value : {d, changed}) {
        const auto back = json::decode<OverlayConfig>(json::encodeToBytes(value));
        ASSERT_TRUE(back.ok()) << back.error().describe().toStdString();
        EXPECT_EQ(*back, value);
    }
}

TEST(OverlayConfig, EveryKeyIsRequired)
{
    // Each row spoils a default document in one way, and decoding must then fail as a whole
    // instead of filling in a default. The rows cover missing keys, null, wrong types, texts that
    // differ only in case, language or a trailing blank, and faults inside nested themes.
    const struct {
        const char *name;
        std::function<void(QJsonObject &)> change;
    } cases[] = {
        {"missing sponsorScale", [](QJsonObject &o) { o.remove(QLatin1String("sponsorScale")); }},
        {"null port", [](QJsonObject &o) { o.insert(QLatin1String("port"), QJsonValue::Null); }},
        {"fractional port", [](QJsonObject &o) { o.insert(QLatin1String("port"), 8765.5); }},
        {"case name instead of raw value", [](QJsonObject &o) { o.insert(QLatin1String("animationStyle"), QStringLiteral("slideFromRight")); }},
        {"English animation name", [](QJsonObject &o) { o.insert(QLatin1String("animationStyle"), QStringLiteral("Slide from right")); }},
        {"vote style in other case", [](QJsonObject &o) { o.insert(QLatin1String("nowPlayingVoteStyle"), QStringLiteral("Bar")); }},
        {"trailing blank", [](QJsonObject &o) { o.insert(QLatin1String("sponsorMode"), QStringLiteral("Text ")); }},
        {"unknown preset", [](QJsonObject &o) { o.insert(QLatin1String("selectedPreset"), QStringLiteral("Neon")); }},
        {"text for a number", [](QJsonObject &o) { o.insert(QLatin1String("requestDuration"), QStringLiteral("5")); }},
        {"theme lacks a key", [](QJsonObject &o) {
             // QJsonObject hands out nested objects by value, so the changed theme has to be
             // inserted again or the document would stay valid.
             QJsonObject theme = o.value(QLatin1String("customTheme")).toObject();
             theme.remove(QLatin1String("broadcastEmoji"));
             o.insert(QLatin1String("customTheme"), theme);
         }},
        {"theme font unknown", [](QJsonObject &o) {
             QJsonObject theme = o.value(QLatin1String("customTheme")).toObject();
             theme.insert(QLatin1String("fontBody"), QStringLiteral("Comic Sans"));
             o.insert(QLatin1String("customTheme"), theme);
         }},
        {"saved theme with a bad id", [](QJsonObject &o) {
             // Name and theme are valid here, which leaves the id as the only reason to fail.
             o.insert(QLatin1String("savedThemes"),
                      QJsonArray {QJsonObject {{QStringLiteral("id"), QStringLiteral("not-a-uuid")},
                                               {QStringLiteral("name"), QStringLiteral("x")},
                                               {QStringLiteral("theme"), presetTheme(OverlayThemePreset::retro).toJson()}}});
         }},
        {"saved theme id in braces", [](QJsonObject &o) {
             // QUuid can itself parse the form in braces, so the decoder has to refuse it by its
             // own check.
             o.insert(QLatin1String("savedThemes"),
                      QJsonArray {QJsonObject {{QStringLiteral("id"), QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")},
                                               {QStringLiteral("name"), QStringLiteral("x")},
                                               {QStringLiteral("theme"), presetTheme(OverlayThemePreset::retro).toJson()}}});
         }},
    };
    // Shows first that the unchanged document decodes. Without this, the failures below could come
    // from the base and prove nothing about the rows.
    ASSERT_TRUE(decodeObject(defaultObject()).ok());
    for (const auto &c : cases) {
        // A fresh object for each row keeps one change from leaking into the next.
        QJsonObject object = defaultObject();
        c.change(object);
        EXPECT_FALSE(decodeObject(object).ok()) << c.name;
    }

    // Hex digits may come in either case: the lower-case id decodes to the same QUuid value as the
    // upper-case text.
    QJsonObject lowerCaseId = defaultObject();
    lowerCaseId.insert(QLatin1String("savedThemes"),
                       QJsonArray {QJsonObject {{QStringLiteral("id"), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")},
                                                {QStringLiteral("name"), QStringLiteral("x")},
                                                {QStringLiteral("theme"), presetTheme(OverlayThemePreset::retro).toJson()}}});
    const auto decoded = decodeObject(lowerCaseId);
    ASSERT_TRUE(decoded.ok()) << decoded.error().describe().toStdString();
    EXPECT_EQ(decoded->savedThemes.first().id, QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
}

TEST(OverlayConfig, BackgroundHasExactlyOneCase)
{
    // The key names the kind of background and its values sit under _0, _1 and _2. Exactly one
    // known key must be there: color beside an unknown "other" passes, while color beside
    // gradient, or neither of them, fails. The values are checked too, so an angle given as "90"
    // in quotes is refused.
    const struct {
        const char *json;
        bool ok;
    } cases[] = {
        {R"({"color":{"_0":"#00000000"}})", true},
        {R"({"color":{"_0":"#00000000"},"other":1})", true},
        {R"({"gradient":{"_0":"#000","_1":"#fff","_2":90}})", true},
        {R"({"color":{"_0":"#000"},"gradient":{"_0":"#000","_1":"#fff","_2":90}})", false},
        {R"({})", false},
        {R"({"color":{}})", false},
        {R"({"color":null})", false},
        {R"({"gradient":{"_0":"#000","_1":"#fff","_2":"90"}})", false},
    };
    for (const auto &c : cases) {
        const auto result = json::decode<OverlayBackground>(QByteArray(c.json));
        EXPECT_EQ(result.ok(), c.ok) << c.json;
    }
    // The wording of the message is fixed as well, here for an object without a known key.
    EXPECT_EQ(json::decode<OverlayBackground>(R"({})").error().message, QStringLiteral("Invalid number of keys found, expected one."));

    // Both start with the same color text, so only the kind of background and the gradient's
    // further values can tell them apart.
    const OverlayBackground color {OverlayBackground::Color {QStringLiteral("#111111")}};
    const OverlayBackground gradient {OverlayBackground::Gradient {QStringLiteral("#111111"), QString(), 0}};
    EXPECT_NE(color, gradient);
}

TEST(OverlayConfig, EffectiveAmbient)
{
    // The rows follow the order of the decision. Switched off gives none whatever else is set;
    // then a style other than automatic is taken as it is; then a custom theme gives glowPulse;
    // only after that does the preset decide. The sunset preset shows it: automatic gives fire,
    // but glowPulse once the custom theme is on.
    const struct {
        const char *name;
        bool enabled;
        OverlayAmbient style;
        bool custom;
        OverlayThemePreset preset;
        OverlayAmbient expected;
    } cases[] = {
        {"switched off wins over a style", false, OverlayAmbient::fire, false, OverlayThemePreset::sunset, OverlayAmbient::none},
        {"switched off with automatic", false, OverlayAmbient::automatic, true, OverlayThemePreset::sunset, OverlayAmbient::none},
        {"chosen style", true, OverlayAmbient::shimmer, true, OverlayThemePreset::sunset, OverlayAmbient::shimmer},
        {"custom theme", true, OverlayAmbient::automatic, true, OverlayThemePreset::sunset, OverlayAmbient::glowPulse},
        {"futuristic", true, OverlayAmbient::automatic, false, OverlayThemePreset::futuristic, OverlayAmbient::borderCycle},
        {"synthwave", true, OverlayAmbient::automatic, false, OverlayThemePreset::synthwave, OverlayAmbient::rainbow},
        {"retro", true, OverlayAmbient::automatic, false, OverlayThemePreset::retro, OverlayAmbient::glowPulse},
        {"arcade", true, OverlayAmbient::automatic, false, OverlayThemePreset::arcade, OverlayAmbient::borderCycle},
        {"glass", true, OverlayAmbient::automatic, false, OverlayThemePreset::glass, OverlayAmbient::glowPulse},
        {"aurora", true, OverlayAmbient::automatic, false, OverlayThemePreset::aurora, OverlayAmbient::borderCycle},
        {"minimal", true, OverlayAmbient::automatic, false, OverlayThemePreset::minimal, OverlayAmbient::glowPulse},
        {"sunset", true, OverlayAmbient::automatic, false, OverlayThemePreset::sunset, OverlayAmbient::fire},
    };
    for (const auto &c : cases) {
        // Fields not named in a row stay at their defaults, so the result depends on these four
        // inputs.
        OverlayConfig config;
        config.ambientEnabled = c.enabled;
        config.ambientStyle = c.style;
        config.useCustomTheme = c.custom;
        config.selectedPreset = c.preset;
        EXPECT_EQ(config.effectiveAmbient(), c.expected) << c.name;
    }
}

TEST(OverlayConfig, EqualityAndPresets)
{
    OverlayConfig a;
    OverlayConfig b;
    // The two entries are made once and shared by both lists, ids included, so the order is all
    // that differs between a and b. Order therefore counts in equality.
    const SavedOverlayTheme one {QUuid::createUuid(), QStringLiteral("one"), presetTheme(OverlayThemePreset::glass)};
    const SavedOverlayTheme two {QUuid::createUuid(), QStringLiteral("two"), presetTheme(OverlayThemePreset::glass)};
    a.savedThemes = {one, two};
    b.savedThemes = {two, one};
    EXPECT_NE(a, b);

    // One emoji is enough to make a theme differ from its preset, so equality has to include such
    // small fields.
    OverlayThemeConfig emoji = presetTheme(OverlayThemePreset::futuristic);
    emoji.previewEmoji = QStringLiteral("x");
    EXPECT_NE(emoji, presetTheme(OverlayThemePreset::futuristic));

    // Each preset is its own theme, named after its wire text, with the transparent background.
    for (const OverlayThemePreset preset : json::allCasesOf(kOverlayThemePresetNames)) {
        // Walking the name table brings a newly listed preset under these checks without a change
        // here.
        const OverlayThemeConfig theme = presetTheme(preset);
        EXPECT_EQ(theme.name, toWire(preset));
        EXPECT_EQ(theme.background, OverlayBackground {});
        const auto back = json::decodeValue<OverlayThemeConfig>(theme.toJson());
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, theme);
    }
    // The joystick lies beyond U+FFFF and takes two QChars, followed by the variation selector
    // U+FE0F that asks for the emoji form. All of it belongs to the stored text.
    EXPECT_EQ(presetTheme(OverlayThemePreset::arcade).previewEmoji, QString::fromUcs4(U"\U0001F579\uFE0F"));
    EXPECT_EQ(presetTheme(OverlayThemePreset::minimal).requestEmoji, QString::fromUcs4(U"\u2713"));
    EXPECT_EQ(presetTheme(OverlayThemePreset::glass).backgroundOpacity, 0.38);
}

TEST(OverlayVocabularies, WireTexts)
{
    // The escapes stand for ö and the multiplication sign, which keeps the expected text
    // independent of the encoding of this source.
    EXPECT_EQ(toWire(OverlayAnimation::pixelFade), QStringLiteral("Pixel-Aufl\u00F6sung"));
    EXPECT_EQ(toWire(OverlayPreviewResolution::fullHD), QStringLiteral("1920 \u00D7 1080"));
    OverlayPreviewResolution resolution {};
    // A plain letter x is not the multiplication sign U+00D7, so the resolution is not recognized.
    EXPECT_FALSE(fromWire(u"1920 x 1080", resolution));
    OverlayFont font {};
    EXPECT_TRUE(fromWire(u"Exo 2", font));
    EXPECT_EQ(font, OverlayFont::exo2);
    // The number of animations and the first ambient entry are fixed, so adding or reordering
    // entries in the name tables needs a change here too.
    EXPECT_EQ(json::allCasesOf(kOverlayAnimationNames).size(), 18);
    EXPECT_EQ(json::allCasesOf(kOverlayAmbientNames).first(), OverlayAmbient::automatic);
}
