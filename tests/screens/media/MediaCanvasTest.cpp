// The canvases' pure rules as tables (effects, gaps, names, dates, sizes) and
// the rendered pictures read back by independent tools.

#include "platform/FileNames.h"
#include "MediaTestSupport.h"

#include "BackgroundEffects.h"
#include "CanvasKit.h"
#include "PosterCanvas.h"
#include "SocialCanvas.h"
#include "StoryCanvas.h"

#include "model/EventLinks.h"
#include "model/HexColor.h"
#include "platform/QRCodeImage.h"
#include "ui/SaveFile.h"


#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::media::test;

namespace {

// The text inside the QR code of the rendered pictures. Each scan is compared with it, so a
// picture passes only if its code is readable and unchanged.
const QString kGuestLink = QStringLiteral("https://jukora.example/evt-42");

// The two DJ names differ, so a result tells which source was used. The first start goes into the
// preferences and the second into the event itself; both are empty by default, which makes an
// event without a date.
SavedEvent canvasEvent(std::optional<QString> prefsStart = {}, std::optional<QString> ownStart = {})
{
    SavedEvent e;
    e.id = QStringLiteral("evt-42");
    e.eventName = QStringLiteral("Sommerfest");
    e.djName = QStringLiteral("Own DJ");
    e.startsAt = ownStart;
    EventPreferences prefs = EventPreferences::defaults();
    prefs.djName = QStringLiteral("Pref DJ");
    prefs.startsAt = prefsStart;
    e.preferences = prefs;
    return e;
}

QImage guestCode()
{
    return platform::makeQRCodeImage(kGuestLink, 12);
}

// A banner of vertical stripes, 20 pixels wide: x / 20 is a whole-number division, so columns 0 to
// 19 are blue, 20 to 39 red, and so on. Every pixel is set, because a new QImage starts with
// undefined content.
QImage stripes()
{
    QImage banner(400, 120, QImage::Format_RGB32);
    for (int x = 0; x < banner.width(); ++x)
        for (int y = 0; y < banner.height(); ++y)
            banner.setPixelColor(x, y, (x / 20) % 2 ? QColor(200, 40, 40) : QColor(30, 30, 200));
    return banner;
}

} // namespace

TEST(MediaEffects, ParticlesAtProgressZero)
{
    // Width and height differ, so a position scaled by the wrong side would be noticed.
    const QSizeF area(1000, 2000);
    const Particle star = starAt(0, 0, area);
    EXPECT_NEAR(star.centre.x(), 137, 1e-9);
    EXPECT_NEAR(star.centre.y(), 642, 1e-9);
    EXPECT_NEAR(star.size, 0.8, 1e-12);
    EXPECT_NEAR(star.opacity, 0.625, 1e-12);
    const Particle flake = snowflakeAt(0, 0, area);
    EXPECT_NEAR(flake.centre.x(), 50, 1e-9);
    EXPECT_NEAR(flake.centre.y(), 0, 1e-9);
    EXPECT_NEAR(flake.size, 1.8, 1e-12);
    EXPECT_NEAR(flake.opacity, 0.35, 1e-12);
    // The first symbol starts at the bottom edge, invisible.
    const Particle symbol = glowSymbolAt(0, 0, area);
    EXPECT_NEAR(symbol.centre.y(), 2000, 1e-9);
    // Compared exactly, not within a tolerance: the symbol has to start fully invisible.
    EXPECT_EQ(symbol.opacity, 0);
    // Flakes that fall past the bottom come back at the top: positions stay inside.
    for (double p = 0; p <= 1.0; p += 0.05)
        for (int i = 0; i < kSnowflakeCount; ++i) {
            // The range includes 0 but not 2000, because a flake that reaches the bottom edge
            // counts as one at the top again.
            const double y = snowflakeAt(i, p, area).centre.y();
            ASSERT_GE(y, 0);
            ASSERT_LT(y, 2000);
        }
}

