/*
 * Loads a DJ's library by running one coroutine for each selected source and merging what they
 * deliver into a single list. `load` packs options, services and locations into a `LoadSetup`, and
 * `runLoad` awaits the passes one after another. Each pass answers with a `PassOutcome`, which is
 * sorted into track lists, warnings and unreadable sources. The lists then go to a worker, where
 * `mergeUnique` drops repeated tracks; the order of the passes therefore decides which copy of a
 * track survives. An `OpenedFolder` keeps folder access open for as long as its pass runs.
 */
#include "LocalLibraryLoader.h"

#include "SeratoCrates.h"
#include "VirtualDJLists.h"

#include "djsoftware/rekordbox/RekordboxService.h"
#include "model/LocalizedString.h"
#include "matching/ITunesLibraryService.h"
#include "model/Track.h"
#include "platform/FolderAccess.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace jukora::librarysources {

using matching::ITunesLibraryContents;
using matching::ITunesLibraryService;

namespace {

// Stands where a playlist id is expected, both in the rekordbox listing and in building the Music
// library's tracks.
const QLatin1String kWholeLibraryId("__ALL__");

void logLoaderLine(const QString &line)
{
    // Without `noquote` QDebug would put the line in quotation marks and escape characters in it.
    qInfo().noquote() << line;
}

// The tracks one pass delivered, before de-duplication.
struct PassTracks {
    QList<RekordboxTrack> tracks;
    QString djSource;
};

// What a pass hands back: tracks, or a warning, or neither when there was nothing to read. The
// passes below do not set both.
struct PassOutcome {
    std::optional<PassTracks> tracks;
    std::optional<QString> warning;
    // The warning is a source the DJ set up that could not be read.
    bool unreadable = false;
};

// Every pass gets its own copy, so its coroutine frame owns the options and paths across each
// suspension. `services` is only borrowed and must outlive the load.
struct LoadSetup {
    LibraryLoadOptions options;
    LibraryServices *services = nullptr;
    LibraryLocations locations;
};

// A path or a bookmark alone is enough to count as set.
bool isUnset(const QString &path, const QByteArray &bookmark)
{
    return path.isEmpty() && bookmark.isEmpty();
}

// The first pass's list becomes the result: its kept tracks close up over
// the ones dropped, where they lie, and later passes append. A single pass
// without repeats moves nothing.
QList<RekordboxTrack> mergeUnique(QList<PassTracks> passes, bool stamp)
{
    // Happens when no pass delivered a list; `first()` below needs at least one element.
    if (passes.isEmpty())
        return {};
    // An upper bound for the number of keys, so the set need not grow while it is filled.
    qsizetype total = 0;
    for (const PassTracks &pass : passes)
        total += pass.tracks.size();
    QSet<QString> seen;
    seen.reserve(total);
    // Tells a new key by the growth of the set, which saves a separate lookup. It also records the
    // key, so it may be asked only once for each track: a second call would answer false.
    auto isNew = [&seen](const RekordboxTrack &track) {
        const qsizetype before = seen.size();
        seen.insert(libraryTrackKey(track));
        return seen.size() != before;
    };

    QList<RekordboxTrack> out = std::move(passes.first().tracks);
    const QString &firstSource = passes.first().djSource;
    // `data()` detaches the list once, and the loop then writes through the plain pointer. It
    // stays valid because the list is not resized until the loop is over.
    RekordboxTrack *const tracks = out.data();
    const qsizetype firstCount = out.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < firstCount; ++i) {
        if (!isNew(tracks[i]))
            continue;
        // Must come before the move below, so that the stamp travels with the track.
        if (stamp)
            tracks[i].djSource = firstSource;
        // With keys A, B, A, C the first two stay in place, the third is skipped, and C moves from
        // index 3 to index 2, leaving `kept` at 3. The test avoids moving a track onto itself.
        if (kept != i)
            tracks[kept] = std::move(tracks[i]);
        ++kept;
    }
    // Cuts off the tail, which holds only repeats and tracks already moved forward.
    out.resize(kept);
    if (passes.size() == 1)
        return out;

    // Room for the kept tracks plus all later ones: with 150 in total, 100 in the first list and
    // 90 of them kept, that is 140.
    out.reserve(total - firstCount + kept);
    for (qsizetype p = 1; p < passes.size(); ++p) {
        PassTracks &pass = passes[p];
        for (RekordboxTrack &track : pass.tracks) {
            if (!isNew(track))
                continue;
            if (stamp)
                track.djSource = pass.djSource;
            out.append(std::move(track));
        }
    }
    return out;
}

