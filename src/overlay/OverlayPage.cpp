/*
 * Builds the overlay page as one string from a configuration. generateOverlayHTML first settles
 * the theme, replacing malformed colours, then appends fonts, style rules, widget markup, the
 * configuration as JSON and the fixed script. The style rules lean on that order, because among
 * rules of equal weight the later one wins. The script finds its targets by the element ids
 * written here, and the body classes pick the animation rules, so these names must match the texts
 * in the detail namespace. Small helpers prepare each value for its place: CSS number, HTML text
 * or script JSON.
 */
#include "OverlayPage.h"

#include "OverlayPageParts.h"
#include "model/AdStyle.h"
#include "model/LocalizedString.h"
#include "model/WebFonts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace jukora::overlay {

namespace {

// The same name goes into the style rules and, through overlayFontFamilies, into the list given to
// webFontFaces, so the family a rule asks for is the one requested from the font code.
QString fontFamily(OverlayFont font)
{
    return toWire(font);
}

// The result completes the body class "anim-…", and each slug has a matching selector in
// kPageAnimations. A slug changed on one side alone leaves the widgets without an entry animation,
// though they still appear.
QString animationSlug(OverlayAnimation animation)
{
    // There is no default branch, so a compiler with switch warnings on can point out an
    // enumerator that was added but not handled.
    switch (animation) {
    case OverlayAnimation::slideFromRight: return QStringLiteral("slide-rechts");
    case OverlayAnimation::slideFromLeft: return QStringLiteral("slide-links");
    case OverlayAnimation::slideFromTop: return QStringLiteral("slide-oben");
    case OverlayAnimation::slideFromBottom: return QStringLiteral("slide-unten");
    case OverlayAnimation::fadeIn: return QStringLiteral("einblenden");
    case OverlayAnimation::zoomIn: return QStringLiteral("zoom-einfahren");
    case OverlayAnimation::zoomPop: return QStringLiteral("zoom-herausspringen");
    case OverlayAnimation::bounce: return QStringLiteral("bounce");
    case OverlayAnimation::elastic: return QStringLiteral("elastisch");
    case OverlayAnimation::perspective3D: return QStringLiteral("3d-klappen");
    case OverlayAnimation::flipSide: return QStringLiteral("3d-flip");
    case OverlayAnimation::swingIn: return QStringLiteral("pendel-schwung");
    case OverlayAnimation::glitch: return QStringLiteral("glitch");
    case OverlayAnimation::neonFlicker: return QStringLiteral("neon-flackern");
    case OverlayAnimation::scanlineWipe: return QStringLiteral("scanline-wipe");
    case OverlayAnimation::wipeFromTop: return QStringLiteral("wipe-von-oben");
    case OverlayAnimation::pixelFade: return QStringLiteral("pixel-auflosung");
    case OverlayAnimation::typewriter: return QStringLiteral("schreibmaschine");
    }
    // Reached for a value outside the enumerators, such as a number cast to the enum; the page
    // then fades in.
    return QStringLiteral("einblenden");
}

// The result completes the body class "ambient-…". kPageAmbient has no rule for "ambient-none", so
// that class simply leaves the cards without a continuous effect.
QString ambientSlug(OverlayAmbient ambient)
{
    switch (ambient) {
    // This mapping does not resolve automatic; the caller passes effectiveAmbient(), and an
    // automatic that still arrives here counts as no effect.
    case OverlayAmbient::automatic:
    case OverlayAmbient::none: return QStringLiteral("none");
    case OverlayAmbient::glowPulse: return QStringLiteral("glow-pulse");
    case OverlayAmbient::borderCycle: return QStringLiteral("border-cycle");
    case OverlayAmbient::pulseRing: return QStringLiteral("pulse-ring");
    case OverlayAmbient::fire: return QStringLiteral("fire");
    case OverlayAmbient::shimmer: return QStringLiteral("shimmer");
    case OverlayAmbient::rainbow: return QStringLiteral("rainbow");
    }
    return QStringLiteral("none");
}

// A length always carries a fractional part and its unit: 14 becomes "14.0px".
QString px(double value)
{
    return overlayNumber(value) + QStringLiteral("px");
}

// Gives the declarations that pin a box to its place. The coordinates count for the custom
// position alone, so callers with a named place pass 0, 0.
QString positionDeclarations(WidgetPosition position, double x, double y)
{
    switch (position) {
    case WidgetPosition::bottomLeft: return QStringLiteral("bottom: 40px; left: 24px;");
    case WidgetPosition::bottomRight: return QStringLiteral("bottom: 40px; left: auto; right: 24px;");
    // The left edge goes to the middle of the page and the box then moves back by half its own
    // width, which centres it whatever its width is.
    case WidgetPosition::bottomCenter: return QStringLiteral("bottom: 40px; left: 50%; transform: translateX(-50%);");
    case WidgetPosition::topLeft: return QStringLiteral("top: 24px; left: 24px;");
    case WidgetPosition::topRight: return QStringLiteral("top: 24px; left: auto; right: 24px;");
    case WidgetPosition::topCenter: return QStringLiteral("top: 24px; left: 50%; transform: translateX(-50%);");
    case WidgetPosition::custom:
        // x and y are percentages of the page and name the centre of the box: 25 and 50 give
        // "left: 25.0%; top: 50.0%", and the translate shifts the box back by half its width and
        // height.
        return QStringLiteral("left: %1%; top: %2%; transform: translate(-50%, -50%);")
            .arg(overlayNumber(x), overlayNumber(y));
    }
    return QString();
}

// The card fill for engines without color-mix(): the colour with its alpha
// multiplied by the theme's opacity.
QString fallbackFill(const QString &color, double opacity)
{
    // Needs a colour in #RRGGBB or #RRGGBBAA form, as overlayThemeInForce ensures by its check.
    // Each pair of digits after the "#" is one channel; toInt would turn an unreadable pair into 0
    // without a sign of failure.
    const int r = color.mid(1, 2).toInt(nullptr, 16);
    const int g = color.mid(3, 2).toInt(nullptr, 16);
    const int b = color.mid(5, 2).toInt(nullptr, 16);
    // Nine characters mean that an alpha pair is present. For "#11223380" and an opacity of 0.5,
    // alpha is 128 / 255 * 0.5, about 0.251, and the channels are 17, 34 and 51.
    double alpha = color.size() == 9 ? color.mid(7, 2).toInt(nullptr, 16) / 255.0 : 1.0;
    // An opacity outside 0 to 1 is clamped. NaN and infinity count as 1.0, since clamping NaN
    // would give NaN back.
    alpha *= std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(r).arg(g).arg(b).arg(overlayNumber(alpha));
}

// Writes the theme as custom properties on :root, which the fixed style texts read through var().
// A property renamed here must be renamed in widgetBox, overlayThemeExtraCSS and the texts of the
// detail namespace as well. The colours are inserted without escaping, so the theme must have come
// from overlayThemeInForce.
QString themeVariables(const OverlayThemeConfig &t)
{
    // The quotes keep a family name that contains spaces or digits in one piece; sans-serif steps
    // in while the face is missing.
    const auto font = [](OverlayFont f) { return QStringLiteral("'") + fontFamily(f) + QStringLiteral("', sans-serif"); };
    QString css = QStringLiteral(":root {\n");
    const auto var = [&css](const char *name, const QString &value) {
        css += QStringLiteral("  --") + QLatin1String(name) + QStringLiteral(": ") + value + QStringLiteral(";\n");
    };
    var("primary", t.primaryColor);
    var("secondary", t.secondaryColor);
    var("accent", t.accentColor);
    var("text", t.textColor);
    var("bg", t.widgetBackground);
    var("border", t.borderColor);
    var("shadow", t.shadowColor);
    var("radius", px(t.borderRadius));
    var("border-w", px(t.borderWidth));
    var("shadow-blur", px(t.shadowBlur));
    var("font-title", font(t.fontTitle));
    var("font-body", font(t.fontBody));
    var("font-meta", font(t.fontMeta));
    var("sz-title", px(t.fontSizeTitle));
    var("sz-body", px(t.fontSizeBody));
    var("sz-meta", px(t.fontSizeMeta));
    // Stays a bare number because widgetBox multiplies it by 100%: 0.85 becomes a colour share of
    // 85%.
    var("bg-opacity", overlayNumber(t.backgroundOpacity));
    return css + QStringLiteral("}\n");
}

// Gives the base rules of a card and of a stack. A card starts with display: none and appears
// through the class "visible", which kPageAnimations handles, or through an inline display as the
// guest count does.
QString widgetBox(const OverlayThemeConfig &t)
{
    // Inside a stack a card must be relative: an absolute one would leave the flex layout, and its
    // neighbours would slide under it. "left: auto" cancels the 24px of the .widget rule, which
    // would otherwise push the relative card sideways. The two-class selector outweighs .widget,
    // and a relative card still anchors the ambient ::after layer.
    return QStringLiteral(".widget { position: absolute; left: 24px; background: %1; "
                          "background: color-mix(in srgb, var(--bg) calc(var(--bg-opacity) * 100%), transparent); "
                          "border: var(--border-w) solid var(--border); border-radius: var(--radius); "
                          "box-shadow: 0 0 var(--shadow-blur) var(--shadow); backdrop-filter: blur(%2); "
                          "padding: 14px 18px; min-width: 320px; max-width: 520px; display: none; }\n"
                          ".jk-stack { position: absolute; display: flex; gap: 12px; }\n"
                          ".jk-stack > .widget { position: relative; left: auto; }\n")
        .arg(fallbackFill(t.widgetBackground, t.backgroundOpacity), px(t.backgroundBlur));
}

// A widget in the custom position is placed on its own; the others sit in
// the stack of their corner or edge (kStackPlaces).
QString positionRules(const OverlayConfig &c)
{
    // The rules select by id, so their padding and width outweigh those of the .widget class
    // wherever they stand in the sheet.
    QString css;
    // Collects what one widget needs beyond the shared box. A broadcast at custom 50, 10 gives
    // "#w-broadcast { left: 50.0%; top: 10.0%; transform: translate(-50%, -50%); text-align:
    // center; }".
    const auto rule = [&css](const char *id, WidgetPosition p, double x, double y, const char *extra) {
        QStringList declarations;
        // Named places are left out because there the stack element carries the position; giving
        // it to the card too would shift the card inside its stack.
        if (p == WidgetPosition::custom)
            declarations << positionDeclarations(p, x, y);
        if (*extra)
            declarations << QLatin1String(extra);
        // With no position and no extra style, as for a request in a named place, no empty rule is
        // written.
        if (!declarations.isEmpty())
            css += QStringLiteral("#") + QLatin1String(id) + QStringLiteral(" { ") + declarations.join(QLatin1Char(' '))
                + QStringLiteral(" }\n");
    };
    rule("w-nowplaying", c.nowPlayingPosition, c.nowPlayingCustomX, c.nowPlayingCustomY, "");
    rule("w-request", c.requestPosition, c.requestCustomX, c.requestCustomY, "");
    rule("w-broadcast", c.broadcastPosition, c.broadcastCustomX, c.broadcastCustomY, "text-align: center;");
    rule("w-guestcount", c.guestCountPosition, c.guestCountCustomX, c.guestCountCustomY, "padding: 8px 14px;");
    rule("w-sponsor", c.sponsorPosition, c.sponsorCustomX, c.sponsorCustomY, "padding: 6px 14px; max-width: 420px;");
    return css;
}

// A label of the page in the interface language, as HTML.
QString pageText(const char *key)
{
    // Escaping lets a translation contain "<" or "&" without breaking the markup. The key is read
    // as Latin-1, so keys must stay within that range.
    return localizedString(QString::fromLatin1(key)).toHtmlEscaped();
}

// The opening tag of one of the four "widget" boxes.
QString widgetOpen(const char *id, WidgetPosition position, double scale, const QString &extraStyle = {})
{
    // A custom widget starts with the class "visible", so it can be seen and dragged before an
    // event arrives, and it carries the mark by which the script finds the elements to drag.
    const bool custom = position == WidgetPosition::custom;
    // Both branches must close the quote that the class attribute opens.
    QString tag = QStringLiteral("<div id=\"") + QLatin1String(id) + QStringLiteral("\" class=\"widget")
        + (custom ? QStringLiteral(" visible\" data-draggable=\"true\"") : QStringLiteral("\""));
    // extraStyle has to end in a semicolon because "zoom:" follows it directly. A scale of 1.2
    // without extra style gives style="zoom:1.2;". The caller adds the closing div tag.
    return tag + QStringLiteral(" style=\"") + extraStyle + QStringLiteral("zoom:") + overlayNumber(scale)
        + QStringLiteral(";\">");
}

// The stacks the widgets of one place share: the first widget of a stack is
// nearest the edge, the next beside it, so cards shown at the same time never
// cover one another (now playing and an accepted request both sit bottom left
// by default).
struct StackPlace {
    // Matched against the position of each box. The custom position has no entry in the table,
    // which is why widgets() adds such boxes separately.
    WidgetPosition position;
    const char *id;
    const char *flow; // flex-direction and alignment
};
// At the bottom, column-reverse puts the first box lowest; at the top, column puts it highest. In
// both cases the first box is the one nearest the edge. The alignment makes cards of different
// widths line up on the side of their corner, or in the middle.
constexpr StackPlace kStackPlaces[] = {
    {WidgetPosition::bottomLeft, "stack-bottom-left", "flex-direction: column-reverse; align-items: flex-start;"},
    {WidgetPosition::bottomCenter, "stack-bottom-center", "flex-direction: column-reverse; align-items: center;"},
    {WidgetPosition::bottomRight, "stack-bottom-right", "flex-direction: column-reverse; align-items: flex-end;"},
    {WidgetPosition::topLeft, "stack-top-left", "flex-direction: column; align-items: flex-start;"},
    {WidgetPosition::topCenter, "stack-top-center", "flex-direction: column; align-items: center;"},
    {WidgetPosition::topRight, "stack-top-right", "flex-direction: column; align-items: flex-end;"},
};

// Prepares the boxes as finished HTML, sorts them into the stacks and then adds the freely placed
// ones. The element ids are the ones kPageScript looks up, so they have to change together.
QString widgets(const OverlayConfig &c, const OverlayThemeConfig &t)
{
    // The order of this array is the order within a stack: now playing is nearest the edge, then
    // request, broadcast and guest count, as far as they share the place. Emoji and labels are
    // escaped; the titles and counts hold placeholders until the script writes event data into
    // them.
    const std::pair<WidgetPosition, QString> boxes[] = {
        {c.nowPlayingPosition,
         widgetOpen("w-nowplaying", c.nowPlayingPosition, c.nowPlayingScale)
             + QStringLiteral("<div class=\"widget-label\">") + t.nowPlayingEmoji.toHtmlEscaped()
             + QLatin1Char(' ') + pageText("overlay_widget_now_playing")
             + QStringLiteral("</div><div class=\"widget-title\" id=\"np-title\">&ndash;</div>"
                              "<div class=\"widget-artist\" id=\"np-artist\"></div>"
                              "<div class=\"np-votes\" id=\"np-votes\" style=\"display:none\">"
                              "<div class=\"np-vote-bar\"><div class=\"np-vote-fill\" id=\"np-vote-fill\"></div></div>"
                              "<div class=\"np-vote-counts\"><span class=\"np-up\">\U0001F44D <span id=\"np-up\">0</span></span>"
                              "<span class=\"np-down\">\U0001F44E <span id=\"np-down\">0</span></span></div></div></div>\n")},
        {c.requestPosition,
         widgetOpen("w-request", c.requestPosition, c.requestScale) + QStringLiteral("<div class=\"widget-label\">")
             + t.requestEmoji.toHtmlEscaped() + QLatin1Char(' ') + pageText("overlay_widget_request_confirmed")
             + QStringLiteral("</div><div class=\"widget-title\" id=\"req-title\">&ndash;</div>"
                              "<div class=\"widget-artist\" id=\"req-artist\"></div>"
                              "<div class=\"widget-meta\" id=\"req-guest\"></div></div>\n")},
        {c.broadcastPosition,
         widgetOpen("w-broadcast", c.broadcastPosition, c.broadcastScale)
             + QStringLiteral("<div class=\"widget-label\">") + t.broadcastEmoji.toHtmlEscaped() + QLatin1Char(' ')
             + pageText("overlay_widget_broadcast")
             + QStringLiteral("</div><div class=\"widget-content\" id=\"bc-content\">&ndash;</div></div>\n")},
        {c.guestCountPosition,
         widgetOpen("w-guestcount", c.guestCountPosition, c.guestCountScale,
                    c.showGuestCount || c.guestCountPosition == WidgetPosition::custom ? QStringLiteral("display:block;")
                                                                                       : QStringLiteral("display:none;"))
             + QStringLiteral("<div class=\"widget-label\">\U0001F465 <span id=\"gc-count\">0</span> ")
             + pageText("overlay_page_guests") + QStringLiteral("</div></div>\n")},
    };
    // The sponsor line and the ad card share the stack of their place too,
    // after the cards: an ad shown at the broadcast's place sits beside it.
    const bool sponsorPlacedFreely = c.sponsorPosition == WidgetPosition::custom;
    // The sponsor line has no "widget" class, so its visibility, place and zoom stand in its own
    // style attribute. In a stack it needs no position; placed freely, it becomes absolute and can
    // be dragged. If sponsorHTML returns nothing, the element stays in the page but is empty.
    const QString sponsor
        = QStringLiteral("<div id=\"w-sponsor\"")
          + (sponsorPlacedFreely ? QStringLiteral(" data-draggable=\"true\"") : QString())
          + QStringLiteral(" style=\"display:") + (c.showSponsor ? QStringLiteral("block") : QStringLiteral("none"))
          + (sponsorPlacedFreely ? QStringLiteral(";position:absolute;") + sponsorPositionCSS(c) : QStringLiteral(";"))
          + QStringLiteral("zoom:") + overlayNumber(c.sponsorScale) + QStringLiteral(";\">") + sponsorHTML(c)
          + QStringLiteral("</div>\n");
    // Starts hidden. On an adShow event the script fills w-ad-content, switches the display to
    // block and hides it again after adWidgetDuration seconds.
    const QString ad
        = QStringLiteral("<div id=\"w-ad\" style=\"display:none;")
          + (c.adWidgetPosition == WidgetPosition::custom ? QStringLiteral("position:absolute;") : QString())
          + QStringLiteral("z-index:100;width:380px;\"><div id=\"w-ad-content\"></div></div>\n");
    // These come after the cards in a stack and therefore lie farther from the edge: with both at
    // the bottom left, the sponsor line is above the now playing card.
    const std::pair<WidgetPosition, QString> extras[] = {{c.sponsorPosition, sponsor}, {c.adWidgetPosition, ad}};
    QString html;
    // Looks at the boxes once for each place, which keeps the order of the arrays inside every
    // stack.
    for (const StackPlace &place : kStackPlaces) {
        QString stacked;
        for (const auto &[position, box] : boxes) {
            if (position == place.position)
                stacked += box;
        }
        for (const auto &[position, box] : extras) {
            if (position == place.position)
                stacked += box;
        }
        // A place without boxes gets no element. The coordinates 0, 0 are not read, because the
        // table holds named places alone.
        if (!stacked.isEmpty()) {
            // The centring transform sits on the stack, not on the cards. An entry animation sets
            // the transform of its card, and this leaves the position of the stack untouched.
            html += QStringLiteral("<div class=\"jk-stack\" id=\"") + QLatin1String(place.id) + QStringLiteral("\" style=\"")
                + positionDeclarations(place.position, 0, 0) + QLatin1Char(' ') + QLatin1String(place.flow)
                + QStringLiteral("\">\n") + stacked + QStringLiteral("</div>\n");
        }
    }
    // Custom boxes belong to no stack and become direct children of the body, where their
    // percentages refer to the page.
    for (const auto &[position, box] : boxes) {
        if (position == WidgetPosition::custom)
            html += box;
    }
    for (const auto &[position, box] : extras) {
        if (position == WidgetPosition::custom)
            html += box;
    }
    return html;
}

} // namespace

