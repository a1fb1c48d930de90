/*
 * Builds the HTML of ads as strings: a fragment for the guest page, two overlay cards and two
 * preview pages. The builders that take a design first construct AdHtmlPieces, which checks the
 * colours, escapes the texts and collects font, glow and background, and then join these pieces
 * with fixed markup. The themed card takes plain texts instead, escapes them itself and leaves its
 * looks to CSS variables. Display mode chooses between a full-screen layout and a 48-pixel banner,
 * and the phone preview hands a full-screen ad on to the preview page builder. No state is kept
 * here between calls.
 */
#include "AdHtml.h"

#include "model/AdStyle.h"
#include "model/HexColor.h"
#include "model/WebFonts.h"

namespace jukora {

namespace {

// Colours are written into style attributes and style sheets without escaping, so a text must pass
// the check before it gets there. A quote or semicolon in it could otherwise end the declaration
// or the attribute. With the fallback "#FFFFFF", "#12AB9F" comes back unchanged, while "red" or an
// empty text gives "#FFFFFF".
QString safeColor(const QString &text, const char *fallback)
{
    // The fallback is taken as it stands and is not checked, so callers must pass a well-formed
    // colour.
    return isRgbHexText(text) ? text : QString::fromLatin1(fallback);
}

// The pieces every builder derives from a design before it writes.
struct AdHtmlPieces {
    // A complete style element with the font faces, or empty when the preset uses system fonts. It
    // is the one piece that is markup and not a value.
    QString fontLink;
    // Either empty or a whole text-shadow declaration with its semicolon, so it can be dropped
    // between other declarations without a test.
    QString glow;
    // A whole declaration that ends in a semicolon; builders append further declarations straight
    // after it.
    QString background;
    // Only the value, so builders write the property name before it and the semicolon after it.
    QString family;
    // Checked colour value without a semicolon.
    QString textColor;
    // This text and the two below are already escaped. Escaping them again in a builder would show
    // entities to the guest.
    QString emoji;
    QString headline;
    QString subtext;

