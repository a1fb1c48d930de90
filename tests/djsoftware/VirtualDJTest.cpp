// VirtualDJ's database and list files, the order file, and the bridge's
// network control against a fake VirtualDJ on a loopback port.

#include "DJTestSupport.h"
#include "FakeHttpServer.h"

#include "djsoftware/VirtualDJBridge.h"
#include "djsoftware/VirtualDJFiles.h"
#include "platform/Log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;
using jukora::test::FakeHttpServer;

namespace {

// QCoro::waitFor runs a local event loop until the coroutine ends, so replies and timers of this
// thread are still delivered while the test waits. The task is moved because a QCoro task cannot
// be copied.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The bridge takes a bare port, while the fake server gives a whole base URL.
int portOf(const FakeHttpServer &server)
{
    return QUrl(server.baseUrl()).port();
}

// A song with its path set and the rest left at the defaults. Comparing a song that was read with
// this one therefore also checks that it carries no title, tempo or length.
VDJFolderSong song(const QString &path)
{
    VDJFolderSong s;
    s.path = path;
    return s;
}

} // namespace

TEST(VirtualDJDatabase, ReadsSongsInOnePass)
{
    // One case per song: complete, without a path, with numbers that do not parse, the same path
    // twice, and a document that ends in the middle of a tag. The broken ones must not cost the
    // songs around them.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<VirtualDJ_Database Version="2023">
 <Song FilePath="/m/a.mp3" FileSize="1">
  <Tags Author="A" Title="Alpha" Genre="House" Bpm="128" Key="8A" />
  <Infos SongLength="245.9" />
 </Song>
 <Song><Tags Author="lost" /></Song>
 <Song FilePath="/m/b.mp3">
  <Tags Bpm="120 " />
  <Infos SongLength="nan" />
 </Song>
 <Song FilePath="/m/c.mp3"><Tags Title="first" /></Song>
 <Song FilePath="/m/c.mp3"><Tags Title="second" Bpm="0x10" /><Tags /></Song>
 <Song FilePath="/m/d.mp3"><Tags Title="cut" )";
    const QHash<QString, VDJTrackInfo> db = vdjfiles::parseDatabase(xml);
    EXPECT_EQ(db.size(), 3); // the song without a path and the one cut off are not stored
    const VDJTrackInfo a = db.value(QStringLiteral("/m/a.mp3"));
    // The length is cut to whole seconds, not rounded: 245.9 gives 245.
    EXPECT_EQ(a, (VDJTrackInfo {"A", "Alpha", "House", 128.0, "8A", 245}));
    // The trailing space makes "120 " no number, and the tempo then stays unset instead of
    // becoming 0. The length has no unset state here, so "nan" ends as 0.
    EXPECT_EQ(db.value(QStringLiteral("/m/b.mp3")).bpm, std::nullopt);
    EXPECT_EQ(db.value(QStringLiteral("/m/b.mp3")).duration, 0);
    // The later song of a path wins; a bare Tags empties the texts, keeps the tempo.
    const VDJTrackInfo c = db.value(QStringLiteral("/m/c.mp3"));
    EXPECT_EQ(c.title, QString());
    // The second song's tempo is read as hexadecimal, 0x10 = 16. The empty Tags after it has no
    // Bpm and leaves that value standing, while the title "second" is gone.
    EXPECT_EQ(c.bpm, 16.0);

    QTemporaryDir dir;
    // A folder without a database.xml gives an empty result, not a failure.
    EXPECT_TRUE(vdjfiles::loadDatabase(dir.path()).isEmpty());
    writeBytes(dir.filePath(QStringLiteral("database.xml")), xml);
    EXPECT_EQ(vdjfiles::loadDatabase(dir.path()), db);

    // In file order, a repeated path at its first place with its last values.
    const QList<VDJDatabaseEntry> ordered = vdjfiles::loadDatabaseInOrder(dir.path());
    // A hash has no order of its own, so the order is checked on the list and the values against
    // the hash. The path c.mp3 occurs twice in the XML but must appear once, in third place.
    QStringList paths;
    for (const VDJDatabaseEntry &entry : ordered) {
        paths.append(entry.filePath);
        EXPECT_EQ(entry.info, db.value(entry.filePath)) << qPrintable(entry.filePath);
    }
    EXPECT_EQ(paths, (QStringList {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
}

TEST(VirtualDJLists, WriterGoldenAndReadBack)
{
    VDJFolderSong first = song(QStringLiteral("/Music/A & B.mp3"));
    first.title = QStringLiteral("X");
    first.bpm = 128;
    first.duration = 245;
    VDJFolderSong second = song(QStringLiteral("/Music/c.mp3"));
    second.artist = QStringLiteral("Rock'n <Roll>");
    // Zero is a tempo that was set: it is written as 0.000, whereas the length, left unset on this
    // song, gets no attribute at all.
    second.bpm = 0;
    second.key = QStringLiteral("8A");
    const QByteArray text = vdjfiles::folderText({first, second});
    // The exact bytes count: the order of the attributes, three decimals for the tempo, one for
    // the length, and idx counted from 0. The apostrophe stays as it is because the values stand
    // in double quotation marks.
    EXPECT_EQ(text, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualFolder noDuplicates=\"yes\">\n"
                               "\t<song path=\"/Music/A &amp; B.mp3\" title=\"X\" bpm=\"128.000\" songlength=\"245.0\" idx=\"0\" />\n"
                               "\t<song path=\"/Music/c.mp3\" artist=\"Rock'n &lt;Roll&gt;\" bpm=\"0.000\" key=\"8A\" idx=\"1\" />\n"
                               "</VirtualFolder>\n"));
    // The bare frame with its line breaks: 39 bytes of declaration, 35 for the opening tag and 17
    // for the closing one.
    EXPECT_EQ(vdjfiles::folderText({}).size(), 91);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.vdjfolder"));
    // Control characters: C0 ones that XML forbids are dropped, tab and line
    // breaks survive as character references.
    VDJFolderSong odd = song(QStringLiteral("/Music/odd.mp3"));
    // The literal is split before the d because a hexadecimal escape takes every hex digit that
    // follows, and \x1Fd would be read as one character.
    odd.title = QStringLiteral("a\tb\nc\x01\x1F" "d");
    // Five entries go in and three come back. The list reference has its extension in capitals, so
    // the case of the extension must not matter.
    ASSERT_TRUE(vdjfiles::writeFolder({first, second, odd, song(QStringLiteral("/x/Other.VDJFOLDER")), song(QStringLiteral("/x/order"))}, path));
    EXPECT_TRUE(wellFormedXml(path));
    const QList<VDJFolderSong> back = vdjfiles::readFolder(path);
    ASSERT_EQ(back.size(), 3); // the list and order references are not tracks
    // Whole songs are compared, so fields left out of the file must come back unset and the tempo
    // of 0 must come back as 0.
    EXPECT_EQ(back.at(0), first);
    EXPECT_EQ(back.at(1), second);
    EXPECT_EQ(back.at(2).title, QStringLiteral("a\tb\ncd"));

    // Document order, whatever idx says.
    EXPECT_EQ(vdjfiles::parseFolder(R"(<VirtualFolder><song path="b" idx="1"/><song path="a" idx="0"/><song idx="2"/></VirtualFolder>)").size(), 2);
    // The input breaks off inside the second song. The finished song before the break is still
    // returned.
    EXPECT_EQ(vdjfiles::parseFolder(R"(<VirtualFolder><song path="b" idx="1"/><song path="a")").first().path, QStringLiteral("b"));
}

TEST(VirtualDJLists, OrderFileAndPlaylistOperations)
{
    QTemporaryDir dir;
    // Nothing listens on port 1, so the list operations below must get by with the files under the
    // base path.
    VirtualDJBridge bridge(1);
    bridge.setCustomBasePath(dir.path());
    // Two lists are there before the first one is created. Neither may turn up in the new order
    // file, which names the created list alone.
    writeBytes(dir.filePath(QStringLiteral("MyLists/b.vdjfolder")), vdjfiles::folderText({}));
    writeBytes(dir.filePath(QStringLiteral("MyLists/x.m3u")), "#EXTM3U\n");

    // The slash would otherwise split the name into a folder and a file, so it becomes an
    // underscore. The name also gets the prefix "Jukora ".
    const QString list = *runTask(bridge.createPlaylist(QStringLiteral("Sommer/Fest")));
    EXPECT_EQ(list, dir.filePath(QStringLiteral("MyLists/Jukora Sommer_Fest.vdjfolder")));
    EXPECT_EQ(readBytes(list).size(), 91);
    EXPECT_TRUE(wellFormedXml(list));
    // Without an order file one is made with the new list, as the export makes it.
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("MyLists/order"))), QByteArray("Jukora Sommer_Fest.vdjfolder"));

    VDJFolderSong known = song(QStringLiteral("/m/a.mp3"));
    known.title = QStringLiteral("Known");
    known.bpm = 124;
    // The list is filled first, so that a second creation which wrote an empty list would show as
    // a loss of these two songs.
    ASSERT_TRUE(vdjfiles::writeFolder({known, song(QStringLiteral("/m/b.mp3"))}, list));
    // Creating it again changes nothing.
    EXPECT_EQ(*runTask(bridge.createPlaylist(QStringLiteral("Sommer/Fest"))), list);
    EXPECT_EQ(vdjfiles::readFolder(list).size(), 2);

    // The given paths are the whole new order. One that the list did not hold, new.mp3, is taken
    // in with its path alone.
    ASSERT_TRUE(runTask(bridge.reorderPlaylist({"/m/b.mp3", "/m/new.mp3", "/m/a.mp3"}, list)));
    QList<VDJFolderSong> songs = vdjfiles::readFolder(list);
    ASSERT_EQ(songs.size(), 3);
    EXPECT_EQ(songs.at(1), song(QStringLiteral("/m/new.mp3")));
    EXPECT_EQ(songs.at(2), known); // kept what the file said
    // The path is already in the list at the third place, so adding it at 0 moves it and the count
    // stays at 3.
    ASSERT_TRUE(runTask(bridge.addTrack(QStringLiteral("/m/a.mp3"), list, 0)));
    songs = vdjfiles::readFolder(list);
    EXPECT_EQ(songs.first(), song(QStringLiteral("/m/a.mp3"))); // moved, only its path left
    EXPECT_EQ(songs.size(), 3);
    ASSERT_TRUE(runTask(bridge.removeTrack(QStringLiteral("/m/new.mp3"), list)));
    EXPECT_EQ(vdjfiles::readFolder(list).size(), 2);
    EXPECT_TRUE(wellFormedXml(list));
    EXPECT_TRUE(wellFormedXml(dir.filePath(QStringLiteral("MyLists/b.vdjfolder"))));
}

