// The overlay page generator: a pure function of the configuration.
#include "overlay/OverlayPage.h"

#include "model/AppSettings.h"
#include "model/LocalizedString.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::overlay;

namespace {

// The text between the page's "var config = " and the end of that statement.
QString embeddedConfig(const QString &page)
{
    const qsizetype begin = page.indexOf(QStringLiteral("var config = ")) + 13;
    const qsizetype end = page.indexOf(QStringLiteral(";\n"), begin);
    return page.mid(begin, end - begin);
}

QString bodyTag(const QString &page)
{
    const qsizetype begin = page.indexOf(QStringLiteral("<body"));
    return page.mid(begin, page.indexOf(QLatin1Char('>'), begin) - begin + 1);
}

} // namespace

TEST(OverlayPage, NumbersAreShortestWithAFraction)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{16, "16.0"}, {0.85, "0.85"}, {0.15, "0.15"}, {12.5, "12.5"}, {-3, "-3.0"}, {1e-7, "0.0000001"},
                 {qQNaN(), "0.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(overlayNumber(c.value), QLatin1String(c.text)) << c.text;
}

// The theme's faces come from the overlay server: the page names no other host.
TEST(OverlayPage, FontFamiliesAreDistinctAndServedByTheOverlayServer)
{
    OverlayThemeConfig theme = presetTheme(OverlayThemePreset::minimal);
    EXPECT_EQ(overlayFontFamilies(theme), QStringList {QStringLiteral("Inter")});
    theme = presetTheme(OverlayThemePreset::arcade);
    EXPECT_EQ(overlayFontFamilies(theme),
              (QStringList {QStringLiteral("Press Start 2P"), QStringLiteral("VT323")}));
    const QString page = generateOverlayHTML([] {
        OverlayConfig c;
        c.selectedPreset = OverlayThemePreset::arcade;
        return c;
    }());
    EXPECT_TRUE(page.contains(QStringLiteral("@font-face{font-family:'Press Start 2P';font-weight:400;"
                                             "src:url('/fonts/press-start-2p-400.ttf')")));
    EXPECT_TRUE(page.contains(QStringLiteral("src:url('/fonts/vt323-400.ttf')")));
    // The faces of the ads' cards shown on it too.
    EXPECT_TRUE(page.contains(QStringLiteral("src:url('/fonts/space-grotesk-700.ttf')")));
    // Nothing from another host: the only address is the page's own socket.
    static const QRegularExpression address(QStringLiteral("(https?:)?//[A-Za-z0-9]"));
    EXPECT_FALSE(page.contains(address)) << "the page loads something from another host";
    EXPECT_TRUE(page.contains(QStringLiteral("--font-title: 'Press Start 2P', sans-serif;")));
}

TEST(OverlayPage, ThemeExtrasFollowFontsShadowAndExactNames)
{
    const auto theme = [](const char *name, double shadowBlur, OverlayFont title) {
        OverlayThemeConfig t = presetTheme(OverlayThemePreset::glass);
        t.name = QString::fromUtf8(name);
        t.shadowBlur = shadowBlur;
        t.fontTitle = title;
        return t;
    };
    const struct {
        OverlayThemeConfig theme;
        bool scanLines, glow, gradient, glass, minimal;
    } cases[] = {
        {theme("Custom", 15, OverlayFont::inter), false, false, false, false, false},
        {theme("Custom", 15.5, OverlayFont::inter), false, true, false, false, false},
        {theme("Custom", 0, OverlayFont::vt323), true, false, false, false, false},
        {theme("Glass", 0, OverlayFont::inter), false, false, false, true, false},
        {theme("glass", 0, OverlayFont::inter), false, false, false, false, false},
        {theme("Sunset", 0, OverlayFont::inter), false, false, true, false, false},
        {theme("Minimal", 0, OverlayFont::inter), false, false, false, false, true},
    };
    for (const auto &c : cases) {
        const QString css = overlayThemeExtraCSS(c.theme);
        SCOPED_TRACE(c.theme.name.toStdString() + " " + std::to_string(c.theme.shadowBlur));
        EXPECT_EQ(css.contains(QStringLiteral("body::after")), c.scanLines);
        EXPECT_EQ(css.contains(QStringLiteral("0 0 20px var(--primary)")), c.glow);
        EXPECT_EQ(css.contains(QStringLiteral("background-clip: text")), c.gradient);
        EXPECT_EQ(css.contains(QStringLiteral("rgba(255,255,255,0.16)")), c.glass);
        EXPECT_EQ(css.contains(QStringLiteral("border-left: 2px solid var(--accent)")), c.minimal);
    }
}