QString failureLine(const LibraryLoadOptions &options, const QString &source, const QString &text)
{
    return options.logPrefix + source + (options.logCounts ? QStringLiteral(" Fehler: ") : QStringLiteral(": ")) + text;
}

QCoro::Task<PassOutcome> rekordboxPass(LoadSetup setup)
{
    // The reference points into this coroutine's own copy of the setup, so it stays valid after
    // each `co_await`.
    const LibraryLocations &at = setup.locations;
    if (isUnset(at.rekordboxPath, at.rekordboxBookmark))
        co_return PassOutcome();
    // Both folders live in the coroutine frame, so access to them lasts until the service has
    // answered and ends on every return path.
    const OpenedFolder database(at.rekordboxPath, at.rekordboxBookmark);
    const OpenedFolder appSupport(at.rekordboxAppSupportPath, at.rekordboxAppSupportBookmark);
    if (database.path().isEmpty())
        co_return PassOutcome();

    // Failures to prepare and to list end up in the same variable, so both are reported in one
    // place. Tracks are not asked for when preparing failed.
    std::optional<SourceFailure> failure = co_await setup.services->prepareRekordbox();
    std::variant<QList<RekordboxTrack>, SourceFailure> listed;
    if (!failure) {
        listed = co_await setup.services->rekordboxTracks(database.path(), appSupport.path());
        if (auto *error = std::get_if<SourceFailure>(&listed))
            failure = *error;
    }
    PassOutcome outcome;
    if (failure) {
        logLoaderLine(failureLine(setup.options, QStringLiteral("Rekordbox"), failure->logText));
        outcome.warning = QStringLiteral("Rekordbox: ") + failure->description;
        outcome.unreadable = true;
        co_return outcome;
    }
    // Without a failure `listed` is certain to hold the list, so `std::get` cannot throw here.
    QList<RekordboxTrack> tracks = std::get<QList<RekordboxTrack>>(std::move(listed));
    if (setup.options.logCounts)
        logLoaderLine(setup.options.logPrefix + QStringLiteral("Rekordbox: %1 Tracks geladen").arg(tracks.size()));
    outcome.tracks = PassTracks {std::move(tracks), QStringLiteral("rekordbox")};
    co_return outcome;
}

QCoro::Task<PassOutcome> virtualDJPass(LoadSetup setup)
{
    const LibraryLocations &at = setup.locations;
    if (isUnset(at.virtualDJPath, at.virtualDJBookmark))
        co_return PassOutcome();
    const OpenedFolder folder(at.virtualDJPath, at.virtualDJBookmark);
    if (folder.path().isEmpty())
        co_return PassOutcome();
    // The worker gets its own copy of the path, while `folder` keeps access open in the suspended
    // coroutine until the reading is done.
    QFuture<VirtualDJLibrary> reading = QtConcurrent::run(virtualDJLibraryTracks, folder.path());
    VirtualDJLibrary read = co_await reading;
    // The number logged is the reader's own `entries`, not the length of the track list.
    if (setup.options.logCounts)
        logLoaderLine(setup.options.logPrefix + QStringLiteral("VirtualDJ: %1 Tracks geladen").arg(read.entries));
    PassOutcome outcome;
    outcome.tracks = PassTracks {std::move(read.tracks), QStringLiteral("virtualdj")};
    co_return outcome;
}