TEST(VirtualDJControl, NowPlayingAndQueries)
{
    FakeHttpServer vdj;
    VirtualDJBridge bridge(portOf(vdj));
    // The title is white space and counts as empty once trimmed. Without a title nothing is
    // playing, even though an artist is reported.
    vdj.reply("GET", "/query?script=deck%20master%20get_title", {200, " \n", "text/plain"});
    vdj.reply("GET", "/query?script=deck%20master%20get_artist", {200, "Artist", "text/plain"});
    EXPECT_EQ(*runTask(bridge.getCurrentlyPlaying()), std::nullopt);

    // An error page still counts by its body.
    vdj.reply("GET", "/query?script=deck%20master%20get_title", {500, "Oops", "text/plain"});
    const auto playing = *runTask(bridge.getCurrentlyPlaying());
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->title, QStringLiteral("Oops"));
    EXPECT_EQ(playing->artist, QStringLiteral("Artist"));

    VirtualDJBridge closed(1); // nothing listens there
    // A refused connection is an error, unlike the answer above, which succeeds and holds no
    // track.
    const auto refused = runTask(closed.getCurrentlyPlaying());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), DJBridgeError::Kind::networkError);
}

TEST(VirtualDJControl, LoadingADeck)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp3"));
    writeBytes(file, "x");
    QFile::link(file, dir.filePath(QStringLiteral("link.mp3")));

    FakeHttpServer vdj;
    VirtualDJBridge bridge(portOf(vdj));
    log::Capture log;

    // Both deck numbers are turned away before a request is sent, hence the empty request list.
    for (int deck : {0, 5})
        EXPECT_FALSE(runTask(bridge.loadTrack(file, deck)));
    EXPECT_TRUE(vdj.requests().isEmpty());

    // The line break after true must not matter; the log line checked below shows the trimmed
    // body.
    vdj.reply("POST", "/execute", {200, "true\n", "text/plain"});
    EXPECT_TRUE(runTask(bridge.loadTrack(dir.filePath(QStringLiteral("link.mp3")), 2)));
    ASSERT_EQ(vdj.requests().size(), 1);
    // The link is resolved before the path goes into the script.
    EXPECT_EQ(vdj.requests().first().body, QStringLiteral("deck 2 load \"%1\"").arg(file).toUtf8());
    EXPECT_EQ(vdj.requests().first().header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    EXPECT_TRUE(log.contains(QStringLiteral("[VDJBridge] executeVDJ HTTP 200, body: 'true'")));

    // Status 200 is not enough: the body false makes the load fail.
    vdj.reply("POST", "/execute", {200, "false", "text/plain"});
    EXPECT_FALSE(runTask(bridge.loadTrack(file, 1)));

    // Refused, but the deck already holds a file of that name.
    vdj.reply("POST", "/execute", {400, "", "text/plain"});
    // The fallback compares file names, not folders: /Other/a.mp3 counts as the wanted a.mp3,
    // while /Other/b.mp3 further down does not.
    vdj.reply("GET", "/query?script=deck%201%20get%20filepath", {200, "/Other/a.mp3", "text/plain"});
    EXPECT_TRUE(runTask(bridge.loadTrack(file, 1)));
    EXPECT_TRUE(log.contains(QStringLiteral("[VDJBridge] Track already on deck 1, treating as success")));
    vdj.reply("GET", "/query?script=deck%201%20get%20filepath", {200, "/Other/b.mp3", "text/plain"});
    EXPECT_FALSE(runTask(bridge.loadTrack(file, 1)));

    // A double quotation mark would end the path and run the rest as script.
    vdj.clear();
    // The requests of the loads above were cleared first, so the empty list below shows that this
    // load sent nothing.
    EXPECT_FALSE(runTask(bridge.loadTrack(QStringLiteral("/m/a\" & deck 1 eject & \".mp3"), 1)));
    EXPECT_TRUE(vdj.requests().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[VDJBridge] refused to load a path with a double quotation mark: /m/a\" & deck 1 eject & \".mp3")));

    VirtualDJBridge closed(1);
    EXPECT_FALSE(runTask(closed.loadTrack(file, 1)));
}
