// The readers of the DJ's files: listings of Serato crates and VirtualDJ
// folders, tracks of crates, M3U files and VirtualDJ lists, the file-name
// rule as every reader applies it, and the import's upload form. Fixtures are
// made at run time; crates by a python struct script, audio files by ffmpeg.

#include "AudioFixtures.h"
#include "Waits.h"

#include "djsoftware/SeratoBridge.h"
#include "librarysources/ImportTracks.h"
#include "librarysources/PlaylistFiles.h"
#include "librarysources/SeratoCrates.h"
#include "librarysources/VirtualDJLists.h"
#include "librarysources/VolumeRoots.h"
#include "model/LocalizedString.h"
#include "model/TextTrim.h"
#include "platform/HomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::librarysources;

namespace {

// The one contentId argument fills folderPath as well. Leaving it out makes both absent, while
// passing QString() makes both present but empty; the merge test below depends on that difference,
// because a present id is its key even when it is empty.
RekordboxTrack localTrack(const QString &title, const QString &artist, std::optional<QString> contentId = {})
{
    RekordboxTrack t;
    t.title = title;
    t.artist = artist;
    t.contentId = contentId;
    t.folderPath = contentId;
    return t;
}

// Parent folders are made first, so a test can name a nested path straight away. The function has
// to return void for ASSERT_TRUE to compile, and a failed assertion leaves only this helper: the
// calling test runs on without the file.
void writeListFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// False covers a tool that is not installed, one that does not finish within kGiveUpMs and one
// that exits with an error. A caller can therefore treat a tool as optional by keeping the result,
// or as required by asserting it. Only standard output is handed back, and `output` is left alone
// on failure.
bool runTool(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(jukora::test::kGiveUpMs) || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

// Crate bytes as Serato writes them, built here rather than by the writer
// under test: the "vrsn" header, then one "otrk" chunk holding a "ptrk"
// chunk per path, texts in UTF-16 big-endian.
QByteArray chunk(const char *tag, const QByteArray &value)
{
    // Exactly four bytes are copied whatever the string's length, so the tag must have at least
    // four characters.
    QByteArray out(tag, 4);
    // The length goes out as four bytes, highest first: 300 is 0x0000012C and becomes 00 00 01 2C.
    // It counts the value only, not the eight bytes of tag and length before it.
    const quint32 n = quint32(value.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + value;
}

// The loop runs over UTF-16 units, so a character beyond U+FFFF goes out as its two surrogates,
// each with the high byte first. "A" becomes 00 41. No terminator is added; the chunk's length
// marks the end.
QByteArray utf16BigEndian(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return out;
}

// The chunks are nested, so the outer length takes in the inner header: the path "ab" is 4 bytes
// of text, its "ptrk" says 4 and the "otrk" around it says 4 + 8 = 12. Paths are written as given,
// repeats included, with no check that they name a file.
QByteArray seratoCrate(const QStringList &paths)
{
    QByteArray out = chunk("vrsn", utf16BigEndian(QStringLiteral("1.0/Serato ScratchLive Crate")));
    for (const QString &path : paths)
        out += chunk("otrk", chunk("ptrk", utf16BigEndian(path)));
    return out;
}

// Turns a node into one line of id, name, track count, parent and F or P, so that a failed
// comparison shows readable text. The temporary folder's path becomes "~", which lets the expected
// lines be constants, and "-" stands for no parent. The later arg() calls also scan the text
// already filled in, so a fixture name must not hold "%" directly before a digit; the "%%" of
// crate names is followed by letters here.
QString nodeLine(const RekordboxPlaylist &p, const QString &base)
{
    auto rel = [&](const QString &s) { return QString(s).replace(base, QStringLiteral("~")); };
    return QStringLiteral("%1|%2|%3|%4|%5").arg(rel(p.id), p.name).arg(p.trackCount).arg(p.parentId ? rel(*p.parentId) : QStringLiteral("-")).arg(p.isFolder ? "F" : "P");
}

// The list's order is kept, so comparing the result checks the order of the nodes as well as their
// content.
QStringList nodeLines(const QList<RekordboxPlaylist> &list, const QString &base)
{
    QStringList out;
    for (const RekordboxPlaylist &p : list)
        out << nodeLine(p, base);
    return out;
}

} // namespace

namespace jukora::librarysources {
// GoogleTest looks this up through the argument's namespace, so it cannot sit with the local
// helpers above. It lets a failed comparison of names show both texts.
void PrintTo(const TrackNameParts &names, std::ostream *out)
{
    *out << '{' << names.title.toStdString() << " | " << names.artist.toStdString() << '}';
}
} // namespace jukora::librarysources

TEST(TextRules, PlainOrderDecodingAndLines)
{
    // Code points after composition: upper case first, digits one by one,
    // and an astral character after U+FFFD (UTF-16 units would put it first).
    QStringList names {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("10"), QStringLiteral("9"),
                       QStringLiteral("e\u0301"), QStringLiteral("\u00e9a"), QStringLiteral("\U0001F600"), QStringLiteral("\uFFFD")};
    std::stable_sort(names.begin(), names.end(), plainTextLess);
    EXPECT_EQ(names, (QStringList {QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("B"), QStringLiteral("b"),
                                   QStringLiteral("e\u0301"), QStringLiteral("\u00e9a"), QStringLiteral("\uFFFD"),
                                   QStringLiteral("\U0001F600")}));

    EXPECT_EQ(decodePlaylistText("caf\xC3\xA9"), QStringLiteral("caf\u00e9"));
    // A lone E9 at the end cannot be UTF-8, where it would open a three-byte sequence, so the text
    // has to be read the other way. The line before holds the same letter as valid UTF-8 and must
    // not come out as two Latin-1 characters.
    EXPECT_EQ(decodePlaylistText("caf\xE9"), QStringLiteral("caf\u00e9")); // Latin-1
    EXPECT_EQ(decodePlaylistText("\xEF\xBB\xBF#EXTM3U"), QStringLiteral("#EXTM3U")); // BOM dropped
    // "\r" and "\n" each end a line, so a Windows line end leaves an empty string between "a" and
    // "b". Whoever uses splitLines has to expect blank entries that the file does not show.
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\u2028c")), (QStringList {"a", "", "b", "c"}));
    // The no-break space at the front goes along with the blanks and the tab. At the end only the
    // last space goes: the newline is not in the trimmed set, so it stays and stops the trimming
    // there.
    EXPECT_EQ(trimmedOfSpacesAndTabs(QStringLiteral(" \t\u00a0x y\n ")), QStringLiteral("x y\n"));
}

// The crates hold filler bytes instead of chunks, so the counts expected here can come only from
// the file sizes.
TEST(SeratoListing, FoldersFromNamesSizeCountsAndCase)
{
    QTemporaryDir dir;
    const QString crates = dir.filePath(QStringLiteral("SubCrates"));
    // The expected count is the size divided by 200, rounded down: 12345 / 200 gives 61. The next
    // two files sit on either side of the first step, 199 bytes giving 0 and 200 giving 1.
    writeListFile(crates + QStringLiteral("/P%%L.crate"), QByteArray(12345, 'x'));
    writeListFile(crates + QStringLiteral("/H.crate"), QByteArray(199, 'x'));
    writeListFile(crates + QStringLiteral("/P%%E.crate"), QByteArray(200, 'x'));
    // Each "%%" in the name opens a folder level, so this file alone calls for the folders A and
    // A%%B. The next crate shares both, and the expected list has each folder once.
    writeListFile(crates + QStringLiteral("/A%%B%%C.crate"), QByteArray(400, 'x'));
    writeListFile(crates + QStringLiteral("/A%%B%%D.crate"), QByteArray(0, 'x'));
    // This one is missing from the expected list: the ".crate" ending counts only in lower case.
    writeListFile(crates + QStringLiteral("/Loud.CRATE"), QByteArray(400, 'x'));
    writeListFile(crates + QStringLiteral("/notes.txt"), "x");
    QDir().mkpath(crates + QStringLiteral("/Sub.crate")); // a folder is no crate
    // Not expected below either, so the listing must not go down into real folders; nesting comes
    // from the names alone.
    writeListFile(crates + QStringLiteral("/Sub.crate/Inner.crate"), "x");

    // The trailing slash belongs to the replaced base, so a crate's id shrinks to "~H.crate".
    // Folder ids are built from the name, not from a path, and pass through unchanged.
    const QString c = dir.path() + QStringLiteral("/SubCrates/");
    // A folder comes directly before its contents, and crates and folders without a parent are
    // sorted together by name: A, H, P. The folders always show 0 tracks here, even where the
    // crates in them have some.
    EXPECT_EQ(nodeLines(listSeratoCrates(crates), c), (QStringList {
        "serato_folder_A|A|0|-|F",
        "serato_folder_A%%B|B|0|serato_folder_A|F",
        "~A%%B%%C.crate|C|2|serato_folder_A%%B|P",
        "~A%%B%%D.crate|D|0|serato_folder_A%%B|P",
        "~H.crate|H|0|-|P",
        "serato_folder_P|P|0|-|F",
        "~P%%E.crate|E|1|serato_folder_P|P",
        "~P%%L.crate|L|61|serato_folder_P|P",
    }));
    EXPECT_TRUE(listSeratoCrates(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(VirtualDJListing, ListsScanOrderCountsAndCycles)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray song = "<song path=\"/Music/a.mp3\" artist=\"A\" title=\"T\" />";
    // The same song twice gives a count of 2, so entries are counted and not distinct paths.
    writeListFile(root + QStringLiteral("/MyLists/Warmup.vdjfolder"), "<?xml version=\"1.0\"?><VirtualFolder>" + song + song + "</VirtualFolder>");
    // This list and the broken one after it are absent from the expected nodes: a ".vdjfolder" in
    // which no song is found is left out instead of being shown with 0.
    writeListFile(root + QStringLiteral("/MyLists/Empty.vdjfolder"), "<?xml version=\"1.0\"?><VirtualFolder></VirtualFolder>");
    writeListFile(root + QStringLiteral("/MyLists/Broken.vdjfolder"), "not xml at all");
    // "playlists" in another case is found all the same.
    writeListFile(root + QStringLiteral("/playlists/b.m3u8"), "#EXTM3U\n#EXTINF:1,x\n/Music/a.mp3\n\n #comment\n");
    // Unlike an empty ".vdjfolder", an empty M3U file stays in the listing, and the nodes below
    // expect a count of 1 for it. The count is thus no promise of what a later load returns.
    writeListFile(root + QStringLiteral("/playlists/a.m3u"), "");
    // Left out of the expected nodes because of the upper-case ending, although the case of the
    // folder's own name does not matter.
    writeListFile(root + QStringLiteral("/playlists/Upper.M3U"), "/x.mp3\n");
    writeListFile(root + QStringLiteral("/playlists/Sets/deep.m3u"), "/1.mp3\r\n/2.mp3\r\n");
    QDir().mkpath(root + QStringLiteral("/playlists/Sets/Nothing"));
    // A link back up would recurse for ever.
    ASSERT_EQ(::symlink(QFile::encodeName(root + QStringLiteral("/playlists")).constData(),
                        QFile::encodeName(root + QStringLiteral("/playlists/Sets/loop")).constData()), 0);
    writeListFile(root + QStringLiteral("/History/2026-12-01.m3u"), "/h.mp3\n");
    // Checks the fixture itself where xmllint is installed, so that a count of 2 below cannot rest
    // on XML that a strict parser would refuse. Without the tool the check is skipped and the test
    // goes on.
    for (const char *xml : {"/MyLists/Warmup.vdjfolder"}) {
        if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), root + QString::fromLatin1(xml)}), 0);
    }

