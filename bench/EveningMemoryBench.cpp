// The application's memory over an evening: the real object graph
// (JukoraApp with its windows, QML engine and stores, as main.cpp builds it;
// the web engine started where the application would start it) against the
// stand-in web service in this process, under software rendering on the
// offscreen platform. The DJ signs in, connects the event and goes through
// the steps that open something and leave it again (the compact window
// opened and closed, the overlay designer with its live preview shown and
// left, the web console, a poster, a story export); then, with the compact
// window open, walks the screens of an evening in rounds (dashboard,
// requests, messages, library, matching, the media designers, contests, ads,
// the overlay designer with its preview, settings) while guests send
// requests, votes and messages, a story exported halfway; then the steps
// twice more, and the evening ends on the dashboard with the compact window
// open. A story's save dialog is cancelled as a DJ does who keeps no video.
// Resident size (VmRSS) and heap (RssAnon) are read before, during and after
// the export and once the evening is over; at each step the application's
// resident size, the proportional size (PSS) of the whole process tree (the
// application and the web engine's helper processes) and the threads are
// printed, and compared between the passes of the steps (the third against
// the second: a repeat with nothing between). --smaps prints where the
// resident pages lie at each step. --minutes 3 is the short form, --minutes 30
// a DJ's long evening; each minute of the evening prints a sample.
// --hold-overlay keeps the overlay designer with its preview playing open
// beside the compact window for the minutes instead of the rounds.
// The renderer is chosen as main.cpp chooses it (software Qt Quick where
// OpenGL is llvmpipe); QSG_RHI_BACKEND=opengl keeps OpenGL to compare.
//   QT_QPA_PLATFORM=offscreen taskset -c 5,6 ./build-bench/bench/bench_evening [--minutes 3] [--dwell-seconds 3] [--smaps]
//   Xvfb :61 & DISPLAY=:61 QT_QPA_PLATFORM=xcb ./build-bench/bench/bench_evening --minutes 30 [--hold-overlay]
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
#include "app/AppRig.h"

#include "app/DemoDataManager.h"
#include "app/JukoraApp.h"
#include "app/OnboardingGuideManager.h"
#include "app/SceneGraphBackend.h"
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
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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
// The DJ's half hour with the overlay designer and its live preview left
// open beside the compact window, instead of the rounds of screens.
bool g_holdOverlay = false;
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

// The application as main.cpp makes it (the app tests' rig), on one screen of 1920 x 1080.
struct Evening : test::AppRig {
    int guestsSoFar = 0;

