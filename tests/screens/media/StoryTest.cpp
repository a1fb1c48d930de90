// The story: its animation and music rules as tables, frames that scan, and
// exports read back by ffprobe, ffmpeg, ImageMagick and sox.

#include "MediaTestSupport.h"

#include "ScreenRig.h"
#include "ManualScheduler.h"

#include "AnimatedStoryGeneratorView.h"
#include "StoryCanvas.h"
#include "StoryExport.h"
#include "StoryPreviewPlayer.h"
#include "StoryVideo.h"

#include "model/LocalizedString.h"
#include "model/SavedEvent.h"
#include "platform/QRCodeImage.h"
#include "ui/SaveFile.h"
#include "Waits.h"
#include "live/EventSession.h"

#include <QFile>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::media;
using namespace jukora::media::test;
using namespace jukora::live::test;

namespace {

struct StoryRig {
    jukora::test::ScreenRig app;
    QTemporaryDir temp;
    // The exports outlive every screen, as the application's do.
    std::unique_ptr<StoryExports> exports = std::make_unique<StoryExports>();
    std::unique_ptr<AnimatedStoryGeneratorView> view;

    AnimatedStoryGeneratorView &make()
    {
        app.api.baseUrl = QStringLiteral("https://jukora.example");
        app.make();
        SavedEvent saved = makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults());
        saved.eventName = QStringLiteral("Neon Nights");
        SavedEvent::saveAll({saved});
        DJEvent event;
        event.id = QStringLiteral("evt1");
        app.session->setEvent(event);
        return showAgain();
    }
    // The DJ comes (back) to the story screen: a new screen over the same exports.
    AnimatedStoryGeneratorView &showAgain()
    {
        view = std::make_unique<AnimatedStoryGeneratorView>();
        view->setExports(exports.get());
        app.handTo(*view);
        view->setTemporaryFolder(temp.path());
        view->appeared();
        return *view;
    }
    // Runs the export to its end (music included), giving up only at the
    // shared deadline.
    bool exportAndWait()
    {
        QSignalSpy ended(view.get(), &AnimatedStoryGeneratorView::exportEnded);
        view->exportVideo();
        return ended.wait(jukora::test::kGiveUpMs);
    }
};

std::optional<QString> probe(const QString &path, const QString &entries, const char *stream = "v:0")
{
    const auto run = runMediaTool(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                   QString::fromLatin1(stream), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                   entries, QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    if (!run)
        return std::nullopt;
    return run->output;
}

// The strongest frequency of mono 16-bit samples, by zero crossings.
double dominantFrequency(const QByteArray &pcm, int rate)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return n > 0 ? crossings / 2.0 / (double(n) / rate) : 0;
}

// A tone that climbs every second: 300 Hz at second 0, 400 at 1, …, 1400 at 11.
std::optional<QString> makeClimbingTone(const QTemporaryDir &dir)
{
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QStringList args {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), tone};
    for (int i = 0; i < 12; ++i) {
        if (i > 0)
            args << QStringLiteral(":");
        args << QStringLiteral("synth") << QStringLiteral("1") << QStringLiteral("sine") << QString::number(300 + 100 * i);
    }
    const auto made = runMediaTool(QStringLiteral("sox"), args);
    if (!made || made->exitCode != 0)
        return std::nullopt;
    return tone;
}

// The sound output of the tests: it plays nothing and notes what it was asked.
struct SilentPreviewPlayer final : StoryPreviewPlayer {
    struct Play {
        QString path;
        double start = 0;
        double seconds = 0;
    };
    QList<Play> plays;
    int stops = 0;
    bool available = true;

    bool play(const QString &path, double start, double seconds) override
    {
        if (!available)
            return false;
        plays.append({path, start, seconds});
        return true;
    }
    void stop() override { ++stops; }
};