    const VirtualDJFolders folders = virtualDJFolders(root);
    ASSERT_TRUE(folders.any());
    const QString r = root;
    // Pins the order of the three sources: MyLists, then playlists, then History. The first two
    // add their contents without a node of their own, while History gets a node that its lists
    // name as their parent. Within playlists the folders come before the files, an empty folder
    // such as "Nothing" is kept, and the link "loop" does not show up.
    EXPECT_EQ(nodeLines(listVirtualDJPlaylists(folders), r + QStringLiteral("/")), (QStringList {
        "~MyLists/Warmup.vdjfolder|Warmup|2|-|P",
        "~playlists/Sets|Sets|0|-|F",
        "~playlists/Sets/Nothing|Nothing|0|~playlists/Sets|F",
        "~playlists/Sets/deep.m3u|deep|2|~playlists/Sets|P",
        "~playlists/a.m3u|a|1|-|P",
        "~playlists/b.m3u8|b|2|-|P",
        "~History|History|0|-|F",
        "~History/2026-12-01.m3u|2026-12-01|1|~History|P",
    }));

    // Only History: its node first, its contents under it.
    QTemporaryDir only;
    writeListFile(only.filePath(QStringLiteral("History/x.m3u")), "/x.mp3\n");
    EXPECT_EQ(nodeLines(listVirtualDJPlaylists(virtualDJFolders(only.path())), only.path() + QStringLiteral("/")),
              (QStringList {"~History|History|0|-|F", "~History/x.m3u|x|1|~History|P"}));
    // The folder given must be the one that holds MyLists, playlists or History. MyLists itself
    // has none of them inside, so nothing is found.
    EXPECT_FALSE(virtualDJFolders(dir.filePath(QStringLiteral("MyLists"))).any());
}

