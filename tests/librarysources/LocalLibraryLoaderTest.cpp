// The local library loader: pass order and skips, first key wins across
// sources, bookmarks before paths, warnings and log lines per options,
// replies that wait, and the file-name and crate readers it builds on.

#include "librarysources/LocalLibraryLoader.h"
#include "librarysources/SeratoCrates.h"

#include "djsoftware/SeratoBridge.h"
#include "matching/ITunesLibraryService.h"
#include "platform/FolderAccess.h"
#include "model/LocalizedString.h"
#include "platform/Log.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::librarysources;

namespace {

// The two optionals stay distinct: a missing content ID and an empty one are different inputs to
// the loader's duplicate check, and tests pass both. Fields without a parameter keep their
// defaults.
RekordboxTrack libraryTrack(QString title, QString artist, std::optional<QString> contentId,
                            std::optional<QString> folderPath = std::nullopt)
{
    RekordboxTrack track;
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.contentId = std::move(contentId);
    track.folderPath = std::move(folderPath);
    return track;
}

// Services that answer from what the test set, or hold the rekordbox answer
// until the test releases it.
class FakeLibraryServices final : public LibraryServices {
public:
    // An empty optional means the step succeeds. Set before a load, each failure is returned by
    // its own step, so a test can let preparing pass and listing fail.
    std::optional<SourceFailure> prepareFailure;
    std::optional<SourceFailure> listFailure;
    QList<RekordboxTrack> rekordbox;
    std::optional<SourceFailure> musicFailure;
    QList<RekordboxTrack> music;
    // Checked before listFailure, so a held listing ends with tracks even when a failure is also
    // set.
    bool holdRekordbox = false;
    // Records the calls in order with their arguments. Tests compare the whole list, so a call too
    // many, a missing one or a swapped order fails.
    QStringList calls;

    QCoro::Task<std::optional<SourceFailure>> prepareRekordbox() override
    {
        calls.append(QStringLiteral("prepare"));
        const std::optional<SourceFailure> failure = prepareFailure; // co_return of a member would move it
        co_return failure;
    }

    QCoro::Task<std::variant<QList<RekordboxTrack>, SourceFailure>> rekordboxTracks(QString databasePath,
                                                                                  QString appSupportPath) override
    {
        // A missing app support path leaves nothing after the bar: "/db" alone is recorded as
        // "list /db|".
        calls.append(QStringLiteral("list ") + databasePath + QLatin1Char('|') + appSupportPath);
        if (holdRekordbox) {
            // The promise lives in a member because it must survive until releaseRekordbox
            // finishes it, while this coroutine stays suspended on its future.
            m_held = std::make_shared<QPromise<QList<RekordboxTrack>>>();
            m_held->start();
            QFuture<QList<RekordboxTrack>> answer = m_held->future();
            co_return co_await answer;
        }
        if (listFailure)
            co_return *listFailure;
        // Copied for the same reason as in prepareRekordbox: the pass-order test loads twice from
        // one fake and expects the same tracks both times.
        const QList<RekordboxTrack> tracks = rekordbox;
        co_return tracks;
    }

    // Turns the test's tracks into library items, carrying over only content ID, title and artist.
    // A failure is returned before any library is built.
    QCoro::Task<std::variant<std::shared_ptr<const matching::ITunesLibraryContents>, SourceFailure>>
    openMusicLibrary(QString path) override
    {
        calls.append(QStringLiteral("music ") + path);
        if (musicFailure)
            co_return *musicFailure;
        auto library = std::make_shared<matching::ITunesLibraryContents>();
        for (const RekordboxTrack &track : std::as_const(music)) {
            matching::ITunesLibraryContents::Item item;
            // An item's persistent ID has no missing state here, so a track without a content ID
            // becomes an item with an empty one.
            item.persistentId = track.contentId.value_or(QString());
            item.title = track.title;
            item.artist = track.artist;
            library->items.append(item);
        }
        co_return std::shared_ptr<const matching::ITunesLibraryContents>(library);
    }