TEST(MediaEffects, FlowShapesAndWreathSparkles)
{
    // Circle, square and rectangle take turns by index, so "random" is a fixed order that repeats
    // from picture to picture. The table has ten entries and must grow if kFlowShapeCount does.
    const FlowKind expected[] = {FlowKind::circle, FlowKind::square,    FlowKind::rectangle, FlowKind::circle,
                                 FlowKind::square, FlowKind::rectangle, FlowKind::circle,    FlowKind::square,
                                 FlowKind::rectangle, FlowKind::circle};
    for (int i = 0; i < kFlowShapeCount; ++i) {
        // In an area of 100 by 100 the positions read as percentages, so the checks below keep
        // each centre 6 percent away from the left and right edges.
        const FlowShape s = flowShapeAt(i, 0.37, QSizeF(100, 100), GeometricFlowShape::random);
        EXPECT_EQ(s.kind, expected[i]) << i;
        EXPECT_LE(s.opacity, 0.12 + 1e-12);
        EXPECT_GE(s.centre.x(), 6 - 1e-9);
        EXPECT_LE(s.centre.x(), 94 + 1e-9);
    }
    // Still pictures: the five orbiting sparkles at 0°, 72°, … with these opacities.
    const double opacities[] = {0.4, 0.971, 0.753, 0.047, 0};
    for (int j = 0; j < 5; ++j) {
        const OrbitingSparkle s = orbitingSparkleAt(j, 0);
        // Five sparkles share the circle evenly, 360 / 5 = 72 degrees apart.
        EXPECT_NEAR(s.angleDegrees, 72.0 * j, 1e-9);
        EXPECT_NEAR(s.opacity, opacities[j], 0.001) << j;
    }
    EXPECT_NEAR(wreathSparkleGlowOpacity(0), 0.65, 1e-12);
    EXPECT_NEAR(wreathNumberGlowRadius(0), 5, 1e-12);
    // The largest square in the middle of the rectangle: the height of 100 sets the side, and (300
    // - 100) / 2 = 100 is the left edge.
    EXPECT_EQ(wreathSquare(QRectF(0, 0, 300, 100)), QRectF(100, 0, 100, 100));
}