QCoro::Task<PassOutcome> seratoPass(LoadSetup setup)
{
    const LibraryLocations &at = setup.locations;
    if (!readsSeratoCrates(setup.options, at))
        co_return PassOutcome();
    const OpenedFolder folder(at.seratoPath, at.seratoBookmark);
    if (folder.path().isEmpty()) {
        // Nothing to read: "SubCrates" of no folder would be the disk root's.
        // A stored choice that no longer resolves is said, with what to choose.
        PassOutcome outcome;
        // With neither a path nor a bookmark stored the outcome stays empty, and the pass ends
        // without a log line or a warning.
        if (!at.seratoBookmark.isEmpty() || !at.seratoPath.isEmpty()) {
            logLoaderLine(failureLine(setup.options, QStringLiteral("Serato"), QStringLiteral("folder not found")));
            outcome.warning = localizedString(QStringLiteral("library_serato_folder_missing"));
            outcome.unreadable = true;
        }
        co_return outcome;
    }
    QFuture<std::optional<QList<RekordboxTrack>>> reading = QtConcurrent::run(seratoLibraryTracks, folder.path());
    std::optional<QList<RekordboxTrack>> tracks = co_await reading;
    // No value ends the pass silently; an empty list, by contrast, goes on as a result with zero
    // tracks.
    if (!tracks)
        co_return PassOutcome();
    if (setup.options.logCounts)
        logLoaderLine(setup.options.logPrefix + QStringLiteral("Serato: Tracks aus Crates geladen"));
    PassOutcome outcome;
    outcome.tracks = PassTracks {std::move(*tracks), QStringLiteral("serato")};
    co_return outcome;
}

QCoro::Task<PassOutcome> musicAppPass(LoadSetup setup)
{
    // Unlike the other passes this one does not check for an unset path first: opening the library
    // decides whether there is something to read.
    auto opened = co_await setup.services->openMusicLibrary(setup.locations.musicLibraryPath);
    PassOutcome outcome;
    if (auto *failure = std::get_if<SourceFailure>(&opened)) {
        logLoaderLine(failureLine(setup.options, QStringLiteral("iTunes"), failure->logText));
        outcome.warning = QStringLiteral("Music.app: ") + failure->description;
        // Without an export file there is no Music library to miss (the
        // path is the standard one when the DJ chose none).
        outcome.unreadable = QFileInfo::exists(setup.locations.musicLibraryPath);
        co_return outcome;
    }
    const std::shared_ptr<const ITunesLibraryContents> library =
        std::get<std::shared_ptr<const ITunesLibraryContents>>(std::move(opened));
    // The lambda holds its own share of the contents, so they stay alive until the worker has
    // finished with them.
    QFuture<QList<RekordboxTrack>> building =
        QtConcurrent::run([library] { return matching::libraryTracks(*library, kWholeLibraryId); });
    QList<RekordboxTrack> tracks = co_await building;
    if (setup.options.logCounts)
        logLoaderLine(setup.options.logPrefix + QStringLiteral("iTunes: %1 Tracks geladen").arg(tracks.size()));
    outcome.tracks = PassTracks {std::move(tracks), QStringLiteral("itunes")};
    co_return outcome;
}

QCoro::Task<LibraryLoadResult> runLoad(LoadSetup setup, LibrarySource source)
{
    auto selected = [source](LibrarySource pass) { return source == pass || source == LibrarySource::all; };
    QList<PassTracks> passes;
    LibraryLoadResult result;
    // Sorts one outcome into the result. A rekordbox failure with `collectWarnings` off appears
    // only in `unreadable`; a missing Music export with it on appears only in `warnings`.
    auto take = [&](PassOutcome outcome) {
        if (outcome.tracks)
            passes.append(std::move(*outcome.tracks));
        if (outcome.warning && setup.options.collectWarnings)
            result.warnings.append(*outcome.warning);
        if (outcome.warning && outcome.unreadable)
            result.unreadable.append(*outcome.warning);
    };
    // Each pass is finished before the next one starts, so `passes` and `result` are never changed
    // by two at once. Reordering these blocks changes which source wins for a repeated key.
    if (selected(LibrarySource::rekordbox))
        take(co_await rekordboxPass(setup));
    if (selected(LibrarySource::virtualDJ))
        take(co_await virtualDJPass(setup));
    if (selected(LibrarySource::serato))
        take(co_await seratoPass(setup));
    // The option outranks the selection: asking for `musicApp` alone with the option off gives an
    // empty list.
    if (setup.options.musicAppPass && selected(LibrarySource::musicApp))
        take(co_await musicAppPass(setup));

    const bool stamp = setup.options.stampDjSource;
    // The lists move into the worker: handed over as arguments they would be
    // shared with the stored copy, and the merge would copy every track.
    QFuture<QList<RekordboxTrack>> merging = QtConcurrent::run([passes = std::move(passes), stamp]() mutable {
        // Moving out of the capture works only because the lambda is `mutable`; a const capture
        // would be copied instead.
        return mergeUnique(std::move(passes), stamp);
    });
    result.tracks = co_await merging;
    if (setup.options.logCounts)
        logLoaderLine(setup.options.logPrefix + QStringLiteral("Gesamt: %1 eindeutige Tracks").arg(result.tracks.size()));
    co_return result;
}

