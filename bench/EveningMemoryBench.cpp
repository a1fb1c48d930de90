// The application's memory over an evening, compressed: the real object graph
// (JukoraApp with its windows, QML engine and stores, as main.cpp builds it;
// the web engine started where the application would start it) against the
// stand-in web service in this process, under software rendering on the
// offscreen platform. The DJ signs in, connects the event and walks the
// screens of an evening in rounds (dashboard, requests, messages, library,
// matching, the media designers, contests, ads, the overlay designer with its
// preview, settings) while guests send requests, votes and messages. Halfway
// through, a story is exported from the story designer. Resident size
// (VmRSS) and heap (RssAnon) are read before, during and after the export and
// once the evening is over; --smaps prints where the resident pages lie.
//   QT_QPA_PLATFORM=offscreen taskset -c 5,6 ./build-bench/bench/bench_evening [--minutes 3] [--dwell-seconds 3] [--smaps]
// Goals: under 300 MB after the evening; the export leaves no more than 20 MB
// behind. The stand-in service's own share (SQLite, its sockets) is in the
// figures; `service_MB` is what the process held before the application was
// made. JUKORA_BENCH_NO_WEBENGINE=1 leaves the web engine out (the previews
// show their placeholder), to tell its share.
// 16 Dec 2026, busy machine, --minutes 3, pairs in alternating rounds: before
// a left screen's memory was given back, 255–269 MB after the evening (heap
// 112–127 MB); after, 234–244 MB (heap 93–102 MB), the export leaving 36–44 MB
// in its threads' allocator arenas. With the export's large buffers mapped:
// 205 MB after the evening, 4.5 MB left by the export (docs/PERFORMANCE.md).

#include "ProcessMemory.h"
#include "TestPreferences.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "live/AppStore.h"
#include "live/AppStoreFakes.h"
#include "live/ManualScheduler.h"
#include "overlay/OverlayPreviewPane.h"
#include "platform/Log.h"
#include "platform/SecretBackend.h"
#include "screens/ads/AdManagerView.h"
#include "webservice/APIClient.h"
#include "webservice/AuthStore.h"
#include "webservice/ServerTarget.h"

#include "StandInService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#ifdef JUKORA_HAVE_WEBENGINE
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

Q_IMPORT_QML_PLUGIN(Jukora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Jukora_ConsolePlugin)
Q_IMPORT_QML_PLUGIN(Jukora_WebServicePlugin)

using namespace jukora;
using namespace std::chrono_literals;
using Nav = live::AppStore::NavigationItem;

namespace {

double g_minutes = 3;
// How long the DJ stays on each screen of a round.
double g_dwellSeconds = 3;
bool g_smaps = false;
constexpr int kGiveUpMs = 60'000;
const QString kEventId = QStringLiteral("evening-memory");

// The allocator's view: bytes handed out and not yet freed, and bytes it
// holds (all arenas, mapped blocks included).
struct HeapUse {
    double inUse = 0;
    double held = 0;
};
HeapUse heapUse()
{
    const struct mallinfo2 info = mallinfo2();
    return {double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0), double(info.arena + info.hblkhd) / (1024.0 * 1024.0)};
}

// Resident pages by mapping: anonymous memory apart from the heap, files by
// name, largest first.
void printSmaps(const char *when)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QString, double> byName;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's line starts with its address range; its fields' lines with "Name:".
        const QByteArray first = line.left(line.indexOf(' '));
        const bool header = !first.endsWith(':');
        if (header) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            current = parts.size() >= 6 ? QString::fromLocal8Bit(parts.mid(5).join(' ')) : QStringLiteral("[anon]");
            continue;
        }
        if (line.startsWith("Rss:"))
            byName[current] += line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    QList<QPair<double, QString>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::cout << "resident by mapping, " << when << ":\n";
    for (int i = 0; i < std::min<qsizetype>(16, sorted.size()); ++i)
        std::cout << QStringLiteral("  %1 MB  %2\n").arg(sorted.at(i).first, 7, 'f', 1).arg(sorted.at(i).second).toStdString();
}