QStringList temporaryFiles(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(StoryMotion, StylesAtChosenProgressPoints)
{
    AnimatedStoryConfig config;
    config.animationStyle = StoryAnimationStyle::intro;
    const StageLook start = storyMotion(config, 0);
    EXPECT_EQ(start.titleOpacity, 0);
    EXPECT_EQ(start.titleOffset, 25);
    EXPECT_EQ(start.djOffset, 20);
    EXPECT_EQ(start.qrOpacity, 0);
    EXPECT_DOUBLE_EQ(start.qrScale, 0.85);
    EXPECT_EQ(start.badgeOpacity, 0);
    EXPECT_EQ(start.wreathGapBelow, 17.28);
    EXPECT_EQ(start.taglineGapAbove, 27);
    const StageLook later = storyMotion(config, 0.9);
    for (double v : {later.titleOpacity, later.djOpacity, later.bannerOpacity, later.textOpacity, later.qrOpacity,
                     later.badgeOpacity, later.qrScale})
        EXPECT_DOUBLE_EQ(v, 1.0);
    EXPECT_DOUBLE_EQ(entryCurve(0.165, 0.05, 0.23), 1 - std::pow(0.5, 3));

    config.animationStyle = StoryAnimationStyle::pulse;
    EXPECT_NEAR(storyGlowOpacity(config, 0), 0.18, 1e-12);
    EXPECT_NEAR(storyMotion(config, 0).qrScale, 1, 1e-12);
    // 0.5 cycles per second over 10 s: five cycles; the QR code's scale half as many.
    EXPECT_NEAR(storyGlowOpacity(config, 0.2), 0.18, 1e-9);
    config.animationStyle = StoryAnimationStyle::floating;
    const StageLook floating = storyMotion(config, 0);
    EXPECT_EQ(floating.titleOffset, 0);
    EXPECT_NEAR(floating.djOffset, 3.464, 0.001);
    EXPECT_EQ(storyGlowOpacity(config, 0), 0);
    EXPECT_EQ(fromRawValue<StoryAnimationStyle>(QStringLiteral("Intro")), StoryAnimationStyle::intro);
    EXPECT_FALSE(fromRawValue<StoryAnimationStyle>(QStringLiteral("intro")));
    EXPECT_FALSE(fromRawValue<StoryAnimationStyle>(QStringLiteral("Pulse")));
}

TEST(StoryMusic, ExcerptBucketsScrubberAndTimes)
{
    const double starts[][4] = {{115, 120, 10, 110}, {-3, 120, 10, 0}, {4, 6, 10, 0}, {30, 60, 10, 30}};
    for (const auto &s : starts)
        EXPECT_EQ(excerptStart(s[0], s[1], s[2]), s[3]);

    QList<float> thousand(1000);
    for (int i = 0; i < 1000; ++i)
        thousand[i] = float(i) / 1000.0f;
    const QList<float> buckets = waveformBuckets(thousand);
    ASSERT_EQ(buckets.size(), 150);
    // Buckets of 6: the last one peaks at magnitude 899; the last 100 do not count.
    EXPECT_FLOAT_EQ(buckets[149], 1.0f);
    EXPECT_FLOAT_EQ(buckets[0], 5.0f / 899.0f);
    const QList<float> few = waveformBuckets({0.5f, 0.25f});
    EXPECT_EQ(few.mid(0, 3), (QList<float> {1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(waveformBuckets(QList<float>(10, 0.0f)), QList<float>(150, 0.0f));
    EXPECT_TRUE(waveformBuckets({}).isEmpty());

    EXPECT_EQ(scrubberWindowWidth(300, 60, 10), 50);
    EXPECT_EQ(scrubberStartAt(150, 300, 60, 10), 25);
    EXPECT_EQ(scrubberStartAt(25, 300, 60, 10), 0);
    EXPECT_EQ(scrubberStartAt(290, 300, 60, 10), 50);
    EXPECT_EQ(scrubberWindowWidth(300, 8, 10), 300); // a short track: the window is the whole width
    EXPECT_EQ(scrubberStartAt(200, 300, 8, 10), 0);
    EXPECT_EQ(scrubberWindowOffset(300, 60, 10, 50), 250);

    const std::pair<double, const char *> times[] = {{65.7, "1:05"}, {600, "10:00"}, {-3, "0:00"}, {10, "0:10"}};
    for (const auto &[t, text] : times)
        EXPECT_EQ(formatTime(t), QString::fromLatin1(text));
}

// The waveform is folded while the track streams by: what it shows matches
// the fold of every sample, but only a few thousand peaks are ever held.
TEST(StoryMusic, TheWaveformFoldsAStreamIntoDisplayPeaks)
{
    // Up to 150 values the stream gives what the fold of the whole list gives.
    for (const QList<float> &few : {QList<float> {0.5f, 0.25f}, QList<float> {}, QList<float>(10, 0.0f)}) {
        WaveformPeaks peaks;
        for (float v : few)
            peaks.add(v);
        EXPECT_EQ(peaks.buckets(), waveformBuckets(few));
    }
    // Ten million samples (15 minutes at 11,025 Hz): quiet, with one loud
    // stretch in the 100th of 150 slices and a half-loud last sample.
    constexpr qint64 kSamples = 10'000'000;
    WaveformPeaks peaks;
    const qint64 loudFrom = kSamples / 150 * 99 + 1000;
    for (qint64 i = 0; i < kSamples; ++i)
        peaks.add(i >= loudFrom && i < loudFrom + 500 ? 0.8f : i == kSamples - 1 ? 0.4f : 0.1f);
    const QList<float> shown = peaks.buckets();
    ASSERT_EQ(shown.size(), 150);
    EXPECT_FLOAT_EQ(shown[99], 1.0f);
    EXPECT_FLOAT_EQ(shown[149], 0.5f); // the end of the track is shown
    for (int b : {0, 50, 98, 100, 148})
        EXPECT_FLOAT_EQ(shown[b], 0.125f) << b;
}

// A track's waveform from the file: a tone, then silence.
TEST(StoryMusic, TheWaveformOfAFileShowsWhereItSounds)
{
    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("half.flac"));
    const auto made = runMediaTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), track,
                                                         QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("sine"),
                                                         QStringLiteral("440"), QStringLiteral("pad"), QStringLiteral("0"),
                                                         QStringLiteral("30")});
    ASSERT_TRUE(made && made->exitCode == 0) << "sox is not installed";
    const QList<float> shown = decodeWaveform(track);
    ASSERT_EQ(shown.size(), 150);
    for (int b = 0; b < 74; ++b)
        EXPECT_GT(shown[b], 0.9f) << b;
    for (int b = 76; b < 150; ++b)
        EXPECT_LT(shown[b], 0.01f) << b;
    EXPECT_TRUE(decodeWaveform(dir.filePath(QStringLiteral("missing.mp3"))).isEmpty());
}

TEST(StoryScreen, PresetsBringTheirEffectAndNamesFollowTheEvent)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    EXPECT_EQ(view.config(), AnimatedStoryConfig {});
    EXPECT_EQ(view.config().frameCount(), 300);
    view.set(QStringLiteral("backgroundEffect"), QStringLiteral("Schnee"));
    view.selectPreset(1); // the same preset again: its default effect (none) wins
    EXPECT_EQ(view.config().backgroundEffect, BackgroundEffect::none);
    view.set(QStringLiteral("geometricFlowShape"), QStringLiteral("Quadrate"));
    view.selectPreset(13);
    EXPECT_EQ(view.config().backgroundEffect, BackgroundEffect::geometricFlow);
    EXPECT_EQ(view.config().geometricFlowShape, GeometricFlowShape::squares);
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-Story-Neon Nights.mp4"));
    // The same file-name rule as the poster: no colon, no line feed.
    SavedEvent timed = makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults());
    timed.eventName = QStringLiteral("Party 20:00\nLate");
    SavedEvent::saveAll({timed});
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-Story-Party 20_00_Late.mp4"));
    timed.eventName = QStringLiteral("Sommerfest & Co.");
    SavedEvent::saveAll({timed});
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-Story-Sommerfest & Co.mp4"));
    SavedEvent::saveAll({});
    EXPECT_EQ(view.proposedFileName(), QStringLiteral("Jukora-Story-80er Party.mp4"));
    view.set(QStringLiteral("duration"), 10.0);
    EXPECT_NEAR(view.previewProgress(1'000'005.0), 0.5, 1e-9);

    // A frame of the intro, once the QR code has entered, scans.
    view.set(QStringLiteral("animationStyle"), QStringLiteral("Intro"));
    QTemporaryDir dir;
    EXPECT_EQ(decodeQR(view.frameAt(0.8).render(), dir, QStringLiteral("f.png")), QStringLiteral("https://jukora.example/evt1"));
    EXPECT_EQ(decodeQR(view.frameAt(0.0).render(), dir, QStringLiteral("g.png")), QString());
}