TEST(PlaylistTracks, M3UInfoLinesDatabaseAndEncodings)
{
    VDJDatabase database;
    djsoftware::VDJTrackInfo known;
    known.title = QStringLiteral("DB Title");
    known.artist = QStringLiteral("DB Artist");
    known.genre = QStringLiteral("House");
    known.bpm = 124.5;
    known.key = QStringLiteral("8A");
    known.duration = 301;
    database.insert(QStringLiteral("/Music/known.mp3"), known);
    // Copied before the title is cleared, so this entry keeps the artist, genre, tempo, key and
    // duration of the first. It stands for a database entry that knows the file but not its title.
    djsoftware::VDJTrackInfo untitled = known;
    untitled.title.clear();
    database.insert(QStringLiteral("/Music/untitled.mp3"), untitled);

    const QString text = QStringLiteral(
        "#EXTM3U\r\n"
        "#EXTINF:215,Some Artist - Some Song\r\n"
        "/Music/a.mp3\r\n"
        "#EXTINF:-1,Artist, The - Song\n"
        "\n"
        "#EXTVDJ:<filesize>1</filesize>\n"
        "  /Music/b.mp3  \n"
        "/Music/Artist_-_Song.mp3\n"
        "#EXTINF:,Title only\n"
        "/Music/Name - Track.mp3\n"
        "#EXTINF:300\n"
        "/Music/Plain.wav\n"
        "#EXTINF:1,Info Artist - Info Title\n"
        "/Music/known.mp3\n"
        "#EXTINF:1,Info Artist - Info Title\n"
        "/Music/untitled.mp3\n"
        "C:\\Music\\win.mp3\n");
    // The database is looked up by the path as the list writes it. An info line waits for the next
    // path, across blank lines and other "#" lines, and is used up by it: "Artist, The - Song"
    // reaches b.mp3, while the file after that has to rely on its own name.
    const QList<RekordboxTrack> tracks = readM3UTracks(text, database);
    struct Expected {
        const char *title;
        const char *artist;
        qint64 duration;
    };
    // Row by row: the 215 seconds of an info line are not taken as a duration; only the first
    // comma ends the seconds, so "Artist, The" stays whole; info without " - " or without a comma
    // gives way to the file name; a titled database entry beats the info line, an untitled one
    // leaves it the names but still gives 301 seconds. A backslash does not separate folders, so
    // the Windows path loses only its ending.
    const Expected expected[] = {
        {"Some Song", "Some Artist", 0},
        {"Song", "Artist, The", 0},
        {"Song", "Artist", 0},
        {"Track", "Name", 0},
        {"Plain", "", 0},
        {"DB Title", "DB Artist", 301},
        {"Info Title", "Info Artist", 301},
        {"C:\\Music\\win", "", 0},
    };
    // Stops the test on a wrong count, because the loop below indexes `expected` with the position
    // in `tracks`.
    ASSERT_EQ(tracks.size(), std::size(expected));
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(tracks[i].artist, QString::fromUtf8(expected[i].artist));
        EXPECT_EQ(tracks[i].duration, expected[i].duration);
        EXPECT_EQ(tracks[i].contentId, tracks[i].folderPath);
        EXPECT_TRUE(tracks[i].djSource.isEmpty());
    }
    // The list has two blanks on each side of this path. They must go, since the path is both the
    // content id and the key into the database.
    EXPECT_EQ(tracks[1].contentId, QStringLiteral("/Music/b.mp3"));
    EXPECT_EQ(tracks[5].genre, QStringLiteral("House"));
    EXPECT_EQ(tracks[5].bpm, 124.5);
    EXPECT_EQ(tracks[5].key, QStringLiteral("8A"));
    EXPECT_EQ(tracks[6].genre, QStringLiteral("House")); // an untitled entry still gives the rest
    EXPECT_FALSE(tracks[0].bpm.has_value());
    // The same text read twice gives different ids, so an id cannot tell whether two loads met the
    // same track; the content id can.
    EXPECT_NE(tracks[0].id, readM3UTracks(text, database)[0].id); // new ids on every load

    // A Latin-1 file reads its é; a missing file gives nothing.
    QTemporaryDir dir;
    writeListFile(dir.filePath(QStringLiteral("latin.m3u")), "#EXTINF:1,Ren\xE9 - Caf\xE9\n/x.mp3\n");
    // The second argument is an empty database, so the names can come only from the decoded info
    // line.
    const QList<RekordboxTrack> latin = loadSelectedPlaylistTracks(dir.filePath(QStringLiteral("latin.m3u")), {});
    ASSERT_EQ(latin.size(), 1);
    EXPECT_EQ(latin[0].artist, QStringLiteral("Ren\u00e9"));
    EXPECT_TRUE(loadSelectedPlaylistTracks(dir.filePath(QStringLiteral("none.m3u")), {}).isEmpty());
}

