// Resident memory around a story export, as the application runs one: the
// process's size before, its peak during a 10-s 1080 × 1920 export and what
// stays resident once the export has ended (the finished video is discarded
// as after a save). Two exports run one after the other, so memory that one
// leaves behind and the next reuses shows as well.
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 ./build-bench/bench/bench_memory
// Goal: an export leaves no more than 20 MB behind. The first export also maps
// in the encoder's libraries and the fonts (file pages, RssFile, about 11 MB),
// so the heap's share (RssAnon) is reported apart.
// 15 Dec 2026, busy machine, pairs in alternating rounds: before the freed
// memory was handed back, an export left 38–47 MB resident (heap 33–36 MB) and
// two left 29–67 MB; after, 25–28 MB (heap 14–17 MB) and two 16 MB (heap 5 MB).
#include "media/SocialCanvas.h"
#include "media/StoryCanvas.h"
#include "media/StoryExport.h"

#include "platform/QRCodeImage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::media;

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM", "RssAnon") in MB.
double processMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets VmHWM to the current resident size
}

AnimatedStoryCanvasView benchStory()
{
    AnimatedStoryCanvasView view;
    SavedEvent event;
    event.id = QStringLiteral("evt");
    event.eventName = QStringLiteral("Neon Nights");
    event.djName = QStringLiteral("DJ Bench");
    event.startsAt = QStringLiteral("2025-06-14T20:00:00Z");
    view.event = event;
    view.qrImage = platform::makeQRCodeImage(QStringLiteral("https://api.jukora.app/4f6a2c1e-8d3b-4a57-9e0f-123456789abc"), 12);
    QImage banner(1200, 400, QImage::Format_RGB32);
    banner.fill(QColor(40, 20, 90));
    view.bannerImage = banner;
    view.config.preset = SocialPreset::all().at(1);
    view.config.backgroundEffect = BackgroundEffect::starfield;
    view.config.showBanner = true;
    view.config.animationStyle = StoryAnimationStyle::pulse;
    return view;
}

// One export through the application's exports object; false when it failed.
bool exportOnce(StoryExports &exports, const QString &folder)
{
    auto inputs = std::make_shared<StoryFrameInputs>();
    inputs->set(benchStory());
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