// The export's renderers share one backdrop, drawn once per preset and size;
// their frames are the canvas's own, pixel for pixel, also when the preset or
// format changes between two frames and the renderers take turns.
TEST(StoryFrames, TheExportRendererDrawsTheCanvasPixelForPixel)
{
    AnimatedStoryCanvasView view;
    view.event = makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults());
    view.event->eventName = QStringLiteral("Neon Nights");
    view.qrImage = platform::makeQRCodeImage(QStringLiteral("https://jukora.example/evt1"), 12);
    view.config.backgroundEffect = BackgroundEffect::starfield;
    const auto backdrop = std::make_shared<StoryBackdrop>();
    StoryFrameRenderer renderers[] = {StoryFrameRenderer(backdrop), StoryFrameRenderer(backdrop)};
    QImage frame;
    const struct {
        int preset;
        SocialFormat format;
        double progress;
    } frames[] = {{2, SocialFormat::story, 0.1},
                  {2, SocialFormat::story, 0.55},
                  {4, SocialFormat::story, 0.55},
                  {4, SocialFormat::story, 0.7},
                  {4, SocialFormat::landscape, 0.3}};
    int turn = 0;
    for (const auto &f : frames) {
        view.config.preset = *SocialPreset::byId(f.preset);
        view.config.format = f.format;
        view.progress = f.progress;
        renderers[turn++ % 2].render(view, frame);
        EXPECT_EQ(frame, view.render()) << "preset " << f.preset << " at " << f.progress;
    }

    // One picture for every renderer while the preset and size stay; a change
    // draws another, and a renderer still holding the old one keeps it whole.
    const QSize size = pixelSize(SocialFormat::story);
    const std::shared_ptr<const QImage> first = backdrop->forView(view, size);
    EXPECT_EQ(backdrop->forView(view, size), first);
    const QImage before = first->copy();
    view.config.preset = *SocialPreset::byId(2);
    const std::shared_ptr<const QImage> second = backdrop->forView(view, size);
    EXPECT_NE(second, first);
    EXPECT_EQ(*first, before);
    EXPECT_NE(*second, before);
    EXPECT_EQ(backdrop->forView(view, pixelSize(SocialFormat::landscape))->size(), pixelSize(SocialFormat::landscape));
}

// An export's frames, backdrops, shadow buffers and encoder pictures are
// mapped pages, not the allocator's blocks: blocks of that size made and
// freed on the export's threads stay resident in those threads' arenas after
// the export. On a thread of its own, as an export's worker: the allocator's
// share grows by less than one 1080 × 1920 picture (3 MB) while a frame, its
// backdrop, the shadows' buffers and a converted picture are held.
TEST(StoryFrames, AWorkersFramesAndPicturesAreNotTheAllocatorsBlocks)
{
    AnimatedStoryCanvasView view;
    view.event = makeSavedEvent(QStringLiteral("evt1"), EventPreferences::defaults());
    view.event->eventName = QStringLiteral("Neon Nights");
    view.qrImage = platform::makeQRCodeImage(QStringLiteral("https://jukora.example/evt1"), 12);
    view.config.preset = *SocialPreset::byId(2);
    view.config.animationStyle = StoryAnimationStyle::pulse;
    view.config.showBanner = true;
    view.bannerImage = QImage(1200, 400, QImage::Format_RGB32);
    view.bannerImage.fill(QColor(40, 20, 90));
    const auto allocated = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    };
    double grown = -1;
    bool converted = false;
    std::thread worker([&] {
        // The second round counts: the first fills the thread's font caches.
        for (int round = 0; round < 2; ++round) {
            const double before = allocated();
            StoryFrameRenderer renderer;
            StoryVideoConverter converter;
            QImage frame;
            StoryVideoPicture picture;
            for (const double progress : {0.2, 0.45}) {
                view.progress = progress;
                renderer.render(view, frame);
                QString error;
                converted = converter.convert(frame, picture, &error);
            }
            grown = allocated() - before;
        }
    });
    worker.join();
    EXPECT_TRUE(converted);
    EXPECT_GE(grown, 0.0);
    EXPECT_LT(grown, 2.0) << "MB held by the allocator while a worker holds its frame and picture";
}

// The default story: an H.264 MP4 of the exact size and frame count, whose
// middle frame matches the frame drawn at progress 0.5, moved to the chosen file.
// The encoder's pictures: the BT.709 studio-range values of the primaries,
// white and black, the chroma of a 2 × 2 block from its mean colour, and an
// odd last column and row from the pixels they have.
TEST(StoryFrames, PicturesAreBt709StudioRange)
{
    struct Case {
        const char *name;
        QRgb color;
        int y, u, v;
    };
    const Case cases[] = {
        {"white", qRgb(255, 255, 255), 235, 128, 128}, {"black", qRgb(0, 0, 0), 16, 128, 128},
        {"red", qRgb(255, 0, 0), 63, 102, 240},        {"green", qRgb(0, 255, 0), 173, 42, 26},
        {"blue", qRgb(0, 0, 255), 32, 240, 118},
    };
    const auto convert = [](const QImage &image, QByteArray planes[3]) {
        const int strides[3] = {image.width(), (image.width() + 1) / 2, (image.width() + 1) / 2};
        const int rows[3] = {image.height(), (image.height() + 1) / 2, (image.height() + 1) / 2};
        uint8_t *data[3];
        for (int i = 0; i < 3; ++i) {
            planes[i] = QByteArray(strides[i] * rows[i], '\x01');
            data[i] = reinterpret_cast<uint8_t *>(planes[i].data());
        }
        bgraToYuv420(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), data, strides);
    };
    for (const Case &c : cases) {
        QImage image(3, 3, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.color);
        QByteArray planes[3];
        convert(image, planes);
        EXPECT_EQ(planes[0], QByteArray(9, char(c.y))) << c.name;
        EXPECT_EQ(planes[1], QByteArray(4, char(c.u))) << c.name;
        EXPECT_EQ(planes[2], QByteArray(4, char(c.v))) << c.name;
    }

    // Red and blue side by side over white and black: the block's mean is
    // (127.5, 63.75, 127.5); a lone last column and row average what they have.
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(2, 0, qRgb(255, 255, 255));   // over green: the mean (127.5, 255, 127.5)
    QByteArray planes[3];
    convert(image, planes);
    EXPECT_EQ(planes[0], QByteArray::fromHex("3f20ebeb10adadadad"));
    EXPECT_EQ(quint8(planes[1][0]), 150);
    EXPECT_EQ(quint8(planes[2][0]), 153);
    EXPECT_EQ(quint8(planes[1][1]), 85);
    EXPECT_EQ(quint8(planes[2][1]), 77);
    EXPECT_EQ(planes[1].sliced(2), QByteArray(2, char(42)));   // the green bottom row
    EXPECT_EQ(planes[2].sliced(2), QByteArray(2, char(26)));
}