TEST(PlaylistTracks, VirtualDJListEntries)
{
    VDJDatabase database;
    djsoftware::VDJTrackInfo info;
    info.title = QStringLiteral("DB");
    info.artist = QStringLiteral("DBA");
    info.bpm = 100;
    info.duration = 200;
    info.key = QStringLiteral("1A");
    database.insert(QStringLiteral("/Music/in-db.mp3"), info);

    struct Case {
        const char *name;
        djsoftware::VDJFolderSong song;
        const char *title;
        const char *artist;
        std::optional<double> bpm;
        qint64 duration;
    };
    // Builds an entry with no more than the fields that differ between the cases. An empty artist
    // or title stands for a missing attribute, and std::nullopt for a missing tempo.
    auto song = [](const char *path, const char *artist, const char *title, std::optional<double> bpm, double duration) {
        djsoftware::VDJFolderSong s;
        s.path = QString::fromUtf8(path);
        s.artist = QString::fromUtf8(artist);
        s.title = QString::fromUtf8(title);
        s.bpm = bpm;
        s.duration = duration;
        return s;
    };
    // An artist without a title is kept, and the title becomes the full file name with its ending.
    // With neither, both come from the file name. The entry's tempo beats the database's (128 over
    // 100), but for the duration it is the other way round (200 over 5). Seconds are cut, not
    // rounded: 61.9 gives 61. Infinity, NaN and 1e30 must be caught before the conversion to
    // qint64, which is undefined for values that do not fit, and they give 0.
    const Case cases[] = {
        {"artist without title", song("/Music/track01.mp3", "A", "", std::nullopt, 61.9), "track01.mp3", "A", std::nullopt, 61},
        {"from the file name", song("/Music/X_-_Y.mp3", "", "", std::nullopt, 0), "Y", "X", std::nullopt, 0},
        {"entry bpm wins, database duration", song("/Music/in-db.mp3", "", "", 128.0, 5), "DB", "DBA", 128.0, 200},
        {"database bpm", song("/Music/in-db.mp3", "", "", std::nullopt, 5), "DB", "DBA", 100.0, 200},
        {"infinite duration", song("/Music/z.mp3", "Z", "Q", std::nullopt, std::numeric_limits<double>::infinity()), "Q", "Z", std::nullopt, 0},
        {"nan duration", song("/Music/z.mp3", "Z", "Q", std::nullopt, std::nan("")), "Q", "Z", std::nullopt, 0},
        {"huge duration", song("/Music/z.mp3", "Z", "Q", std::nullopt, 1e30), "Q", "Z", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RekordboxTrack t = trackFromFilePath(c.song, database);
        EXPECT_EQ(t.title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(t.bpm, c.bpm);
        EXPECT_EQ(t.duration, c.duration);
        EXPECT_EQ(t.contentId, c.song.path);
    }
}

TEST(UploadForm, MakeTrackInputAndMergeKeys)
{
    RekordboxTrack t = localTrack(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("/m/a.mp3"));
    // A present but empty string, not an absent one. The form drops an empty streaming service yet
    // keeps an empty key, so the two fields must not be handled by one common rule.
    t.streamingService = QString();
    t.key = QString();
    TrackInput in = makeTrackInput(t, QStringLiteral("serato"));
    EXPECT_FALSE(in.genre);
    EXPECT_FALSE(in.duration);
    EXPECT_EQ(in.key, QString()); // an empty key stays empty
    EXPECT_FALSE(in.streamingService);
    EXPECT_EQ(in.source, QStringLiteral("serato"));
    EXPECT_EQ(in.sourceId, QStringLiteral("/m/a.mp3"));
    EXPECT_FALSE(in.rekordboxId);
    // One second is the smallest duration that the form carries; the unset one above must come out
    // as absent rather than as 0.
    t.duration = 1;
    t.genre = QStringLiteral("G");
    t.isrc = QStringLiteral("X");
    in = makeTrackInput(t, QStringLiteral("s"));
    EXPECT_EQ(in.duration, 1);
    EXPECT_EQ(in.genre, QStringLiteral("G"));
    EXPECT_EQ(in.isrc, QStringLiteral("X"));

    // Content id whenever present (even empty), else title "_" artist, unescaped.
    QList<RekordboxTrack> merged;
    // Shared by both calls below. It carries the keys of the first list into the second, which is
    // how a track found in two sources is dropped the second time.
    QSet<QString> seen;
    // "x_y" by "z" and "x" by "y_z" both make the key "x_y_z", so the second is dropped. "a" and
    // "c" share the empty content id, so "c" goes too. In the second list "other" repeats "id1"
    // and is dropped, but "e" without an id makes the key "e_f", which is new because the first
    // "e" went in under "id1". What remains is x_y, a, e, e.
    const QList<RekordboxTrack> first {localTrack("x_y", "z"), localTrack("x", "y_z"), localTrack("a", "b", QString()),
                                       localTrack("c", "d", QString()), localTrack("e", "f", QStringLiteral("id1"))};
    const QList<RekordboxTrack> second {localTrack("other", "title", QStringLiteral("id1")), localTrack("e", "f")};
    mergeTracks(merged, seen, first);
    mergeTracks(merged, seen, second);
    QStringList titles;
    for (const RekordboxTrack &m : merged)
        titles << m.title;
    EXPECT_EQ(titles, (QStringList {"x_y", "a", "e", "e"}));
}

// The tracks an upload under a library name brings into the event: the
// service takes the first library of the name it is sent, trimmed.
TEST(UploadForm, TracksALibraryOfTheNameBringsIntoTheEvent)
{
    // An absent `events` means that the library does not say which events it serves, which is not
    // the same as an empty list; the "names no events" case expects its tracks to be counted.
    const auto library = [](qint64 id, const char *name, qint64 count, std::optional<QStringList> events) {
        DJLibrary made;
        made.id = id;
        made.name = QString::fromUtf8(name);
        made.trackCount = count;
        made.eventIds = std::move(events);
        return made;
    };
    const QList<DJLibrary> libraries {
        library(1, "House", 40, QStringList {"e1"}), library(2, "Techno", 25, QStringList {"e2"}),
        library(3, "Techno", 7, QStringList {"e1"}), library(4, "Caf\u00e9", 3, std::nullopt),
        library(5, "Empty", 0, QStringList {"e2"}),  library(6, "Single", 1, QStringList {"e2"})};
    // The value is the track count of the library found, or 0 if it already serves e1 or does not
    // exist. For "Techno" library 2 decides with its 25 tracks, although library 3 of the same
    // name does serve e1. Names are trimmed before they are compared, but their case counts.
    const struct {
        const char *name;
        const char *libraryName;
        qint64 joining;
    } cases[] = {{"serves the event", "House", 0},     {"first of the name serves another", "Techno", 25},
                 {"trimmed as sent", " Techno\t", 25}, {"names no events", "Caf\u00e9", 3},
                 {"no such library", "Disco", 0},      {"names differ in case", "house", 0},
                 {"an empty library", "Empty", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tracksJoiningTheEvent(libraries, QStringLiteral("e1"), QString::fromUtf8(c.libraryName)), c.joining);
    }
    // The limit is 1000 tracks for an event, so 990 leaves 10. An event already over it has room
    // for 0, never a negative number.
    EXPECT_EQ(remainingRoom(990), 10);
    EXPECT_EQ(remainingRoom(1200), 0);
    EXPECT_FALSE(eventLimitRefusal(10, 990, libraries, QStringLiteral("e1"), QStringLiteral("House")));
    // The library's own tracks use up room too: 975 + 25 is exactly 1000 and passes, while 976 +
    // 25 on the next line is one too many. With no library name, as in the call after that, the
    // whole 1000 is free for the upload.
    EXPECT_FALSE(eventLimitRefusal(975, 0, libraries, QStringLiteral("e1"), QStringLiteral("Techno")));
    EXPECT_TRUE(eventLimitRefusal(976, 0, libraries, QStringLiteral("e1"), QStringLiteral("Techno")));
    EXPECT_FALSE(eventLimitRefusal(1000, 0, libraries, QStringLiteral("e1"), std::nullopt));
    // The message counts the 11 tracks of the upload and names the 10 that would still fit, not
    // the limit itself.
    EXPECT_EQ(eventLimitRefusal(11, 990, {}, QStringLiteral("e1"), std::nullopt),
              localizedCount(QStringLiteral("import_too_many_tracks"), 11).arg(10));
    // A library that brings one track says so too.
    EXPECT_EQ(eventLimitRefusal(10, 990, libraries, QStringLiteral("e1"), QStringLiteral("Single")),
              localizedCount(QStringLiteral("import_too_many_tracks"), 10).arg(9) + u'\n'
                  + localizedCount(QStringLiteral("import_library_brings_tracks"), 1).arg(QStringLiteral("Single")));
}

TEST(SeratoCrateTracks, TagsPathsFifoAndRepeats)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    platform::setHomeDirectoryOverride(home);
    const QString tagged = dir.filePath(QStringLiteral("tagged.mp3"));
    // Without ffmpeg the file does not exist, but its path still goes into the crate. The number
    // of tracks stays the same, and only the checks on this file's tags are skipped.
    const bool haveAudio = runTool(QStringLiteral("ffmpeg"),
                                   {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.2",
                                    "-metadata", "title=Intro", "-metadata", "artist=Tagger", tagged});
    const QString untitled = dir.filePath(QStringLiteral("Only_-_Artist.mp3"));
    const bool haveUntitled = runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono",
                                                                  "-t", "0.2", "-metadata", "artist=Dropped", untitled});
    QString inspected;
    // A second tool reads the tag back, so a wrong title further down points to the reader and not
    // to the fixture. It is optional like ffmpeg.
    if (haveAudio && runTool(QStringLiteral("mutagen-inspect"), {tagged}, &inspected))
        EXPECT_TRUE(inspected.contains(QStringLiteral("Intro"))) << inspected.toStdString();

    const QString fifo = dir.filePath(QStringLiteral("Pipe_-_Line.mp3"));
    // Opening a FIFO for reading waits until something opens it for writing, and nothing does
    // here. A reader that tried to get tags from it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString crate = dir.filePath(QStringLiteral("c.crate"));
    const QString relative = QStringLiteral("Music/Rel - Track.mp3");
    // A process argument cannot hold a zero byte, so the prefix of the relative path is passed as
    // the four characters "\x00". Unlike ffmpeg, python3 is required: without the crate there is
    // nothing to read.
    ASSERT_TRUE(runTool(QStringLiteral("python3"), {QStringLiteral(JUKORA_SOURCE_DIR "/tests/librarysources/make_crate.py"),
                                                    crate, tagged, fifo, untitled, "\\x00" + relative, tagged}));

    const QList<RekordboxTrack> tracks = readSeratoCrate(crate);
    // Cleared before the first check on the result, since ASSERT_EQ returns at once on failure and
    // would otherwise leave the override to later tests.
    platform::setHomeDirectoryOverride(QString());
    ASSERT_EQ(tracks.size(), 5);
    if (haveAudio) {
        EXPECT_EQ(tracks[0].title, QStringLiteral("Intro"));
        EXPECT_EQ(tracks[0].artist, QStringLiteral("Tagger"));
    }
    EXPECT_EQ(tracks[1].title, QStringLiteral("Line")); // a FIFO is not opened
    EXPECT_EQ(tracks[1].artist, QStringLiteral("Pipe"));
    if (haveUntitled) {
        EXPECT_EQ(tracks[2].title, QStringLiteral("Artist")); // the tag's artist is dropped without a title
        EXPECT_EQ(tracks[2].artist, QStringLiteral("Only"));
    }
    EXPECT_EQ(tracks[3].contentId, relative); // control character trimmed
    EXPECT_EQ(tracks[3].folderPath, std::nullopt); // names no file: no path is made up
    EXPECT_EQ(tracks[3].title, QStringLiteral("Track"));
    // The crate lists this file twice and both entries are kept, in the crate's order, with ids of
    // their own. Dropping repeats is left to the merge.
    EXPECT_EQ(tracks[4].contentId, tracks[0].contentId);
    EXPECT_NE(tracks[4].id, tracks[0].id);
    EXPECT_TRUE(readSeratoCrate(dir.filePath(QStringLiteral("missing.crate"))).isEmpty());
    EXPECT_TRUE(readSeratoCrate(fifo).isEmpty()); // not even the crate itself blocks
}