QQuickItem *findNamedItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamedItem(child, name))
            return found;
    }
    return nullptr;
}

// The first object below `root` that has every one of these properties or methods.
QObject *objectWith(QObject *root, std::initializer_list<const char *> members)
{
    if (!root)
        return nullptr;
    QList<QObject *> candidates = root->findChildren<QObject *>();
    candidates.prepend(root);
    for (QObject *object : candidates) {
        const QMetaObject *meta = object->metaObject();
        const bool all = std::all_of(members.begin(), members.end(), [&](const char *member) {
            return meta->indexOfProperty(member) >= 0 || meta->indexOfMethod(QByteArray(member) + "()") >= 0;
        });
        if (all)
            return object;
    }
    return nullptr;
}

// The application as main.cpp makes it, on a private preferences file and an
// in-memory keychain.
struct Evening {
    test::TestPreferences preferences;
    platform::MemorySecretBackend secrets;
    webservice::APIClient client;
    app::OnboardingGuideManager guide {preferences.store()};
    app::DemoDataManager demo {preferences.store()};
    live::test::FakeNotifier notifier;
    live::test::ManualScheduler splashClock;
    std::unique_ptr<app::JukoraApp> app;
    int guestsSoFar = 0;

    explicit Evening(const QString &server)
    {
        webservice::ServerTarget::setOverride(server);
        app = std::make_unique<app::JukoraApp>(app::JukoraAppParts {
            secrets, client, preferences.store(), guide, demo, notifier, &splashClock, [] {},
            [] { return QList<QRect> {QRect(0, 0, 1920, 1080)}; }});
    }
    ~Evening()
    {
        app.reset();
        webservice::ServerTarget::setOverride(QString());
    }
    QQuickWindow *window() const { return app->mainWindow(); }
};

// Shows a destination and waits until its screen is loaded.
QQuickItem *show(live::AppStore &store, QQuickWindow *window, Nav destination)
{
    store.setSelectedNavigation(destination);
    QQuickItem *screen = nullptr;
    QTest::qWaitFor([&] {
        QQuickItem *loader = findNamedItem(window->contentItem(), QStringLiteral("detailScreen"));
        screen = loader && loader->property("status").toInt() == 1 ? loader->property("item").value<QQuickItem *>()
                                                                  : nullptr;
        return screen != nullptr;
    }, kGiveUpMs);
    return screen;
}

// Guests of the evening: a few requests, votes on earlier ones and messages.
void guestsSend(test::StandInService &service, int &sent, int count)
{
    static const char *const kTitles[] = {"Blue Monday", "Night Drive", "Golden Hour", "Levitating", "Titanium",
                                          "Dancing Queen", "One More Time", "Midnight City"};
    for (int i = 0; i < count; ++i, ++sent) {
        const QString device = QStringLiteral("device-%1").arg(sent % 400, 4, 10, QLatin1Char('0'));
        const QJsonObject who {{"deviceId", device}, {"sessionId", QStringLiteral("session-") + device},
                               {"guestName", QStringLiteral("Gast %1").arg(sent % 400)}};
        QJsonObject request = who;
        request.insert("title", QStringLiteral("%1 (%2)").arg(QLatin1String(kTitles[sent % 8])).arg(sent));
        request.insert("artist", QStringLiteral("Artist %1").arg(sent % 37));
        service.guestPost(kEventId, QStringLiteral("requests"), request);
        if (sent % 3 == 0) {
            QJsonObject message = who;
            message.insert("content", QStringLiteral("Grüße an Tisch %1! Mehr davon bitte.").arg(sent % 20));
            service.guestPost(kEventId, QStringLiteral("messages"), message);
        }
    }
}

// The screens of one round, and how long each stays on in a round of the
// evening (seconds, before compression).
const QList<Nav> &roundScreens()
{
    static const QList<Nav> screens {Nav::dashboard, Nav::requests,  Nav::messages, Nav::library,
                                     Nav::musikImport, Nav::media,   Nav::contests, Nav::adManager,
                                     Nav::overlay,   Nav::requests,  Nav::settings};
    return screens;
}