TEST(MediaModel, StoredTextsPresetsAndDefaults)
{
    // These texts are the stored form of the choices, so changing one would make saved settings
    // unreadable.
    EXPECT_EQ(fromRawValue<SocialFormat>(QStringLiteral("1.91:1")), SocialFormat::landscape);
    EXPECT_EQ(fromRawValue<WreathStyle>(QStringLiteral("Silber")), WreathStyle::silver);
    EXPECT_EQ(fromRawValue<QRPrintBackground>(QStringLiteral("Weiß")), QRPrintBackground::white);
    // Reading is exact: a space at the end, "ss" for "ß" or a near miss like "1.9:1" gives no
    // value instead of a guess. Each text is tried on all four types, and the empty text is
    // refused too.
    for (const char *refused : {"16:9", "1.9:1", "1:1 ", "A4 quer", "Weiss", "Golden", ""}) {
        const QString text = QString::fromUtf8(refused);
        EXPECT_FALSE(fromRawValue<SocialFormat>(text)) << refused;
        EXPECT_FALSE(fromRawValue<QRPrintLayout>(text)) << refused;
        EXPECT_FALSE(fromRawValue<QRPrintBackground>(text)) << refused;
        EXPECT_FALSE(fromRawValue<WreathStyle>(text)) << refused;
    }
    EXPECT_EQ(labelKey(BannerDecoration::glow), QStringLiteral("media_deco_glow"));
    EXPECT_EQ(pageSize(QRPrintLayout::label), QSizeF(256, 370));
    // The landscape page is A4 in points with its sides exchanged; the rendering test doubles
    // these sizes.
    EXPECT_EQ(pageSize(QRPrintLayout::a4Landscape), QSizeF(842, 595));
    EXPECT_EQ(pixelSize(SocialFormat::landscape), QSize(1200, 628));

    const QList<SocialPreset> &presets = SocialPreset::all();
    // Checked with ASSERT because the loop and the lines after it index into the list.
    ASSERT_EQ(presets.size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(presets[i].id, i + 1);
    EXPECT_EQ(presets[0].name, QStringLiteral("Dark Stage"));
    EXPECT_EQ(hexString(presets[0].accentColor), QStringLiteral("#7D3BED"));
    // Index and id differ by one: presets[12] is the preset with the id 13.
    EXPECT_EQ(hexString(presets[12].textColor), QStringLiteral("#FF1ACC"));
    // The effects are looked up by id, not by index. The valid ids run from 1 to 17; 0 and 18 lie
    // just outside and give no effect.
    const std::pair<int, BackgroundEffect> effects[] = {
        {0, BackgroundEffect::none},        {1, BackgroundEffect::none},        {2, BackgroundEffect::starfield},
        {4, BackgroundEffect::geometricFlow}, {11, BackgroundEffect::glowSymbols}, {15, BackgroundEffect::snow},
        {17, BackgroundEffect::starfield},  {18, BackgroundEffect::none}};
    for (const auto &[id, effect] : effects)
        EXPECT_EQ(SocialPreset::defaultBackgroundEffect(id), effect) << id;

    const QRPrintConfig poster;
    EXPECT_EQ(poster.djNamePrefix, QStringLiteral("DJ"));
    // Counts UTF-8 bytes, not letters, so a character outside ASCII adds more than one.
    EXPECT_EQ(poster.taglineText.toUtf8().size(), 41);
    EXPECT_EQ(poster.bannerDecoration, BannerDecoration::shadow);
    // The defaults of a fresh configuration: QR code, voting badge and branding are on, while
    // date, hashtag and banner have to be switched on.
    const SocialConfig social;
    EXPECT_EQ(social.format, SocialFormat::square);
    EXPECT_EQ(social.preset.id, 1);
    EXPECT_TRUE(social.showQR && social.showVotingBadge && social.showBranding);
    EXPECT_FALSE(social.showDate || social.showHashtag || social.showBanner);
}

TEST(MediaLayout, GapsAndPreviewSizes)
{
    // In the second row an even share would be 100 each, but 250 is more than that and stays. The
    // remaining 50 go to the other two, 25 each, which still covers their minimum of 10. The last
    // row has no gaps and gives an empty list.
    const struct {
        double free;
        QList<double> minimums;
        QList<double> expected;
    } cases[] = {
        {300, {10, 20, 30}, {100, 100, 100}},
        {300, {10, 250, 10}, {25, 250, 25}},  // one keeps its minimum, the others share the rest
        {100, {60, 60}, {60, 60}},            // too little room: minimums, the column overflows
        {0, {}, {}},
    };
    for (const auto &c : cases) {
        const QList<double> gaps = shareGaps(c.free, c.minimums);
        // The sizes must agree before the loop reads both lists with one index.
        ASSERT_EQ(gaps.size(), c.expected.size());
        for (qsizetype i = 0; i < gaps.size(); ++i)
            EXPECT_NEAR(gaps[i], c.expected[i], 1e-9);
    }
    // The margin is taken off on both sides, leaving 752 by 652. The height is the tighter limit,
    // 652 / 1920 = 0.3396, so the width becomes 1080 * 0.3396 = 366.75.
    const QSizeF story = previewSize(QSizeF(800, 700), QSizeF(1080, 1920), 24);
    EXPECT_NEAR(story.width(), 366.75, 1e-9);
    EXPECT_NEAR(story.height(), 652, 1e-9);
    const QSizeF a4 = previewSize(QSizeF(1000, 700), QSizeF(595, 842), 30);
    EXPECT_NEAR(a4.width(), 452.3, 0.05);
    EXPECT_NEAR(a4.height(), 640, 1e-9);
    // Here the width decides: 700 - 60 = 640, and 640 / 256 = 2.5. The page is enlarged, and its
    // height of 370 * 2.5 = 925 still fits into 940.
    const QSizeF label = previewSize(QSizeF(700, 1000), QSizeF(256, 370), 30);
    EXPECT_NEAR(label.width(), 640, 1e-9);
    EXPECT_NEAR(label.height(), 925, 1e-9);
}

TEST(MediaTexts, DjNamesDatesAndFileNames)
{
    // The expected texts are local times, so the zone is fixed; otherwise they would depend on the
    // machine. Berlin is two hours ahead of UTC in June and one in January.
    FixedTimeZone berlin("Europe/Berlin");
    SavedEvent event = canvasEvent(QStringLiteral("2025-06-14T20:00:00Z"));
    EXPECT_EQ(storyCanvasDjName(event, QStringLiteral("Fallback")), QStringLiteral("Pref DJ"));
    event.preferences->djName.clear(); // an empty preference falls back past the event's own name
    EXPECT_EQ(storyCanvasDjName(event, QStringLiteral("Fallback")), QStringLiteral("Fallback"));
    event.preferences.reset();
    // Only when the event has no preferences at all does its own DJ name count, and then it goes
    // before the fallback.
    EXPECT_EQ(storyCanvasDjName(event, QStringLiteral("Fallback")), QStringLiteral("Own DJ"));
    EXPECT_EQ(storyCanvasDjName(std::nullopt, QString()), QString());

    // The second row crosses midnight: 23:30 UTC on the 14th is 01:30 on the 15th in Berlin, and
    // the file name must follow the local day as well. The third row has no start in the
    // preferences, so the event's own start is used.
    const struct {
        std::optional<QString> prefs;
        std::optional<QString> own;
        const char *date;
        const char *file;
    } dates[] = {
        {QStringLiteral("2025-06-14T20:00:00Z"), {}, "14.06.2025, 22:00", "Jukora-Poster-Sommerfest-2025-06-14.png"},
        {QStringLiteral("2025-06-14T23:30:00Z"), {}, "15.06.2025, 01:30", "Jukora-Poster-Sommerfest-2025-06-15.png"},
        {{}, QStringLiteral("2025-01-31T18:00:00Z"), "31.01.2025, 19:00", "Jukora-Poster-Sommerfest-2025-01-31.png"},
        // Fractional seconds or a German date read as nothing, and do not fall back to the event's own start.
        {QStringLiteral("2025-06-14T20:00:00.000Z"), QStringLiteral("2025-01-31T18:00:00Z"), "", "Jukora-Poster-Sommerfest.png"},
        {QStringLiteral("14.06.2025"), {}, "", "Jukora-Poster-Sommerfest.png"},
    };
    for (const auto &d : dates) {
        const SavedEvent e = canvasEvent(d.prefs, d.own);
        EXPECT_EQ(formattedEventDate(e), QString::fromUtf8(d.date));
        // eventStartText() chooses the stored start, startDay() takes the day from it, and the
        // name is built from that. When the start cannot be read, the day is left out together
        // with its hyphen.
        EXPECT_EQ(ui::proposedSaveName(ui::SavedThing::poster, e.eventName, ui::startDay(eventStartText(e))), QString::fromUtf8(d.file));
    }
    EXPECT_EQ(formattedEventDate(std::nullopt), QString());
    // The slash and the colon become underscores, as they cannot stand in file names on every
    // platform; spaces and hyphens stay.
    EXPECT_EQ(platform::safeFileName(QStringLiteral("Social-AC/DC Night-9:16.png")), QStringLiteral("Social-AC_DC Night-9_16.png"));

    // The poster has no event, so the DJ's name comes from the fallback alone.
    QRPrintCanvasView poster;
    poster.fallbackDjName = QStringLiteral("Max");
    // The prefix is trimmed before use. One made of spaces and a tab counts as none and leaves no
    // gap before the name.
    const std::pair<const char *, const char *> prefixes[] = {
        {"DJ", "DJ Max"}, {"   \t", "Max"}, {"Hosted by", "Hosted by Max"}, {" presented by ", "presented by Max"}};
    for (const auto &[prefix, line] : prefixes) {
        poster.config.djNamePrefix = QString::fromUtf8(prefix);
        EXPECT_EQ(poster.djNameLine(), QString::fromUtf8(line));
    }
    poster.fallbackDjName.clear();
    // Without a name there is no line at all, not a lone "DJ".
    EXPECT_EQ(poster.djNameLine(), QString());
}

// The "DJ" before the DJ's name is added once: a name that already begins
// with the prefix as a word of its own is printed as it is, on the poster,
// the social picture and the story alike.
TEST(MediaTexts, TheDjPrefixIsAddedOnlyOnce)
{
    // The prefix is compared without regard to case and must end at a space, a hyphen, a dot or
    // the end of the name. "DJ-Nova" therefore stays, while "DJane Mira" gets the prefix because a
    // letter follows. A name that already has it keeps its own spelling, and even its leading
    // space.
    const struct {
        const char *name;
        const char *prefix;
        const char *line;
    } rows[] = {
        {"Nova", "DJ", "DJ Nova"},
        {"DJ Nova", "DJ", "DJ Nova"},
        {"dj nova", "DJ", "dj nova"},
        {"Dj Nova", "DJ", "Dj Nova"},
        {"DJ-Nova", "DJ", "DJ-Nova"},
        {"DJ.Nova", "DJ", "DJ.Nova"},
        {"DJ", "DJ", "DJ"},
        {" DJ Nova", "DJ", " DJ Nova"},
        {"DJane Mira", "DJ", "DJ DJane Mira"}, // a longer word, not the prefix
        {"Djembe Crew", "DJ", "DJ Djembe Crew"},
        {"Nova DJ", "DJ", "DJ Nova DJ"},
        {"Ünal", "DJ", "DJ Ünal"},
        {"Nova", " DJ ", "DJ Nova"},
        {"Nova", "", "Nova"},
        {"", "DJ", ""},
        {"Hosted by Max", "Hosted by", "Hosted by Max"},
        {"Max", "Hosted by", "Hosted by Max"},
    };
    QRPrintCanvasView poster;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The free function and the poster's method run through the same rows, so the two cannot
        // drift apart.
        EXPECT_EQ(djNameLine(QString::fromUtf8(row.name), QString::fromUtf8(row.prefix)), QString::fromUtf8(row.line));
        poster.fallbackDjName = QString::fromUtf8(row.name);
        poster.config.djNamePrefix = QString::fromUtf8(row.prefix);
        EXPECT_EQ(poster.djNameLine(), QString::fromUtf8(row.line));
    }

    // The social picture and the story print "DJ Nova" for "Nova" and for "DJ Nova" alike.
    const auto social = [](const char *name) {
        // No event is set, so the fallback name is the only thing that differs between two
        // pictures.
        SocialMediaCanvasView view;
        view.fallbackDjName = QString::fromUtf8(name);
        view.config.format = SocialFormat::square;
        return view.render();
    };
    // Whole pictures are compared: they are equal only if both names lead to the same printed
    // line.
    EXPECT_EQ(social("DJ Nova"), social("Nova"));
    // Shows that the name is really drawn, without which the equality above would prove nothing.
    // "DJ DJ Nova" already begins with the prefix and so keeps both.
    EXPECT_NE(social("DJ Nova"), social("DJ DJ Nova"));
    const auto story = [](const char *name) {
        AnimatedStoryCanvasView view;
        view.fallbackDjName = QString::fromUtf8(name);
        view.config.format = SocialFormat::square;
        // A fixed moment of the animation; at different moments two pictures could differ for
        // reasons other than the name.
        view.progress = 0.5;
        return view.render();
    };
    EXPECT_EQ(story("Nova"), story("DJ Nova"));
    EXPECT_NE(story("Nova"), story("DJ DJ Nova"));
}

