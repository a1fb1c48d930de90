#include "model/AdHtml.h"
#include "model/WebFonts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace jukora;

namespace {

// The golden file's text; with JUKORA_UPDATE_GOLDEN set, the builder's
// output is written there first (the browser check loads these files).
QString goldenAdHtml(const char *name, const QString &built)
{
    const QString path = QStringLiteral(JUKORA_MODEL_TEST_SOURCE_DIR "/tests/model/golden/ads/")
        + QString::fromLatin1(name);
    if (qEnvironmentVariableIsSet("JUKORA_UPDATE_GOLDEN")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(built.toUtf8());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing golden file %1>").arg(QString::fromLatin1(name));
    return QString::fromUtf8(file.readAll());
}

EventAd adShownAs(AdDisplayMode mode)
{
    EventAd ad;
    ad.id = QUuid::createUuid();
    ad.displayMode = mode;
    return ad;
}

// The designs the golden files were written for.
AdDesign cocktailDesign()
{
    return {QStringLiteral("Jetzt Cocktail Hour!"), QStringLiteral("2 Drinks zum Preis von einem – nur bis 23 Uhr"),
            QStringLiteral("🍹"),  AdFontPreset::modern, AdBackground::gradient(AdGradientPreset::purple),
            QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"), true};
}

AdDesign barDesign()
{
    return {QStringLiteral("Tom & Jerry's \"Bar\" <Happy Hour>"), QStringLiteral("Bier für &lt;5 €"),
            QStringLiteral("🍺"), AdFontPreset::elegant, AdBackground::solidColor(QStringLiteral("#112233")),
            QStringLiteral("#fafafa"), QStringLiteral("#F59E0B"), false};
}

AdDesign neonDesign()
{
    return {QStringLiteral("Neon Night"), QString(), QStringLiteral("⚡"), AdFontPreset::neon, AdBackground::dark(),
            QStringLiteral("#00FFCC"), QStringLiteral("#FF00AA"), true};
}

AdDesign tealDesign()
{
    return {QStringLiteral("Minimal"), QStringLiteral("Teal"), QStringLiteral("🎉"), AdFontPreset::minimal,
            AdBackground::gradient(AdGradientPreset::teal), QStringLiteral("#FFFFFF"), QStringLiteral("#F59E0B"), false};
}

} // namespace

// Each builder in both display modes, with and without a font link, with the
// glow, every kind of background, and the watermark on and off.
TEST(AdHtml, BuildersMatchTheGoldenFilesByteForByte)
{
    const EventAd full = adShownAs(AdDisplayMode::interstitial);
    const EventAd banner = adShownAs(AdDisplayMode::banner);
    AdDesign energetic = neonDesign();
    energetic.fontPreset = AdFontPreset::energetic;
    const AdDesign bar = barDesign();
    const struct {
        const char *file;
        QString html;
    } cases[] = {
        {"snippet-interstitial-modern-gradient.html", adSnippetHTML(full, cocktailDesign())},
        {"snippet-banner-elegant-solid.html", adSnippetHTML(banner, barDesign())},
        {"snippet-banner-neon-dark.html", adSnippetHTML(banner, neonDesign())},
        {"snippet-interstitial-energetic-dark.html", adSnippetHTML(full, energetic)},
        {"overlay-original-neon-dark.html", overlayAdCardOriginalHTML(neonDesign())},
        {"overlay-original-minimal-gradient.html", overlayAdCardOriginalHTML(tealDesign())},
        {"overlay-themed.html", overlayAdCardThemedHTML(bar.emoji, bar.headline, bar.subtext)},
        {"preview-interstitial-modern-logo.html", adPreviewPageHTML(full, cocktailDesign())},
        {"preview-interstitial-elegant-nologo.html", adPreviewPageHTML(full, barDesign())},
        {"preview-banner-neon-logo.html", adPreviewPageHTML(banner, neonDesign())},
        {"phone-banner-minimal.html", adPhonePreviewHTML(banner, tealDesign())},
        {"phone-banner-neon.html", adPhonePreviewHTML(banner, neonDesign())},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.html.toStdString(), goldenAdHtml(c.file, c.html).toStdString()) << c.file;

    // A full-screen ad's phone preview is its preview page; the watermark
    // reaches nothing else.
    EXPECT_EQ(adPhonePreviewHTML(full, cocktailDesign()), adPreviewPageHTML(full, cocktailDesign()));
    AdDesign noLogo = neonDesign();
    noLogo.showLogo = false;
    EXPECT_EQ(adSnippetHTML(banner, noLogo), adSnippetHTML(banner, neonDesign()));
    EXPECT_EQ(overlayAdCardOriginalHTML(noLogo), overlayAdCardOriginalHTML(neonDesign()));
    EXPECT_EQ(adPhonePreviewHTML(banner, noLogo), adPhonePreviewHTML(banner, neonDesign()));

    // The mock guest page names its requests in the DJ's language, escaped.
    const QString english = adPhonePreviewHTML(banner, neonDesign(), QStringLiteral("Requests <all>"));
    EXPECT_FALSE(english.contains(QStringLiteral("Wünsche")));
    EXPECT_EQ(english.count(QStringLiteral(">Requests &lt;all&gt;</div>")), 2);
}

// A venue may have no internet and a guest's phone goes to no third party:
// every builder names no other host, and each font it names is one this
// computer serves from an installed file.
TEST(AdHtml, FontsComeFromTheServingHostOnly)
{
    static const QRegularExpression otherHost(QStringLiteral("(https?:)?//[A-Za-z0-9]"));
    static const QRegularExpression fontUrl(QStringLiteral("url\\('/fonts/([^']+)'\\)"));
    const EventAd banner = adShownAs(AdDisplayMode::banner);
    const EventAd full = adShownAs(AdDisplayMode::interstitial);
    for (const AdFontPreset preset : kAllAdFontPresets) {
        AdDesign design = cocktailDesign();
        design.fontPreset = preset;
        // The overlay's card goes into the overlay page, which declares the ads' faces.
        EXPECT_FALSE(overlayAdCardOriginalHTML(design).contains(otherHost)) << toWire(preset).toStdString();
        const QString pages[] = {adSnippetHTML(banner, design), adSnippetHTML(full, design), adPreviewPageHTML(full, design),
                                 adPhonePreviewHTML(banner, design)};
        for (const QString &html : pages) {
            EXPECT_FALSE(html.contains(otherHost)) << toWire(preset).toStdString();
            const bool servedFace = preset == AdFontPreset::modern || preset == AdFontPreset::neon || preset == AdFontPreset::minimal;
            EXPECT_EQ(html.contains(fontUrl), servedFace) << toWire(preset).toStdString();
            for (auto it = fontUrl.globalMatch(html); it.hasNext();) {
                const QString name = it.next().captured(1);
                const WebFontFile *file = webFontFile(name);
                ASSERT_NE(file, nullptr) << name.toStdString();
                EXPECT_TRUE(QFileInfo(QString::fromLatin1(file->path)).isFile()) << file->path;
            }
        }
    }
}

TEST(AdHtml, EscapesTheFourCharactersOnly)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"&<>\"", "&amp;&lt;&gt;&quot;"},
        {"&lt;", "&amp;lt;"},
        {"Tom's", "Tom's"},
        {"", ""},
        {"ä – 🍹", "ä – 🍹"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(htmlEscaped(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Hostile designs (also as the web service returns them) add no markup: the
// emoji is escaped like the texts, and a colour that is not #RRGGBB gives
// way to its field's default.
TEST(AdHtml, HostileEmojiAndColorsAddNoMarkup)
{
    AdDesign hostile = cocktailDesign();
    hostile.emoji = QStringLiteral("<img src=x onerror=alert(1)>");
    hostile.textColor = QStringLiteral("red\"><script>alert(1)</script>");
    hostile.accentColor = QStringLiteral("#F59E0B; background:url(x)");
    hostile.fontPreset = AdFontPreset::neon;
    hostile.backgroundStyle = AdBackground::solidColor(QStringLiteral("#000;\"><b>"));

    const EventAd full = adShownAs(AdDisplayMode::interstitial);
    const EventAd banner = adShownAs(AdDisplayMode::banner);
    // The golden files of these outputs are loaded in a browser by
    // tests/node/guest-ad-check.mjs, which sees that nothing in them runs.
    const struct {
        const char *file;
        QString html;
    } outputs[] = {
        {"hostile-snippet-interstitial.html", adSnippetHTML(full, hostile)},
        {"hostile-snippet-banner.html", adSnippetHTML(banner, hostile)},
        {"hostile-overlay-original.html", overlayAdCardOriginalHTML(hostile)},
        {"hostile-preview-interstitial.html", adPreviewPageHTML(full, hostile)},
        {"hostile-preview-banner.html", adPreviewPageHTML(banner, hostile)},
        {"hostile-phone-banner.html", adPhonePreviewHTML(banner, hostile)},
        {"hostile-overlay-themed.html", overlayAdCardThemedHTML(hostile.emoji, hostile.headline, hostile.subtext)},
    };
    for (const auto &[file, html] : outputs) {
        EXPECT_EQ(html.toStdString(), goldenAdHtml(file, html).toStdString()) << file;
        EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<b>"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("url(x)"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;"))) << html.toStdString();
    }
    const QString snippet = adSnippetHTML(full, hostile);
    EXPECT_TRUE(snippet.contains(QStringLiteral("color:#FFFFFF;")));
    EXPECT_TRUE(snippet.contains(QStringLiteral("text-shadow: 0 0 8px #F59E0B, 0 0 20px #F59E0B;")));
    EXPECT_TRUE(snippet.contains(QStringLiteral("background-color: #6B21A8;")));
    // The stored design itself is left as it came.
    EXPECT_EQ(hostile.textColor, QStringLiteral("red\"><script>alert(1)</script>"));
}