TEST(VolumeRoots, MountTableAndLongestMountPoint)
{
    // The mount point is the fifth field of a line, and a space in it is written as the octal
    // escape \040, which has to be decoded before paths are compared. The last line has too few
    // fields and is skipped without harm to the rest.
    const QStringList points = mountPointsOf("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                             "30 22 8:2 / /media/dj/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                                             "31 22 8:3 / /media/dj/My rw - vfat /dev/sdc1 rw\n"
                                             "short line\n");
    EXPECT_EQ(points, (QStringList {"/", "/media/dj/My Disk", "/media/dj/My"}));
    // The longest mount point that ends at a folder boundary wins. "/media/dj/My Disk/_Serato_"
    // also begins with "/media/dj/My", but a blank follows there and not a slash, so that volume
    // is no candidate. "/" is the fallback, and a path equal to a mount point is its own root.
    const struct {
        const char *path;
        const char *root;
    } cases[] = {
        {"/home/dj/Music/_Serato_", "/"},
        {"/media/dj/My Disk/_Serato_", "/media/dj/My Disk"},
        {"/media/dj/My Disk", "/media/dj/My Disk"},
        {"/media/dj/Mystery/_Serato_", "/"}, // a name that only begins like a mount point
        {"/media/dj/My/_Serato_", "/media/dj/My"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(volumeRootOf(QString::fromUtf8(c.path), points), QString::fromUtf8(c.root)) << c.path;
}

// A DJ's crate as Serato keeps it: the files' paths relative to the root of
// the volume holding "_Serato_", numbered files with tags that name them.
class SeratoEvening : public ::testing::Test {
protected:
    // Both overrides outlive a single test. Clearing them here works even after a fatal assertion
    // in the test body, so the next test sees the real mounts and home folder.
    void TearDown() override
    {
        setMountTableOverride(std::nullopt);
        platform::setHomeDirectoryOverride(QString());
    }

    // Twelve tagged files "NN Artist - Title.mp3" in `folder`; their paths
    // as the crate lists them, relative to `volume`.
    QStringList writeGig(const QString &volume, const QString &folder, bool tagged = true)
    {
        QStringList listed;
        // Twelve files take the numbering past 09, where the leading zero ends, and the artist
        // changes exactly there. A reader that drops only zero-padded numbers would leave "10 Guns
        // N' Roses" as an artist.
        for (int i = 1; i <= 12; ++i) {
            const QString artist = i < 10 ? QStringLiteral("New Order") : QStringLiteral("Guns N' Roses");
            const QString name
                = QStringLiteral("%1 %2 - Song %3.mp3").arg(i, 2, 10, QLatin1Char('0')).arg(artist).arg(i);
            const QString file = folder + u'/' + name;
            // With `tagged` false the names are empty and addId3Tags adds nothing, which leaves
            // the file name as the only source. EXPECT_TRUE is used because an assertion that
            // returns is not possible in a function with a result.
            EXPECT_TRUE(test::writeTaggedMp3(
                file, 1, {tagged ? QStringLiteral("Song %1").arg(i) : QString(), tagged ? artist : QString(), {}, {}}));
            // Cuts off the volume and its slash. "/" is itself the slash, so one character goes;
            // for "/media/usb" it is 10 + 1. `folder` must lie below `volume`, or the listed path
            // is meaningless.
            listed << file.mid(volume == u"/" ? 1 : volume.size() + 1);
        }
        return listed;
    }

    QTemporaryDir m_dir;
};

TEST_F(SeratoEvening, HomeOnTheRootVolumeTakesTheTagsFromTheListedFiles)
{
    // Links in the temporary folder's path are resolved first, so that the paths the reader builds
    // can be compared as text with those built here.
    const QString base = QFileInfo(m_dir.path()).canonicalFilePath();
    const QString home = base + QStringLiteral("/home");
    platform::setHomeDirectoryOverride(home);
    // With "/" as the only mount, the crate's volume is the root although the crate lies in the
    // home folder. Listed paths therefore start with the home folder's own path and must not be
    // joined to it again.
    setMountTableOverride(QByteArray("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"));
    const QStringList listed = writeGig(QStringLiteral("/"), home + QStringLiteral("/Music/Gig"));
    const QString crate = home + QStringLiteral("/Music/_Serato_/SubCrates/Gig.crate");
    ASSERT_TRUE(
        test::writeBytes(crate, seratoCrate(listed + QStringList {QStringLiteral("gone/Nobody - Nothing.mp3")})));

    const QList<RekordboxTrack> tracks = readSeratoCrate(crate);
    ASSERT_EQ(tracks.size(), 13);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].contentId, listed[i]);
        EXPECT_EQ(tracks[i].folderPath, u'/' + listed[i]); // the root's, not the home folder's
        // The index starts at 0 and the file numbers at 1, so i < 9 covers the files 01 to 09, the
        // same split as in writeGig.
        EXPECT_EQ(tracks[i].artist, i < 9 ? QStringLiteral("New Order") : QStringLiteral("Guns N' Roses"));
        EXPECT_EQ(tracks[i].title, QStringLiteral("Song %1").arg(i + 1));
        // One second asks for 32000 / 8 / 104 + 1 = 39 frames. At 1152 samples each and 44.1 kHz
        // they last about 1.02 seconds, which reads as 1.
        EXPECT_EQ(tracks[i].duration, 1);
    }
    // A path that names no file says so: no folder path, names from the file name.
    EXPECT_EQ(tracks[12].folderPath, std::nullopt);
    EXPECT_EQ(tracks[12].artist, QStringLiteral("Nobody"));
    // Matching keeps the crate's own form and reads the same files' tags.
    const QList<RekordboxTrack> matched = parseCrateTracks(crate);
    ASSERT_EQ(matched.size(), 13);
    // parseCrateTracks leaves the folder path as the crate lists it, where readSeratoCrate above
    // gives the absolute one. The two forms cannot be compared directly, but the tags must agree.
    EXPECT_EQ(matched[10].folderPath, listed[10]);
    EXPECT_EQ(matched[10].artist, QStringLiteral("Guns N' Roses"));
}