    // Answers the held listing with the tracks as they are at release time, not at call time.
    // False means the loader has not asked for the listing yet, so there is nothing to finish.
    bool releaseRekordbox()
    {
        if (!m_held)
            return false;
        m_held->addResult(rekordbox);
        m_held->finish();
        return true;
    }

private:
    std::shared_ptr<QPromise<QList<RekordboxTrack>>> m_held;
};

// The fullest set: the tests expect the Music library to be read, failures to become warnings,
// tracks to carry their source and loaded counts to be logged.
LibraryLoadOptions spotifyOptions()
{
    // Values are matched to the fields by position, so reordering the fields of LibraryLoadOptions
    // would silently change what these three helpers ask for.
    return {QStringLiteral("[SpotifyMatch] "), true, true, true, true, true};
}

// Differs from the Spotify set in its first two flags. The cases below show the effect: the Music
// library is never opened, and failures are logged but give no warnings.
LibraryLoadOptions appleMusicOptions()
{
    return {QStringLiteral("[AppleMusicMatch] "), false, false, true, true, true};
}

// As the rematch reads (its own options are checked with the rematch).
LibraryLoadOptions rematchOptions()
{
    // With these flags tracks keep an empty djSource, and failures are the only lines logged, in a
    // shorter form without the word "Fehler" and without the closing total.
    return {QStringLiteral("[Rematch] "), true, true, false, true, false};
}

// Creates missing parent folders first, so callers can name nested paths such as
// "deeper/three.crate". It returns void because ASSERT_TRUE needs that: it leaves the function
// with a plain return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A VirtualDJ folder and a Serato folder with two crates.
struct LibraryFolders {
    // Must stay the first member: the two paths below are initialised from it in declaration
    // order. The folder and its contents go away with this object.
    QTemporaryDir root;
    QString virtualDJ = root.filePath(QStringLiteral("vdj"));
    QString serato = root.filePath(QStringLiteral("serato"));

