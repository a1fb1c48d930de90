/*
 * The tests drive ITunesLibraryService the way the application would: connect to an export file,
 * then ask for playlists and songs. Some use the Library.xml fixture, others write small exports
 * into a temporary folder and change, replace or remove them between connects. The local connect()
 * helper runs the service's coroutine to its end and hands back an error or nothing, so a false
 * result means success. Where a test has to tell a real read from a skipped one, it captures the
 * log, because a read leaves a line there and a skipped one does not.
 */
#include "SpotifyTestSupport.h"

#include "matching/ITunesLibraryService.h"
#include "model/AppSettings.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <utility>
#include <QThreadPool>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace jukora;
using namespace jukora::matching;
using namespace jukora::matching::test;

namespace {

// The macro has to expand to a string literal, because it is joined to the file name at compile
// time.
QString fixture()
{
    return QStringLiteral(JUKORA_MATCHING_FIXTURES "/Library.xml");
}

// Blocks until the connect has finished, so the caller can query the service on the next line. An
// empty optional means the library is open, which is why successful calls are checked with
// ASSERT_FALSE.
std::optional<ITunesLibraryError> connect(ITunesLibraryService &service, const QString &path)
{
    return run(service.connect(path));
}

} // namespace

TEST(ITunesLibrary, ReadsPlaylistsAndSongs)
{
    ITunesLibraryService service;
    // Before the first connect the queries answer with empty lists; a caller need not check
    // isConnected() first.
    EXPECT_TRUE(service.playlists().isEmpty());
    EXPECT_TRUE(service.tracks(QStringLiteral("__ALL__")).isEmpty());
    // The capture has to exist before the connect, or the line checked below would be missed.
    jukora::log::Capture log;
    ASSERT_FALSE(connect(service, fixture()));
    // The five items are more than the songs: the whole library below returns three of them.
    EXPECT_TRUE(log.contains(QStringLiteral("[iTunes] Library verbunden — 5 Items, 5 Playlists")));

    const QList<AppleMusicPlaylistInfo> playlists = service.playlists();
    ASSERT_EQ(playlists.size(), 5);
    // The counts are those the service reports for the playlists themselves, not the number of
    // songs it can deliver. Playlist 161 reports 4 here, yet its song list further down has 2.
    const struct {
        const char *id;
        const char *name;
        qint64 count;
        AppleMusicPlaylistKind kind;
    } expected[] = {
        {"1", "Library", 5, AppleMusicPlaylistKind::system},
        {"2", "Music", 2, AppleMusicPlaylistKind::system},
        {"160", "Gigs", 0, AppleMusicPlaylistKind::folder},
        {"161", "Warm-up \"Set\"", 4, AppleMusicPlaylistKind::regular},
        {"162", "Fresh", 1, AppleMusicPlaylistKind::smart}, // smart before distinguished
    };
    // Rows are compared by position, so the order of the playlists is part of the expectation. The
    // size check above keeps expected[i] within the table.
    for (qsizetype i = 0; i < playlists.size(); ++i) {
        EXPECT_EQ(playlists.at(i).id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(playlists.at(i).name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(playlists.at(i).trackCount, expected[i].count);
        EXPECT_EQ(playlists.at(i).kind, expected[i].kind) << expected[i].name;
        EXPECT_FALSE(playlists.at(i).description);
    }

    // The whole library: songs only, in the export's order.
    const QList<RekordboxTrack> all = service.tracks(QStringLiteral("__ALL__"));
    // The other two of the five items are left out because they are not songs.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(0).title, QStringLiteral("Night Drive"));
    EXPECT_EQ(all.at(0).artist, QStringLiteral("The Examples"));
    EXPECT_EQ(all.at(0).genre, QStringLiteral("House"));
    EXPECT_EQ(all.at(0).duration, 299);
    EXPECT_EQ(all.at(0).bpm, 124.0);
    EXPECT_EQ(all.at(0).contentId, QStringLiteral("255"));
    EXPECT_EQ(all.at(0).folderPath, QStringLiteral("/Users/dj/Music/Media/Night Drive.mp3"));
    EXPECT_FALSE(all.at(0).key);
    EXPECT_TRUE(all.at(0).djSource.isEmpty());
    EXPECT_EQ(all.at(1).title, QStringLiteral("Café & Rain"));
    // Missing text arrives as an empty string, while a missing path is an unset optional, so
    // callers have to test for the two differently.
    EXPECT_TRUE(all.at(1).artist.isEmpty());
    EXPECT_EQ(all.at(1).duration, 59);
    EXPECT_FALSE(all.at(1).bpm);
    EXPECT_FALSE(all.at(1).folderPath);
    // This is 2^64 - 1, the largest unsigned 64-bit number. Passing through a signed integer would
    // make it -1 and passing through a double would round it, so the id has to keep the full
    // unsigned range until it is text.
    EXPECT_EQ(all.at(1).contentId, QStringLiteral("18446744073709551615"));
    // This is 2^63 - 1, the largest signed 64-bit number, which a double cannot hold exactly
    // either.
    EXPECT_EQ(all.at(2).contentId, QStringLiteral("9223372036854775807"));
    EXPECT_NE(all.at(0).id, service.tracks(QStringLiteral("__ALL__")).at(0).id); // new ids each time

    // A playlist in its own order, without the movie and the unknown track id.
    const QList<RekordboxTrack> warmUp = service.tracks(QStringLiteral("161"));
    // Four entries less the movie and the unknown id leave two.
    ASSERT_EQ(warmUp.size(), 2);
    // Night Drive is the first song of the whole library but the second one here, so the
    // playlist's order is not the library's.
    EXPECT_EQ(warmUp.at(0).title, QStringLiteral("Sunrise"));
    EXPECT_EQ(warmUp.at(1).title, QStringLiteral("Night Drive"));
    // An unknown playlist id gives an empty list, just like a playlist without songs.
    EXPECT_TRUE(service.tracks(QStringLiteral("12345")).isEmpty());

    // Connected once, later calls for the same file do nothing.
    log.clear();
    // The log was cleared just before, so its silence shows that the file was not read a second
    // time.
    EXPECT_FALSE(connect(service, fixture()));
    EXPECT_TRUE(log.lines().isEmpty());
}

namespace {

// A library export with one song per location, in the given order.
QByteArray libraryWithLocations(const QStringList &locations)
{
    // The XML is put together by hand and holds just the keys written here. An empty list of
    // locations gives a valid export without songs.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Tracks</key><dict>";
    for (qsizetype i = 0; i < locations.size(); ++i) {
        // Ids count from 1, and the same number serves as dictionary key, track id and part of the
        // name: the first location becomes "Song 1" with id 1.
        const QByteArray id = QByteArray::number(i + 1);
        // The location goes in as it is, without XML escaping, so a caller must not pass text with
        // an ampersand or an angle bracket.
        xml += "<key>" + id + "</key><dict><key>Track ID</key><integer>" + id + "</integer><key>Name</key><string>Song " + id
                + "</string><key>Persistent ID</key><string>A" + id + "</string><key>Track Type</key><string>File</string>"
                  "<key>Location</key><string>" + locations.at(i).toUtf8() + "</string></dict>";
    }
    // The playlist array stays empty. The fixture has five playlists, so an empty playlists()
    // later shows that a generated export is open and not the fixture.
    xml += "</dict><key>Playlists</key><array/></dict></plist>\n";
    return xml;
}

// Opening with WriteOnly empties an existing file, so a second call replaces the export. The file
// is closed when the function returns, so the bytes are on disk before the caller connects. A
// failed assertion leaves this helper but not the test that called it.
void writeLibrary(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ITunesLibrary, LocationsOfOlderExportsAreLocalPaths)
{
    // Covers a URL without a host, with localhost and with localhost in mixed case, all of which
    // are local files. Percent escapes are decoded, so a%20b.mp3 becomes "a b.mp3". An address of
    // another scheme gives no path.
    const struct {
        const char *location;
        std::optional<QString> path;
    } cases[] = {
        {"file:///Users/dj/a%20b.mp3", QStringLiteral("/Users/dj/a b.mp3")},
        {"file://localhost/Users/dj/a%20b.mp3", QStringLiteral("/Users/dj/a b.mp3")},
        {"file://LocalHost/Users/dj/c.mp3", QStringLiteral("/Users/dj/c.mp3")},
        {"http://example.com/d.mp3", std::nullopt},
    };
    // Filled in the order of the table, and the whole library keeps the export's order, so song i
    // belongs to case i.
    QStringList locations;
    for (const auto &c : cases)
        locations << QString::fromUtf8(c.location);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Library.xml"));
    writeLibrary(path, libraryWithLocations(locations));
    ITunesLibraryService service;
    ASSERT_FALSE(connect(service, path));
    const QList<RekordboxTrack> all = service.tracks(QStringLiteral("__ALL__"));
    // The http song counts too: it loses its path but stays in the library.
    ASSERT_EQ(all.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(all.at(i).folderPath, cases[i].path) << cases[i].location;
}

// The DJ chooses another export after one has loaded: the new one is read.
TEST(ITunesLibrary, AnotherExportReplacesTheOpenOne)
{
    QTemporaryDir dir;
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    writeLibrary(second, libraryWithLocations({QStringLiteral("file:///m/one.mp3")}));
    ITunesLibraryService service;
    ASSERT_FALSE(connect(service, fixture()));
    // Three songs here against one in the second export make the swap visible.
    ASSERT_EQ(service.tracks(QStringLiteral("__ALL__")).size(), 3);

    ASSERT_FALSE(connect(service, second));
    const QList<RekordboxTrack> all = service.tracks(QStringLiteral("__ALL__"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().folderPath, QStringLiteral("/m/one.mp3"));
    // None of the fixture's five playlists may survive the change of export.
    EXPECT_TRUE(service.playlists().isEmpty());

    // The DJ picks the first export again and, while it is read, the open
    // one: the open one stays, the late read of the first is dropped. The
    // read waits behind a busy worker so that it surely ends last.
    QThreadPool &pool = *QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its size is remembered and restored by the guard
    // below, even when an assertion leaves the test early.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    QSemaphore busy;
    // Occupies the single worker until busy is released, so work queued after this has to wait.
    pool.start([&busy] { busy.acquire(); });
    // A QCoro task starts running when it is called, so this read is under way before the next
    // line chooses the other file.
    QCoro::Task<std::optional<ITunesLibraryError>> reading = service.connect(fixture());
    // This finishes although the worker is still blocked: the second export is open and unchanged,
    // so nothing has to be read from disk.
    ASSERT_FALSE(connect(service, second));
    // Released after the later choice has been settled, so the fixture's read ends when it is no
    // longer wanted.
    busy.release();
    // The caller of the overtaken read gets no error, even though its result is dropped.
    ASSERT_FALSE(run(std::move(reading)));
    // Had the late read won, there would be three songs and five playlists.
    EXPECT_EQ(service.tracks(QStringLiteral("__ALL__")).size(), 1);
    EXPECT_TRUE(service.playlists().isEmpty());

    // A choice that cannot be read leaves nothing of the earlier one open.
    ASSERT_TRUE(connect(service, dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(service.isConnected());
}

// The DJ exports the library anew to the same file and reloads: the new
// export is read; a connect with the file unchanged reads nothing.
TEST(ITunesLibrary, AnExportWrittenAnewIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Library.xml"));
    writeLibrary(path, libraryWithLocations({QStringLiteral("file:///m/one.mp3")}));
    // The file times are set by hand so that the test does not depend on how fast it runs or how
    // finely the file system keeps time. Starting a minute back leaves room for a later stamp that
    // is still in the past.
    const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-60);
    // ReadWrite matters here: opening with WriteOnly would empty the export that is about to be
    // stamped. Setting the time needs an open file.
    const auto stamp = [&](const QDateTime &time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Stamped after writing, because writing sets the modification time itself.
    stamp(written);
    ITunesLibraryService service;
    ASSERT_FALSE(connect(service, path));
    ASSERT_EQ(service.tracks(QStringLiteral("__ALL__")).size(), 1);

    // Started after the first read, so the lines of that read do not count against the unchanged
    // one.
    jukora::log::Capture log;
    ASSERT_FALSE(connect(service, path));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    // Written again within the same second of the clock (same time, another
    // size), and later with the same size: each is read anew.
    writeLibrary(path,
                 libraryWithLocations({QStringLiteral("file:///m/one.mp3"), QStringLiteral("file:///m/two.mp3")}));
    // Back to exactly the first time. The second song makes the file longer, so the size alone
    // gives the change away.
    stamp(written);
    ASSERT_FALSE(connect(service, path));
    EXPECT_EQ(service.tracks(QStringLiteral("__ALL__")).size(), 2);
    // The new names are as long as the old ones, "thr" and "fou" for "one" and "two", so the size
    // stays the same and just the time differs.
    writeLibrary(path,
                 libraryWithLocations({QStringLiteral("file:///m/thr.mp3"), QStringLiteral("file:///m/fou.mp3")}));
    // Thirty seconds after the first stamp and about thirty before now.
    stamp(written.addSecs(30));
    ASSERT_FALSE(connect(service, path));
    const QList<RekordboxTrack> all = service.tracks(QStringLiteral("__ALL__"));
    ASSERT_EQ(all.size(), 2);
    // The number of songs is two as before, so the path has to tell the new export from the old.
    EXPECT_EQ(all.first().folderPath, QStringLiteral("/m/thr.mp3"));

    // Gone since: the reload says so and nothing of the old export stays open.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(connect(service, path));
    EXPECT_FALSE(service.isConnected());
}

// One service goes through every failure in turn and connects to the fixture at the end, which
// shows that an error does not leave it stuck.
TEST(ITunesLibrary, FailuresLeaveTheServiceUnconnected)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    const QString locked = dir.filePath(QStringLiteral("locked.xml"));
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Stops in the middle of the track dictionary, so the XML itself cannot be parsed.
    write(broken, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key>");
    // Well-formed XML and a valid property list, but its root is an array where an export has a
    // dictionary.
    write(other, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    QFile::copy(fixture(), locked);
    // The copy is a complete export with the read permission taken away, so the permission is the
    // one thing that can make it fail.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);

    // The last row is the folder itself: the path exists, so the expected kind is invalidFormat
    // and not notFound.
    const struct {
        QString path;
        ITunesLibraryError::Kind kind;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.xml")), ITunesLibraryError::Kind::notFound},
        {broken, ITunesLibraryError::Kind::invalidFormat},
        {other, ITunesLibraryError::Kind::invalidFormat},
        {dir.path(), ITunesLibraryError::Kind::invalidFormat},
    };
    ITunesLibraryService service;
    jukora::log::Capture log;
    for (const auto &c : cases) {
        const auto error = connect(service, c.path);
        ASSERT_TRUE(error) << c.path.toStdString();
        EXPECT_EQ(error->kind(), c.kind) << c.path.toStdString();
        EXPECT_FALSE(service.isConnected());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[iTunes] connect() fehlgeschlagen — ") + broken));
    // What the DJ reads is in the interface language.
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    // The same failure is described once in each language; the path is appended to the translated
    // sentence unchanged.
    for (const auto &[language, text] : {std::pair {"en", "The music library was not found: "},
                                         std::pair {"de", "Die Musikbibliothek wurde nicht gefunden: "}}) {
        // Nothing passes the language to the service or to the error, so it has to be saved before
        // the description is asked for.
        AppSettings settings;
        settings.language = QString::fromLatin1(language);
        settings.save();
        EXPECT_EQ(connect(service, missing)->description(), QString::fromUtf8(text) + missing) << language;
    }
    if (::geteuid() != 0) { // root reads every file
        const auto error = connect(service, locked);
        ASSERT_TRUE(error);
        // A file that exists but may not be read is reported apart from a missing one.
        EXPECT_EQ(error->kind(), ITunesLibraryError::Kind::denied);
    }
    // The next call tries again.
    EXPECT_FALSE(connect(service, fixture()));
    EXPECT_TRUE(service.isConnected());
}
