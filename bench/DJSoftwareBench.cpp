// The DJ programs' files at library scale. Goals: VirtualDJ's database.xml
// with 50,000 songs read in under 1.5 s; a Serato crate of 10,000 tracks
// read and rewritten (with its backup copy) in under 50 ms.
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace jukora;
using namespace jukora::djsoftware;

namespace {

// Writes the database once before the loop, so only loading it and freeing the result are timed.
void BM_VirtualDJDatabase50k(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        // The inner block closes the file at its end, which flushes buffered output; the load
        // would otherwise read a truncated database.
        QFile file(dir.filePath(QStringLiteral("database.xml")));
        file.open(QIODevice::WriteOnly);
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"2023\">\n");
        for (int i = 0; i < 50000; ++i) {
            // Each arg() fills every place of the lowest marker left. For i = 1000 that gives
            // artist 3 (1000 % 997), track 1000, size 8001000 and length 220.5. The running number
            // keeps all paths distinct, and &amp; makes the reader decode an entity per song.
            file.write(QStringLiteral(" <Song FilePath=\"/Users/dj/Music/Artist %1/Album/%2 - Track &amp; Title.mp3\" FileSize=\"%3\">\n"
                                      "  <Tags Author=\"Artist %1\" Title=\"Track %2 (Extended Mix)\" Genre=\"House\" Album=\"Album\" "
                                      "Bpm=\"0.46875\" Key=\"8A\" Flag=\"1\" />\n"
                                      "  <Infos SongLength=\"%4\" FirstSeen=\"1700000000\" Bitrate=\"320\" />\n"
                                      "  <Scan Version=\"801\" Bpm=\"0.468750\" AltBpm=\"0.9375\" Volume=\"1.0\" Key=\"8A\" Flag=\"32768\" />\n"
                                      "  <Poi Pos=\"0.1\" Type=\"beatgrid\" />\n"
                                      " </Song>\n")
                           .arg(i % 997)
                           .arg(i)
                           .arg(8000000 + i)
                           .arg(180.5 + i % 120)
                           .toUtf8());
        }
        file.write("</VirtualDJ_Database>\n");
    }
    for (auto _ : state) {
        const QHash<QString, VDJTrackInfo> songs = vdjfiles::loadDatabase(dir.path());
        // Songs that are dropped, or merged under one key, show up as a lower count.
        if (songs.size() != 50000)
            state.SkipWithError("wrong song count");
        benchmark::DoNotOptimize(songs);
    }
}
BENCHMARK(BM_VirtualDJDatabase50k)->Unit(benchmark::kMillisecond);

// Every pass reads the crate the previous one wrote; the first reads the one prepared before
// timing starts.
void BM_SeratoCrate10kReadWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString crate = dir.filePath(QStringLiteral("Big.crate"));
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths.append(QStringLiteral("Users/dj/Music/Artist %1/Album/%2 - Some Longer Track Title.mp3").arg(i % 997).arg(i));
    SeratoBridge::writeCrate(crate, paths);
    for (auto _ : state) {
        const DJResult<QStringList> read = SeratoBridge::readCrate(crate);
        if (!read || read->size() != 10000)
            state.SkipWithError("wrong track count");
        QStringList changed = *read;
        // Bringing the last track to the front changes the order on each pass but keeps the count
        // at 10000, which the next pass checks and index 9999 relies on.
        changed.move(9999, 0);
        if (!SeratoBridge::writeCrate(crate, changed))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SeratoCrate10kReadWrite)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
