// libFuzzer target for the database server's input: the first byte chooses
//   even: a request stream (reader, then every request through a session's
//         dispatch over a small library, render requests included);
//   odd:  an analysis file (sections, preview, detail, beat grid, cue list).

#include "cdjlibrary/AnlzReader.h"
#include "cdjlibrary/DBSession.h"
#include "cdjlink/CDJLibrary.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <unistd.h>

using namespace jukora::cdjlink;

namespace {

// Built once and reused for every input, since a process may hold only one QCoreApplication. The
// library keeps the content given here, while the analysis cache is emptied before each
// analysis-file input.
struct FuzzRig {
    FuzzRig()
    {
        // QCoreApplication refers to argc and argv for as long as it lives, so both need static
        // storage.
        static int argc = 1;
        static char name[] = "cdjlibrary_db_fuzz";
        static char *argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        // The process id keeps fuzzers running side by side from overwriting each other's file.
        anlzPath = QStringLiteral("/tmp/jukora-db-fuzz-%1.DAT").arg(::getpid());
        library = std::make_shared<CDJLibrary>();
        CDJTrack track = CDJTrack::defaultValue();
        track.id = 7;
        track.title = QStringLiteral("T");
        track.filePath = QStringLiteral("/x/7.mp3");
        // All three kinds name the same file, so one input is offered as each of them.
        track.anlz = {{QStringLiteral("DAT"), anlzPath}, {QStringLiteral("EXT"), anlzPath},
                      {QStringLiteral("2EX"), anlzPath}};
        CDJTrack other = track;
        other.id = 8;
        other.title.clear();
        {
            QMutexLocker locker(&library->mutex());
            // Playlist 1 also names track 9, which the library lacks, so requests meet a dangling
            // id as well as the empty title of track 8.
            library->update({track, other}, {{1, QStringLiteral("P"), {7, 8, 9}}});
        }
        context.library = library;
        context.anlz = &cache;
        context.titles = CDJTitleOrder(menuCollator());
        context.log = [](const QString &, const QString &) {};
    }
    QCoreApplication *app = nullptr;
    QString anlzPath;
    std::shared_ptr<CDJLibrary> library;
    CDJAnlzCache cache;
    CDJDbContext context;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzRig rig;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        CDJDbSession session(1, rig.context);
        CDJDbReader reader;
        reader.append(input);
        // At most 64 requests per input bound the time of one run.
        for (int i = 0; i < 64; ++i) {
            const auto result = reader.next();
            if (result.status != CDJDbReader::Result::Status::message)
                break;
            for (const QByteArray &reply : session.dispatch(result.request)) {
                // The trap ends the process, which libFuzzer records as a finding together with
                // the input.
                if (reply.size() < 20)
                    __builtin_trap();
            }
            if (session.parkedCount() > CDJDbSession::kMaxParkedLists)
                __builtin_trap();
        }
        return 0;
    }
    // The path is the same for every input, so an entry left from the last one could hide the new
    // bytes.
    rig.cache.clear();
    QFile file(rig.anlzPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input);
    file.close();
    CDJAnlzCache::parse(input);
    const CDJTrack track = *rig.library->track(7);
    if (const auto preview = previewWaveform(track, rig.cache); preview && preview->size() != 900)
        __builtin_trap();
    detailWaveform(track, rig.cache);
    // After 20 bytes the grid must consist of whole 16-byte entries: 52 bytes pass, 50 leave 14
    // over and trap.
    if (const auto grid = beatGrid(track, rig.cache); grid && (grid->size() - 20) % 16 != 0)
        __builtin_trap();
    if (const auto cues = cueList(track, rig.cache); cues && cues->bytes.size() != 124 * cues->count)
        __builtin_trap();
    return 0;
}