TEST(MediaText, LongTitlesShrinkThenElide)
{
    const TextStyle title(44.03, QFont::Black);
    // The title may take two lines of 499.8 and shrink to 0.6 of its size, from 44.03 down to
    // about 26.42. This short one fits at once and keeps its full size on one line.
    const TextBlock shortTitle = layoutText(QStringLiteral("Sommerfest"), title, 499.8, 2, 0.6);
    EXPECT_EQ(shortTitle.lines.size(), 1);
    EXPECT_DOUBLE_EQ(shortTitle.style.size, 44.03);
    const QString longName = QStringLiteral("Das große Sommerfest am Stadtstrand mit Freunden und Familie und noch viel mehr Gästen");
    const TextBlock shrunk = layoutText(longName, title, 499.8, 2, 0.6);
    EXPECT_LE(shrunk.lines.size(), 2);
    // The long title does not fit at full size, so it has to shrink, but not below the smallest
    // size allowed.
    EXPECT_LT(shrunk.style.size, 44.03);
    EXPECT_GE(shrunk.style.size, 44.03 * 0.6 - 1e-9);
    // Three copies of the long title are too much even for the smallest size, which forces the
    // last step: cutting the text.
    const TextBlock cut = layoutText(longName + QLatin1Char(' ') + longName + QLatin1Char(' ') + longName, title, 499.8, 2, 0.6);
    EXPECT_EQ(cut.lines.size(), 2);
    EXPECT_NEAR(cut.style.size, 44.03 * 0.6, 1e-9);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
    // The ellipsis has to fit into the line too; half a unit is allowed for rounding in the
    // measured widths.
    for (double w : cut.widths)
        EXPECT_LE(w, 499.8 + 0.5);
}