TEST_F(SeratoEvening, ACrateOnAnotherVolumeResolvesAgainstItsMountPoint)
{
    const QString base = QFileInfo(m_dir.path()).canonicalFilePath();
    // The blank in the name matters: the mount table below writes it as \040, and the volume is
    // found only if that is decoded.
    const QString volume = base + QStringLiteral("/media/USB Stick");
    setMountTableOverride(QByteArray("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 22 8:2 / ")
                          + QFile::encodeName(volume).replace(" ", "\\040") + " rw - vfat /dev/sdb1 rw\n");
    const QStringList listed = writeGig(volume, volume + QStringLiteral("/Music/Gig"));
    const QString crate = volume + QStringLiteral("/_Serato_/SubCrates/Gig.crate");
    ASSERT_TRUE(test::writeBytes(crate, seratoCrate(listed)));
    EXPECT_EQ(resolveCratePath(listed[0], QFileInfo(crate).absolutePath(), systemMountPoints()),
              volume + u'/' + listed[0]);
    EXPECT_EQ(
        resolveCratePath(QStringLiteral("Music/Gig/none.mp3"), QFileInfo(crate).absolutePath(), systemMountPoints()),
        std::nullopt);
    // Not on the crate's volume but below "/" (a home folder on a volume of its own).
    const QString rootFile = volume + u'/' + listed[1];
    // Without its slash the path is tried below the volume first, where no such file exists, and
    // only then below "/". The order matters, because a file on the crate's own volume has to win.
    EXPECT_EQ(resolveCratePath(rootFile.mid(1), QFileInfo(crate).absolutePath(), systemMountPoints()), rootFile);

    const QList<RekordboxTrack> tracks = readAllSeratoCrates({crate});
    ASSERT_EQ(tracks.size(), 12);
    EXPECT_EQ(tracks[11].folderPath, volume + u'/' + listed[11]);
    EXPECT_EQ(tracks[11].artist, QStringLiteral("Guns N' Roses"));
}

