// The guest page's library search on the stand-in service, as a venue's
// phones send it while guests type: one search per pause in typing.
//   scripts/bench bench_guest_search [--benchmark_filter=…]
//  - 100,000 tracks (two libraries of the event hold 50,000 each, a tenth of
//    them the same songs), searched with what guests type: the first
//    letters of a title or an artist, "title artist", a fragment from
//    inside a word, a typo that finds nothing. Goal: p99 under 5 ms on one
//    core (the reported figures: p50_ms, p99_ms, max_ms).
// The search runs through the service's request handling (routing, the
// store, the JSON reply) without sockets, so the figure is the service's
// own time per search, the time a whole room's searches take from its thread
// (measured as the thread's CPU time, which other processes on the machine
// do not inflate).
#include "service/Service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

namespace {

const QStringList kWords {
    QStringLiteral("Love"),   QStringLiteral("Night"),   QStringLiteral("Halo"),     QStringLiteral("Dance"),
    QStringLiteral("Fire"),   QStringLiteral("Heart"),   QStringLiteral("Summer"),   QStringLiteral("Déjà"),
    QStringLiteral("Vu"),     QStringLiteral("Blue"),    QStringLiteral("Golden"),   QStringLiteral("Street"),
    QStringLiteral("Stars"),  QStringLiteral("Electric"), QStringLiteral("Dream"),   QStringLiteral("Shadow"),
    QStringLiteral("Rain"),   QStringLiteral("Tokyo"),   QStringLiteral("Berlin"),   QStringLiteral("Fever"),
    QStringLiteral("Money"),  QStringLiteral("Wild"),    QStringLiteral("Moon"),     QStringLiteral("Über"),
    QStringLiteral("Crazy"),  QStringLiteral("Paradise"), QStringLiteral("Lights"),  QStringLiteral("Bright"),
    QStringLiteral("Ocean"),  QStringLiteral("Thunder"), QStringLiteral("Señorita"), QStringLiteral("Sweet"),
};
const QStringList kNames {
    QStringLiteral("Beyoncé"), QStringLiteral("The Killers"), QStringLiteral("Daft Punk"), QStringLiteral("Rosalía"),
    QStringLiteral("Calvin"),  QStringLiteral("Harris"),      QStringLiteral("Lady"),      QStringLiteral("Gaga"),
    QStringLiteral("Queen"),   QStringLiteral("Robyn"),       QStringLiteral("Avicii"),    QStringLiteral("Kygo"),
    QStringLiteral("Sia"),     QStringLiteral("Møller"),      QStringLiteral("DJ"),        QStringLiteral("Band"),
};

struct Catalogue
{
    QList<QPair<QString, QString>> tracks; // title, artist
    QStringList queries;
};

Catalogue makeCatalogue(int count)
{
    std::mt19937 random(20261215);
    auto pick = [&random](const QStringList &from) { return from.at(int(random() % from.size())); };
    Catalogue c;
    c.tracks.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A tenth are the same songs in both libraries.
        if (i >= count / 2 && i % 10 == 0) {
            c.tracks.append(c.tracks.at(i - count / 2));
            continue;
        }
        QString title = pick(kWords);
        for (int words = int(random() % 3); words > 0; --words)
            title += QLatin1Char(' ') + pick(kWords);
        title += QStringLiteral(" %1").arg(i % 997);
        const QString artist = pick(kNames) + QLatin1Char(' ') + pick(kNames) + QStringLiteral(" %1").arg(i % 89);
        c.tracks.append({title, artist});
    }
    for (int i = 0; i < 400; ++i) {
        const auto &[title, artist] = c.tracks.at(int(random() % c.tracks.size()));
        switch (i % 5) {
        case 0: // typing a title: its first letters
            c.queries.append(title.left(1 + int(random() % 8)));
            break;
        case 1: // an artist
            c.queries.append(artist.left(1 + int(random() % 6)));
            break;
        case 2: // "title artist"
            c.queries.append(title + QLatin1Char(' ') + artist.left(3));
            break;
        case 3: // from inside a word
            c.queries.append(title.mid(1, 3 + int(random() % 3)));
            break;
        default: // a typo that finds nothing
            c.queries.append(QStringLiteral("qx") + title.left(3));
            break;
        }
    }
    return c;
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

HttpResponse call(Service &service, const QByteArray &method, const QString &path, const QJsonObject &body = {},
                  const QString &token = {}, const QString &query = {})
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.query = QUrlQuery(query);
    request.peer = QHostAddress(QStringLiteral("192.168.1.50"));
    request.local = QHostAddress(QHostAddress::LocalHost);
    if (!body.isEmpty())
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (!token.isEmpty())
        request.headers.append({"authorization", "Bearer " + token.toUtf8()});
    return service.handle(request);
}