// Every poster format at scale 2: its pixel size, a QR code that scans to the
// guest link, also in landscape with the banner and a wreath.
TEST(MediaRender, PostersScanInEveryLayout)
{
    // The directory and its pictures are deleted at the end of the test. To look at the posters,
    // set MEDIA_KEEP to an existing directory, and they are saved there as well.
    QTemporaryDir dir;
    // Each size is the page size times the scale of 2, for example 595 by 842 points for A4
    // upright, which gives 1190 by 1684 pixels.
    const std::pair<QRPrintLayout, QSize> layouts[] = {{QRPrintLayout::a4Portrait, {1190, 1684}},
                                                       {QRPrintLayout::a5Portrait, {840, 1190}},
                                                       {QRPrintLayout::label, {512, 740}},
                                                       {QRPrintLayout::a4Landscape, {1684, 1190}}};
    const QRPrintBackground backgrounds[] = {QRPrintBackground::white, QRPrintBackground::light, QRPrintBackground::dark,
                                             QRPrintBackground::accent};
    // Numbers the files and also picks the background and the banner decoration, so each of the
    // four layouts is tested with a different pair.
    int n = 0;
    for (const auto &[layout, size] : layouts) {
        QRPrintCanvasView poster {canvasEvent(QStringLiteral("2025-06-14T20:00:00Z")), QStringLiteral("Max"), guestCode(),
                                  stripes(), QRPrintConfig {}, layout};
        poster.config.backgroundStyle = backgrounds[n % 4];
        poster.config.showBanner = true;
        poster.config.bannerDecoration = BannerDecoration(n % 4);
        poster.config.wreathNumber = QStringLiteral("25");
        poster.config.showDateTime = true;
        poster.config.showVenue = true;
        poster.config.venueText = QStringLiteral("Stadtstrand");
        // The number 25 is set for every layout, yet the landscape page shows no wreath.
        EXPECT_EQ(poster.showsWreath(), layout != QRPrintLayout::a4Landscape);
        const QImage image = poster.render(2.0);
        EXPECT_EQ(image.size(), size);
        // The counter goes up here, at the end of its use as a selector; the kept copy below
        // therefore takes n - 1 to get the same number.
        const QString path = dir.filePath(QStringLiteral("poster-%1.png").arg(n++));
        // Stops the test if saving fails, because the tools below read the file and not the
        // picture in memory.
        ASSERT_TRUE(platform::savePngAtomically(image, path));
        if (qEnvironmentVariableIsSet("MEDIA_KEEP"))
            image.save(qEnvironmentVariable("MEDIA_KEEP") + QStringLiteral("/poster-%1.png").arg(n - 1));
        const auto identify = runMediaTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), path});
        // A missing tool fails the test instead of skipping it, so the machine needs identify and
        // pngcheck.
        ASSERT_TRUE(identify) << "identify is not installed";
        EXPECT_EQ(identify->output, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        const auto check = runMediaTool(QStringLiteral("pngcheck"), {path});
        ASSERT_TRUE(check) << "pngcheck is not installed";
        // pngcheck looks at the file's structure and checksums, which a lenient image reader might
        // pass over; its output is shown on failure.
        EXPECT_EQ(check->exitCode, 0) << check->output.toStdString();
        EXPECT_EQ(decodeQR(path), kGuestLink) << path.toStdString();
    }
    // Without a code the placeholder stands there; nothing scans.
    QRPrintCanvasView empty;
    // An empty result means that no code was found in the picture.
    EXPECT_EQ(decodeQR(empty.render(1.0), dir, QStringLiteral("empty.png")), QString());
}