// The encoder's buffers come in small pages while a video is written, by one
// writer or two at once; the process's setting is back once the last goes.
TEST(StoryExport, TheEncoderWorksInSmallPagesWhileAVideoIsWritten)
{
    const int before = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (before != 0)
        GTEST_SKIP() << "huge pages are off for this process already or unknown to the system";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto first = std::make_unique<StoryVideoWriter>();
        QString error;
        ASSERT_TRUE(first->open(dir.filePath(QStringLiteral("a.mp4")), 64, 64, &error)) << qPrintable(error);
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
        StoryVideoWriter second;
        ASSERT_TRUE(second.open(dir.filePath(QStringLiteral("b.mp4")), 64, 64, &error)) << qPrintable(error);
        first.reset();
        EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1) << "while the second writer still writes";
    }
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 0);
}

TEST(StoryExport, TenSecondStoryReadsBackInFfprobe)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    view.selectPreset(2);
    ASSERT_TRUE(rig.exportAndWait());
    ASSERT_TRUE(view.hasFinishedVideo()) << view.statusText().toStdString();
    EXPECT_DOUBLE_EQ(view.exportProgress(), 1.0);
    const QString video = view.finishedVideoPath();
    EXPECT_TRUE(QFileInfo(video).fileName().startsWith(QStringLiteral("jk-anim-")));

    const auto info = probe(video, QStringLiteral("stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames"));
    ASSERT_TRUE(info) << "ffprobe is not installed";
    EXPECT_EQ(*info, QStringLiteral("codec_name=h264\nwidth=1080\nheight=1920\npix_fmt=yuv420p\nr_frame_rate=30/1\nnb_read_frames=300"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("bitrate=8000")) << "x264's settings record";
    EXPECT_LE(double(bytes.size()) * 8 / 10.0, 8.8e6);

    QTemporaryDir dir;
    const QString frame = dir.filePath(QStringLiteral("frame150.png"));
    const QString ours = dir.filePath(QStringLiteral("ours.png"));
    ASSERT_TRUE(runMediaTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
                                                        QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,150)"),
                                                        QStringLiteral("-frames:v"), QStringLiteral("1"), frame}));
    view.frameAt(0.5).render().save(ours);
    const auto psnr = runMediaTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), frame, ours,
                                                             QStringLiteral("null:")});
    ASSERT_TRUE(psnr) << "compare is not installed";
    EXPECT_GE(psnr->errors.section(QLatin1Char(' '), 0, 0).toDouble(), 35.0) << psnr->errors.toStdString();

    // A first session: the account has no Videos folder yet. The dialog's
    // folder is made; a failed save keeps the video and says why; the typed
    // name (as Qt's dialog hands it over, without ".mp4") then saves it.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    const QUrl videos = ui::SaveFiles::folder(QStringLiteral("videos"));
    EXPECT_EQ(videos, QUrl::fromLocalFile(home.filePath(QStringLiteral("Videos"))));
    const QString blocker = home.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    EXPECT_FALSE(view.saveVideoTo(QUrl::fromLocalFile(blocker + QStringLiteral("/Story.mp4"))));
    EXPECT_EQ(view.statusText(),
              localizedString(QStringLiteral("media_save_failed"))
                  .arg(localizedString(QStringLiteral("save_error_folder"))
                           .arg(blocker, localizedString(QStringLiteral("save_reason_file_in_the_way")).arg(blocker))));
    ASSERT_TRUE(view.hasFinishedVideo());
    EXPECT_TRUE(QFileInfo::exists(video));
    const QString typed = videos.toLocalFile() + QStringLiteral("/Insta-Story");
    EXPECT_TRUE(view.saveVideoTo(ui::SaveFiles::answer(QUrl(typed), videos, QStringLiteral("mp4"), view.proposedFileName())));
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    const QString target = typed + QStringLiteral(".mp4");
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(view.statusText(), QString());
    EXPECT_EQ(view.confirmationText(), ui::savedWhereText(target));
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_FALSE(view.hasFinishedVideo());
}

// The longer stories: every frame of the chosen length, and the streams the
// file holds. A track shorter than the story gives the sound that exists. The
// smaller formats keep these exports quick; the 10-s story above is the full size.
TEST(StoryExport, LongerStoriesHaveEveryFrameAndTheirStreams)
{
    QTemporaryDir dir;
    const std::optional<QString> tone = makeClimbingTone(dir); // 12 s
    ASSERT_TRUE(tone) << "sox is not installed";
    struct Row {
        const char *format;
        double seconds;
        bool music;
        const char *video; // ffprobe's answer for the picture
        const char *streams;
        double audioSeconds;
    };
    const Row rows[] = {
        {"1:1", 20, false, "codec_name=h264\nwidth=1080\nheight=1080\nr_frame_rate=30/1\nduration=20.000000\nnb_read_frames=600",
         "video", 0},
        {"1.91:1", 30, true, "codec_name=h264\nwidth=1200\nheight=628\nr_frame_rate=30/1\nduration=30.000000\nnb_read_frames=900",
         "video\naudio", 12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.format);
        StoryRig rig;
        AnimatedStoryGeneratorView &view = rig.make();
        view.set(QStringLiteral("format"), QString::fromLatin1(row.format));
        view.set(QStringLiteral("duration"), row.seconds);
        if (row.music) {
            ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(*tone)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.musicTrackDuration() > 0; }, jukora::test::kGiveUpMs));
        }
        ASSERT_TRUE(rig.exportAndWait());
        ASSERT_TRUE(view.hasFinishedVideo()) << view.statusText().toStdString();
        EXPECT_TRUE(view.statusText().isEmpty()) << view.statusText().toStdString();
        const QString video = view.finishedVideoPath();
        const auto info = probe(video, QStringLiteral("stream=codec_name,width,height,r_frame_rate,duration,nb_read_frames"));
        ASSERT_TRUE(info) << "ffprobe is not installed";
        EXPECT_EQ(*info, QString::fromLatin1(row.video));
        const auto streams = runMediaTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                       QStringLiteral("-show_entries"),
                                                                       QStringLiteral("stream=codec_type"),
                                                                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), video});
        ASSERT_TRUE(streams);
        EXPECT_EQ(streams->output, QString::fromLatin1(row.streams));
        if (row.music) {
            const auto audio = probe(video, QStringLiteral("stream=duration"), "a:0");
            ASSERT_TRUE(audio);
            EXPECT_NEAR(audio->section(QLatin1Char('='), 1).toDouble(), row.audioSeconds, 0.1) << audio->toStdString();
        }
    }
}