TEST(OverlayPage, BodyClassesFollowTheConfigurationNotTheTheme)
{
    OverlayConfig c;
    c.animationStyle = OverlayAnimation::pixelFade;
    c.selectedPreset = OverlayThemePreset::sunset;  // its own animation is zoomIn
    EXPECT_EQ(bodyTag(generateOverlayHTML(c)), QStringLiteral("<body class=\"anim-pixel-auflosung ambient-fire\">"));
    c.ambientEnabled = false;
    EXPECT_EQ(bodyTag(generateOverlayHTML(c)), QStringLiteral("<body class=\"anim-pixel-auflosung ambient-none\">"));
}

TEST(OverlayPage, WidgetsInTheCustomPositionAreVisibleAndDraggable)
{
    OverlayConfig c;
    c.nowPlayingPosition = WidgetPosition::custom;
    c.nowPlayingCustomX = 12;
    c.nowPlayingCustomY = 85;
    c.nowPlayingScale = 1.25;
    c.guestCountPosition = WidgetPosition::custom;
    c.adWidgetPosition = WidgetPosition::custom;
    const QString page = generateOverlayHTML(c);
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<div id=\"w-nowplaying\" class=\"widget visible\" data-draggable=\"true\" style=\"zoom:1.25;\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("#w-nowplaying { left: 12.0%; top: 85.0%; transform: translate(-50%, -50%); }")));
    // Guest count shown although switched off, because it sits in the custom position.
    EXPECT_TRUE(page.contains(QStringLiteral("id=\"w-guestcount\" class=\"widget visible\" data-draggable=\"true\" "
                                             "style=\"display:block;zoom:1.0;\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div id=\"w-ad\" style=\"display:none;position:absolute;z-index:100;width:380px;\">")));
    // The others sit in the stack of their place; none has a place of its own.
    EXPECT_FALSE(page.contains(QStringLiteral("#w-request {")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"jk-stack\" id=\"stack-bottom-left\" style=\"bottom: 40px; left: 24px; "
                                             "flex-direction: column-reverse; align-items: flex-start;\">\n"
                                             "<div id=\"w-request\"")));
}

namespace {

// The id of the stack that holds the widget, "<none>" when it is placed on
// its own.
QString stackOf(const QString &page, const char *widget)
{
    const qsizetype at = page.indexOf(QStringLiteral("<div id=\"") + QLatin1String(widget) + QLatin1Char('"'));
    if (at < 0)
        return QStringLiteral("<missing>");
    const qsizetype open = page.lastIndexOf(QStringLiteral("<div class=\"jk-stack\" id=\""), at);
    const qsizetype close = page.lastIndexOf(QStringLiteral("</div>\n</div>\n"), at);
    if (open < 0 || close > open)
        return QStringLiteral("<none>");
    const qsizetype idStart = open + QStringLiteral("<div class=\"jk-stack\" id=\"").size();
    return page.mid(idStart, page.indexOf(QLatin1Char('"'), idStart) - idStart);
}

} // namespace

// Widgets of one place share a stack, in a fixed order from its edge
// outwards, so cards shown together never cover one another (now playing
// and an accepted request share the bottom left by default).
TEST(OverlayPage, WidgetsOfOnePlaceShareAStack)
{
    const struct {
        const char *name;
        WidgetPosition nowPlaying, request, broadcast, guestCount;
        const char *stacks[4];
    } cases[] = {
        {"defaults", WidgetPosition::bottomLeft, WidgetPosition::bottomLeft, WidgetPosition::topCenter,
         WidgetPosition::topRight, {"stack-bottom-left", "stack-bottom-left", "stack-top-center", "stack-top-right"}},
        {"all top right", WidgetPosition::topRight, WidgetPosition::topRight, WidgetPosition::topRight,
         WidgetPosition::topRight, {"stack-top-right", "stack-top-right", "stack-top-right", "stack-top-right"}},
        {"one placed freely", WidgetPosition::bottomCenter, WidgetPosition::custom, WidgetPosition::bottomCenter,
         WidgetPosition::topLeft, {"stack-bottom-center", "<none>", "stack-bottom-center", "stack-top-left"}},
    };
    const char *widgets[] = {"w-nowplaying", "w-request", "w-broadcast", "w-guestcount"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OverlayConfig config;
        config.nowPlayingPosition = c.nowPlaying;
        config.requestPosition = c.request;
        config.broadcastPosition = c.broadcast;
        config.guestCountPosition = c.guestCount;
        const QString page = generateOverlayHTML(config);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(stackOf(page, widgets[i]), QString::fromLatin1(c.stacks[i])) << widgets[i];
        // Now playing is nearest its edge: first in its stack.
        if (c.nowPlaying == c.request && c.request != WidgetPosition::custom) {
            EXPECT_LT(page.indexOf(QStringLiteral("<div id=\"w-nowplaying\"")), page.indexOf(QStringLiteral("<div id=\"w-request\"")));
        }
    }
}

