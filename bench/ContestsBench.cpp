// Contests at a busy event. Run by hand: ./build-bench/bench/bench_contests
//  - 2,000 "contest-entry" payloads over 500 contests while the list is
//    bound in an offscreen window. Goal: under 1 s in all, p99 under 1 ms.
//  - Decoding 200 contests of 500 entries each (about 8 MB). Goal: under 150 ms.
//  - Opening a detail with 5,000 entries (the list drawn virtualised) until
//    its first frame. Goal: under 300 ms.
//  - A voting-raffle draw over 5,000 entries on the stand-in. Goal: under 100 ms.
#include "screens/contests/ContestDetailView.h"
#include "promotions/ContestService.h"
#include "webservice/APIClient.h"

#include "service/Service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

// The QML module is linked in statically, and this makes the linker keep its plugin so that the
// import in the inline QML resolves. The macro has to stay outside any namespace.
Q_IMPORT_QML_PLUGIN(Jukora_Screens_ContestsPlugin)

using namespace jukora;
using namespace jukora::contests;

namespace {

// Builds contest number index with that many entries; only contest 0 is active. Every third entry,
// starting with the first, carries a message, so both the filled and the empty case of that
// optional field occur.
ContestDTO sampleContest(int index, int entries)
{
    ContestDTO c;
    c.id = QStringLiteral("contest-%1").arg(index);
    c.type = QStringLiteral("tombola");
    c.title = QStringLiteral("Gewinnspiel %1").arg(index);
    c.prize = QStringLiteral("1x Cocktail an der Bar");
    c.description = QStringLiteral("Tippe auf Teilnehmen");
    c.isActive = index == 0;
    c.participationCount = entries;
    c.createdAt = QStringLiteral("2026-12-14T18:00:00Z");
    QList<ContestEntryDTO> list;
    list.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        list.append(ContestEntryDTO {QStringLiteral("entry-%1-%2").arg(index).arg(i), QStringLiteral("session-%1").arg(i),
                                     QStringLiteral("Gast %1").arg(i), i + 1, QStringLiteral("2026-12-14T18:%1:00Z").arg(i % 60),
                                     i % 3 == 0 ? std::optional<QString>(QStringLiteral("Mehr Bass bitte!")) : std::nullopt});
    }
    c.entries = list;
    return c;
}

// Runs the event loop for a fixed time so that showing windows, painting and deferred deletion are
// done before a measurement starts.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// QML warnings while a bench runs: a binding that fails leaves the screen
// half empty, and the figure would measure nothing.
int warningCount = 0;