    LibraryFolders()
    {
        // Zulu comes before Alpha so that sorting by title would show up. The fractional length,
        // the empty key and the song without a title each drive an expectation in the pass-order
        // test.
        writeFile(virtualDJ + QStringLiteral("/database.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="2023">
 <Song FilePath="/m/z.mp3"><Tags Author="Zed" Title="Zulu" Genre="House" Bpm="124" Key="" /><Infos SongLength="200.5" /></Song>
 <Song FilePath="/m/untitled.mp3"><Tags Author="Nobody" Title="" /></Song>
 <Song FilePath="/m/a.mp3"><Tags Author="Ann" Title="Alpha" Key="8A" /></Song>
</VirtualDJ_Database>
)");
        // "subcrates" in another case than Serato writes it; the two crates
        // share a file and one repeats a VirtualDJ path; the upper-case
        // extension, the sub-folder and the stray file are not read.
        const QString crates = serato + QStringLiteral("/subcrates");
        // The first path repeats Alpha's from the VirtualDJ database. The second has no leading
        // slash, which the loaded track must keep.
        writeFile(crates + QStringLiteral("/one.crate"),
                  djsoftware::SeratoBridge::crateBytes({QStringLiteral("/m/a.mp3"), QStringLiteral("Users/dj/Ben_-_Beta_Edit.flac")}));
        writeFile(crates + QStringLiteral("/two.crate"),
                  djsoftware::SeratoBridge::crateBytes({QStringLiteral("Users/dj/Ben_-_Beta_Edit.flac"), QStringLiteral("/m/c.wav")}));
        writeFile(crates + QStringLiteral("/LOUD.CRATE"), djsoftware::SeratoBridge::crateBytes({QStringLiteral("/m/loud.mp3")}));
        writeFile(crates + QStringLiteral("/deeper/three.crate"), djsoftware::SeratoBridge::crateBytes({QStringLiteral("/m/deep.mp3")}));
        writeFile(crates + QStringLiteral("/notes.txt"), "ptrk");
    }

    // Sets paths only and no bookmarks. The rekordbox and Music paths need not exist, since the
    // fake services just record them.
    LibraryLocations locations() const
    {
        LibraryLocations at;
        at.rekordboxPath = QStringLiteral("/db/master.db");
        at.rekordboxAppSupportPath = QStringLiteral("/support");
        at.virtualDJPath = virtualDJ;
        at.seratoPath = serato;
        at.musicLibraryPath = QStringLiteral("/music/Library.xml");
        return at;
    }
};

// Runs an event loop until the load has finished, so a test can use the asynchronous loader like a
// plain call. A listing that is held and never released would block here.
LibraryLoadResult loadNow(const LocalLibraryLoader &loader, LibrarySource source, LibraryLocations at)
{
    return QCoro::waitFor(loader.load(source, std::move(at)));
}

// Writes each track as source:contentId:title. A missing content ID shows as "-" and an empty one
// as nothing, so "rekordbox:-:Bare" and "rekordbox::Empty id" stay distinguishable.
QStringList describe(const QList<RekordboxTrack> &tracks)
{
    QStringList out;
    for (const RekordboxTrack &t : tracks)
        out.append(t.djSource + QLatin1Char(':') + t.contentId.value_or(QStringLiteral("-")) + QLatin1Char(':') + t.title);
    return out;
}

// Keeps only lines starting with the prefix, in logged order, so unrelated output captured during
// the same load cannot break the comparison.
QStringList loaderLines(const log::Capture &capture, const QString &prefix)
{
    QStringList out;
    for (const QString &line : capture.lines()) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

} // namespace

TEST(TrackFileName, TitleAndArtistFromThePath)
{
    struct Case {
        const char *path;
        const char *title;
        const char *artist;
    };
    // The name splits at the first " - " only, so "Artist - Title - Extended Mix" keeps the second
    // dash in its title. Without a separator the whole name is the title and the artist is empty.
    // Known audio extensions go in either case, while ".txt" stays.
    const Case cases[] = {
        {"Artist - Title.mp3", "Title", "Artist"},
        {"Artist - Title - Extended Mix.MP3", "Title - Extended Mix", "Artist"},
        {"Artist_-_Title.flac", "Title", "Artist"},
        {"Some_Track.aiff", "Some Track", ""},
        {"Track.aif", "Track", ""},
        {"Notes.txt", "Notes.txt", ""},
        {"/Music/Artist - Title.wav", "Title", "Artist"},
        {"Set.mp3.ogg", "Set.mp3", ""},                        // one extension only
        {"Dj\u00A0 - \tTitle \u2003.m4a", "Title", "Dj"},       // space separators and tabs trimmed
        {" - Title.mp3", "Title", ""},                          // an empty first part is the artist
        {"Line\n - Break.mp3", "Break", "Line\n"},              // line breaks are not trimmed
        {"DJ_Name_-_My_Track.MP3", "My Track", "DJ Name"},     // "_-_" is " - "
        {"Track.opus", "Track", ""},
        {"a.mp3.wav", "a.mp3", ""},                             // one extension, at the end only
        {"Live.mp3 Set - X.mp3", "X", "Live.mp3 Set"},
        {" padded _ name .aif", "padded   name", ""},
        {"Artist - ", "", "Artist"},
        {"01_The_Killers_-_Mr_Brightside.mp3", "Mr Brightside", "The Killers"}, // a track number is no artist
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // Decoded as UTF-8 because one row contains a no-break space and an em space, which a
        // Latin-1 reading would turn into other characters.
        const TrackNameParts parts = parseTrackFileName(QString::fromUtf8(c.path));
        EXPECT_EQ(parts, (TrackNameParts {QString::fromUtf8(c.title), QString::fromUtf8(c.artist)})) << c.path;
    }
}

TEST(CrateTracks, PathsAsStoredWithNamesFromTheFile)
{
    QTemporaryDir dir;
    const QString crate = dir.filePath(QStringLiteral("a.crate"));
    // The same path twice on purpose: the reader must return both entries, each with its own id.
    // Dropping duplicates is left to the loader's merge.
    writeFile(crate, djsoftware::SeratoBridge::crateBytes({QStringLiteral("Users/dj/Ann - One.mp3"), QStringLiteral("Users/dj/Ann - One.mp3")}));
    const QList<RekordboxTrack> tracks = parseCrateTracks(crate);
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_NE(tracks[0].id, tracks[1].id);
    for (const RekordboxTrack &t : tracks) {
        EXPECT_EQ(t.contentId, QStringLiteral("Users/dj/Ann - One.mp3")); // no slash added
        EXPECT_EQ(t.folderPath, t.contentId);
        EXPECT_EQ(t.title, QStringLiteral("One"));
        EXPECT_EQ(t.artist, QStringLiteral("Ann"));
        // A crate entry supplies just a path, so length, tempo and key have no value to report.
        // The source name is empty too, as stamping it is the loader's job.
        EXPECT_EQ(t.duration, 0);
        EXPECT_EQ(t.bpm, std::nullopt);
        EXPECT_EQ(t.key, std::nullopt);
        EXPECT_TRUE(t.djSource.isEmpty());
    }
    // A crate that cannot be found gives an empty list, not an error.
    EXPECT_TRUE(parseCrateTracks(dir.filePath(QStringLiteral("missing.crate"))).isEmpty());
}

TEST(LocalLibraryLoader, AllSourcesInPassOrderFirstKeyWins)
{
    LibraryFolders folders;
    FakeLibraryServices services;
    // Seven tracks shrink to four. The second "r1" goes; the two "Bare" tracks have no ID or path
    // and still count as one; the two empty IDs match each other despite different titles, so an
    // empty ID is a key too. "By path" stays.
    services.rekordbox = {libraryTrack("R1", "X", "r1"), libraryTrack("R1 again", "X", "r1"),
                          libraryTrack("Bare", "Y", std::nullopt), libraryTrack("Bare", "Y", std::nullopt),
                          libraryTrack("Empty id", "Z", QString()), libraryTrack("Empty id 2", "Z", QString()),
                          libraryTrack("By path", "W", std::nullopt, "/m/p.mp3")};
    // "Music R1" shares the key "r1" with a rekordbox track and is dropped although it comes from
    // another source; "777" is new.
    services.music = {libraryTrack("Music R1", "X", "r1"), libraryTrack("Music", "M", "777")};
    const LocalLibraryLoader loader(spotifyOptions(), services);

    // Has to exist before the load starts, or the lines logged by the load would be missed.
    log::Capture capture;
    const LibraryLoadResult result = loadNow(loader, LibrarySource::all, folders.locations());
    // Serato's listing order is the file system's; the shared file goes to
    // whichever crate comes first, so compare without the Serato part's order.
    const QStringList got = describe(result.tracks);
    // 4 from rekordbox, 2 from VirtualDJ, 2 from Serato and 1 from Music make 9. This has to stop
    // the test on a mismatch, because the fixed indexes below rely on it.
    ASSERT_EQ(got.size(), 9) << got.join(u'\n').toStdString();
    EXPECT_EQ(got.mid(0, 6), (QStringList {"rekordbox:r1:R1", "rekordbox:-:Bare", "rekordbox::Empty id",
                                           "rekordbox:-:By path", "virtualdj:/m/z.mp3:Zulu", "virtualdj:/m/a.mp3:Alpha"}));
    // Of four crate entries, /m/a.mp3 was already taken by VirtualDJ and the Ben file appears in
    // both crates, which leaves two.
    QStringList serato = got.mid(6, 2);
    serato.sort();
    EXPECT_EQ(serato, (QStringList {"serato:/m/c.wav:c", "serato:Users/dj/Ben_-_Beta_Edit.flac:Beta Edit"}));
    EXPECT_EQ(got.mid(8), (QStringList {"itunes:777:Music"}));
    EXPECT_TRUE(result.warnings.isEmpty());

    // Index 4 is the first track after the four from rekordbox.
    const RekordboxTrack &zulu = result.tracks.at(4);
    EXPECT_EQ(zulu.artist, QStringLiteral("Zed"));
    EXPECT_EQ(zulu.genre, QStringLiteral("House"));
    // A SongLength of 200.5 becomes 200: the fraction is dropped, not rounded up.
    EXPECT_EQ(zulu.duration, 200);
    EXPECT_EQ(zulu.bpm, 124.0);
    EXPECT_EQ(zulu.key, std::nullopt); // an empty key is no key
    EXPECT_EQ(zulu.folderPath, QStringLiteral("/m/z.mp3"));
    EXPECT_EQ(result.tracks.at(5).key, QStringLiteral("8A"));

    EXPECT_EQ(services.calls, (QStringList {"prepare", "list /db/master.db|/support", "music /music/Library.xml"}));
    // The counts per source are taken before merging: VirtualDJ reports 3 including the untitled
    // song, iTunes 2 including the repeated "r1". Only the total counts unique tracks. This check
    // comes before the second load, which would log its lines again.
    EXPECT_EQ(loaderLines(capture, QStringLiteral("[SpotifyMatch]")),
              (QStringList {"[SpotifyMatch] Rekordbox: 7 Tracks geladen", "[SpotifyMatch] VirtualDJ: 3 Tracks geladen",
                            "[SpotifyMatch] Serato: Tracks aus Crates geladen", "[SpotifyMatch] iTunes: 2 Tracks geladen",
                            "[SpotifyMatch] Gesamt: 9 eindeutige Tracks"}));

    // The same library loads the same way again, VirtualDJ in file order.
    EXPECT_EQ(describe(loadNow(loader, LibrarySource::all, folders.locations()).tracks).mid(0, 6), got.mid(0, 6));
}

TEST(LocalLibraryLoader, SkipsFailuresAndWarningsPerOptions)
{
    // A failure carries two texts. The first goes to the log, the second is shown in the warning
    // after the source's name: "denied(Library.xml)" is logged, "Music.app: Kein Zugriff" is the
    // warning.
    const SourceFailure denied {QStringLiteral("denied(Library.xml)"), QStringLiteral("Kein Zugriff")};
    const SourceFailure noRuntime {QStringLiteral("pythonRuntimeMissing"), QStringLiteral("Python fehlt")};
    LibraryLocations nothingSet;

    // The four flags set up the failure, the lists are the exact outcome. No row yields tracks, so
    // the loop can expect an empty result throughout.
    struct Case {
        const char *name;
        LibraryLoadOptions options;
        LibrarySource source;
        bool rekordboxSet;
        bool prepareFails;
        bool listFails;
        bool musicDenied;
        QStringList warnings;
        QStringList lines;
        QStringList calls;
        // Set up but not read, whatever the options say about warnings.
        QStringList unreadable;
    };
    // An unset rekordbox path skips even the prepare step, whereas the Music library is asked for
    // with an empty path, recorded as "music ". In the Apple Music row the refusal is set as well
    // but never reached, and its unreadable entry appears although warnings are off.
    const QList<Case> cases {
        {"rekordbox without a database",
         spotifyOptions(),
         LibrarySource::rekordbox,
         false,
         false,
         false,
         false,
         {},
         {"[SpotifyMatch] Gesamt: 0 eindeutige Tracks"},
         {},
         {}},
        {"all, nothing set, Music library refused",
         spotifyOptions(),
         LibrarySource::all,
         false,
         false,
         false,
         true,
         {"Music.app: Kein Zugriff"},
         {"[SpotifyMatch] iTunes Fehler: denied(Library.xml)", "[SpotifyMatch] Gesamt: 0 eindeutige Tracks"},
         {"music "},
         {}},
        {"preparing fails: no listing",
         spotifyOptions(),
         LibrarySource::rekordbox,
         true,
         true,
         false,
         false,
         {"Rekordbox: Python fehlt"},
         {"[SpotifyMatch] Rekordbox Fehler: pythonRuntimeMissing", "[SpotifyMatch] Gesamt: 0 eindeutige Tracks"},
         {"prepare"},
         {"Rekordbox: Python fehlt"}},
        {"listing fails",
         spotifyOptions(),
         LibrarySource::rekordbox,
         true,
         false,
         true,
         false,
         {"Rekordbox: Python fehlt"},
         {"[SpotifyMatch] Rekordbox Fehler: pythonRuntimeMissing", "[SpotifyMatch] Gesamt: 0 eindeutige Tracks"},
         {"prepare", "list /db|"},
         {"Rekordbox: Python fehlt"}},
        {"Apple Music: logged, no warning",
         appleMusicOptions(),
         LibrarySource::all,
         true,
         true,
         false,
         true,
         {},
         {"[AppleMusicMatch] Rekordbox Fehler: pythonRuntimeMissing", "[AppleMusicMatch] Gesamt: 0 eindeutige Tracks"},
         {"prepare"},
         {"Rekordbox: Python fehlt"}},
        {"Apple Music never reads the Music app",
         appleMusicOptions(),
         LibrarySource::musicApp,
         false,
         false,
         false,
         false,
         {},
         {"[AppleMusicMatch] Gesamt: 0 eindeutige Tracks"},
         {},
         {}},
        {"rematch logs failures only",
         rematchOptions(),
         LibrarySource::all,
         true,
         false,
         true,
         true,
         {"Rekordbox: Python fehlt", "Music.app: Kein Zugriff"},
         {"[Rematch] Rekordbox: pythonRuntimeMissing", "[Rematch] iTunes: denied(Library.xml)"},
         {"prepare", "list /db|", "music "},
         {"Rekordbox: Python fehlt"}},
    };
    for (const Case &c : cases) {
        // A new fake for each row, so neither failures nor recorded calls carry over to the next.
        FakeLibraryServices services;
        if (c.prepareFails)
            services.prepareFailure = noRuntime;
        if (c.listFails)
            services.listFailure = noRuntime;
        if (c.musicDenied)
            services.musicFailure = denied;
        LibraryLocations at = nothingSet;
        if (c.rekordboxSet)
            at.rekordboxPath = QStringLiteral("/db");
        const LocalLibraryLoader loader(c.options, services);
        log::Capture capture;
        const LibraryLoadResult result = loadNow(loader, c.source, at);
        EXPECT_TRUE(result.tracks.isEmpty()) << c.name;
        EXPECT_EQ(result.warnings, c.warnings) << c.name;
        EXPECT_EQ(loaderLines(capture, c.options.logPrefix), c.lines) << c.name;
        EXPECT_EQ(services.calls, c.calls) << c.name;
        EXPECT_EQ(result.unreadable, c.unreadable) << c.name;
    }

    // A Music library export that is there but refused is a library not read;
    // one that is not there (the standard place, nothing chosen) is none.
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("Library.xml"));
    // The absent case must run first, because the file written for the second pass stays in the
    // folder.
    for (const bool present : {false, true}) {
        if (present)
            writeFile(exported, "<plist/>");
        FakeLibraryServices services;
        services.musicFailure = denied;
        LibraryLocations at = nothingSet;
        at.musicLibraryPath = exported;
        const LibraryLoadResult result
            = loadNow(LocalLibraryLoader(spotifyOptions(), services), LibrarySource::all, at);
        EXPECT_EQ(result.warnings, QStringList {"Music.app: Kein Zugriff"});
        // The warning is the same in both passes; only the file's presence decides whether the
        // source also counts as unreadable.
        EXPECT_EQ(result.unreadable, present ? QStringList {"Music.app: Kein Zugriff"} : QStringList()) << present;
    }
}

TEST(LocalLibraryLoader, BookmarkBeforePathAndRematchKeepsSourcesUnstamped)
{
    LibraryFolders folders;
    QTemporaryDir elsewhere;
    // A decoy: if the path were read in place of the bookmark, a track titled "Old" would turn up
    // in the result.
    writeFile(elsewhere.filePath(QStringLiteral("database.xml")),
              R"(<VirtualDJ_Database><Song FilePath="/old.mp3"><Tags Title="Old" /></Song></VirtualDJ_Database>)");
    FakeLibraryServices services;

    LibraryLocations at;
    at.virtualDJPath = elsewhere.path();
    at.virtualDJBookmark = platform::FolderAccess::bookmarkFor(folders.virtualDJ);
    at.seratoBookmark = QByteArrayLiteral("/no/such/folder"); // does not resolve: the path is read
    at.seratoPath = folders.serato;
    const LocalLibraryLoader rematch(rematchOptions(), services);
    const LibraryLoadResult result = loadNow(rematch, LibrarySource::all, at);
    QStringList got = describe(result.tracks);
    // Two VirtualDJ tracks and two from Serato. A fifth would mean that the decoy folder was read
    // as well.
    ASSERT_EQ(got.size(), 4);
    // The leading colon is the empty source name: the rematch options leave djSource unset.
    EXPECT_EQ(got.mid(0, 2), (QStringList {":/m/z.mp3:Zulu", ":/m/a.mp3:Alpha"}));
    EXPECT_EQ(got.filter(QStringLiteral("/m/c.wav")).size(), 1);
    // Neither a prepare nor a list call, since no rekordbox path is set.
    EXPECT_EQ(services.calls, QStringList {"music "});
}

TEST(LocalLibraryLoader, OutlivesItsLoaderWhileRekordboxAnswers)
{
    LibraryFolders folders;
    FakeLibraryServices services;
    services.holdRekordbox = true;
    services.rekordbox = {libraryTrack("Late", "X", "late")};
    auto loader = std::make_unique<LocalLibraryLoader>(spotifyOptions(), services);
    LibraryLocations at = folders.locations();
    // The task runs at once up to the held listing and suspends there. The folders are still to be
    // read at that point, which is what makes the changes below a real test.
    QCoro::Task<LibraryLoadResult> running = loader->load(LibrarySource::all, at);

    // The screen goes away and the settings change while rekordbox answers.
    loader.reset();
    // Changes only the caller's copy. The running load must go on with the locations it was given.
    at.virtualDJPath.clear();
    QCoreApplication::processEvents();
    // True only if the load had reached the listing. Otherwise the test stops here and does not
    // wait for an answer that would never come.
    ASSERT_TRUE(services.releaseRekordbox());

    const LibraryLoadResult result = QCoro::waitFor(std::move(running));
    const QStringList got = describe(result.tracks);
    // One late rekordbox track, two from VirtualDJ and two from Serato. The VirtualDJ pair shows
    // that clearing the path after the start had no effect.
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got.first(), QStringLiteral("rekordbox:late:Late"));
    EXPECT_EQ(got.at(1), QStringLiteral("virtualdj:/m/z.mp3:Zulu"));
}

// A Serato choice that no longer resolves and has no path reads nothing (not
// "SubCrates" at the disk root) and says which folder to choose.
TEST(LocalLibraryLoader, AnUnresolvedSeratoChoiceReadsNothingAndSaysSo)
{
    FakeLibraryServices services;
    LibraryLocations at;
    at.seratoBookmark = QByteArrayLiteral("/no/such/folder");
    const LocalLibraryLoader loader(spotifyOptions(), services);
    log::Capture capture;
    const LibraryLoadResult result = loadNow(loader, LibrarySource::serato, at);
    EXPECT_TRUE(result.tracks.isEmpty());
    // Compared through the localisation lookup, so the check holds whatever language the text
    // comes out in.
    EXPECT_EQ(result.warnings, QStringList {localizedString(QStringLiteral("library_serato_folder_missing"))});
    EXPECT_EQ(result.unreadable, result.warnings);
    // The Serato line reports a finished read, so it must not appear when no folder was opened.
    EXPECT_FALSE(capture.contains(QStringLiteral("[SpotifyMatch] Serato: Tracks aus Crates geladen")));
}