// The sponsor line and the ad card join the stack of their place, after the
// cards there (the ad's default place is the broadcast's); placed freely,
// they stand alone.
TEST(OverlayPage, SponsorAndAdShareTheStackOfTheirPlace)
{
    const struct {
        const char *name;
        WidgetPosition sponsor, ad;
        const char *stacks[2];
    } cases[] = {
        // A table of cases, one a line: clang-format would give each field a line of its own.
        // clang-format off
        {"defaults", WidgetPosition::bottomRight, WidgetPosition::topCenter, {"stack-bottom-right", "stack-top-center"}},
        {"with now playing", WidgetPosition::bottomLeft, WidgetPosition::bottomLeft, {"stack-bottom-left", "stack-bottom-left"}},
        {"placed freely", WidgetPosition::custom, WidgetPosition::custom, {"<none>", "<none>"}},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OverlayConfig config;
        config.showSponsor = true;
        config.sponsorPosition = c.sponsor;
        config.adWidgetPosition = c.ad;
        const QString page = generateOverlayHTML(config);
        EXPECT_EQ(stackOf(page, "w-sponsor"), QString::fromLatin1(c.stacks[0]));
        EXPECT_EQ(stackOf(page, "w-ad"), QString::fromLatin1(c.stacks[1]));
        const qsizetype sponsorAt = page.indexOf(QStringLiteral("<div id=\"w-sponsor\""));
        const qsizetype adAt = page.indexOf(QStringLiteral("<div id=\"w-ad\""));
        const QString sponsorTag = page.mid(sponsorAt, page.indexOf(QLatin1Char('>'), sponsorAt) - sponsorAt);
        const QString adTag = page.mid(adAt, page.indexOf(QLatin1Char('>'), adAt) - adAt);
        // In a stack the box flows; alone it is placed.
        const bool alone = c.sponsor == WidgetPosition::custom;
        EXPECT_EQ(sponsorTag.contains(QStringLiteral("position:absolute")), alone) << sponsorTag.toStdString();
        EXPECT_EQ(adTag.contains(QStringLiteral("position:absolute")), alone) << adTag.toStdString();
    }
    // After the cards of its place: the broadcast stays nearest the edge.
    const QString page = generateOverlayHTML(OverlayConfig());
    EXPECT_LT(page.indexOf(QStringLiteral("<div id=\"w-broadcast\"")),
              page.indexOf(QStringLiteral("<div id=\"w-ad\"")));
}

TEST(OverlayPage, SponsorLineByModeNameAndLogo)
{
    OverlayConfig c;
    c.sponsorName = QStringLiteral("Club Mate");
    c.sponsorTextSize = 16;
    EXPECT_TRUE(sponsorHTML(c).contains(QStringLiteral("font-size:12.0px;")));
    EXPECT_TRUE(sponsorHTML(c).contains(QStringLiteral("font-size:16.0px;")));
    EXPECT_TRUE(sponsorHTML(c).contains(QStringLiteral(">Sponsored by </span>")));
    c.sponsorPrefix.clear();
    EXPECT_FALSE(sponsorHTML(c).contains(QStringLiteral("opacity:0.65")));

    c.sponsorMode = SponsorDisplayMode::logo;  // without a logo: the text form
    EXPECT_TRUE(sponsorHTML(c).contains(QStringLiteral("Club Mate")));
    c.sponsorLogoURL = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    EXPECT_EQ(sponsorHTML(c), QStringLiteral("<img src=\"data:image/png;base64,iVBORw0KGgo=\" "
                                             "style=\"max-height:60px;max-width:200px;object-fit:contain;display:block;\">"));
    for (const char *bad : {"https://tracker.example/logo.png", "javascript:alert(1)",
                            "data:text/html;base64,PHNjcmlwdD4=", "data:image/png;base64,AAA\" onerror=\"alert(1)"}) {
        c.sponsorLogoURL = QString::fromLatin1(bad);
        EXPECT_EQ(sponsorHTML(c), QString()) << bad;
    }
    c.sponsorMode = SponsorDisplayMode::text;
    c.sponsorName.clear();
    c.sponsorPrefix = QStringLiteral("Powered by");
    EXPECT_EQ(sponsorHTML(c), QString());
}