// While installed, this replaces Qt's own message output, so warnings are printed here as well as
// counted. Debug and info messages are dropped. The count is not reset, so one warning fails the
// current check and those after it.
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        ++warningCount;
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Times how long the service and a bound list view take to absorb live entry events. The service
// is declared before the engine and the window, so it outlives the bindings that read from it.
void BM_LiveEntriesWithBoundList(benchmark::State &state)
{
    webservice::APIClient client;
    ContestService service(client);
    QList<ContestDTO> contests;
    for (int i = 0; i < 500; ++i)
        contests.append(sampleContest(i, 0));
    service.setContests(contests);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Jukora.Screens.Contests\n"
                      "Window { property QtObject service; width: 300; height: 800; visible: true\n"
                      "  ListView { anchors.fill: parent; model: service.contests\n"
                      "    delegate: ContestListRow { width: 300 } } }",
                      QUrl());
    // The key must match the property declared in the QML text. The cast gives the variant the
    // type QObject *, which a QtObject property accepts.
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(&service))}}));
    if (!window) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    // The window's first layout and frames are over before the first event is timed.
    settle(100);
    QList<double> perEvent;
    int count = 0;
    for (auto _ : state) {
        // The percentiles are taken after the loop, so they describe the last iteration alone.
        perEvent.clear();
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < 2000; ++i) {
            QElapsedTimer one;
            one.start();
            // The 2,000 events reach each of the 500 contests four times. count runs on across
            // iterations, so an event always brings its contest a new number and can't pass as
            // unchanged.
            service.handleContestEntry({{"contestId", QStringLiteral("contest-%1").arg(i % 500)}, {"count", ++count}});
            // Work the event has queued, such as updates of the list, is carried out within the
            // same sample.
            QCoreApplication::processEvents();
            perEvent.append(double(one.nsecsElapsed()) / 1e6);
        }
        // With manual time the reported figure is what is set here, in seconds: the whole batch of
        // 2,000 events, not a single one.
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    std::sort(perEvent.begin(), perEvent.end());
    // For 2,000 samples this is index 1980 of the sorted list, with 19 samples above it.
    state.counters["p99_ms"] = perEvent.at(qsizetype(perEvent.size() * 0.99));
    state.counters["max_ms"] = perEvent.last();
}
BENCHMARK(BM_LiveEntriesWithBoundList)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DecodeContestList(benchmark::State &state)
{
    ContestListResponse response;
    // 200 contests of 500 entries make 100,000 entries. The text is built once before the loop, so
    // encoding is not timed.
    for (int i = 0; i < 200; ++i)
        response.contests.append(sampleContest(i, 500));
    const QByteArray bytes = QJsonDocument(response.toJson()).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        // Decodes into a fresh object in each iteration; a failed decode stops the run, as its
        // time would mean nothing.
        auto decoded = json::decode<ContestListResponse>(bytes);
        if (!decoded) {
            state.SkipWithError("the list did not decode");
            return;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_DecodeContestList)->Unit(benchmark::kMillisecond);

// Times the detail view from its creation to the next swapped frame, then checks that the entries
// were really there. The Loader starts inactive, so the window itself is already up when the
// stopwatch starts.
void BM_OpenDetailFirstFrame(benchmark::State &state)
{
    webservice::APIClient client;
    ContestService service(client);
    service.setContests({sampleContest(0, 5000)});
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Jukora.Screens.Contests\n"
                      "Window { id: window; property QtObject service; width: 900; height: 800; visible: true\n"
                      "  property alias active: loader.active\n"
                      "  property alias detail: loader.item\n"
                      "  Loader { id: loader; anchors.fill: parent; active: false\n"
                      "    sourceComponent: ContestDetailView { service: window.service; contestId: \"contest-0\" } } }",
                      QUrl());
    // Installed before the QML is created so that warnings from the window count too. Each way out
    // of the function has to put the previous handler back.
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject *>(&service))}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        qInstallMessageHandler(previous);
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    settle(100);
    int rows = 0;
    int delegates = 0;
    for (auto _ : state) {
        // Unloads the detail of the round before and gives the event loop time to remove it, so
        // that each round builds the view anew.
        root->setProperty("active", false);
        settle(20);
        bool swapped = false;
        const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        root->setProperty("active", true);
        // Asks for a frame explicitly, as the loop below ends only once one has been swapped.
        window->update();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The time is taken before the checks below, which therefore don't add to it.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The connected lambda refers to swapped, a local of this iteration, so the connection
        // must not outlast it.
        QObject::disconnect(c);

        // The frame must have shown the contest's entries, not an empty detail.
        auto *detail = root->property("detail").value<QObject *>();
        // The list is found by its objectName, so renaming it in the QML fails this check. A
        // missing list gives -1 rows and no delegates.
        auto *entries = detail ? detail->findChild<QQuickItem *>(QStringLiteral("contestEntries")) : nullptr;
        auto *list = entries ? entries->property("contentItem").value<QQuickItem *>() : nullptr;
        rows = entries ? entries->property("count").toInt() : -1;
        // Counts the visible children of the list's content item. A virtualised list has far fewer
        // of them than its 5,000 rows, which the two counters at the end make visible.
        delegates = 0;
        if (list) {
            for (const QQuickItem *row : list->childItems())
                delegates += row->isVisible() ? 1 : 0;
        }
        if (!entries || !entries->isVisible() || rows != 5000 || delegates == 0
            || warningCount > 0) {
            qInstallMessageHandler(previous);
            const std::string why = "the detail did not show its 5,000 entries (rows "
                                    + std::to_string(rows) + ", delegates "
                                    + std::to_string(delegates) + ", QML warnings " + std::to_string(warningCount) + ")";
            state.SkipWithError(why.c_str());
            return;
        }
    }
    qInstallMessageHandler(previous);
    state.counters["rows"] = rows;
    state.counters["delegates"] = delegates;
}
BENCHMARK(BM_OpenDetailFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One blocking HTTP call on the stand-in, run in this thread's event loop.
QJsonObject callService(QNetworkAccessManager &net, const QString &base, const QByteArray &method, const QString &path,
                        const QJsonObject &body, const QString &token = {})
{
    // An empty token leaves out the Authorization header, as for the guest calls.
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = net.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The HTTP status is not looked at, and a reply that isn't a JSON object gives an empty one.
    // Callers notice a failure by a missing key.
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// Times the draw request as a client sees it, with the HTTP round trip and the JSON included. All
// the setup comes before the loop but is repeated whenever the benchmark library calls the
// function again with another iteration count.
void BM_ServiceVoteRaffleDraw(benchmark::State &state)
{
    ServiceConfig config;
    // Port 0 leaves the choice to the system; service.port() gives the real one for the base
    // address.
    config.port = 0;
    config.devMode = true;
    config.randomSeed = 1;
    // The 5,000 entrants and the guest who makes the request add up to 5,001 devices, so the limit
    // has to lie above that.
    config.newGuestDevicesPerAddress = 10'000; // every entrant comes from loopback
    Service service(config);
    if (!service.start()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
    QNetworkAccessManager net;
    // The steps depend on each other: the code that was sent is read back through the dev route
    // and exchanged for the token, which the calls for the event and the contest need.
    callService(net, base, "POST", QStringLiteral("/api/auth/otp/send"), {{"email", "dj@example.com"}});
    const QString code = callService(net, base, "GET", QStringLiteral("/api/dev/otp?email=dj@example.com"), {}).value("code").toString();
    const QString token = callService(net, base, "POST", QStringLiteral("/api/auth/otp/verify"),
                                      {{"email", "dj@example.com"}, {"code", code}}).value("accessToken").toString();
    callService(net, base, "POST", QStringLiteral("/api/events"),
                {{"djName", "DJ"}, {"eventName", "Bench"}, {"djPin", "1234"}, {"id", "bench"}}, token);
    const QString id = callService(net, base, "POST", QStringLiteral("/api/dj/contests"),
                                   {{"type", "voteRaffle"}, {"title", "Raffle"}, {"prize", "Shirt"}, {"description", ""},
                                    {"emoji", "🎁"}, {"eventId", "bench"}, {"notifyAllOnWin", false}}, token)
                           .value("contest").toObject().value("id").toString();
    // The contest is activated before the guests enter it.
    callService(net, base, "PATCH", QStringLiteral("/api/dj/contests/%1/activate").arg(id), {}, token);
    // The id of this song request is what the votes below refer to.
    const qint64 request = callService(net, base, "POST", QStringLiteral("/api/guest/events/bench/requests"),
                                       {{"title", "Song"}, {"artist", "A"}, {"guestName", "G"}, {"deviceId", "device-req"},
                                        {"sessionId", "session-req"}})
                               .value("request").toObject().value("id").toInteger();
    for (int i = 0; i < 5000; ++i) {
        const QString who = QString::number(i);
        callService(net, base, "POST", QStringLiteral("/api/guest/events/bench/contests/%1/enter").arg(id),
                    {{"deviceId", "device-" + who}, {"sessionId", "session-" + who}, {"guestName", "Gast " + who}});
        // Every tenth entrant votes, 500 in all, with the same device and session ids as in the
        // entry, so that votes and entries can be matched.
        if (i % 10 == 0)
            callService(net, base, "POST", QStringLiteral("/api/guest/events/bench/requests/%1/vote").arg(request),
                        {{"deviceId", "device-" + who}, {"sessionId", "session-" + who}});
    }
    for (auto _ : state) {
        // Each iteration draws again in the same contest. The setup calls are not checked one by
        // one, so a failure among them can show up here as an answer without a winner.
        const QJsonObject drawn = callService(net, base, "POST", QStringLiteral("/api/dj/contests/%1/draw").arg(id), {}, token);
        if (!drawn.contains("winner")) {
            state.SkipWithError("no winner");
            return;
        }
    }
}
BENCHMARK(BM_ServiceVoteRaffleDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QGuiApplication is constructed, which picks its platform plugin then.
    // Offscreen lets the windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