TEST(StoryExport, MusicFromTheChosenSecondCutAtTheVideosLength)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    QTemporaryDir dir;
    const std::optional<QString> made = makeClimbingTone(dir);
    ASSERT_TRUE(made) << "sox is not installed";
    const QString tone = *made;

    view.set(QStringLiteral("format"), QStringLiteral("1:1"));
    view.set(QStringLiteral("duration"), 2.0);
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(tone)));
    EXPECT_FALSE(view.setMusicFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("song.ogg")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.musicTrackDuration() > 0; }, jukora::test::kGiveUpMs));
    EXPECT_NEAR(view.musicTrackDuration(), 12, 0.05);
    EXPECT_EQ(view.waveformSamples().size(), 150);
    view.setMusicStartTime(5);
    ASSERT_TRUE(rig.exportAndWait());
    ASSERT_TRUE(view.hasFinishedVideo()) << view.statusText().toStdString();
    const QString video = view.finishedVideoPath();
    EXPECT_TRUE(QFileInfo(video).fileName().startsWith(QStringLiteral("jk-final-")));
    EXPECT_EQ(QDir(rig.temp.path()).entryList(QDir::Files).size(), 1) << "the silent video is gone";

    const auto audio = probe(video, QStringLiteral("stream=codec_name,sample_rate,channels,duration"), "a:0");
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->startsWith(QStringLiteral("codec_name=aac\nsample_rate=48000\nchannels=2"))) << audio->toStdString();
    const double audioSeconds = audio->section(QStringLiteral("duration="), 1).toDouble();
    const double videoSeconds = probe(video, QStringLiteral("stream=duration"))->section(QLatin1Char('='), 1).toDouble();
    EXPECT_NEAR(audioSeconds, videoSeconds, 0.1);
    // The track opens with second 5's tone.
    const QString pcm = dir.filePath(QStringLiteral("opening.raw"));
    ASSERT_TRUE(runMediaTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
                                                        QStringLiteral("-t"), QStringLiteral("0.5"), QStringLiteral("-ac"),
                                                        QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                                                        QStringLiteral("-f"), QStringLiteral("s16le"), pcm}));
    QFile raw(pcm);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_NEAR(dominantFrequency(raw.readAll().mid(4800), 48000), 800, 25);
}