TEST(MediaRender, SocialPicturesScanInEveryFormatAndPreset)
{
    QTemporaryDir dir;
    QStringList paths;
    QStringList names;
    for (const auto &format : choiceCases(SocialFormat {})) {
        for (const SocialPreset &preset : SocialPreset::all()) {
            SocialMediaCanvasView canvas {canvasEvent(QStringLiteral("2025-06-14T20:00:00Z")), QStringLiteral("Max"),
                                          guestCode(), stripes(), SocialConfig {}};
            canvas.config.format = format.value;
            canvas.config.preset = preset;
            canvas.config.showDate = true;
            canvas.config.showHashtag = true;
            canvas.config.customTagline = QStringLiteral("Heute ab 20 Uhr");
            // Banner and wreath follow the preset's id, which covers their combinations without
            // more pictures: 2 has only the banner, 3 only the wreath, 6 has both and 1 has
            // neither.
            canvas.config.showBanner = preset.id % 2 == 0;
            canvas.config.wreathNumber = preset.id % 3 == 0 ? QStringLiteral("10") : QString();
            const QImage image = canvas.render();
            EXPECT_EQ(image.size(), pixelSize(format.value));
            // The list's size before the append is the index of the new entry, so the file's
            // number matches its place in `paths`, `names` and `decoded`.
            paths << dir.filePath(QStringLiteral("social-%1.png").arg(paths.size()));
            names << QString::fromUtf16(format.raw) + u' ' + preset.name;
            image.save(paths.last(), "PNG");
        }
    }
    // All pictures are read in one call after the loop. The answers are matched to the files by
    // index, so their order must be that of `paths`.
    const QStringList decoded = decodeQRs(paths);
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(decoded[i], kGuestLink) << names[i].toStdString();
}