    explicit Evening(const QString &server)
        : AppRig(server)
    {
        screens = {QRect(0, 0, 1920, 1080)};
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

// A tab of the media screen and its designer's model, known by its members.
QObject *showMediaTab(live::AppStore &store, QQuickWindow *window, const QString &tab,
                      std::initializer_list<const char *> members)
{
    QQuickItem *media = show(store, window, Nav::media);
    QObject *hub = objectWith(media, {"selectedTab", "tabs"});
    if (!hub)
        return nullptr;
    hub->setProperty("selectedTab", tab);
    QObject *model = nullptr;
    QTest::qWaitFor([&] { return (model = objectWith(media, members)); }, kGiveUpMs);
    return model;
}

// The story designer's tab of the media screen and its model.
QObject *showStoryDesigner(live::AppStore &store, QQuickWindow *window)
{
    return showMediaTab(store, window, QStringLiteral("Animiert"), {"exportVideo", "hasFinishedVideo", "exportProgress"});
}

// One stage of the evening as measured: the application's resident size,
// the proportional size of it and its web engine helpers together, and the
// application's threads.
struct Stage {
    QString name;
    int pass = 0;
    double resident = 0;
    double treePss = 0;
    double helpersPss = 0;
    int threads = 0;
    // Without the idle workers of thread pools (Qt's and the web engine's),
    // which come and go with the pools' expiry times.
    int lastingThreads = 0;
    int processes = 0;
};

struct Stages {
    QList<Stage> taken;

    const Stage &take(const QString &name, int pass = 0)
    {
        const TreeMemory tree = treeMemory();
        const QMap<QString, int> threadNames = processThreadNames();
        int pooled = 0;
        for (const char *pool : {"Thread (pooled)", "ThreadPoolForeg", "ThreadPoolBackg"})
            pooled += threadNames.value(QLatin1String(pool));
        const int threads = processThreads();
        taken.append({name, pass, processMegabytes("VmRSS"), tree.pss, tree.helpersPss, threads, threads - pooled, tree.processes});
        const Stage &stage = taken.constLast();
        if (g_smaps)
            printSmaps(qPrintable(pass ? QStringLiteral("[%1] %2").arg(pass).arg(name) : name));
        QStringList names;
        for (auto it = threadNames.cbegin(); it != threadNames.cend(); ++it)
            names << (it.value() > 1 ? QStringLiteral("%1×%2").arg(it.value()).arg(it.key()) : it.key());
        std::cout << QStringLiteral("  %1%2: %3 MB resident, tree %4 MB PSS (helpers %5 MB, %6 processes), %7 threads (%8)\n")
                         .arg(pass ? QStringLiteral("[%1] ").arg(pass) : QString(), name)
                         .arg(stage.resident, 0, 'f', 1)
                         .arg(stage.treePss, 0, 'f', 1)
                         .arg(stage.helpersPss, 0, 'f', 1)
                         .arg(stage.processes)
                         .arg(stage.threads)
                         .arg(names.join(QStringLiteral(", ")))
                         .toStdString()
                  << std::flush;
        // What the screen showed at this step, for comparing renderers by eye:
        // JUKORA_BENCH_SCREENSHOTS=<folder> under a display with ImageMagick's import.
        if (const QString folder = qEnvironmentVariable("JUKORA_BENCH_SCREENSHOTS"); !folder.isEmpty()) {
            const QString file = QStringLiteral("%1/%2%3.png")
                                     .arg(folder, pass ? QStringLiteral("%1-").arg(pass) : QString(),
                                          QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        }
        return stage;
    }
    const Stage *find(const QString &name, int pass = 0) const
    {
        for (const Stage &stage : taken) {
            if (stage.name == name && stage.pass == pass)
                return &stage;
        }
        return nullptr;
    }
    // The share of what `opened` took over `before` that `closed` gave back, in %.
    double givenBack(const QString &before, const QString &opened, const QString &closed, int pass,
                     double Stage::*figure) const
    {
        const Stage *a = find(before, pass);
        const Stage *b = find(opened, pass);
        const Stage *c = find(closed, pass);
        if (!a || !b || !c || b->*figure - a->*figure <= 0)
            return 0;
        return 100.0 * (b->*figure - c->*figure) / (b->*figure - a->*figure);
    }
};

// How long a stage is left to settle before it is measured: past the screens'
// give-back (ScreenMemory's settle time) and the window's last frames.
int settleMs()
{
    return std::max(3000, int(g_dwellSeconds * 2000));
}

// Opens the compact window as the header's toggle does and waits until it shows.
QQuickWindow *openCompact(app::JukoraApp &app)
{
    app.openWindow(QString::fromLatin1(app::WindowActions::kCompactWindowId));
    QQuickWindow *compact = app.compactWindow();
    if (!compact || !QTest::qWaitForWindowExposed(compact, kGiveUpMs))
        return nullptr;
    return compact;
}

// The overlay designer with its live preview loaded (where the web engine is).
bool showOverlayWithPreview(live::AppStore &store, QQuickWindow *window)
{
    QQuickItem *overlay = show(store, window, Nav::overlay);
    if (!overlay)
        return false;
#ifdef JUKORA_HAVE_WEBENGINE
    if (!qEnvironmentVariableIsSet("JUKORA_BENCH_NO_WEBENGINE")) {
        return QTest::qWaitFor([&] {
            QObject *web = objectWith(overlay, {"loadProgress", "webChannel"});
            return web && web->property("loadProgress").toInt() == 100 && !web->property("loading").toBool();
        }, kGiveUpMs);
    }
#endif
    return true;
}

// The poster of the QR print tab rendered and written as a picture, as its save does.
bool writePoster(live::AppStore &store, QQuickWindow *window, const QString &file)
{
    QObject *poster = showMediaTab(store, window, QStringLiteral("QR Drucken"), {"selectedLayout", "wreathBlocked"});
    bool rendered = false;
    bool written = false;
    if (poster)
        QMetaObject::invokeMethod(poster, "exportPosterPNG", Q_RETURN_ARG(bool, rendered));
    if (rendered)
        QMetaObject::invokeMethod(poster, "writePosterPNG", Q_RETURN_ARG(bool, written), Q_ARG(QUrl, QUrl::fromLocalFile(file)));
    QFile::remove(file);
    return written;
}

// The story's save dialog, opened when the video is ready, cancelled as the
// DJ does who does not keep it: the video is discarded with it. Without a
// dialog (it did not open) the video is discarded directly.
void cancelStorySave(QObject *story, QQuickWindow *window)
{
    QObject *dialog = window->contentItem()->findChild<QObject *>(QStringLiteral("storySaveDialog"));
    if (dialog && QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }, 5000)) {
        QMetaObject::invokeMethod(dialog, "reject");
        QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kGiveUpMs);
    }
    if (story->property("hasFinishedVideo").toBool())
        QMetaObject::invokeMethod(story, "discardPendingSave");
}

