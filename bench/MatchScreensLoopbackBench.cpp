// The Spotify match screen against servers on loopback:
//
//   taskset -c 0,1 ./build-bench/bench/bench_match_screens_loopback [runs]
//
// (built with the tests, whose stand-in service, fakes and fake servers it
// uses; 5 runs unless told otherwise, each figure as the median and all runs).
//
// Import 1000: the whole import of 1,000 matched results through the screen
//   (upload, the event's tracks found again, the server playlist, the DJ's
//   playlists read back, the session's track cache refreshed) against the
//   stand-in web service on a thread of its own; the tracks are 1,000 of the
//   match benchmarks' library, each title once. Each run signs in a new DJ
//   with a new event, so the runs do not grow each other's lists.
//   Goal: under 1 s.
// Playlists 2000: the DJ's 2,000 Spotify playlists in 40 pages of 50 from the
//   fake Spotify server the tests use, shown in the screen's layout offscreen.
//   Reported: the load (first page asked to the list in the screen), the
//   delegates the grid made (lazy: about the rows in view plus its cache),
//   and the longest stretch the main thread went without a 1 ms tick, while
//   the list loads and while the grid scrolls through 40 rows and a second
//   fake server on its own thread holds each cover 200 ms before answering.
//   Goal: a lazy grid, covers never block (no gap near 200 ms).

#include "BenchGapWatch.h"
#include "MatchBenchData.h"
#include "MatchFakes.h"

#include "LiveObjectsRig.h"
#include "live/EventSession.h"
#include "model/SettingsStore.h"
#include "StandInService.h"

#include "SpotifyMatchView.h"

#include "webservice/APIClient.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Jukora_Screens_MatchingPlugin)

using namespace jukora;
using namespace jukora::matchscreens;
using namespace jukora::matchscreens::test;
using jukora::live::test::LiveObjectsRig;
using jukora::test::FakeHttpServer;
using jukora::bench::GapWatch;