TEST(MediaRender, GridOverlayLinesAndEmptyEffect)
{
    // Lines at s, 2s, … below the size only: none on the edges.
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    // Needed before painting: a new picture has undefined content, and the checks for untouched
    // pixels would read it.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        GridOverlay {Qt::black, 40}.paint(p, QSizeF(100, 50));
    }
    // With a spacing of 40 the upright lines stand at 40 and 80 and a single level one at 40, as
    // 80 is beyond the height of 50. Each point is chosen to lie on just one line.
    EXPECT_GT(qAlpha(image.pixel(40, 10)), 0);
    EXPECT_GT(qAlpha(image.pixel(80, 10)), 0);
    EXPECT_GT(qAlpha(image.pixel(10, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 10)), 0);
    // Halfway between two lines nothing may be painted.
    EXPECT_EQ(qAlpha(image.pixel(60, 10)), 0);
    // The "none" effect leaves the area transparent.
    QImage clear(64, 64, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    {
        QPainter p(&clear);
        // Red and a progress in the middle of the animation would leave visible marks if "none"
        // painted anything.
        paintBackgroundEffect(p, QSizeF(64, 64), BackgroundEffect::none, 0.5, Qt::red, GeometricFlowShape::circles);
    }
    // Compared with a fresh transparent picture of the same size and format, so one changed pixel
    // anywhere is enough to fail.
    EXPECT_EQ(clear, [] {
        QImage i(64, 64, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    }());
}
