// The marketing canvases and the story video. Goals: a preview frame of the
// story at 366 × 652 in 10 ms (p95), a poster at scale 2 in 120 ms, a social
// picture in 150 ms, a 10-s 1080 × 1920 story exported at least in real time
// (the counters give render, conversion and encoding per frame), the waveform
// of a 10-minute track in 2 s, and a 30-s story mixed with a 5-minute track in
// 1.5 s, and a 10-s story exported with a 3-hour track (waveform, excerpt and
// mix) at a peak of less than 300 MB above the idle process. Run offscreen
// under `taskset -c 0,1` in a Release build; the music benchmarks need ffmpeg
// to make their tracks. Measured on 15 Dec 2026 (RelWithDebInfo, busy
// machine): the 3-hour story peaked 440 MB above the idle process (54 MB);
// the waveform no longer holds the track, so the rest is the export itself.
// Most of it was x264's frame threads (1.5 per core, each holding whole
// frames with their sub-pixel planes) with B-frames and their lookahead:
// pinned to 6 cores, 430 MB above idle; 1 frame thread 266 MB; 4 slice
// threads, no B-frames, no sync lookahead 200–208 MB. Paired runs of the
// same build, one after the other on the busy machine: the 10-s export took
// 7.6 s in both (export_s), BM_StoryExport10s ran at 0.78 × real time before
// and 0.88 × after; the render workers, not the encoder, set the pace.

#include "ProcessMemory.h"

#include "media/PosterCanvas.h"
#include "media/SocialCanvas.h"
#include "media/StoryCanvas.h"
#include "media/StoryExport.h"
#include "media/StoryVideo.h"
#include "media/AnimatedStoryGeneratorView.h"

#include "platform/QRCodeImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::media;

namespace {

const QString kBenchLink = QStringLiteral("https://api.jukora.app/4f6a2c1e-8d3b-4a57-9e0f-123456789abc");

SavedEvent benchEvent()
{
    SavedEvent e;
    e.id = QStringLiteral("evt");
    e.eventName = QStringLiteral("Neon Nights");
    e.djName = QStringLiteral("DJ Bench");
    e.startsAt = QStringLiteral("2025-06-14T20:00:00Z");
    return e;
}

QImage benchBanner()
{
    QImage banner(1200, 400, QImage::Format_RGB32);
    banner.fill(QColor(40, 20, 90));
    return banner;
}

AnimatedStoryCanvasView neonStory()
{
    AnimatedStoryCanvasView view;
    view.event = benchEvent();
    view.qrImage = platform::makeQRCodeImage(kBenchLink, 12);
    view.bannerImage = benchBanner();
    view.config.preset = SocialPreset::all().at(1);
    view.config.backgroundEffect = BackgroundEffect::starfield;
    view.config.showBanner = true;
    view.config.animationStyle = StoryAnimationStyle::pulse;
    return view;
}

void BM_StoryPreviewFrame(benchmark::State &state)
{
    AnimatedStoryCanvasView view = neonStory();
    QImage target(366, 652, QImage::Format_ARGB32_Premultiplied);
    double progress = 0;
    for (auto _ : state) {
        view.progress = progress;
        progress = std::fmod(progress + 0.013, 1.0);
        target.fill(Qt::black);
        QPainter painter(&target);
        painter.scale(366.0 / 1080.0, 652.0 / 1920.0);
        view.paint(painter, QSizeF(1080, 1920));
    }
}
BENCHMARK(BM_StoryPreviewFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics(
    "p95", [](const std::vector<double> &v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(std::ceil(0.95 * double(sorted.size()))) - 1];
    });

void BM_PosterAtScale2(benchmark::State &state)
{
    QRPrintCanvasView poster {benchEvent(), QStringLiteral("DJ"), platform::makeQRCodeImage(kBenchLink, 12), benchBanner(),
                              QRPrintConfig {}, QRPrintLayout::a4Portrait};
    poster.config.showBanner = true;
    poster.config.wreathNumber = QStringLiteral("10");
    for (auto _ : state)
        benchmark::DoNotOptimize(poster.render(2.0));
}
BENCHMARK(BM_PosterAtScale2)->Unit(benchmark::kMillisecond);

void BM_SocialPicture(benchmark::State &state)
{
    SocialMediaCanvasView canvas {benchEvent(), QStringLiteral("DJ"), platform::makeQRCodeImage(kBenchLink, 12), benchBanner(),
                                  SocialConfig {}};
    canvas.config.format = SocialFormat::story;
    canvas.config.preset = SocialPreset::all().at(12);
    canvas.config.showBanner = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(canvas.render());
}
BENCHMARK(BM_SocialPicture)->Unit(benchmark::kMillisecond);

void BM_StoryExport10s(benchmark::State &state)
{
    QTemporaryDir dir;
    auto inputs = std::make_shared<StoryFrameInputs>();
    inputs->set(neonStory());
    for (auto _ : state) {
        StoryExportJob job(inputs, SocialFormat::story, 300, dir.path());
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&job, &StoryExportJob::finished, &loop, [&](bool done) {
            ok = done;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        job.start();
        loop.exec();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok)
            state.SkipWithError("the export failed");
        state.counters["ratio"] = 10.0 / seconds;
        state.counters["render_ms"] = job.timing().render;
        state.counters["convert_ms"] = job.timing().conversion;
        state.counters["encode_ms"] = job.timing().encoding;
    }
}
BENCHMARK(BM_StoryExport10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

QString makeTrack(const QTemporaryDir &dir, const char *name, int seconds)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                                                 QStringLiteral("-ac"), QStringLiteral("2"), path});
    return path;
}

