// The playlists screen's per-redraw work and its exports at scale. Goals:
// the library count and the five exportable counts of a 10,000-track
// playlist under 20 ms; which event plays each of 200 playlists with 100
// saved events (stored list read included) under 5 ms; a 20 MB crate read at
// 200 MB/s or more; the ids of 5,000 uploaded records among 50,000 event
// tracks under 50 ms; a 5,000-track VirtualDJ list and Serato crate written
// under 100 ms each.
#include "screens/playlists/PlaylistRules.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/PlaylistExportService.h"
#include "djsoftware/SeratoBridge.h"
#include "librarysources/UploadedTrackIds.h"
#include "model/SavedEvent.h"
#include "platform/PreferencesStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::playlists;
using djsoftware::PlaylistExportService;

namespace {

// Files that do not exist (the usual case on the DJ's second computer), some
// Serato and Spotify tracks, some rekordbox ids.
QList<Track> benchTracks(int count, const QString &folder)
{
    QList<Track> tracks;
    tracks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = i + 1;
        t.title = QStringLiteral("Track %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 300);
        switch (i % 4) {
        case 0: t.folderPath = folder + QStringLiteral("/Artist %1/Track %2.mp3").arg(i % 300).arg(i); break;
        case 1: t.source = QStringLiteral("serato"); t.sourceId = folder + QStringLiteral("/s%1.mp3").arg(i); break;
        case 2: t.source = QStringLiteral("spotify"); t.sourceId = QStringLiteral("sp%1").arg(i); break;
        default: t.source = QStringLiteral("rekordbox"); t.sourceId = QString::number(i); t.rekordboxId = t.sourceId; break;
        }
        tracks << t;
    }
    return tracks;
}

void BM_LibraryAndExportableCounts10k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<Track> tracks = benchTracks(10000, dir.path());
    for (auto _ : state) {
        // The screen's header, and the export sheet as it opens.
        benchmark::DoNotOptimize(missingCount(tracks));
        benchmark::DoNotOptimize(PlaylistExportService::exportableTrackCounts(tracks));
    }
}
BENCHMARK(BM_LibraryAndExportableCounts10k)->Unit(benchmark::kMillisecond);

void BM_PlaylistUsage200Playlists100Events(benchmark::State &state)
{
    QTemporaryDir dir;
    platform::PreferencesStore::setStandard(
        std::make_unique<platform::PreferencesStore>(dir.filePath(QStringLiteral("bench.conf"))));
    QList<SavedEvent> events;
    for (int i = 0; i < 100; ++i) {
        SavedEvent e;
        e.id = QStringLiteral("evt%1").arg(i);
        e.eventName = QStringLiteral("Event %1").arg(i);
        e.createdAt = QStringLiteral("2026-12-14T10:00:00Z");
        EventPreferences prefs = EventPreferences::defaults();
        prefs.activePlaylistId = i * 2;
        e.preferences = prefs;
        events << e;
    }
    SavedEvent::saveAll(events);
    for (auto _ : state) {
        // One redraw: the stored list read once, every row looked up.
        const QHash<qint64, QString> usage = playlistUsage(SavedEvent::loadAll());
        qsizetype used = 0;
        for (qint64 id = 0; id < 200; ++id)
            used += usage.contains(id);
        benchmark::DoNotOptimize(used);
    }
    platform::PreferencesStore::setStandard(nullptr);
}
BENCHMARK(BM_PlaylistUsage200Playlists100Events)->Unit(benchmark::kMillisecond);

void BM_ReadCrate20MB(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList paths;
    qint64 bytes = 0;
    for (int i = 0; bytes < 20 * 1024 * 1024; ++i) {
        paths << QStringLiteral("Users/dj/Music/Some Artist %1/Some Album/%2 - A Rather Long Track Title (Extended Mix).mp3")
                     .arg(i % 500)
                     .arg(i);
        bytes += paths.last().size() * 2 + 16;
    }
    const QString crate = dir.filePath(QStringLiteral("big.crate"));
    {
        QFile file(crate);
        file.open(QIODevice::WriteOnly);
        file.write(djsoftware::SeratoBridge::crateBytes(paths));
    }
    const qint64 size = QFileInfo(crate).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(djsoftware::readCratePaths(crate));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadCrate20MB)->Unit(benchmark::kMillisecond);

void BM_UploadedIds5kAmong50k(benchmark::State &state)
{
    QList<Track> fetched;
    for (int i = 0; i < 50000; ++i) {
        Track t;
        t.id = i + 1;
        t.title = QStringLiteral("Track %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 300);
        t.sourceId = i % 2 ? QStringLiteral("/m/%1.mp3").arg(i) : QString();
        fetched << t;
    }
    QList<TrackInput> records;
    for (int i = 0; i < 5000; ++i) {
        const Track &t = fetched.at(i * 10 + (i % 2));
        TrackInput r;
        r.title = t.title;
        r.artist = t.artist;
        if (!t.sourceId.isEmpty())
            r.sourceId = t.sourceId;
        records << r;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(librarysources::uploadedTrackIds(records, fetched));
}
BENCHMARK(BM_UploadedIds5kAmong50k)->Unit(benchmark::kMillisecond);

void BM_ExportVirtualDJ5k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<Track> tracks = benchTracks(5000, dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("Bench"), std::nullopt,
                                                                          dir.filePath(QStringLiteral("VirtualDJ"))));
}
BENCHMARK(BM_ExportVirtualDJ5k)->Unit(benchmark::kMillisecond);

void BM_ExportSerato5k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<Track> tracks = benchTracks(5000, dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlaylistExportService::exportToSerato(tracks, QStringLiteral("Bench"), std::nullopt,
                                                                       dir.filePath(QStringLiteral("_Serato_"))));
}
BENCHMARK(BM_ExportSerato5k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