TEST(OverlayPage, TextsAreEscapedAndColorsChecked)
{
    OverlayConfig c;
    c.useCustomTheme = true;
    c.customTheme.nowPlayingEmoji = QStringLiteral("<img src=x onerror=alert(1)>");
    c.customTheme.primaryColor = QStringLiteral("red;}</style><script>alert(1)</script>");
    c.customTheme.textColor = QStringLiteral("#12345678");
    c.sponsorName = QStringLiteral("Tom & \"Jerry\" <b>");
    c.showSponsor = true;
    c.sponsorTextColor = QStringLiteral("#FFF\" onmouseover=\"x");
    const QString page = generateOverlayHTML(c);
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt; ")
                              + localizedString(QStringLiteral("overlay_widget_now_playing"))));
    EXPECT_TRUE(page.contains(QStringLiteral("--primary: #00F5FF;")));  // the preset's value
    EXPECT_TRUE(page.contains(QStringLiteral("--text: #12345678;")));
    EXPECT_TRUE(page.contains(QStringLiteral("Tom &amp; &quot;Jerry&quot; &lt;b&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("color:#FFFFFF;")));
    // (The script's embedded configuration keeps the text as JSON data.)
    EXPECT_FALSE(page.left(page.indexOf(QStringLiteral("<script>"))).contains(QStringLiteral("onmouseover")));
}

// The page's labels and the words its script writes follow the interface
// language: an English app shows no German on the stream, and the reverse.
TEST(OverlayPage, LabelsFollowTheInterfaceLanguage)
{
    const struct {
        const char *language;
        std::vector<const char *> shown; // in the widgets, or in the script's words
        std::vector<const char *> absent;
    } cases[] = {
        {"en", {" Request confirmed</div>", " Now playing</div>", " Message</div>", "</span> guests</div>",
                "\"requestBy\":\"— from %1\""},
         {"Wunsch angenommen", "Nachricht", "Gäste", "— von"}},
        {"de", {" Wunsch angenommen</div>", " Läuft gerade</div>", " Nachricht</div>", "</span> Gäste</div>",
                "\"requestBy\":\"— von %1\""},
         {"Request confirmed", " Message</div>", " guests</div>", "— from"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        AppSettings settings;
        settings.language = QString::fromLatin1(c.language);
        settings.save();
        const QString page = generateOverlayHTML(OverlayConfig {});
        const QString body = page.mid(page.indexOf(QStringLiteral("<body")));
        for (const char *text : c.shown)
            EXPECT_TRUE(body.contains(QString::fromUtf8(text))) << text;
        for (const char *text : c.absent)
            EXPECT_FALSE(body.contains(QString::fromUtf8(text))) << text;
    }
}

TEST(OverlayPage, EmbeddedConfigurationCannotEndTheScript)
{
    OverlayConfig c;
    c.sponsorName = QStringLiteral("<!--<script> & </script>\u2028\u2029");
    const QString page = generateOverlayHTML(c);
    const QString json = embeddedConfig(page);
    EXPECT_FALSE(json.contains(QLatin1Char('<')));
    EXPECT_FALSE(json.contains(QLatin1Char('>')));
    EXPECT_FALSE(json.contains(QChar(0x2028)));
    EXPECT_TRUE(json.contains(QStringLiteral("\\u003c!--\\u003cscript\\u003e \\u0026 \\u003c/script\\u003e\\u2028\\u2029")));
    // Exactly one script element, closed once at the end.
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 1);
    // The escapes read back as the same configuration.
    EXPECT_EQ(json::decode<OverlayConfig>(json.toUtf8()).optional(), std::optional<OverlayConfig>(c));
}

TEST(OverlayPage, ColorMixHasAPlainFallbackFirst)
{
    OverlayConfig c;  // futuristic: #0A0A1E at 0.15
    const QString page = generateOverlayHTML(c);
    const qsizetype plain = page.indexOf(QStringLiteral("background: rgba(10,10,30,0.15);"));
    const qsizetype mixed = page.indexOf(QStringLiteral("background: color-mix("));
    ASSERT_GE(plain, 0);
    EXPECT_LT(plain, mixed);
}

TEST(OverlayPage, IsAPureFunction)
{
    OverlayConfig c;
    c.selectedPreset = OverlayThemePreset::retro;
    EXPECT_EQ(generateOverlayHTML(c), generateOverlayHTML(c));
    OverlayConfig other = c;
    other.sponsorCustomX = 40;
    EXPECT_NE(generateOverlayHTML(c), generateOverlayHTML(other));
}