TEST(StoryExport, FailuresEndTheExportAndKeepWhatExists)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    view.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    view.set(QStringLiteral("duration"), 1.0);
    QTemporaryDir dir;

    // A temporary folder that cannot hold files.
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    view.setTemporaryFolder(notAFolder);
    ASSERT_TRUE(rig.exportAndWait());
    EXPECT_FALSE(view.isExporting());
    EXPECT_FALSE(view.hasFinishedVideo());
    // The line says the video could not be made; nothing was being saved.
    EXPECT_TRUE(view.statusText().startsWith(localizedString(QStringLiteral("anim_export_failed")).arg(QString())))
        << view.statusText().toStdString();

    // Music whose length is unknown gives no excerpt: the export stays silent.
    view.setTemporaryFolder(rig.temp.path());
    const QString corrupt = dir.filePath(QStringLiteral("broken.mp3"));
    QFile broken(corrupt);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, '\x17'));
    broken.close();
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(corrupt)));
    // Read on a worker; its watcher goes once the reading is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QFutureWatcherBase *>().isEmpty(); }, jukora::test::kGiveUpMs));
    EXPECT_EQ(view.musicTrackDuration(), 0);
    ASSERT_TRUE(rig.exportAndWait());
    ASSERT_TRUE(view.hasFinishedVideo());

    // Music with a length but no sound to decode: the mix fails, the silent video is offered.
    const QString videoOnly = dir.filePath(QStringLiteral("video-only.m4a"));
    ASSERT_TRUE(QFile::copy(view.finishedVideoPath(), videoOnly));
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(videoOnly)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.musicTrackDuration() > 0; }, jukora::test::kGiveUpMs));
    ASSERT_TRUE(rig.exportAndWait());
    ASSERT_TRUE(view.hasFinishedVideo());
    EXPECT_TRUE(QFileInfo(view.finishedVideoPath()).fileName().startsWith(QStringLiteral("jk-anim-")));
    EXPECT_FALSE(view.statusText().isEmpty());

    // A move that fails leaves what stands at the target untouched and keeps the video ready.
    const QString occupied = dir.filePath(QStringLiteral("occupied.mp4"));
    QDir().mkpath(occupied + QStringLiteral("/inside"));
    EXPECT_FALSE(view.saveVideoTo(QUrl::fromLocalFile(occupied)));
    EXPECT_TRUE(QFileInfo(occupied + QStringLiteral("/inside")).isDir());
    EXPECT_TRUE(view.hasFinishedVideo());
    EXPECT_TRUE(QFileInfo::exists(view.finishedVideoPath()));
    EXPECT_FALSE(view.statusText().isEmpty());
    // The DJ's discard removes it, and the failed save's line with it.
    view.discardPendingSave();
    EXPECT_FALSE(view.hasFinishedVideo());
    EXPECT_EQ(view.statusText(), QString());
    EXPECT_TRUE(QDir(rig.temp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {
// Drops root's right to write anywhere for the object's life, so that a
// folder's permissions bind the test as they bind a DJ. `active` is false
// where the process cannot take another user's identity.
class UnprivilegedUser {
public:
    UnprivilegedUser()
    {
        if (::geteuid() != 0) {
            m_active = true; // permissions bind already
            return;
        }
        constexpr uid_t kNobody = 65534;
        if (::setegid(kNobody) != 0)
            return;
        if (::seteuid(kNobody) != 0) {
            ::setegid(0);
            return;
        }
        m_dropped = m_active = true;
    }
    ~UnprivilegedUser()
    {
        if (m_dropped) {
            ::seteuid(0);
            ::setegid(0);
        }
    }
    bool active() const { return m_active; }

private:
    bool m_dropped = false;
    bool m_active = false;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther;
} // namespace

// Saving over an existing video in a folder that takes no new file fails: the
// file there and the finished video both stay as they were, and the status
// line names the file and says that both are kept. Allowed, the save replaces it.
TEST(StoryExport, AFailedSaveOverAnExistingFileKeepsBoth)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    view.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    view.set(QStringLiteral("duration"), 1.0);
    ASSERT_TRUE(rig.exportAndWait());
    ASSERT_TRUE(view.hasFinishedVideo()) << view.statusText().toStdString();
    const QString video = view.finishedVideoPath();
    const QByteArray videoBytes = fileBytes(video);
    ASSERT_FALSE(videoBytes.isEmpty());

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Videos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Jukora-Story-Party.mp4");
    const QByteArray earlier("the DJ's earlier video");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    constexpr QFile::Permissions kOpen = kReadOnlyFolder | QFile::WriteOwner;
    // The other user reaches both folders but may write into neither Videos nor the export's folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), kOpen) && QFile::setPermissions(rig.temp.path(), kOpen));
    ASSERT_TRUE(QFile::setPermissions(folder, kReadOnlyFolder));
    {
        UnprivilegedUser user;
        if (!user.active()) {
            QFile::setPermissions(folder, kOpen);
            GTEST_SKIP() << "this process cannot take another user's identity, and root writes anywhere";
        }
        EXPECT_FALSE(view.saveVideoTo(QUrl::fromLocalFile(target)));
    }
    ASSERT_TRUE(QFile::setPermissions(folder, kOpen));
    EXPECT_EQ(fileBytes(target), earlier);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Jukora-Story-Party.mp4")});
    EXPECT_TRUE(view.hasFinishedVideo());
    EXPECT_EQ(view.finishedVideoPath(), video);
    EXPECT_EQ(fileBytes(video), videoBytes);
    const QString kept = localizedString(QStringLiteral("anim_save_failed")).section(QStringLiteral("%2"), 1);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(view.statusText().contains(target)) << view.statusText().toStdString();
    EXPECT_TRUE(view.statusText().endsWith(kept)) << view.statusText().toStdString();

    // Where the DJ may write, the video replaces the older one.
    EXPECT_TRUE(view.saveVideoTo(QUrl::fromLocalFile(target)));
    EXPECT_EQ(fileBytes(target), videoBytes);
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_FALSE(view.hasFinishedVideo());
    EXPECT_TRUE(view.statusText().isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Jukora-Story-Party.mp4")});
}

TEST(StoryExport, MixingReportsAMissingTrack)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(mixStoryAudio(dir.filePath(QStringLiteral("none.mp4")), dir.filePath(QStringLiteral("none.wav")), 0,
                               dir.filePath(QStringLiteral("out.mp4")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.mp4"))));
}

namespace {
// Fills the stack below the caller with words that read as a channel layout
// holding its own channel map at a bad address: the kind of leftovers an
// earlier call can leave where the next call's locals will lie.
[[gnu::noinline]] void leaveLayoutLikeLeftoversOnTheStack()
{
    volatile std::uint64_t words[8192];
    for (volatile std::uint64_t &word : words)
        word = 0x0000'0bad'0000'0002ULL; // order "custom", map at 0xbad00000002
}
} // namespace

// The decoders start afresh on every call: the waveform and the preview of
// the same track, read again and again in one process, give the same samples
// each time, whatever earlier work left on the stack (a resampler that took
// such leftovers for a channel layout freed them and crashed).
TEST(StoryMusic, ReadingATrackAgainAndAgainGivesTheSameSamples)
{
    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("sine.mp3"));
    const auto made = runMediaTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=20"),
                                    QStringLiteral("-ac"), QStringLiteral("2"), track});
    ASSERT_TRUE(made && made->exitCode == 0) << "ffmpeg is not installed or cannot write MP3";
    const QList<float> first = decodeWaveform(track);
    ASSERT_EQ(first.size(), 150);
    QByteArray firstExcerpt;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        leaveLayoutLikeLeftoversOnTheStack();
        EXPECT_EQ(decodeWaveform(track), first);
        QByteArray pcm;
        leaveLayoutLikeLeftoversOnTheStack();
        ASSERT_TRUE(decodeMusicExcerpt(
            track, 3, 48000, 2, ExcerptSamples::int16Interleaved,
            [&](uint8_t *const *planes, int samples) {
                pcm.append(reinterpret_cast<const char *>(planes[0]), qsizetype(samples) * 4);
                return pcm.size() < 48000 * 4;
            },
            nullptr));
        if (round == 0)
            firstExcerpt = pcm;
        EXPECT_EQ(pcm, firstExcerpt);
    }
    EXPECT_GE(firstExcerpt.size(), 48000 * 4);
}

// The preview hears what the mix lays under the video: the same decoder,
// from the excerpt's start, as 16-bit samples for the sound output.
TEST(StoryPreview, DecodesTheExcerptFromItsStart)
{
    QTemporaryDir dir;
    const std::optional<QString> tone = makeClimbingTone(dir);
    ASSERT_TRUE(tone) << "sox is not installed";
    QByteArray pcm;
    ASSERT_TRUE(decodeMusicExcerpt(
        *tone, 5, 48000, 1, ExcerptSamples::int16Interleaved,
        [&](uint8_t *const *planes, int samples) {
            pcm.append(reinterpret_cast<const char *>(planes[0]), qsizetype(samples) * 2);
            return pcm.size() < 48000 * 2;
        },
        nullptr));
    EXPECT_NEAR(dominantFrequency(pcm.mid(4800, 48000), 48000), 800, 25);
}

// Each stop timer ends only its own preview: a timer left from an earlier
// preview fires while a later, longer one plays and leaves it playing.
TEST(StoryPreview, PlaysFromTheStartAndEachTimerStopsOnlyItsOwnPreview)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    live::test::ManualScheduler clock;
    SilentPreviewPlayer player;
    view.setScheduler(&clock);
    view.setPreviewPlayer(&player);
    QTemporaryDir dir;
    const std::optional<QString> tone = makeClimbingTone(dir);
    ASSERT_TRUE(tone) << "sox is not installed";

    view.togglePreview(); // no music: nothing happens
    EXPECT_FALSE(view.isPlayingPreview());
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(*tone)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.musicTrackDuration() > 0; }, jukora::test::kGiveUpMs));
    view.setMusicStartTime(1.5);

    using std::chrono::seconds;
    view.togglePreview();
    ASSERT_TRUE(view.isPlayingPreview());
    ASSERT_EQ(player.plays.size(), 1);
    EXPECT_EQ(player.plays[0].path, *tone);
    EXPECT_EQ(player.plays[0].start, 1.5);
    EXPECT_EQ(player.plays[0].seconds, 10);
    clock.advance(seconds(4));
    view.togglePreview(); // stopped by hand; its timer would have fired at 10 s
    EXPECT_FALSE(view.isPlayingPreview());
    EXPECT_EQ(player.stops, 1);

    view.set(QStringLiteral("duration"), 20.0);
    view.togglePreview();
    EXPECT_EQ(player.plays.last().seconds, 20);
    clock.advance(seconds(6));
    EXPECT_TRUE(view.isPlayingPreview()) << "the first preview's timer ended the second one";
    clock.advance(seconds(13));
    EXPECT_TRUE(view.isPlayingPreview());
    clock.advance(seconds(1));
    EXPECT_FALSE(view.isPlayingPreview());
    EXPECT_EQ(player.stops, 2);

    // A new file stops the preview; its timer then finds nothing to stop.
    view.togglePreview();
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(*tone)));
    EXPECT_FALSE(view.isPlayingPreview());
    EXPECT_EQ(player.stops, 3);
    view.togglePreview();
    view.removeMusic();
    EXPECT_FALSE(view.isPlayingPreview());
    clock.advance(seconds(60));
    EXPECT_EQ(player.stops, 4);

    // Without a sound output the preview does not claim to play.
    player.available = false;
    ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(*tone)));
    view.togglePreview();
    EXPECT_FALSE(view.isPlayingPreview());
    EXPECT_FALSE(view.statusText().isEmpty());
}