// Exports a story from the story designer and discards it as after a save.
// Returns the peak resident size during the export, 0 when it failed.
double exportStory(live::AppStore &store, QQuickWindow *window, double *before = nullptr)
{
    QObject *story = showStoryDesigner(store, window);
    if (!story)
        return 0;
    QTest::qWait(int(g_dwellSeconds * 1000));
    if (before)
        *before = processMegabytes("VmRSS");
    resetPeak();
    QMetaObject::invokeMethod(story, "exportVideo");
    if (!QTest::qWaitFor([&] { return story->property("hasFinishedVideo").toBool(); }, 10 * kGiveUpMs))
        return 0;
    const double peak = processMegabytes("VmHWM");
    cancelStorySave(story, window);
    return peak;
}

// The steps of an evening that open something and leave it again, one after
// another from the requests screen: the compact window opened and closed, the
// overlay designer with its preview shown and left, the web console, a
// poster, a story export. Run twice, once before the evening and once after
// it, so that what a repeat keeps (threads above all) shows.
bool runSteps(Stages &stages, int pass, Evening &evening, test::StandInService &service, int &sent,
              const QString &scratch, double &peak)
{
    live::AppStore &store = evening.app->store();
    QQuickWindow *window = evening.window();
    const int settle = settleMs();
    auto settled = [&](const QString &name) {
        guestsSend(service, sent, 2);
        QTest::qWait(settle);
        stages.take(name, pass);
    };
    show(store, window, Nav::requests);
    settled(QStringLiteral("requests"));
    if (!openCompact(*evening.app))
        return false;
    settled(QStringLiteral("compact window open"));
    evening.app->compactWindow()->close();
    settled(QStringLiteral("compact window closed"));
    if (!showOverlayWithPreview(store, window))
        return false;
    settled(QStringLiteral("overlay preview shown"));
    show(store, window, Nav::requests);
    settled(QStringLiteral("overlay left"));
    if (!show(store, window, Nav::webConsole))
        return false;
    settled(QStringLiteral("web console"));
    if (!writePoster(store, window, scratch + QStringLiteral("/poster.png")))
        return false;
    settled(QStringLiteral("poster written"));
    peak = std::max(peak, processMegabytes("VmHWM"));
    const double exportPeak = exportStory(store, window);
    if (exportPeak <= 0)
        return false;
    peak = std::max(peak, exportPeak);
    std::cout << QStringLiteral("  [%1] story export peak: %2 MB\n").arg(pass).arg(exportPeak, 0, 'f', 1).toStdString();
    show(store, window, Nav::requests);
    settled(QStringLiteral("story exported"));
    return true;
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
        QCoro::waitFor(store.session()->setEventActive(saved));
        QTest::qWaitFor([&] { return store.webSocket()->state().is(live::ConnectionState::Kind::connected); }, kGiveUpMs);
        QTest::qWait(500);
        const double started = processMegabytes("VmRSS");
        const double startedHeap = processMegabytes("RssAnon");
        Stages stages;
        stages.take(QStringLiteral("signed in and connected"));
        QTemporaryDir scratch;
        int sent = 0;
        // The steps once before the evening; the compact window then stays
        // open through the evening, as a DJ keeps it beside the decks.
        double stepsPeak = 0;
        if (!runSteps(stages, 1, evening, service, sent, scratch.path(), stepsPeak)) {
            state.SkipWithError("a step of the first pass failed");
            return;
        }
        if (!openCompact(*evening.app)) {
            state.SkipWithError("no compact window");
            return;
        }
        stages.take(QStringLiteral("compact window open for the evening"));
        resetPeak();

        // A sample each minute of the evening, as a DJ's task manager would show it.
        int minute = 0;
        QTimer minutes;
        minutes.setInterval(60'000);
        QObject::connect(&minutes, &QTimer::timeout, [&] {
            const TreeMemory tree = treeMemory();
            std::cout << QStringLiteral("minute %1: %2 MB resident, heap %3 MB, tree %4 MB PSS (%5 processes, "
                                        "largest helper %6 MB private), %7 threads\n")
                             .arg(++minute)
                             .arg(processMegabytes("VmRSS"), 0, 'f', 1)
                             .arg(processMegabytes("RssAnon"), 0, 'f', 1)
                             .arg(tree.pss, 0, 'f', 1)
                             .arg(tree.processes)
                             .arg(tree.largestHelperPrivate, 0, 'f', 1)
                             .arg(processThreads())
                             .toStdString()
                      << std::flush;
        });
        minutes.start();

        // The rounds of the evening: one screen after another, guests sending
        // all the while; the export after half of the time.
        const qint64 eveningMs = qint64(g_minutes * 60'000);
        const int dwellMs = int(g_dwellSeconds * 1000);
        QElapsedTimer clock;
        clock.start();
        int rounds = 0;
        int visits = 0;
        bool exported = false;
        double beforeExport = 0, beforeExportHeap = 0, duringExport = 0, exportPeak = 0, afterExport = 0,
               afterExportHeap = 0, eveningPeak = 0;
        if (g_holdOverlay) {
            // The overlay designer stays, its preview playing the test events
            // over and over, while the guests send; no export.
            if (!showOverlayWithPreview(store, window)) {
                state.SkipWithError("no overlay preview");
                return;
            }
            QObject *pane = objectWith(show(store, window, Nav::overlay), {"autoPreview", "sendTestRequest"});
            if (pane)
                pane->setProperty("autoPreview", true);
            while (clock.elapsed() < eveningMs) {
                guestsSend(service, sent, 2);
                QTest::qWait(dwellMs);
            }
            exported = true;
        }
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
            std::cout << QStringLiteral("round %1 at %2 s: %3 MB resident, heap %4 MB, tree %5 MB PSS, %6 threads\n")
                             .arg(rounds)
                             .arg(clock.elapsed() / 1000)
                             .arg(processMegabytes("VmRSS"), 0, 'f', 1)
                             .arg(processMegabytes("RssAnon"), 0, 'f', 1)
                             .arg(treeMemory().pss, 0, 'f', 1)
                             .arg(processThreads())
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
                cancelStorySave(story, window);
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
        show(store, window, Nav::requests);
        QTest::qWait(settleMs());
        stages.take(QStringLiteral("after the rounds"));
        // The same steps again, from the compact window closed as before.
        eveningPeak = std::max(eveningPeak, processMegabytes("VmHWM"));
        evening.app->compactWindow()->close();
        // And once more at once: a repeat with nothing between, where a
        // step that keeps a thread (or memory) per run shows.
        if (!runSteps(stages, 2, evening, service, sent, scratch.path(), eveningPeak)
            || !runSteps(stages, 3, evening, service, sent, scratch.path(), eveningPeak) || !openCompact(*evening.app)) {
            state.SkipWithError("a step of the second or third pass failed");
            return;
        }
        // The evening is over: the DJ is back on the dashboard, the compact window open.
        show(store, window, Nav::dashboard);
        QTest::qWait(3 * dwellMs);
        eveningPeak = std::max(eveningPeak, processMegabytes("VmHWM"));
        const Stage &last = stages.take(QStringLiteral("after the evening"));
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
        state.counters["steps_peak_MB"] = stepsPeak;
        state.counters["end_tree_PSS_MB"] = last.treePss;
        state.counters["end_helpers_PSS_MB"] = last.helpersPss;
        state.counters["end_threads"] = last.threads;
        for (const int pass : {1, 2, 3}) {
            const std::string p = "_" + std::to_string(pass);
            state.counters["compact_given_back_pct" + p] = stages.givenBack(
                QStringLiteral("requests"), QStringLiteral("compact window open"), QStringLiteral("compact window closed"), pass,
                &Stage::resident);
            state.counters["overlay_given_back_pct" + p] = stages.givenBack(
                QStringLiteral("compact window closed"), QStringLiteral("overlay preview shown"), QStringLiteral("overlay left"),
                pass, &Stage::resident);
            state.counters["overlay_tree_given_back_pct" + p] = stages.givenBack(
                QStringLiteral("compact window closed"), QStringLiteral("overlay preview shown"), QStringLiteral("overlay left"),
                pass, &Stage::treePss);
        }
        // Threads a repeat of the steps keeps over the run before it: the
        // third pass, right after the second, against the second, pools'
        // idle workers left out. The second
        // against the first (from the web engine's start on, as it keeps its
        // threads from its first use) also counts what the rounds between
        // them started once (the other screens' file dialogs, the session
        // bus, the image reader): `rounds_threads_started`.
        const auto threadGrowth = [&](int later, int earlier) {
            int growth = 0;
            for (const Stage &second : stages.taken) {
                const Stage *first = second.pass == later ? stages.find(second.name, earlier) : nullptr;
                if (first && first->processes > 1)
                    growth = std::max(growth, second.lastingThreads - first->lastingThreads);
            }
            return growth;
        };
        state.counters["step_threads_growth"] = threadGrowth(3, 2);
        state.counters["rounds_threads_started"] = threadGrowth(2, 1);
        std::cout << "stage | pass | resident MB | tree PSS MB | helpers PSS MB | processes | threads | without pools' workers\n";
        for (const Stage &stage : stages.taken)
            std::cout << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8\n")
                             .arg(stage.name)
                             .arg(stage.pass ? QString::number(stage.pass) : QStringLiteral("-"))
                             .arg(stage.resident, 0, 'f', 1)
                             .arg(stage.treePss, 0, 'f', 1)
                             .arg(stage.helpersPss, 0, 'f', 1)
                             .arg(stage.processes)
                             .arg(stage.threads)
                             .arg(stage.lastingThreads)
                             .toStdString();
        state.counters["rounds"] = rounds;
        state.counters["screens_shown"] = visits;
        state.counters["guest_requests"] = sent;
        store.session()->disconnectFromEvent();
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
        else if (std::strcmp(argv[i], "--hold-overlay") == 0)
            g_holdOverlay = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen, Qt Quick draws in software; on a display (QT_QPA_PLATFORM=xcb
    // under Xvfb, as a DJ's machine without a GPU) it draws with OpenGL, in
    // Mesa's software rasteriser there, with a render thread per window.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qgetenv("QT_QPA_PLATFORM") == "offscreen")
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
    // As main.cpp chooses: on a software rasteriser, Qt Quick's software
    // renderer (QSG_RHI_BACKEND=opengl keeps OpenGL, to compare).
    const QString renderer = app::chooseSceneGraphBackend(restCount, rest.data());
    QApplication app(restCount, rest.data());
    std::cout << "renderer: " << (renderer.isEmpty() ? QStringLiteral("as Qt chooses") : renderer).toStdString() << "\n";
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