TEST(TrackFileNames, ANumberedFolderLosesEveryTracksNumber)
{
    // Untagged files: "10 Guns N' Roses" beside "09 New Order" is track 10,
    // while "50 Cent" in a folder that numbers nothing stays the artist.
    QStringList gig;
    // Each number stands both in front of the artist and inside the name, so the expected "Band
    // 08" shows that just the leading one is removed. The "100" added afterwards checks that three
    // digits go as well.
    for (int i = 8; i <= 12; ++i)
        gig << QStringLiteral("/nowhere/Gig/%1 Band %1 - Song.mp3").arg(i, 2, 10, QLatin1Char('0'));
    gig << QStringLiteral("/nowhere/Gig/100 Band 100 - Song.mp3");
    // Only one of these three names has a number with a leading zero, so the folder does not count
    // as numbered. "50 Cent" and "3 Doors Down" keep their numbers, while "01 Intro" still loses
    // its own, because the zero is enough for that one name.
    const QStringList loose {QStringLiteral("/nowhere/Mix/50 Cent - In Da Club.mp3"),
                             QStringLiteral("/nowhere/Mix/3 Doors Down - Kryptonite.mp3"),
                             QStringLiteral("/nowhere/Mix/01 Intro - Drums.mp3")};
    // Both folders go in as one list, so the decision has to be made for each folder and not for
    // the list as a whole.
    const QList<RekordboxTrack> tracks = tracksOfListedPaths(gig + loose, ListedFolderPath::asListed);
    QStringList artists;
    for (const RekordboxTrack &track : tracks)
        artists << track.artist;
    EXPECT_EQ(artists, (QStringList {"Band 08", "Band 09", "Band 10", "Band 11", "Band 12", "Band 100", "50 Cent",
                                     "3 Doors Down", "Intro"}));
    EXPECT_EQ(numberedFolders(gig + loose), QSet<QString> {QStringLiteral("/nowhere/Gig")});
    // Half numbered is not more than half; it takes two numbers with a leading zero.
    EXPECT_TRUE(numberedFolders({"/m/01 A - B.mp3", "/m/02 A - B.mp3", "/m/C - D.mp3", "/m/E - F.mp3"}).isEmpty());
    // Both names are numbered here, which is more than half, but only "01" has a leading zero and
    // two are needed.
    EXPECT_TRUE(numberedFolders({"/m/01 A - B.mp3", "/m/11 C - D.mp3"}).isEmpty());
    // Three of four names are numbered, and two of those begin with a zero. "02_C_-_D" has to
    // count for that, so "_" is accepted after the number like a blank.
    EXPECT_EQ(numberedFolders({"/m/01 A - B.mp3", "/m/02_C_-_D.mp3", "/m/11 E - F.mp3", "/m/G - H.mp3"}),
              QSet<QString> {"/m"});
    // One digit numbers as well; a blank or "_" without digits does not.
    EXPECT_EQ(numberedFolders({"/n/01 A - B.mp3", "/n/02 C - D.mp3", "/n/3 E - F.mp3", "/n/4 G - H.mp3", "/n/X - Y.mp3",
                               "/n/Z - W.mp3"}),
              QSet<QString> {"/n"});
    // The same shape as the case before, with a bare blank and a bare "_" in place of the digits.
    // Only two of six names are numbered, so the result is empty.
    EXPECT_TRUE(numberedFolders({"/b/01 A - B.mp3", "/b/02 C - D.mp3", "/b/ E - F.mp3", "/b/_G - H.mp3", "/b/X - Y.mp3",
                                 "/b/Z - W.mp3"})
                    .isEmpty());
    // A name listed again counts once.
    EXPECT_TRUE(numberedFolders({"/m/01 A - B.mp3", "/m/02 C - D.mp3", "/m/E.mp3", "/m/F.mp3", "/m/01 A - B.mp3",
                                 "/m/01 A - B.mp3"})
                    .isEmpty());
}