// Puts the two shared application services behind the loader's interface and turns their errors
// into `SourceFailure`, using the same text for the log and for the DJ.
class ApplicationLibraryServices final : public LibraryServices {
public:
    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override
    {
        const auto prepared = co_await djsoftware::RekordboxService::shared().ensureInitialized();
        if (prepared)
            co_return std::nullopt;
        const QString text = prepared.error().description();
        co_return SourceFailure {text, text};
    }

    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString databasePath,
                                                                                  QString appSupportPath) override
    {
        const QString playlist = kWholeLibraryId;
        auto listed = co_await djsoftware::RekordboxService::shared().listTracks(databasePath, appSupportPath, playlist);
        if (!listed) {
            const QString text = listed.error().description();
            co_return SourceFailure {text, text};
        }
        co_return std::move(listed).value();
    }

    QCoro::Task<std::variant<std::shared_ptr<const ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString path) override
    {
        ITunesLibraryService &library = ITunesLibraryService::shared();
        const std::optional<matching::ITunesLibraryError> error = co_await library.connect(path);
        if (error) {
            const QString text = error->description();
            co_return SourceFailure {text, text};
        }
        // The contents are fetched only after `connect` has reported no error.
        co_return library.contents();
    }
};

} // namespace

LibraryLocations LibraryLocations::from(const AppSettings &settings, QString musicLibraryPath)
{
    LibraryLocations at;
    at.rekordboxPath = settings.lastRekordboxPath;
    at.rekordboxBookmark = settings.lastRekordboxBookmark;
    at.rekordboxAppSupportPath = settings.lastRekordboxAppSupportPath;
    at.rekordboxAppSupportBookmark = settings.lastRekordboxAppSupportBookmark;
    at.seratoPath = settings.lastSeratoPath;
    at.seratoBookmark = settings.lastSeratoBookmark;
    at.virtualDJPath = settings.lastVirtualDJPath;
    at.virtualDJBookmark = settings.lastVirtualDJBookmark;
    at.musicLibraryPath = std::move(musicLibraryPath);
    return at;
}

// Created on first use and kept until the program ends, so loaders can hold a plain pointer to it.
LibraryServices &LibraryServices::application()
{
    static ApplicationLibraryServices services;
    return services;
}

LocalLibraryLoader::LocalLibraryLoader(LibraryLoadOptions options, LibraryServices &services)
    : m_options(std::move(options))
    , m_services(&services)
{
}

// Not a coroutine itself: options and services are copied into the setup before `runLoad` starts,
// so nothing reaches back to this object later.
QCoro::Task<LibraryLoadResult> LocalLibraryLoader::load(LibrarySource source, LibraryLocations locations) const
{
    return runLoad(LoadSetup {m_options, m_services, std::move(locations)}, source);
}

// A `contentId` that is present but empty is still used as the key. The kinds of key are not
// marked, so a `contentId` equal to another track's `folderPath` counts as the same track. Title
// "One" with artist "Two" gives "One-Two".
QString libraryTrackKey(const RekordboxTrack &track)
{
    if (track.contentId)
        return *track.contentId;
    if (track.folderPath)
        return *track.folderPath;
    return track.title + QLatin1Char('-') + track.artist;
}

bool readsSeratoCrates(const LibraryLoadOptions &options, const LibraryLocations &locations)
{
    return !options.skipSeratoWithoutFolder || !isUnset(locations.seratoPath, locations.seratoBookmark);
}

// The bookmark is tried first, and access is started only for a folder it resolved to. Otherwise
// the path is taken as stored and may be empty, which is why the passes check `path()`.
OpenedFolder::OpenedFolder(const QString &storedPath, const QByteArray &bookmark)
{
    if (const std::optional<QString> resolved = platform::FolderAccess::resolve(bookmark)) {
        m_path = *resolved;
        m_fromBookmark = true;
        platform::FolderAccess::startAccess(m_path);
    } else {
        m_path = storedPath;
    }
}

// Stops access with the same path it was started with, and only if it was started. Copying is
// deleted, so one start cannot be stopped twice.
OpenedFolder::~OpenedFolder()
{
    if (m_fromBookmark)
        platform::FolderAccess::stopAccess(m_path);
}

} // namespace jukora::librarysources