    // The initialisers follow the order of the fields, and none reads another piece, so only the
    // design matters. The accent colour is used for the glow alone and is checked before neonGlow
    // builds its text from it. For a neon design with a malformed accent, the glow is therefore
    // drawn in #F59E0B.
    explicit AdHtmlPieces(const AdDesign &d)
        : glow(neonGlow(d.fontPreset, safeColor(d.accentColor, "#F59E0B")))
        , background(cssDeclaration(d.backgroundStyle))
        , family(cssFontFamily(d.fontPreset))
        , textColor(safeColor(d.textColor, "#FFFFFF"))
        , emoji(htmlEscaped(d.emoji))
        , headline(htmlEscaped(d.headline))
        , subtext(htmlEscaped(d.subtext))
    {
        // The faces come from the server that serves the page, never from a third party.
        const QString faces = webFontFaces(webFontFamilies(d.fontPreset));
        // Without this test a preset that has no served fonts would get an empty style element in
        // its markup.
        if (!faces.isEmpty())
            fontLink = QStringLiteral("<style>") + faces + QStringLiteral("</style>");
    }
};

// Leaves the head element open on purpose: the page builder adds the font faces and its own style
// sheet, then closes the head itself. The charset comes first because the emoji and texts that
// follow go beyond ASCII.
const char kPageHead[] = "<!DOCTYPE html><html><head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";

// The drawing is placed absolutely, 8 pixels from the bottom and 10 from the right. Both preview
// pages give their body position:relative so that these distances count from the body's edges.
QString watermark(const AdDesign &design)
{
    // An empty string lets the page builder append the result without a condition of its own.
    if (!design.showLogo)
        return QString();
    // Fixed markup that takes nothing from the design, so there is nothing to escape.
    return QStringLiteral(
        "    <svg style=\"position:absolute;bottom:8px;right:10px;opacity:0.5;width:60px\" viewBox=\"0 0 80 20\">\n"
        "      <text x=\"0\" y=\"16\" fill=\"white\" font-size=\"12\" font-family=\"sans-serif\" "
        "font-weight=\"bold\">Jukora</text>\n"
        "    </svg>");
}

// Pointers to string literals, which live as long as the program. They are turned into QString
// with fromUtf8 because the notes are emoji, and they go into the page unescaped, so a new entry
// must not contain markup characters such as an ampersand.
struct SampleRequest {
    const char *note;
    const char *title;
    const char *artist;
};

// The mock guest page's request cards.
constexpr SampleRequest kSampleRequests[] = {
    {"🎵", "Blinding Lights", "The Weeknd"},
    {"🎶", "Levitating", "Dua Lipa"},
    {"🎸", "Mr. Brightside", "The Killers"},
    {"🎹", "Dancing Queen", "ABBA"},
};

} // namespace

// Qt leaves the single quote as it is. The result may stand between tags or inside a double-quoted
// attribute, but not inside a single-quoted one.
QString htmlEscaped(const QString &text)
{
    // Apply this exactly once per text. The ampersand of an entity is escaped too, so a second
    // pass changes what the reader sees.
    return text.toHtmlEscaped();
}

// Each result is one complete declaration with its semicolon, which the builders rely on when they
// add more declarations behind it. A solid background of "#112233" gives "background-color:
// #112233;", and a malformed one gives "background-color: #6B21A8;".
QString cssDeclaration(const AdBackground &background)
{
    // The gradient case leaves the switch and is handled below, so a kind outside the enumeration
    // would be drawn as a gradient too and the function always returns a declaration.
    switch (background.kind()) {
    case AdBackground::Kind::gradient:
        break;
    case AdBackground::Kind::solidColor:
        return QStringLiteral("background-color: ") + safeColor(background.color(), kDefaultSolidColor)
            + QLatin1Char(';');
    case AdBackground::Kind::dark:
        return QStringLiteral("background-color: #0A0A14;");
    }
    return QStringLiteral("background: ") + cssGradient(background.gradientPreset()) + QLatin1Char(';');
}

// Writes inline styles instead of a style sheet with classes, so the fragment adds no class rules
// to the page that takes it in. The font faces stand before the outer div, since they need a style
// element of their own.
QString adSnippetHTML(const EventAd &ad, const AdDesign &design)
{
    const AdHtmlPieces p(design);
    // Interstitial is the only mode asked for; every other value gets the banner at the end of the
    // function.
    if (ad.displayMode == AdDisplayMode::interstitial) {
        // The min-height of 100% is measured against the element around the fragment, so that
        // element needs a height of its own for the card to fill it. Headline and subtext may wrap
        // here, unlike in the banner.
        return p.fontLink + QStringLiteral("\n<div style=\"") + p.background
            + QStringLiteral(" min-height:100%; display:flex; flex-direction:column;\n"
                             "             align-items:center; justify-content:center; padding:32px 24px; "
                             "text-align:center;\">\n  <div style=\"font-size:64px; margin-bottom:20px;\">")
            + p.emoji + QStringLiteral("</div>\n  <div style=\"font-family:") + p.family
            + QStringLiteral("; font-size:28px; font-weight:700;\n               color:") + p.textColor
            + QStringLiteral("; margin-bottom:12px; ") + p.glow + QStringLiteral("\">") + p.headline
            + QStringLiteral("</div>\n  <div style=\"font-family:") + p.family
            + QStringLiteral("; font-size:16px;\n               color:") + p.textColor
            + QStringLiteral("; opacity:0.85; line-height:1.5; max-width:320px;\">") + p.subtext
            + QStringLiteral("</div>\n</div>");
    }
    // The banner is fixed at 48 pixels, so both texts stay on one line and are cut with an
    // ellipsis. The overflow:hidden on the flexible column lets it shrink below the width of its
    // text; without it a long headline would push past the edge.
    return p.fontLink + QStringLiteral("\n<div style=\"") + p.background
        + QStringLiteral(" height:48px; display:flex; align-items:center;\n"
                         "             padding:0 16px; position:relative; overflow:hidden; width:100%;\">\n"
                         "  <span style=\"font-size:20px; margin-right:10px;\">")
        + p.emoji
        + QStringLiteral("</span>\n  <div style=\"flex:1; overflow:hidden;\">\n    <div style=\"font-family:")
        + p.family + QStringLiteral("; font-size:14px; font-weight:700;\n                 color:") + p.textColor
        + QStringLiteral("; ") + p.glow
        + QStringLiteral(" white-space:nowrap; overflow:hidden;\n                 text-overflow:ellipsis;\">")
        + p.headline + QStringLiteral("</div>\n    <div style=\"font-family:") + p.family
        + QStringLiteral("; font-size:11px;\n                 color:") + p.textColor
        + QStringLiteral("; opacity:0.8; white-space:nowrap;\n                 overflow:hidden; "
                         "text-overflow:ellipsis;\">")
        + p.subtext + QStringLiteral("</div>\n  </div>\n</div>");
}

// Uses the design's own background, font and colours but takes no EventAd, so the display mode has
// no influence on the card.
QString overlayAdCardOriginalHTML(const AdDesign &design)
{
    const AdHtmlPieces p(design);
    // The font faces are not part of the card: the page around it has to declare them, or the
    // browser moves on to the next family in the list. The min-width:0 on the text column lets it
    // become narrower than its text, which the ellipsis depends on.
    return QStringLiteral("<div style=\"") + p.background
        + QStringLiteral(" border-radius:12px; padding:14px 18px; display:flex; align-items:center; gap:12px; "
                         "overflow:hidden;\">\n  <span style=\"font-size:30px; flex-shrink:0; line-height:1;\">")
        + p.emoji
        + QStringLiteral("</span>\n  <div style=\"flex:1; min-width:0;\">\n    <div style=\"font-family:")
        + p.family + QStringLiteral("; font-size:15px; font-weight:700; color:") + p.textColor
        + QStringLiteral("; white-space:nowrap; overflow:hidden; text-overflow:ellipsis; ") + p.glow
        + QStringLiteral("\">") + p.headline + QStringLiteral("</div>\n    <div style=\"font-family:") + p.family
        + QStringLiteral("; font-size:12px; color:") + p.textColor
        + QStringLiteral("; opacity:0.8; margin-top:3px; white-space:nowrap; overflow:hidden; "
                         "text-overflow:ellipsis;\">")
        + p.subtext + QStringLiteral("</div>\n  </div>\n</div>");
}

// Has no AdHtmlPieces behind it, so the arguments must arrive unescaped; each is escaped once
// where it is inserted.
QString overlayAdCardThemedHTML(const QString &emoji, const QString &headline, const QString &subtext)
{
    // The page that shows the card must define the variables used here. The opacity variable is a
    // fraction that calc turns into a percentage: 0.6 becomes 60% of the background colour mixed
    // with transparent.
    return QStringLiteral(
               "<div style=\"background: color-mix(in srgb, var(--bg) calc(var(--bg-opacity) * 100%), transparent); "
               "border: var(--border-w) solid var(--border); border-radius: var(--radius); box-shadow: 0 0 "
               "var(--shadow-blur) var(--shadow); backdrop-filter: blur(8px); padding:14px 18px; display:flex; "
               "align-items:center; gap:12px; overflow:hidden;\">\n  <span style=\"font-size:28px; flex-shrink:0; "
               "line-height:1;\">")
        + htmlEscaped(emoji)
        + QStringLiteral("</span>\n  <div style=\"flex:1; min-width:0;\">\n    <div style=\"font-family: "
                         "var(--font-title); font-size: var(--sz-title); color: var(--text); font-weight:700; "
                         "white-space:nowrap; overflow:hidden; text-overflow:ellipsis;\">")
        + htmlEscaped(headline)
        + QStringLiteral("</div>\n    <div style=\"font-family: var(--font-body); font-size: var(--sz-body); "
                         "color: var(--secondary); margin-top:3px; white-space:nowrap; overflow:hidden; "
                         "text-overflow:ellipsis;\">")
        + htmlEscaped(subtext) + QStringLiteral("</div>\n  </div>\n</div>");
}

// Unlike the snippet, this is a complete document, so the pieces go into class rules and the body
// itself carries the ad's background.
QString adPreviewPageHTML(const EventAd &ad, const AdDesign &design)
{
    const AdHtmlPieces p(design);
    if (ad.displayMode == AdDisplayMode::interstitial) {
        // The body is at least as high as the viewport, which keeps the ad centred, and it fades
        // in over 0.4 seconds. The watermark comes last in the body, so it is painted above the
        // background and does not shift the centred texts.
        return QString::fromUtf8(kPageHead) + p.fontLink
            + QStringLiteral("\n<style>\n@keyframes fadeIn { from { opacity:0; transform:scale(0.95); } to { "
                             "opacity:1; transform:scale(1); } }\n* { margin:0; padding:0; box-sizing:border-box; "
                             "}\nbody { ")
            + p.background
            + QStringLiteral(" min-height:100vh; display:flex; flex-direction:column;\n       align-items:center; "
                             "justify-content:center; padding:32px 24px;\n       position:relative; "
                             "animation:fadeIn 0.4s ease; }\n.emoji { font-size:64px; margin-bottom:20px; }\n"
                             ".headline { font-family:")
            + p.family + QStringLiteral("; font-size:28px; font-weight:700;\n            color:") + p.textColor
            + QStringLiteral("; text-align:center; margin-bottom:12px; ") + p.glow
            + QStringLiteral(" }\n.subtext { font-family:") + p.family
            + QStringLiteral("; font-size:16px;\n           color:") + p.textColor
            + QStringLiteral("; opacity:0.85; text-align:center;\n           line-height:1.5; max-width:320px; }\n"
                             "</style></head><body>\n<div class=\"emoji\">")
            + p.emoji + QStringLiteral("</div>\n<div class=\"headline\">") + p.headline
            + QStringLiteral("</div>\n<div class=\"subtext\">") + p.subtext + QStringLiteral("</div>\n")
            + watermark(design) + QStringLiteral("\n</body></html>");
    }
    // Here the body is the banner: 48 pixels high, with the same font sizes as the guest page
    // fragment.
    return QString::fromUtf8(kPageHead) + p.fontLink
        + QStringLiteral("\n<style>\n* { margin:0; padding:0; box-sizing:border-box; }\nbody { ") + p.background
        + QStringLiteral(" height:48px; display:flex; align-items:center;\n       padding:0 16px; "
                         "position:relative; overflow:hidden; }\n.emoji { font-size:20px; margin-right:10px; "
                         "flex-shrink:0; }\n.content { flex:1; overflow:hidden; }\n.headline { font-family:")
        + p.family + QStringLiteral("; font-size:14px; font-weight:700;\n            color:") + p.textColor
        + QStringLiteral("; white-space:nowrap; overflow:hidden;\n            text-overflow:ellipsis; ") + p.glow
        + QStringLiteral(" }\n.subtext { font-family:") + p.family
        + QStringLiteral("; font-size:11px;\n           color:") + p.textColor
        + QStringLiteral("; opacity:0.8; white-space:nowrap;\n           overflow:hidden; text-overflow:ellipsis; "
                         "}\n</style></head><body>\n<div class=\"emoji\">")
        + p.emoji + QStringLiteral("</div>\n<div class=\"content\">\n  <div class=\"headline\">") + p.headline
        + QStringLiteral("</div>\n  <div class=\"subtext\">") + p.subtext + QStringLiteral("</div>\n</div>\n")
        + watermark(design) + QStringLiteral("\n</body></html>");
}

// Shows the banner in the surroundings a guest would see, with sample requests and a tab bar. The
// only caller-supplied text besides the design is the label.
QString adPhonePreviewHTML(const EventAd &ad, const AdDesign &design, const QString &requestsLabel)
{
    // Escaped once and then used twice, as the section title and as the name of the active tab.
    const QString requests = htmlEscaped(requestsLabel);
    // A full-screen ad would cover the mock page, so the label and the sample requests play no
    // part. This test stands before the pieces are built because the other builder makes its own.
    if (ad.displayMode == AdDisplayMode::interstitial)
        return adPreviewPageHTML(ad, design);
    const AdHtmlPieces p(design);
    QString cards;
    // The cards are joined in table order, and the finished text is inserted into the page as a
    // block.
    for (const SampleRequest &r : kSampleRequests) {
        cards += QStringLiteral("  <div class=\"req-card\"><span class=\"note\">") + QString::fromUtf8(r.note)
            + QStringLiteral("</span><div><div class=\"title\">") + QString::fromUtf8(r.title)
            + QStringLiteral("</div><div class=\"artist\">") + QString::fromUtf8(r.artist)
            + QStringLiteral("</div></div></div>\n");
    }
    // Writes its own head because the viewport is fixed at 390 pixels here instead of the device's
    // width. Of the 844 pixels of height the banner takes 48 and the tab bar 82, neither of which
    // may shrink, so 714 remain for the request list. Anything beyond that is cut off, not
    // scrolled.
    return QStringLiteral("<!DOCTYPE html><html><head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
                          "content=\"width=390,initial-scale=1\">\n")
        + p.fontLink
        + QStringLiteral(
               "\n<style>\n* { margin:0; padding:0; box-sizing:border-box; }\nbody { background:#0d0d1a; "
               "font-family:-apple-system,sans-serif; height:844px;\n       display:flex; flex-direction:column; "
               "overflow:hidden; color:#fff; }\n.banner { ")
        + p.background
        + QStringLiteral(" height:48px; display:flex; align-items:center;\n          padding:0 16px; flex-shrink:0; "
                         "}\n.banner .emoji { font-size:20px; margin-right:10px; }\n.banner .headline { "
                         "font-family:")
        + p.family + QStringLiteral("; font-size:14px; font-weight:700;\n                    color:") + p.textColor
        + QStringLiteral("; white-space:nowrap; ") + p.glow + QStringLiteral(" }\n.banner .sub { font-size:11px; color:")
        + p.textColor
        + QStringLiteral(
               "; opacity:0.8; }\n.app-content { flex:1; padding:12px 16px; overflow:hidden; }\n.section-title { "
               "font-size:11px; opacity:0.45; margin-bottom:8px;\n                 letter-spacing:.04em; "
               "text-transform:uppercase; }\n.req-card { background:rgba(255,255,255,.07); border-radius:12px; "
               "padding:11px 13px;\n            margin-bottom:8px; display:flex; align-items:center; gap:11px; }\n"
               ".req-card .note { font-size:18px; }\n.req-card .title { font-size:13px; font-weight:600; }\n"
               ".req-card .artist { font-size:11px; opacity:0.55; margin-top:2px; }\n.tab-bar { "
               "background:rgba(255,255,255,.04); border-top:1px solid rgba(255,255,255,.07);\n           "
               "height:82px; display:flex; align-items:center; justify-content:space-around;\n           padding:0 "
               "20px; flex-shrink:0; }\n.tab { display:flex; flex-direction:column; align-items:center; gap:4px; "
               "opacity:0.4; }\n.tab.active { opacity:1; color:#a78bfa; }\n.tab .icon { font-size:22px; }\n.tab "
               ".label { font-size:10px; }\n</style></head><body>\n<div class=\"banner\">\n  <span class=\"emoji\">")
        + p.emoji
        + QStringLiteral("</span>\n  <div style=\"flex:1;overflow:hidden;\">\n    <div class=\"headline\">")
        + p.headline + QStringLiteral("</div>\n    <div class=\"sub\">") + p.subtext
        + QStringLiteral("</div>\n  </div>\n</div>\n<div class=\"app-content\">\n  <div "
                         "class=\"section-title\">")
        + requests + QStringLiteral("</div>\n") + cards
        + QStringLiteral("</div>\n<div class=\"tab-bar\">\n  <div class=\"tab active\"><div class=\"icon\">🎵</div>"
                         "<div class=\"label\">")
        + requests
        + QStringLiteral("</div></div>\n  <div class=\"tab\"><div "
                         "class=\"icon\">💬</div><div class=\"label\">Chat</div></div>\n  <div class=\"tab\"><div "
                         "class=\"icon\">🎊</div><div class=\"label\">Events</div></div>\n</div>\n</body></html>");
}

} // namespace jukora