TEST(PlaylistTracks, FilesTagsWinOverInfoLinesAndFileNames)
{
    QTemporaryDir dir;
    const QString killers = dir.filePath(QStringLiteral("01 - The Killers - Mr. Brightside.mp3"));
    ASSERT_TRUE(jukora::test::writeTaggedMp3(killers, 4, {QStringLiteral("Mr. Brightside"), QStringLiteral("The Killers"),
                                                          QStringLiteral("148"), QStringLiteral("1A")}));
    const QString untagged = dir.filePath(QStringLiteral("02 - Daft Punk - One More Time.mp3"));
    ASSERT_TRUE(jukora::test::writeBytes(untagged, jukora::test::silentMp3Frames(2)));

    VDJDatabase database;
    djsoftware::VDJTrackInfo known;
    known.title = QStringLiteral("DB Title");
    known.artist = QStringLiteral("DB Artist");
    known.bpm = 120;
    // Used only by the direct readM3UTracks call further down. The lists loaded before and after
    // it get an empty database, so the tags have to speak for themselves there.
    database.insert(killers, known);

    // A relative line is read in the list's folder and stays as written.
    writeListFile(dir.filePath(QStringLiteral("set.m3u")), QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:222,01 - The Killers - Mr. Brightside\n"
        "01 - The Killers - Mr. Brightside.mp3\n"
        "#EXTINF:1,Wrong - Info\n"
        "%1\n"
        "%2\n"
        "#EXTINF:1,07 - Some Artist - Song\n"
        "/nowhere/x.mp3\n").arg(killers, untagged).toUtf8());
    const QList<RekordboxTrack> tracks = loadSelectedPlaylistTracks(dir.filePath(QStringLiteral("set.m3u")), {});
    struct Expected {
        const char *title;
        const char *artist;
        qint64 duration;
        std::optional<double> bpm;
        const char *key;
    };
    // The first two rows are the same file, listed once by a relative and once by an absolute
    // path. Its tags beat the info line "Wrong - Info", and its real 4 seconds beat the 222 of the
    // other. "Wrong - Info" is used up by that path, so the untagged file after it is named by its
    // file name and loses the "02".
    const Expected expected[] = {
        {"Mr. Brightside", "The Killers", 4, 148.0, "1A"},
        {"Mr. Brightside", "The Killers", 4, 148.0, "1A"},
        {"One More Time", "Daft Punk", 2, std::nullopt, ""}, // no tags: the name, the file's duration
        {"Song", "Some Artist", 0, std::nullopt, ""},       // no file: the info line, its number dropped
    };
    ASSERT_EQ(tracks.size(), std::size(expected));
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(tracks[i].artist, QString::fromUtf8(expected[i].artist));
        EXPECT_EQ(tracks[i].duration, expected[i].duration);
        EXPECT_EQ(tracks[i].bpm, expected[i].bpm);
        EXPECT_EQ(tracks[i].key.value_or(QString()), QString::fromUtf8(expected[i].key));
    }
    EXPECT_EQ(tracks[0].contentId, QStringLiteral("01 - The Killers - Mr. Brightside.mp3"));

    // The upload form carries what the file said.
    const TrackInput input = makeTrackInput(tracks[0], QStringLiteral("virtualdj"));
    EXPECT_EQ(input.title, QStringLiteral("Mr. Brightside"));
    EXPECT_EQ(input.artist, QStringLiteral("The Killers"));
    EXPECT_EQ(input.duration, 4);
    EXPECT_EQ(input.bpm, 148.0);
    EXPECT_EQ(input.key, QStringLiteral("1A"));

    // The VirtualDJ database still comes first; its entries are not read.
    const QList<RekordboxTrack> listed = readM3UTracks(killers + QStringLiteral("\n"), database);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].title, QStringLiteral("DB Title"));
    EXPECT_EQ(listed[0].bpm, 120.0);
    // The entry above sets no duration, and the file's 4 seconds do not fill the gap: once a
    // titled entry is found, the file is left unread.
    EXPECT_EQ(listed[0].duration, 0);

    // ".vdjfolder" entries: the list's own names, else the tags; an artist
    // without a title takes the tag's title.
    writeListFile(dir.filePath(QStringLiteral("MyLists/l.vdjfolder")), QStringLiteral(
        "<?xml version=\"1.0\"?><VirtualFolder>"
        "<song path=\"%1\" />"
        "<song path=\"%1\" artist=\"Someone\" />"
        "<song path=\"%1\" artist=\"Listed\" title=\"Name\" bpm=\"90\" />"
        "<song path=\"%2\" />"
        "</VirtualFolder>").arg(killers.toHtmlEscaped(), untagged.toHtmlEscaped()).toUtf8());
    const QList<RekordboxTrack> songs = loadSelectedPlaylistTracks(dir.filePath(QStringLiteral("MyLists/l.vdjfolder")), {});
    ASSERT_EQ(songs.size(), 4);
    EXPECT_EQ((TrackNameParts {songs[0].title, songs[0].artist}), (TrackNameParts {"Mr. Brightside", "The Killers"}));
    EXPECT_EQ(songs[0].bpm, 148.0);
    // Here the file can be read, so its tag supplies the missing title. The earlier test with no
    // such file expects the plain file name in that place.
    EXPECT_EQ((TrackNameParts {songs[1].title, songs[1].artist}), (TrackNameParts {"Mr. Brightside", "Someone"}));
    EXPECT_EQ((TrackNameParts {songs[2].title, songs[2].artist}), (TrackNameParts {"Name", "Listed"}));
    // The entry's 90 wins over the 148 in the tag, while the first song, which has no tempo of its
    // own, takes the tag's.
    EXPECT_EQ(songs[2].bpm, 90.0);
    EXPECT_EQ((TrackNameParts {songs[3].title, songs[3].artist}), (TrackNameParts {"One More Time", "Daft Punk"}));
    EXPECT_EQ(songs[3].duration, 2);
}

TEST(FileNames, ImportAndMatchingReadEveryExtensionAlike)
{
    // An untagged (here: absent) file is named by its file name the same way
    // whichever reader meets it: the import's crate, list line and VirtualDJ
    // entry, and the matching's crate. Every audio extension goes, in any case.
    const char *const extensions[] = {".mp3", ".wav", ".flac", ".aiff", ".aif", ".m4a", ".ogg", ".opus",
                                      ".MP3", ".Opus", ".M4A"};
    QTemporaryDir dir;
    for (const char *extension : extensions) {
        SCOPED_TRACE(extension);
        const QString path = QStringLiteral("/nowhere/Artist - Song") + QString::fromLatin1(extension);
        // One crate path serves all rounds. Opening it for writing empties it first, so each round
        // reads only its own single entry.
        const QString crate = dir.filePath(QStringLiteral("one.crate"));
        writeListFile(crate, djsoftware::SeratoBridge::crateBytes({path}));
        djsoftware::VDJFolderSong song;
        song.path = path;
        // The position in this list is the number a failure reports: 0 for the imported crate, 1
        // for the matching's crate, 2 for the M3U line and 3 for the VirtualDJ entry. A new reader
        // belongs at the end, so that these numbers keep their meaning.
        const QList<QList<RekordboxTrack>> read {
            readSeratoCrate(crate),
            parseCrateTracks(crate),
            readM3UTracks(path + u'\n', {}),
            {trackFromFilePath(song, {})},
        };
        for (qsizetype reader = 0; reader < read.size(); ++reader) {
            SCOPED_TRACE(reader);
            // Has to stop the test, since the next lines read element 0 and a reader that returned
            // nothing has none.
            ASSERT_EQ(read[reader].size(), 1);
            EXPECT_EQ(read[reader][0].title, QStringLiteral("Song"));
            EXPECT_EQ(read[reader][0].artist, QStringLiteral("Artist"));
        }
    }
}