QString overlayNumber(double value)
{
    // NaN and infinity have no plain decimal form that CSS could read, so they become zero.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    // FloatingPointShortest gives the fewest digits that still read back as the same double, so
    // 0.85 stays "0.85".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e'))) {
        // CSS reads no exponent; write the plain decimal of the same double.
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    // Runs after the exponent step, so it covers both forms: 16 becomes "16.0", and 1e20 is first
    // written out in full and then gets its ".0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

bool isHexColor(const QString &text)
{
    // Static, so the pattern is compiled at the first call and reused. The optional last group
    // admits the alpha pair.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
    return pattern.match(text).hasMatch();
}

bool isImageDataUrl(const QString &text)
{
    // Checks the form alone: the media type must be one of those listed and the payload must have
    // at least one base64 character. The payload is not decoded, so a match does not prove that
    // the image can be drawn.
    static const QRegularExpression pattern(
        QStringLiteral("^data:image/(png|jpeg|gif|webp|svg\\+xml);base64,[A-Za-z0-9+/]+={0,2}$"));
    return pattern.match(text).hasMatch();
}

// Other code here relies on this step: themeVariables and fallbackFill insert or cut up the
// colours without checking them again.
OverlayThemeConfig overlayThemeInForce(const OverlayConfig &config)
{
    // Loaded even when the custom theme is in use, because it supplies the replacement for each
    // malformed colour.
    const OverlayThemeConfig preset = presetTheme(config.selectedPreset);
    OverlayThemeConfig theme = config.useCustomTheme ? config.customTheme : preset;
    // Works on one member at a time, so a custom text colour of "red" takes the preset's text
    // colour while the other custom colours stay. Sizes, fonts, emoji and the name are not
    // touched.
    const auto keep = [](QString &color, const QString &fallback) {
        if (!isHexColor(color))
            color = fallback;
    };
    keep(theme.widgetBackground, preset.widgetBackground);
    keep(theme.primaryColor, preset.primaryColor);
    keep(theme.secondaryColor, preset.secondaryColor);
    keep(theme.accentColor, preset.accentColor);
    keep(theme.textColor, preset.textColor);
    keep(theme.borderColor, preset.borderColor);
    keep(theme.shadowColor, preset.shadowColor);
    return theme;
}

// Keeps the order title, body, meta. If title and body share a font, the list holds that name
// once, followed by the meta font if it differs.
QStringList overlayFontFamilies(const OverlayThemeConfig &theme)
{
    QStringList out;
    for (const OverlayFont font : {theme.fontTitle, theme.fontBody, theme.fontMeta}) {
        const QString family = fontFamily(font);
        if (!out.contains(family))
            out << family;
    }
    return out;
}

// The rules here replace declarations from widgetBox and kPageTextStyles at equal weight, so this
// text has to come after both in the page.
QString overlayThemeExtraCSS(const OverlayThemeConfig &theme)
{
    QString css;
    // The title font alone decides this. Each 3px period has one dark line and two clear ones;
    // pointer-events: none lets mouse actions through to the widgets below.
    if (theme.fontTitle == OverlayFont::pressStart || theme.fontTitle == OverlayFont::vt323) {
        css += QStringLiteral("body::after { content:''; position:fixed; inset:0; "
                              "background: repeating-linear-gradient(0deg, rgba(0,0,0,0.08) 0px, rgba(0,0,0,0.08) 1px, "
                              "transparent 1px, transparent 3px); pointer-events:none; z-index:9999; }\n");
    }
    // The limit itself is excluded: a blur of 15 adds no glow, while 16 does.
    if (theme.shadowBlur > 15) {
        css += QStringLiteral(".widget-title { text-shadow: 0 0 10px var(--primary), 0 0 20px var(--primary); }\n"
                              ".widget-label { text-shadow: 0 0 6px var(--primary); }\n");
    }
    // Must follow the glow rule: its "text-shadow: none" then wins, and no glow shows through the
    // transparent letters. The match is by exact name, so a custom theme called "Aurora" gets the
    // gradient too, and a renamed preset loses it.
    if (theme.name == QLatin1String("Aurora") || theme.name == QLatin1String("Sunset")) {
        css += QStringLiteral(".widget-title { background: linear-gradient(100deg, var(--primary), var(--accent)); "
                              "-webkit-background-clip: text; background-clip: text; "
                              "-webkit-text-fill-color: transparent; text-shadow: none; }\n");
    }
    // Fixed white and black shades replace the theme's border colour and shadow here, so changing
    // those two values has no visible effect on the cards of this theme.
    if (theme.name == QLatin1String("Glass")) {
        css += QStringLiteral(".widget { border-color: rgba(255,255,255,0.16); box-shadow: 0 10px 34px rgba(0,0,0,0.45), "
                              "inset 0 1px 0 rgba(255,255,255,0.14); }\n"
                              ".widget-label { color: rgba(255,255,255,0.70); }\n");
    }
    if (theme.name == QLatin1String("Minimal"))
        css += QStringLiteral(".widget-label { border-left: 2px solid var(--accent); padding-left: 7px; }\n");
    return css;
}

QString sponsorPositionCSS(const OverlayConfig &config)
{
    // The coordinates name the centre of the line in percent of the page, as they do for the
    // cards.
    if (config.sponsorPosition == WidgetPosition::custom) {
        return QStringLiteral("left:%1%;top:%2%;transform:translate(-50%,-50%);")
            .arg(overlayNumber(config.sponsorCustomX), overlayNumber(config.sponsorCustomY));
    }
    return positionDeclarations(config.sponsorPosition, 0, 0);
}

// An empty result means that nothing is drawn. Logo mode with an empty logo falls through to the
// text form, while a logo that is set but has the wrong form ends with nothing, even if a name
// exists.
QString sponsorHTML(const OverlayConfig &config)
{
    // A logo that is no image data URL is not shown: the page loads nothing
    // from elsewhere and runs nothing from the configuration.
    if (config.sponsorMode == SponsorDisplayMode::logo && !config.sponsorLogoURL.isEmpty()) {
        if (!isImageDataUrl(config.sponsorLogoURL))
            return QString();
        return QStringLiteral("<img src=\"") + config.sponsorLogoURL.toHtmlEscaped()
            + QStringLiteral("\" style=\"max-height:60px;max-width:200px;object-fit:contain;display:block;\">");
    }
    // The name decides: a prefix without a name is not shown.
    if (config.sponsorName.isEmpty())
        return QString();
    // The colour goes into a style attribute, so a value that is no hex colour is replaced by
    // white.
    const QString color = isHexColor(config.sponsorTextColor) ? config.sponsorTextColor : QStringLiteral("#FFFFFF");
    const OverlayThemeConfig theme = overlayThemeInForce(config);
    QString html;
    // The prefix is set at three quarters of the text size: 20 gives "15.0px". The space inside
    // the span separates it from the name.
    if (!config.sponsorPrefix.isEmpty()) {
        html += QStringLiteral("<span style=\"opacity:0.65;font-family:'%1', sans-serif;font-size:%2;color:%3;\">")
                    .arg(fontFamily(theme.fontMeta), px(config.sponsorTextSize * 0.75), color)
            + config.sponsorPrefix.toHtmlEscaped() + QStringLiteral(" </span>");
    }
    // The name is appended after arg() has run, so a "%1" inside a name stays as it is and is not
    // taken for a placeholder.
    html += QStringLiteral("<span style=\"font-family:'%1', sans-serif;font-size:%2;color:%3;font-weight:600;\">")
                .arg(fontFamily(theme.fontBody), px(config.sponsorTextSize), color)
        + config.sponsorName.toHtmlEscaped() + QStringLiteral("</span>");
    return html;
}

// The script reads this object as its variable config and looks up switches, durations and the
// vote style in it by the names that toJson writes.
QString overlayConfigJSON(const OverlayConfig &config)
{
    return scriptJSON(config.toJson());
}

QString scriptJSON(const QJsonObject &object)
{
    // toJson returns UTF-8 bytes; decoding them first lets the loop below compare whole characters
    // such as U+2028 instead of their bytes.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (text.isEmpty())
        return QStringLiteral("{}");
    // These characters can only stand inside JSON strings, where \u escapes
    // mean the same; in a script element they could end it or the line.
    QString out;
    // Only a hint. Each escape adds five characters, so three fit into the spare room before the
    // string may have to grow.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QStringLiteral("\\u003c"); break;
        case '>': out += QStringLiteral("\\u003e"); break;
        case '&': out += QStringLiteral("\\u0026"); break;
        case 0x2028: out += QStringLiteral("\\u2028"); break;
        case 0x2029: out += QStringLiteral("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

QString generateOverlayHTML(const OverlayConfig &config)
{
    // Settled once and used for fonts, variables and rules alike, so these parts agree on one
    // theme. sponsorHTML works it out again from the same configuration.
    const OverlayThemeConfig theme = overlayThemeInForce(config);
    // The theme's faces, and those of the ads' cards shown on it, come from
    // the overlay server itself (model/WebFonts.h); a browser fetches a face
    // only once something uses it.
    QStringList families = overlayFontFamilies(theme);
    // Adds the families of the ad presets after those of the theme and skips the ones already
    // listed, so no family is requested twice.
    for (const AdFontPreset preset : kAllAdFontPresets) {
        for (const QString &family : webFontFamilies(preset)) {
            if (!families.contains(family))
                families.append(family);
        }
    }

    QString html;
    // A size hint that saves repeated growth; a longer page still works. The logo is counted
    // separately because a data URL can be larger than the rest of the page.
    html.reserve(24 * 1024 + config.sponsorLogoURL.size());
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>");
    html += webFontFaces(families);
    html += QLatin1String(detail::kPageReset);
    html += themeVariables(theme);
    html += QLatin1String(detail::kPageKeyframes);
    html += widgetBox(theme);
    html += QLatin1String(detail::kPageAnimations);
    html += positionRules(config);
    html += QLatin1String(detail::kPageTextStyles);
    // Placed after the box and text rules, so that the extras of a theme win over them.
    html += overlayThemeExtraCSS(theme);
    html += QLatin1String(detail::kPageAmbient);
    // The two classes choose one entry animation and one ambient effect for the whole page, for
    // example "anim-bounce ambient-fire".
    html += QStringLiteral("</style>\n</head>\n<body class=\"anim-") + animationSlug(config.animationStyle)
        + QStringLiteral(" ambient-") + ambientSlug(config.effectiveAmbient()) + QStringLiteral("\">\n");
    // The markup stands before the script, so the elements exist when the script looks them up.
    html += widgets(config, theme);
    // config and jkTexts have to be declared ahead of kPageScript, which uses both without
    // defining them.
    html += QStringLiteral("<script>\nvar config = ") + overlayConfigJSON(config) + QStringLiteral(";\n");
    // The words the script writes, in the interface language.
    html += QStringLiteral("var jkTexts = ")
        + scriptJSON({{QStringLiteral("requestBy"), localizedString(QStringLiteral("overlay_page_request_by"))}})
        + QStringLiteral(";\n");
    html += QLatin1String(detail::kPageScript);
    html += QStringLiteral("</script>\n</body>\n</html>\n");
    return html;
}

} // namespace jukora::overlay