namespace {

bool fail(const QString &what)
{
    std::fprintf(stderr, "bench_match_screens_loopback: %s\n", qPrintable(what));
    return false;
}

// Runs the event loop until `done`, waking on every event.
bool runUntil(const std::function<bool()> &done, qint64 limitMs = 60000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runFor(qint64 ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    runUntil([&] { return elapsed.elapsed() >= ms; });
}

QString figures(QList<double> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    QStringList parts;
    for (double v : std::as_const(values))
        parts << QString::number(v, 'f', 1);
    return QStringLiteral("median %1 %2 (runs: %3)")
        .arg(values.at(values.size() / 2), 0, 'f', 1)
        .arg(QString::fromLatin1(unit), parts.join(QStringLiteral(", ")));
}

// ---- Import of 1,000 results --------------------------------------------------

struct ImportRig {
    jukora::test::StandInService service;
    QTemporaryDir dir;
    LiveObjectsRig app;
    webservice::APIClient client;
    APIClientMatchImport api {client};
    matching::test::SpotifyFixture spotify; // not signed in: only the screen needs it
    FixedLibrary library;
    PlaylistTable playlists;
    qsizetype matched = 0; // by the last run

    bool start()
    {
        ServiceConfig config;
        config.databasePath = dir.filePath(QStringLiteral("service.sqlite"));
        if (!service.startOnOwnThread(config))
            return fail(QStringLiteral("the stand-in service did not start"));
        AppSettings settings = LiveObjectsRig::defaultSettings();
        settings.developerModeEnabled = true;
        settings.serverMode = ServerMode::dedicated;
        settings.dedicatedServerURL = service.base();
        settings.lastRekordboxPath = QStringLiteral("/db/master.db");
        app.make(settings);
        client.setTokenSource(&app.tokens);
        spotify.make();
        FetchedPlaylist playlist;
        playlist.name = QStringLiteral("Thousand");
        playlist.owner = QStringLiteral("dj");
        // 1,000 tracks of the match benchmarks' library, each title
        // once, and the same 1,000 as the playlist.
        QSet<QString> seen;
        for (const RekordboxTrack &t : bench::matchBenchData().library) {
            if (library.tracks.size() == 1000)
                break;
            if (t.title.contains(u'(') || seen.contains(t.title))
                continue;
            seen.insert(t.title);
            const int i = int(library.tracks.size());
            library.tracks.append(libraryTrack(t.title, t.artist, QStringLiteral("rb-%1").arg(i), QStringLiteral("rekordbox")));
            library.tracks.last().duration = t.duration;
            playlist.tracks.append(streamingTrack(QStringLiteral("sp%1").arg(i), t.title, t.artist, t.duration * 1000));
        }
        playlists.playlists.insert(QStringLiteral("thousand"), playlist);
        return true;
    }

    // A new DJ with a new active event.
    bool newAccount(int run)
    {
        const QString token = service.signInForToken(QStringLiteral("dj%1@example.com").arg(run));
        if (token.isEmpty())
            return fail(QStringLiteral("sign-in failed"));
        app.tokens.bearer = token;
        const QString event = QStringLiteral("match-import-%1").arg(run);
        if (service.createEvent(token, event, QStringLiteral("DJ Bench"), event).status != 201)
            return fail(QStringLiteral("the event was not created"));
        app.settings->update([&](AppSettings &s) { s.activeEventId = event; });
        return true;
    }
};

// Milliseconds of one import, or -1.
double importThousand(ImportRig &rig, int run)
{
    if (!rig.newAccount(run))
        return -1;
    MatchScreenServices services = fakeServices(rig.library, rig.api, rig.app.prefs(), rig.playlists);
    rig.app.settings->update([](AppSettings &s) { s.lastRekordboxPath = QStringLiteral("/db/master.db"); });
    MatchImports imports(*rig.app.session); // the session's, as the application makes them
    SpotifyMatchView view(withSpotify(services, *rig.spotify.service));
    view.setSettings(rig.app.settings.get());
    view.setEventSession(rig.app.session.get());
    view.setImports(&imports);
    view.choosePlaylist(QStringLiteral("thousand"));
    if (!runUntil([&] { return !view.isLoading(); }) || view.results()->rowCount() != 1000)
        return fail(QStringLiteral("the match did not end")), -1;
    rig.matched = view.results()->confirmedCount();
    if (rig.matched < 990)
        return fail(QStringLiteral("%1 of 1000 matched (%2 to review, %3 missing): %4")
                        .arg(view.results()->confirmedCount())
                        .arg(view.results()->reviewCount())
                        .arg(view.results()->missingCount())
                        .arg(view.errorMessage())),
               -1;
    view.setLibraryName(QStringLiteral("Bench %1").arg(run));

    QElapsedTimer elapsed;
    elapsed.start();
    view.importMatchResults();
    if (!runUntil([&] { return !view.isImporting(); }))
        return fail(QStringLiteral("the import did not end")), -1;
    const double ms = double(elapsed.nsecsElapsed()) / 1e6;
    if (view.error() || view.importResult().isEmpty() || !view.hasImportedPlaylist()
        || rig.app.session->cachedTracks().size() != 1000)
        return fail(QStringLiteral("the import failed: %1 (%2 tracks)")
                        .arg(view.errorMessage())
                        .arg(rig.app.session->cachedTracks().size())),
               -1;
    return ms;
}

// ---- 2,000 own playlists ------------------------------------------------------

constexpr int kPlaylists = 2000;
constexpr int kPageSize = 50;
constexpr int kCoverHoldMs = 200;

QByteArray coverPng()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(30, 185, 84));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The cover server: the tests' fake server, made on a thread of its own so
// that its 200 ms hold keeps only that thread waiting.
class SlowCovers {
public:
    SlowCovers()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        const QByteArray png = coverPng();
        QMetaObject::invokeMethod(
            &m_context,
            [this, png] {
                m_server = new FakeHttpServer;
                m_server->setHandler([this, png](const FakeHttpServer::Request &) {
                    ++m_served;
                    QThread::msleep(kCoverHoldMs);
                    return FakeHttpServer::Reply {200, png, "image/png"};
                });
                m_base = m_server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SlowCovers()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString base() const { return m_base; }
    int served() const { return m_served; }

private:
    QThread m_thread;
    QObject m_context;
    FakeHttpServer *m_server = nullptr;
    QString m_base;
    std::atomic<int> m_served {0};
};

QByteArray playlistsPage(const QString &apiBase, const QString &coverBase, int offset)
{
    QJsonArray items;
    for (int i = offset; i < std::min(offset + kPageSize, kPlaylists); ++i)
        items.append(QJsonObject {{"id", QStringLiteral("pl%1").arg(i)},
                                  {"name", QStringLiteral("Set %1").arg(i)},
                                  {"owner", QJsonObject {{"id", "dj.user"}, {"display_name", "DJ Anna"}}},
                                  {"tracks", QJsonObject {{"total", 20 + i % 80}}},
                                  {"images", QJsonArray {QJsonObject {{"url", coverBase + QStringLiteral("/cover/%1.png").arg(i)}}}},
                                  {"collaborative", false},
                                  {"public", true}});
    QJsonObject page {{"items", items}};
    if (offset + kPageSize < kPlaylists)
        page.insert(QStringLiteral("next"), apiBase + QStringLiteral("/v1/me/playlists?limit=50&offset=%1").arg(offset + kPageSize));
    else
        page.insert(QStringLiteral("next"), QJsonValue::Null);
    return matching::test::jsonBytes(page);
}

struct GridFigures {
    double loadMs = 0;
    double loadGapMs = 0;
    int pages = 0;
    int delegates = 0;
    int delegatesAfterScroll = 0;
    double coverGapMs = 0;
    int coversServed = 0;
};

std::optional<GridFigures> playlistsInTheGrid()
{
    GridFigures out;
    SlowCovers covers;
    // Both point the standard preferences at a file of their own: the live objects
    // first, the Spotify client's after it (as the tests have them).
    LiveObjectsRig app;
    AppSettings settings = LiveObjectsRig::defaultSettings();
    settings.spotifyClientId = QStringLiteral("client123");
    app.make(settings);
    matching::test::SpotifyFixture f;
    f.storeRefreshToken("refresh");
    f.preferences.store().setText(QStringLiteral("spotifyUserId"), QStringLiteral("dj.user"));
    matching::SpotifyService &spotify = f.make();
    f.server.reply("POST", "/api/token",
                   FakeHttpServer::Reply {200, matching::test::tokenBody(QStringLiteral("user-token"), 3600, QStringLiteral("refresh"))});
    f.server.reply("GET", "/v1/me", FakeHttpServer::Reply {200, R"({"id":"dj.user","display_name":"DJ Anna"})"});
    const QString apiBase = f.server.baseUrl();
    const QString coverBase = covers.base();
    f.server.setHandler([&](const FakeHttpServer::Request &request) {
        const QUrl url(QString::fromLatin1(request.target));
        if (url.path() != QLatin1String("/v1/me/playlists"))
            return FakeHttpServer::Reply {404, "{}"};
        ++out.pages;
        return FakeHttpServer::Reply {200, playlistsPage(apiBase, coverBase, QUrlQuery(url).queryItemValue(QStringLiteral("offset")).toInt())};
    });

    MatchImports imports(*app.session); // the session's, as the application makes them
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Jukora/Screens/Matching/SpotifyMatchView.qml")));
    // The run neither imports nor exports: no calls or targets for those.
    // The screen first shows signed out; the signed-in client comes once it settled.
    MatchScreenServices given;
    given.preferences = &f.preferences.store();
    given.spotify = &matching::SpotifyService::shared();
    MatchServices services(given);
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("settings"), QVariant::fromValue(app.settings.get())},
         {QStringLiteral("session"), QVariant::fromValue(app.session.get())},
         {QStringLiteral("matchImports"), QVariant::fromValue<QObject *>(&imports)},
         {QStringLiteral("matchServices"), QVariant::fromValue<QObject *>(&services)},
         {QStringLiteral("exportTargets"), QVariant::fromValue<QObject *>(nullptr)}}));
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item)
        return fail(QStringLiteral("the layout did not load: ") + component.errorString()), std::nullopt;
    auto *view = qobject_cast<SpotifyMatchView *>(root->property("model").value<QObject *>());
    QQuickWindow window;
    window.resize(1100, 800);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1100, 800));
    window.show();
    runFor(200);
    handServices(*view, withSpotify(given, spotify));

    {
        GapWatch watch;
        QElapsedTimer elapsed;
        elapsed.start();
        view->loadUserPlaylists();
        if (!runUntil([&] { return !view->isLoadingPlaylists(); }))
            return fail(QStringLiteral("the playlists did not load")), std::nullopt;
        out.loadMs = double(elapsed.nsecsElapsed()) / 1e6;
        // The list lands and the grid is made in the same turn of the loop
        // that ends the wait: the gap shows only at the next tick.
        runFor(100);
        out.loadGapMs = watch.gap();
    }
    if (view->userPlaylists().size() != kPlaylists)
        return fail(QStringLiteral("%1 playlists loaded: %2").arg(view->userPlaylists().size()).arg(view->errorMessage())),
               std::nullopt;

    auto *grid = item->findChild<QQuickItem *>(QStringLiteral("playlistGrid"));
    if (!grid)
        return fail(QStringLiteral("no grid")), std::nullopt;
    auto delegates = [grid] {
        auto *content = grid->property("contentItem").value<QQuickItem *>();
        int n = 0;
        for (QQuickItem *child : content->childItems())
            n += child->isVisible() ? 1 : 0;
        return n;
    };
    {
        GapWatch watch;
        runFor(300);
        out.delegates = delegates();
        // Down the grid one row at a time, 40 rows, while the covers wait.
        for (int row = 0; row < 40; ++row) {
            grid->setProperty("contentY", grid->property("contentY").toReal() + grid->property("cellHeight").toReal());
            runFor(50);
        }
        runFor(kCoverHoldMs * 3);
        out.delegatesAfterScroll = delegates();
        out.coverGapMs = watch.gap();
        out.coversServed = covers.served();
    }
    root.reset();
    runFor(50);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // Nothing here may touch the user's real settings or data folders.
    QTemporaryDir sandbox;
    qputenv("XDG_CONFIG_HOME", sandbox.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", sandbox.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "default.info=false");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Jukora"));
    QCoreApplication::setApplicationName(QStringLiteral("JukoraBench"));
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    {
        ImportRig rig;
        if (!rig.start())
            return 1;
        QList<double> imports;
        for (int run = 0; run < runs; ++run) {
            const double ms = importThousand(rig, run);
            if (ms < 0)
                return 1;
            imports << ms;
        }
        std::printf("Import of 1,000 results (%lld matched) through the screen: %s (goal < 1000 ms)\n",
                    qlonglong(rig.matched), qPrintable(figures(imports, "ms")));
        std::fflush(stdout);
    }

    QList<double> loads, loadGaps, coverGaps;
    std::optional<GridFigures> last;
    for (int run = 0; run < runs; ++run) {
        last = playlistsInTheGrid();
        if (!last)
            return 1;
        loads << last->loadMs;
        loadGaps << last->loadGapMs;
        coverGaps << last->coverGapMs;
    }
    std::printf("2,000 own playlists, %d pages, into the screen: %s\n", last->pages, qPrintable(figures(loads, "ms")));
    std::printf("  longest main-thread gap while loading: %s\n", qPrintable(figures(loadGaps, "ms")));
    std::printf("  grid delegates made: %d at the top, %d after 40 rows of scrolling (of %d playlists)\n", last->delegates,
                last->delegatesAfterScroll, kPlaylists);
    std::printf("  longest main-thread gap while scrolling, covers held %d ms each (%d served): %s (goal: far below %d ms)\n",
                kCoverHoldMs, last->coversServed, qPrintable(figures(coverGaps, "ms")), kCoverHoldMs);
    return 0;
}