// The export owns its temporary files and leaves none behind however it ends.
TEST(StoryExport, LeavesNoTemporaryFilesWhenCancelledOrItsScreenGoes)
{
    QTemporaryDir dir;
    const std::optional<QString> tone = makeClimbingTone(dir);
    ASSERT_TRUE(tone) << "sox is not installed";
    QTemporaryDir temp;
    auto inputs = std::make_shared<StoryFrameInputs>();
    AnimatedStoryCanvasView frame;
    frame.config.format = SocialFormat::landscape;
    inputs->set(frame);

    // Done: the mixed video stays with the job until it is taken; the
    // silent one is gone. Taken, it outlives the job; not taken, it goes with it.
    for (const bool take : {true, false}) {
        QString video;
        {
            StoryExportJob job(inputs, SocialFormat::landscape, 15, temp.path(), StoryMusic {*tone, 2});
            QSignalSpy finished(&job, &StoryExportJob::finished);
            job.start();
            ASSERT_TRUE(finished.wait(jukora::test::kGiveUpMs));
            ASSERT_TRUE(finished.at(0).at(0).toBool());
            ASSERT_EQ(temporaryFiles(temp).size(), 1);
            EXPECT_TRUE(temporaryFiles(temp).at(0).startsWith(QStringLiteral("jk-final-")));
            if (take)
                video = job.takeVideo();
        }
        EXPECT_EQ(temporaryFiles(temp), take ? QStringList {QFileInfo(video).fileName()} : QStringList());
        QFile::remove(video);
    }
    // Cancelled while the music is being laid under the picture.
    {
        StoryExportJob job(inputs, SocialFormat::landscape, 30, temp.path(), StoryMusic {*tone, 2});
        QObject::connect(&job, &StoryExportJob::mixing, &job, [&] { job.cancel(); }, Qt::DirectConnection);
        QSignalSpy finished(&job, &StoryExportJob::finished);
        job.start();
        ASSERT_TRUE(finished.wait(jukora::test::kGiveUpMs));
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_TRUE(job.takeVideo().isEmpty());
        EXPECT_EQ(temporaryFiles(temp), QStringList());
    }
    // Dropped in the middle of rendering.
    {
        auto job = std::make_unique<StoryExportJob>(inputs, SocialFormat::landscape, 300, temp.path(), StoryMusic {*tone, 2});
        QSignalSpy progress(job.get(), &StoryExportJob::progress);
        job->start();
        ASSERT_TRUE(progress.wait(jukora::test::kGiveUpMs));
        job.reset();
        EXPECT_EQ(temporaryFiles(temp), QStringList());
    }
    // The story screen closes while the music is mixed: the mix goes on and
    // its video waits; when the application ends unsaved, the silent video
    // and the mix are both removed.
    {
        StoryRig rig;
        AnimatedStoryGeneratorView &view = rig.make();
        view.setTemporaryFolder(temp.path());
        view.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
        view.set(QStringLiteral("duration"), 1.0);
        ASSERT_TRUE(view.setMusicFile(QUrl::fromLocalFile(*tone)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.musicTrackDuration() > 0; }, jukora::test::kGiveUpMs));
        std::atomic<bool> mixing = false;
        view.exportVideo();
        // The mix is held back a moment so that the screen goes while it runs.
        QObject::connect(view.exportJob(), &StoryExportJob::mixing, view.exportJob(), [&] {
            mixing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }, Qt::DirectConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mixing.load(); }, jukora::test::kGiveUpMs));
        QSignalSpy ended(rig.exports.get(), &StoryExports::ended);
        rig.view.reset();
        ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
        EXPECT_EQ(temporaryFiles(temp), QStringList {QFileInfo(rig.exports->finishedVideo()).fileName()});
        rig.exports.reset();
        EXPECT_EQ(temporaryFiles(temp), QStringList());
    }
    // The DJ's cancel button: the export ends without a video, a message or a file left.
    {
        StoryRig rig;
        AnimatedStoryGeneratorView &view = rig.make();
        view.setTemporaryFolder(temp.path());
        view.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
        QSignalSpy ended(&view, &AnimatedStoryGeneratorView::exportEnded);
        view.exportVideo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.exportProgress() > 0; }, jukora::test::kGiveUpMs));
        view.cancelVideoExport();
        ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
        EXPECT_FALSE(view.isExporting());
        EXPECT_FALSE(view.hasFinishedVideo());
        EXPECT_EQ(view.statusText(), QString());
        EXPECT_EQ(temporaryFiles(temp), QStringList());
    }
}