void BM_WaveformOfTenMinutes(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString track = makeTrack(dir, "ten.mp3", 600);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWaveform(track));
}
BENCHMARK(BM_WaveformOfTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MixThirtySecondsWithFiveMinutes(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString track = makeTrack(dir, "five.flac", 300);
    auto inputs = std::make_shared<StoryFrameInputs>();
    AnimatedStoryCanvasView story = neonStory();
    story.config.format = SocialFormat::landscape;
    inputs->set(story);
    QString video;
    {
        StoryExportJob job(inputs, SocialFormat::landscape, 900, dir.path());
        QEventLoop loop;
        QObject::connect(&job, &StoryExportJob::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        video = job.takeVideo();
    }
    for (auto _ : state) {
        QString error;
        if (!mixStoryAudio(video, track, 100, dir.filePath(QStringLiteral("mixed.mp4")), &error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(BM_MixThirtySecondsWithFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The story screen as the DJ uses it: a 3-hour track chosen (its waveform is
// read), the excerpt set an hour in, a 10-s story exported with it. The peak
// resident memory is measured from the idle screen on (the kernel's high-water
// mark is reset first).
void BM_StoryExportPeakMemoryWithThreeHourTrack(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString track = dir.filePath(QStringLiteral("three-hours.mp3"));
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10800"),
                       QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("128k"), track});
    if (!QFile::exists(track)) {
        state.SkipWithError("ffmpeg could not make the track");
        return;
    }
    StoryExports exports;
    for (auto _ : state) {
        AnimatedStoryGeneratorView view;
        view.setExports(&exports);
        view.setTemporaryFolder(dir.path());
        QCoreApplication::processEvents();
        const double idle = processMegabytes("VmRSS");
        resetPeak();

        QEventLoop loaded;
        QObject::connect(&view, &AnimatedStoryGeneratorView::musicChanged, &loaded, [&] {
            if (view.musicTrackDuration() > 0)
                loaded.quit();
        });
        view.setMusicFile(QUrl::fromLocalFile(track));
        loaded.exec();
        view.setMusicStartTime(3600);

        QEventLoop exported;
        QObject::connect(&view, &AnimatedStoryGeneratorView::exportEnded, &exported, &QEventLoop::quit);
        QElapsedTimer exportTimer;
        exportTimer.start();
        view.exportVideo();
        exported.exec();
        state.counters["export_s"] = double(exportTimer.nsecsElapsed()) / 1e9;
        if (!view.hasFinishedVideo() || !view.statusText().isEmpty())
            state.SkipWithError("the export failed");
        const double peak = processMegabytes("VmHWM");
        state.counters["idle_MB"] = idle;
        state.counters["peak_MB"] = peak;
        state.counters["peak_above_idle_MB"] = peak - idle;
        state.counters["waveform_buckets"] = double(view.waveformSamples().size());
        view.discardPendingSave();
    }
}
BENCHMARK(BM_StoryExportPeakMemoryWithThreeHourTrack)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Resident memory around a story export, as the application runs one: the
// process's size before, its peak during a 10-s 1080 × 1920 export and what
// stays resident once the export has ended (the finished video is discarded
// as after a save). Two exports run one after the other, so memory that one
// leaves behind and the next reuses shows as well.
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 ./build-bench/bench/bench_media --benchmark_filter=ResidentMemory
// Goal: an export leaves no more than 20 MB behind. The first export also maps
// in the encoder's libraries and the fonts (file pages, RssFile, about 11 MB),
// so the heap's share (RssAnon) is reported apart.
// 16 Dec 2026, busy machine, three alternating rounds: one export leaves
// 15.4–15.5 MB (heap 5 MB). Two: with the pictures reused from the allocator,
// 15.2–39.7 MB (heap 5–29 MB); with the export's large buffers mapped, 15.5–35.8
// MB (heap 5–25.5 MB), the rest being x264's buffers when they come from the
// encoding thread's arena (docs/PERFORMANCE.md).
// One export through the application's exports object; false when it failed.
bool exportOnce(StoryExports &exports, const QString &folder)
{
    auto inputs = std::make_shared<StoryFrameInputs>();
    inputs->set(neonStory());
    QEventLoop loop;
    const auto connection = QObject::connect(&exports, &StoryExports::ended, &loop, &QEventLoop::quit);
    if (!exports.start(inputs, SocialFormat::story, 300, folder, std::nullopt))
        return false;
    loop.exec();
    QObject::disconnect(connection);
    const bool ok = !exports.finishedVideo().isEmpty();
    exports.discardVideo();
    // Whatever the end queued (deferred deletes, the job's last signals) runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return ok;
}

void BM_StoryExportResidentMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        StoryExports exports;
        QCoreApplication::processEvents();
        const double before = processMegabytes("VmRSS");
        const double beforeAnonymous = processMegabytes("RssAnon");
        resetPeak();
        if (!exportOnce(exports, dir.path()))
            state.SkipWithError("the export failed");
        const double peak = processMegabytes("VmHWM");
        const double after = processMegabytes("VmRSS");
        const double afterAnonymous = processMegabytes("RssAnon");
        if (!exportOnce(exports, dir.path()))
            state.SkipWithError("the second export failed");
        const double afterSecond = processMegabytes("VmRSS");
        const double afterSecondAnonymous = processMegabytes("RssAnon");
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak;
        state.counters["after_MB"] = after;
        state.counters["after_second_MB"] = afterSecond;
        state.counters["left_behind_MB"] = after - before;
        // Without the libraries' code and fonts the first export maps in (RssFile).
        state.counters["heap_left_behind_MB"] = afterAnonymous - beforeAnonymous;
        state.counters["heap_left_behind_second_MB"] = afterSecondAnonymous - beforeAnonymous;
    }
}
BENCHMARK(BM_StoryExportResidentMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();



} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