// The story designer's tab of the media screen and its model.
QObject *showStoryDesigner(live::AppStore &store, QQuickWindow *window)
{
    QQuickItem *media = show(store, window, Nav::media);
    QObject *hub = objectWith(media, {"selectedTab", "tabs"});
    if (!hub)
        return nullptr;
    hub->setProperty("selectedTab", QStringLiteral("Animiert"));
    QObject *story = nullptr;
    QTest::qWaitFor([&] { return (story = objectWith(media, {"exportVideo", "hasFinishedVideo", "exportProgress"})); },
                    kGiveUpMs);
    return story;
}

void BM_EveningResidentMemory(benchmark::State &state)
{
    for (auto _ : state) {
        test::StandInService service;
        if (!service.start()) {
            state.SkipWithError("the stand-in service did not start");
            return;
        }
        QCoreApplication::processEvents();
        const double serviceOnly = processMegabytes("VmRSS");

        Evening evening(service.base());
        if (!evening.app->start()) {
            state.SkipWithError("the main window was not made");
            return;
        }
        QQuickWindow *window = evening.window();
        QTest::qWaitFor([&] { return evening.app->auth().state() == webservice::AuthStore::State::Unauthenticated; },
                        kGiveUpMs);
        evening.splashClock.advance(3000ms);
        if (!service.signIn(evening.app->auth(), QStringLiteral("dj@example.com"))
            || !QTest::qWaitFor([&] { return findNamedItem(window->contentItem(), QStringLiteral("mainView")); }, kGiveUpMs)) {
            state.SkipWithError("no sign-in");
            return;
        }
        // A first start: the welcome sheet, gone on without demo data, no guide.
        QQuickItem *mainView = findNamedItem(window->contentItem(), QStringLiteral("mainView"));
        if (QObject *welcome = mainView->findChild<QObject *>(QStringLiteral("welcomeSheet"))) {
            QTest::qWaitFor([&] { return welcome->property("opened").toBool(); }, kGiveUpMs);
            if (QQuickItem *skip = findNamedItem(welcome->property("contentItem").value<QQuickItem *>(),
                                                 QStringLiteral("skipDemoButton")))
                QMetaObject::invokeMethod(skip, "clicked");
        }
        evening.guide.abortGuide();
        if (!service.createEvent(evening.client, kEventId, QStringLiteral("DJ Abend"), QStringLiteral("Abendschicht"))) {
            state.SkipWithError("no event");
            return;
        }
        SavedEvent saved;
        saved.id = kEventId;
        saved.eventName = QStringLiteral("Abendschicht");
        saved.djName = QStringLiteral("DJ Abend");
        SavedEvent::upsert(saved, evening.preferences.store());
        live::AppStore &store = evening.app->store();
        QCoro::waitFor(store.setEventActive(saved));
        QTest::qWaitFor([&] { return store.webSocket()->state().is(live::ConnectionState::Kind::connected); }, kGiveUpMs);
        QTest::qWait(500);
        const double started = processMegabytes("VmRSS");
        const double startedHeap = processMegabytes("RssAnon");
        resetPeak();

        // The rounds of the evening: one screen after another, guests sending
        // all the while; the export after half of the time.
        const qint64 eveningMs = qint64(g_minutes * 60'000);
        const int dwellMs = int(g_dwellSeconds * 1000);
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        int rounds = 0;
        int visits = 0;
        bool exported = false;
        double beforeExport = 0, beforeExportHeap = 0, duringExport = 0, exportPeak = 0, afterExport = 0,
               afterExportHeap = 0, eveningPeak = 0;
        while (clock.elapsed() < eveningMs || !exported) {
            for (const Nav destination : roundScreens()) {
                if (!show(store, window, destination)) {
                    state.SkipWithError("a screen did not load");
                    return;
                }
                ++visits;
                guestsSend(service, sent, 2);
                QTest::qWait(dwellMs);
            }
            ++rounds;
            std::cout << QStringLiteral("round %1 at %2 s: %3 MB resident, heap %4 MB\n")
                             .arg(rounds)
                             .arg(clock.elapsed() / 1000)
                             .arg(processMegabytes("VmRSS"), 0, 'f', 1)
                             .arg(processMegabytes("RssAnon"), 0, 'f', 1)
                             .toStdString()
                      << std::flush;
            if (!exported && clock.elapsed() >= eveningMs / 2) {
                // From the story designer; the video is discarded as after a
                // save, and the DJ goes on to the requests.
                eveningPeak = std::max(eveningPeak, processMegabytes("VmHWM"));
                QObject *story = showStoryDesigner(store, window);
                if (!story) {
                    state.SkipWithError("no story designer");
                    return;
                }
                QTest::qWait(dwellMs);
                beforeExport = processMegabytes("VmRSS");
                beforeExportHeap = processMegabytes("RssAnon");
                resetPeak();
                QMetaObject::invokeMethod(story, "exportVideo");
                QTest::qWaitFor([&] {
                    duringExport = std::max(duringExport, processMegabytes("VmRSS"));
                    return story->property("hasFinishedVideo").toBool();
                }, 10 * kGiveUpMs);
                exportPeak = processMegabytes("VmHWM");
                QMetaObject::invokeMethod(story, "discardVideo");
                if (g_smaps)
                    printSmaps("right after the export");
                show(store, window, Nav::requests);
                QTest::qWait(2 * dwellMs);
                afterExport = processMegabytes("VmRSS");
                afterExportHeap = processMegabytes("RssAnon");
                eveningPeak = std::max(eveningPeak, exportPeak);
                resetPeak();
                exported = true;
            }
        }
        // The evening is over: the DJ is back on the dashboard.
        show(store, window, Nav::dashboard);
        QTest::qWait(3 * dwellMs);
        eveningPeak = std::max(eveningPeak, processMegabytes("VmHWM"));
        const double end = processMegabytes("VmRSS");
        const double endHeap = processMegabytes("RssAnon");
        const HeapUse endAllocator = heapUse();
        if (g_smaps)
            printSmaps("after the evening");

        state.counters["service_MB"] = serviceOnly;
        state.counters["started_MB"] = started;
        state.counters["started_heap_MB"] = startedHeap;
        state.counters["before_export_MB"] = beforeExport;
        state.counters["before_export_heap_MB"] = beforeExportHeap;
        state.counters["during_export_MB"] = duringExport;
        state.counters["export_peak_MB"] = exportPeak;
        state.counters["after_export_MB"] = afterExport;
        state.counters["after_export_heap_MB"] = afterExportHeap;
        state.counters["export_left_behind_MB"] = afterExport - beforeExport;
        state.counters["end_MB"] = end;
        state.counters["end_heap_MB"] = endHeap;
        state.counters["end_malloc_in_use_MB"] = endAllocator.inUse;
        state.counters["end_malloc_held_MB"] = endAllocator.held;
        state.counters["evening_peak_MB"] = eveningPeak;
        state.counters["rounds"] = rounds;
        state.counters["screens_shown"] = visits;
        state.counters["guest_requests"] = sent;
        store.disconnectFromEvent();
    }
}
BENCHMARK(BM_EveningResidentMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Our own options first; the rest is Google Benchmark's and Qt's.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            g_minutes = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--dwell-seconds") == 0 && i + 1 < argc)
            g_dwellSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--smaps") == 0)
            g_smaps = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // The web engine's profile and caches in a folder of this run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    log::installHandler();
#ifdef JUKORA_HAVE_WEBENGINE
    // As main.cpp does; as root the sandbox must be off for the engine to start.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("JUKORA_BENCH_NO_WEBENGINE")) {
        QtWebEngineQuick::initialize();
        overlay::OverlayPreviewPane::setWebViewAvailable(true);
        ads::AdManagerView::setWebViewAvailable(true);
    }
#endif
    QApplication app(restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