// Leaving the story screen lets its export run on: a screen made while it
// runs shows its progress and settings, and a screen made after it ended
// offers the finished video, which saves like any other.
TEST(StoryExport, RunsOnWhenItsScreenGoesAndTheNextScreenShowsIt)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &first = rig.make();
    first.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    first.set(QStringLiteral("duration"), 1.0);
    first.selectPreset(3);
    const AnimatedStoryConfig chosen = first.config();

    // The export is held at its first reported frame until the test lets it go.
    std::atomic<bool> held = false;
    std::atomic<bool> released = false;
    first.exportVideo();
    QObject::connect(first.exportJob(), &StoryExportJob::progress, first.exportJob(), [&] {
        if (held.exchange(true))
            return;
        for (int i = 0; i < 2000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }, Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, jukora::test::kGiveUpMs));

    // The DJ goes to another screen and comes back while it runs.
    rig.view.reset();
    AnimatedStoryGeneratorView &second = rig.showAgain();
    EXPECT_TRUE(second.isExporting());
    EXPECT_EQ(second.config(), chosen);
    EXPECT_FALSE(second.hasFinishedVideo());

    // Gone again when it ends; the next screen offers its video.
    rig.view.reset();
    QSignalSpy ended(rig.exports.get(), &StoryExports::ended);
    released = true;
    ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
    AnimatedStoryGeneratorView &third = rig.showAgain();
    EXPECT_FALSE(third.isExporting());
    EXPECT_EQ(third.statusText(), QString());
    ASSERT_TRUE(third.hasFinishedVideo());
    const QString video = third.finishedVideoPath();
    EXPECT_GT(QFileInfo(video).size(), 0);
    EXPECT_EQ(third.proposedFileName(), QStringLiteral("Jukora-Story-Neon Nights.mp4"));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Story.mp4"));
    EXPECT_TRUE(third.saveVideoTo(QUrl::fromLocalFile(target)));
    EXPECT_GT(QFileInfo(target).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_FALSE(third.hasFinishedVideo());
    EXPECT_EQ(temporaryFiles(rig.temp), QStringList());
}

// A new export replaces the video that waits only once it is done: while it
// runs, and after it was cancelled or failed, the earlier video is there to
// save, whole; a finished one takes its place and the earlier file goes.
TEST(StoryExport, TheWaitingVideoIsReplacedOnlyByAFinishedOne)
{
    StoryRig rig;
    AnimatedStoryGeneratorView &view = rig.make();
    view.set(QStringLiteral("format"), QStringLiteral("1.91:1"));
    view.set(QStringLiteral("duration"), 1.0);
    ASSERT_TRUE(rig.exportAndWait());
    const QString first = view.finishedVideoPath();
    ASSERT_FALSE(first.isEmpty());
    const QByteArray firstBytes = fileBytes(first);
    ASSERT_FALSE(firstBytes.isEmpty());
    const auto firstWaits = [&] {
        EXPECT_EQ(view.finishedVideoPath(), first);
        EXPECT_EQ(fileBytes(first), firstBytes);
    };

    // Cancelled: held at its first frame, where the earlier video still waits.
    std::atomic<bool> held = false;
    std::atomic<bool> released = false;
    QSignalSpy ended(&view, &AnimatedStoryGeneratorView::exportEnded);
    view.exportVideo();
    QObject::connect(
        view.exportJob(), &StoryExportJob::progress, view.exportJob(),
        [&] {
            if (held.exchange(true))
                return;
            for (int i = 0; i < 2000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, jukora::test::kGiveUpMs));
    EXPECT_TRUE(view.isExporting());
    firstWaits();
    view.cancelVideoExport();
    released = true;
    ASSERT_TRUE(ended.wait(jukora::test::kGiveUpMs));
    firstWaits();
    EXPECT_TRUE(view.hasPendingSave());
    EXPECT_EQ(view.statusText(), QString());

    // Failed: a temporary folder that cannot hold files.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    view.setTemporaryFolder(notAFolder);
    ASSERT_TRUE(rig.exportAndWait());
    EXPECT_FALSE(view.statusText().isEmpty());
    firstWaits();
    EXPECT_TRUE(view.hasPendingSave());

    // Done: the new video waits instead, and the earlier file is gone.
    view.setTemporaryFolder(rig.temp.path());
    ASSERT_TRUE(rig.exportAndWait());
    const QString second = view.finishedVideoPath();
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(temporaryFiles(rig.temp), QStringList {QFileInfo(second).fileName()});
}

// A failed export says that the video could not be made and why: no room in
// the folder for temporary files (named), else the system's own words.
TEST(StoryExportFailure, SaysTheVideoCouldNotBeMadeAndWhy)
{
    const QString folder = QStringLiteral("/tmp/jk");
    const QString noRoom
        = storyExportFailureText(QStringLiteral("writing the file: No space left on device"), true, folder);
    EXPECT_EQ(noRoom, localizedString(QStringLiteral("anim_export_failed"))
                          .arg(localizedString(QStringLiteral("anim_export_no_space")).arg(folder)));
    const QString other
        = storyExportFailureText(QStringLiteral("starting the H.264 encoder: Invalid argument"), false, folder);
    EXPECT_EQ(other, localizedString(QStringLiteral("anim_export_failed"))
                         .arg(localizedString(QStringLiteral("save_reason_other"))
                                  .arg(QStringLiteral("starting the H.264 encoder: Invalid argument"))));
    for (const QString &line : {noRoom, other})
        EXPECT_FALSE(line.contains(localizedString(QStringLiteral("media_save_failed")).arg(QString())))
            << line.toStdString();
}

// A failed export looks at the room left in its temporary folder before its
// files go: with less than the limit there, the failure says the space ran
// out; a cancel or an export that worked never says so.
TEST(StoryExportFailure, TheJobTellsWhenItsFolderRanFull)
{
    auto inputs = std::make_shared<StoryFrameInputs>();
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const auto run = [&](const QString &folder, qint64 fullBelow, bool cancel) {
        StoryExportJob job(inputs, SocialFormat::landscape, 2, folder);
        job.setRenderWorkers(1);
        job.setFullBelow(fullBelow);
        bool ended = false;
        bool worked = false;
        QObject::connect(&job, &StoryExportJob::finished, &job, [&](bool ok) {
            ended = true;
            worked = ok;
        });
        if (cancel)
            job.cancel();
        job.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, jukora::test::kGiveUpMs));
        return std::pair {worked, job.ranOutOfSpace()};
    };
    constexpr qint64 kAnyRoom = std::numeric_limits<qint64>::max();
    EXPECT_EQ(run(notAFolder, kAnyRoom, false), std::pair(false, true));
    EXPECT_EQ(run(notAFolder, 0, false), std::pair(false, false));
    EXPECT_EQ(run(dir.path(), kAnyRoom, true), std::pair(false, false));
    EXPECT_EQ(run(dir.path(), kAnyRoom, false), std::pair(true, false));
}
