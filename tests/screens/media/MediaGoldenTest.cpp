// A few finished pictures against reference PNGs in golden/: two posters, a
// social picture and a story frame. ImageMagick's compare counts the pixels
// that differ by more than 2 %; a handful may differ where glyph edges fall
// differently, a moved or recoloured element changes far more.
//
// A deliberate change of the drawing renews the references:
//   scripts/update-media-golden
// (runs these tests with JUKORA_UPDATE_GOLDEN=1, which writes the pictures
// into golden/ instead of comparing), then look at them and commit them.

#include "MediaTestSupport.h"

#include "PosterCanvas.h"
#include "SocialCanvas.h"
#include "StoryCanvas.h"

#include "platform/QRCodeImage.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::media::test;

namespace {

// At most one pixel in a thousand may differ by more than the fuzz.
constexpr double kGoldenPixelShare = 0.001;

SavedEvent goldenEvent()
{
    SavedEvent e;
    e.id = QStringLiteral("evt-golden");
    e.eventName = QStringLiteral("Sommerfest");
    e.djName = QStringLiteral("Own DJ");
    EventPreferences prefs = EventPreferences::defaults();
    prefs.djName = QStringLiteral("Nova");
    prefs.startsAt = QStringLiteral("2025-06-14T20:00:00Z");
    prefs.accentColor = QStringLiteral("#E0457B");
    e.preferences = prefs;
    return e;
}

QImage goldenCode()
{
    return platform::makeQRCodeImage(QStringLiteral("https://jukora.example/evt-golden"), 12);
}

// A banner with hard edges and a gradient, so a shifted or rescaled banner shows.
QImage goldenBanner()
{
    QImage banner(600, 200, QImage::Format_RGB32);
    for (int y = 0; y < banner.height(); ++y)
        for (int x = 0; x < banner.width(); ++x)
            banner.setPixelColor(x, y, (x / 50 + y / 50) % 2 ? QColor(240, 150, 30) : QColor(20, 40, 60 + y / 2));
    return banner;
}

QImage downscaled(const QImage &image, int factor)
{
    return image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Compares `image` with golden/<name>, or writes it there in update mode.
void expectMatchesGolden(const QImage &image, const QString &name)
{
    const QString golden = QStringLiteral(JUKORA_MEDIA_GOLDEN_DIR "/") + name;
    if (qEnvironmentVariableIsSet("JUKORA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::savePngAtomically(image, golden)) << golden.toStdString();
        return;
    }
    ASSERT_TRUE(QFileInfo::exists(golden)) << golden.toStdString() << " is missing: run scripts/update-media-golden";
    // The rendered picture stays for a look when it differs.
    const QString outDir = QDir::temp().filePath(QStringLiteral("jukora-golden"));
    QDir().mkpath(outDir);
    const QString actual = outDir + QLatin1Char('/') + name;
    const QString diff = outDir + QStringLiteral("/diff-") + name;
    ASSERT_TRUE(platform::savePngAtomically(image, actual));
    const auto run = runMediaTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"),
                                                              QStringLiteral("-fuzz"), QStringLiteral("2%"), golden,
                                                              actual, diff});
    ASSERT_TRUE(run) << "compare (imagemagick) is not installed";
    // 0: alike, 1: different; anything else (sizes differ, unreadable file) is an error.
    ASSERT_LE(run->exitCode, 1) << run->errors.toStdString();
    bool ok = false;
    const double differing = run->errors.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    ASSERT_TRUE(ok) << run->errors.toStdString();
    const double allowed = kGoldenPixelShare * image.width() * image.height();
    EXPECT_LE(differing, allowed) << name.toStdString() << ": " << differing << " pixels differ; see "
                                  << actual.toStdString() << " and " << diff.toStdString();
    if (differing <= allowed) {
        QFile::remove(actual);
        QFile::remove(diff);
    }
}

} // namespace

TEST(MediaGolden, Posters)
{
    FixedTimeZone zone("UTC");
    QRPrintCanvasView portrait {goldenEvent(), QStringLiteral("Max"), goldenCode(), goldenBanner(), QRPrintConfig {},
                                QRPrintLayout::a4Portrait};
    portrait.config.accentColor = QStringLiteral("#E0457B");
    portrait.config.backgroundStyle = QRPrintBackground::dark;
    portrait.config.showBanner = true;
    portrait.config.bannerDecoration = BannerDecoration::glow;
    portrait.config.showVenue = true;
    portrait.config.venueText = QStringLiteral("Stadtstrand");
    portrait.config.wreathNumber = QStringLiteral("25");
    expectMatchesGolden(portrait.render(1.0), QStringLiteral("poster-a4-portrait.png"));

    QRPrintCanvasView landscape {goldenEvent(), QString(), goldenCode(), goldenBanner(), QRPrintConfig {},
                                 QRPrintLayout::a4Landscape};
    landscape.config.backgroundStyle = QRPrintBackground::light;
    landscape.config.showBanner = true;
    landscape.config.bannerDecoration = BannerDecoration::frame;
    landscape.config.djNamePrefix = QStringLiteral("Hosted by");
    expectMatchesGolden(landscape.render(1.0), QStringLiteral("poster-a4-landscape.png"));
}

TEST(MediaGolden, SocialPreset)
{
    FixedTimeZone zone("UTC");
    SocialMediaCanvasView canvas {goldenEvent(), QStringLiteral("Max"), goldenCode(), QImage(), SocialConfig {}};
    canvas.config.format = SocialFormat::square;
    canvas.config.preset = *SocialPreset::byId(13); // "80er Party"
    canvas.config.showDate = true;
    canvas.config.showHashtag = true;
    canvas.config.customTagline = QStringLiteral("Heute ab 20 Uhr");
    canvas.config.wreathNumber = QStringLiteral("10");
    expectMatchesGolden(downscaled(canvas.render(), 2), QStringLiteral("social-square-80er-party.png"));
}

TEST(MediaGolden, StoryFrame)
{
    FixedTimeZone zone("UTC");
    AnimatedStoryCanvasView frame {goldenEvent(), QStringLiteral("Max"), goldenCode(), goldenBanner(),
                                   AnimatedStoryConfig {}, 0.5};
    frame.config.preset = *SocialPreset::byId(2); // "Neon Nights"
    frame.config.backgroundEffect = BackgroundEffect::starfield;
    frame.config.showBanner = true;
    frame.config.showHashtag = true;
    expectMatchesGolden(downscaled(frame.render(), 3), QStringLiteral("story-neon-nights-half.png"));
}