struct Venue
{
    std::unique_ptr<Service> service;
    Catalogue catalogue;
    bool ready = false;
};

Venue &venue()
{
    static Venue v = [] {
        Venue made;
        ServiceConfig config;
        config.port = 0;
        config.devMode = true;
        config.guestSearchesPerWindow = 1'000'000; // the search's own time, not the limit's
        made.service = std::make_unique<Service>(config);
        if (!made.service->start())
            return made;
        Service &s = *made.service;
        call(s, "POST", QStringLiteral("/api/auth/otp/send"), {{"email", "dj@example.com"}});
        const QString code = s.authService().lastCode(QStringLiteral("dj@example.com"));
        const QString token = QJsonDocument::fromJson(call(s, "POST", QStringLiteral("/api/auth/otp/verify"),
                                                           {{"email", "dj@example.com"}, {"code", code}})
                                                          .body)
                                  .object()
                                  .value("accessToken")
                                  .toString();
        call(s, "POST", QStringLiteral("/api/events"), {{"djName", "DJ"}, {"eventName", "Venue"}, {"djPin", "1234"}, {"id", "venue"}},
             token);
        made.catalogue = makeCatalogue(100'000);
        const int half = int(made.catalogue.tracks.size() / 2);
        for (int part = 0; part < 2; ++part) {
            QJsonArray tracks;
            for (int i = part * half; i < (part + 1) * half; ++i) {
                const auto &[title, artist] = made.catalogue.tracks.at(i);
                tracks.append(QJsonObject {{"title", title}, {"artist", artist}, {"source", "rekordbox"},
                                           {"sourceId", QString::number(i)}});
            }
            const HttpResponse imported = call(s, "POST", QStringLiteral("/api/events/venue/tracks"),
                                               {{"tracks", tracks}, {"libraryName", part ? "Playlists" : "Library"}}, token);
            if (imported.status != 200)
                return made;
        }
        made.ready = true;
        return made;
    }();
    return v;
}

void BM_GuestLibrarySearch(benchmark::State &state)
{
    Venue &v = venue();
    if (!v.ready) {
        state.SkipWithError("the stand-in did not take the library");
        return;
    }
    std::vector<double> times;
    std::vector<std::pair<double, QString>> slowest;
    qsizetype next = 0;
    qint64 found = 0;
    for (auto _ : state) {
        const QString q = v.catalogue.queries.at(next++ % v.catalogue.queries.size());
        // The thread's own CPU time: on a shared machine the wall clock also
        // counts the time other processes had the core.
        const double before = threadCpuMs();
        const HttpResponse reply = call(*v.service, "GET", QStringLiteral("/api/guest/events/venue/tracks"), {}, {},
                                        QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(q)));
        times.push_back(threadCpuMs() - before);
        slowest.push_back({times.back(), q});
        if (reply.status != 200) {
            state.SkipWithError("a search was refused");
            return;
        }
        found += reply.body.count("\"id\"");
    }
    std::sort(times.begin(), times.end());
    auto at = [&times](double share) { return times.at(std::min(times.size() - 1, size_t(share * double(times.size())))); };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = times.back();
    state.counters["rows_per_search"] = double(found) / double(times.size());
    std::sort(slowest.begin(), slowest.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i)
        std::fprintf(stderr, "slow: %.2f ms for \"%s\"\n", slowest[i].first, qPrintable(slowest[i].second));
}
BENCHMARK(BM_GuestLibrarySearch)->Iterations(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
