/*
 * Feeds hand-built argument bytes to NfsFileService::handleNfs and compares the replies byte by
 * byte, without a network. A test fills the file source, creates a service and usually starts with
 * a LOOKUP, because that is what makes a file's handle known to this service for later READs.
 * Clock, file times and log sink are supplied by the tests, so attributes and log lines are
 * predictable. The last tests cover the parts around the service: the read limit, the artwork path
 * check and the source backed by the link library.
 */
#include "NfsTestSupport.h"

#include "cdjlink/CDJLibrary.h"
#include "cdjlink/nfs/CDJNfsServer.h"
#include "cdjlink/nfs/NfsFileService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace jukora::cdjlink;
using namespace jukora::cdjlink::test;

namespace {

// Two different times, so a reply shows which one it used: the root carries the clock, a file its
// modification time.
constexpr quint32 kNow = 1'800'000'000;
constexpr quint32 kMtime = 1'700'000'000;

} // namespace

class NfsFileServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // With content the size is ignored; without it the file is only stretched to the size, so
    // 5,000,000 bytes need no writing. EXPECT is used because the ASSERT macros cannot appear in a
    // function that returns a value.
    QString makeFile(const QString &name, qint64 size, const QByteArray &content = {})
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (!content.isEmpty())
            file.write(content);
        else
            file.resize(size);
        file.close();
        // Set after the close, so that writing cannot move the time again.
        utimbuf times{kMtime, kMtime};
        ::utime(QFile::encodeName(path).constData(), &times);
        return path;
    }

    // Each call replaces the previous service. References to the old one become invalid, and the
    // new one knows no handles until a LOOKUP.
    NfsFileService &service(qint64 maxRead = 16384)
    {
        m_service = std::make_unique<NfsFileService>(source, maxRead, log.sink(), [] { return kNow; });
        return *m_service;
    }

    // The reply words after the header.
    static QByteArray body(const QByteArray &reply) { return reply.sliced(24); }

    // The 17 attribute words of a regular file with mode 0444. The block count rounds up: 100
    // bytes give (100 + 511) / 512 = 1. The three times are equal, each followed by zero
    // microseconds.
    static QByteArray fileAttributes(quint32 size, quint32 fileId, quint32 mtime = kMtime)
    {
        return words({1, 0x8124, 1, 0, 0, size, 512, 1, (size + 511) / 512, 2, fileId, mtime, 0, mtime, 0, mtime, 0});
    }

    // The default directory, 32 zero bytes, is the root handle.
    QByteArray lookupArgs(const QByteArray &name, const QByteArray &directory = QByteArray(32, '\0'))
    {
        return directory + xdrString(name);
    }

    QTemporaryDir dir;
    NfsFixedFileSource source;
    LogLines log;

private:
    std::unique_ptr<NfsFileService> m_service;
};

namespace {

// Needs at least four bytes. On a reply body it gives the status, on a handle the file id.
quint32 wordOf(const QByteArray &bytes)
{
    return qFromBigEndian<quint32>(bytes.constData());
}

} // namespace

TEST_F(NfsFileServiceTest, RootAttributesAndHandles)
{
    NfsFileService &nfs = service();
    // Procedure 1 asks for attributes. The root is a directory of 4096 bytes in 512-byte blocks,
    // hence 8 blocks, with file id 1.
    const QByteArray reply = nfs.handleNfs(1, 1, QByteArray(32, '\0'));
    EXPECT_EQ(reply, replyHeader(1) + words({0, 2, 0x41B6, 1, 0, 0, 4096, 512, 1, 8, 2, 1, kNow, 0, kNow, 0, kNow, 0}));

    // Twelve leading zero bytes are enough for the root; the remaining twenty may hold anything.
    // The length must still be exactly 32, as the handles of 31 and 33 bytes show.
    QByteArray rootish(32, '\xab');
    rootish.replace(0, 12, QByteArray(12, '\0'));
    EXPECT_EQ(nfs.resolveHandle(rootish).kind, NfsFileService::Resolved::Kind::root);
    EXPECT_EQ(nfs.resolveHandle(QByteArray(31, '\0')).kind, NfsFileService::Resolved::Kind::none);
    EXPECT_EQ(nfs.resolveHandle(QByteArray(33, '\0')).kind, NfsFileService::Resolved::Kind::none);
    EXPECT_EQ(body(nfs.handleNfs(2, 1, QByteArray(32, '\x01'))), words({2}));
    EXPECT_EQ(body(nfs.handleNfs(3, 1, QByteArray(16, '\0'))), words({2}));   // truncated handle
}

TEST_F(NfsFileServiceTest, LookupGivesTheDigestHandleAndAttributes)
{
    source = NfsFixedFileSource({{4711, u"mp3"_qs, makeFile(u"Song.mp3"_qs, 5'000'000)}});
    NfsFileService &nfs = service();
    // The handle is the SHA-256 digest of the path as the client sees it, whose 32 bytes fill an
    // NFS handle exactly. Its first word doubles as the file id.
    const QByteArray handle = QCryptographicHash::hash("/4711.mp3", QCryptographicHash::Sha256);
    const QByteArray expected = replyHeader(7) + words({0}) + handle + fileAttributes(5'000'000, wordOf(handle));

    EXPECT_EQ(nfs.handleNfs(7, 4, lookupArgs("4711.mp3")), expected);
    EXPECT_EQ(log.lines, QStringList{u"NFS LOOKUP \"4711.mp3\" → Song.mp3 (5000000 B)"_qs});
    EXPECT_EQ(body(nfs.handleNfs(8, 1, handle)), words({0}) + fileAttributes(5'000'000, wordOf(handle)));
    // Pins the helper's own rounding: 5,000,000 / 512 is 9765.6, so 9766 blocks.
    EXPECT_EQ(fileAttributes(5'000'000, 0).mid(8 * 4, 4), words({9766}));

    // The same name as UTF-16 little-endian finds the same file.
    QByteArray utf16;
    // Each character is followed by a zero byte, so the name arrives with 16 bytes. The reply must
    // match exactly, so the digest is taken from the decoded name, not from the bytes received.
    for (char c : QByteArray("4711.mp3"))
        utf16.append(c).append('\0');
    EXPECT_EQ(nfs.handleNfs(7, 4, lookupArgs(utf16)), expected);

    log.lines.clear();
    // Names are case-sensitive. An unknown name gives NOENT without a log line, whereas a
    // directory handle other than the root is logged below, even if it belongs to a known file.
    EXPECT_EQ(body(nfs.handleNfs(9, 4, lookupArgs("4711.MP3"))), words({2}));
    EXPECT_EQ(body(nfs.handleNfs(9, 4, lookupArgs("."))), words({2}));
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(body(nfs.handleNfs(10, 4, lookupArgs("4711.mp3", handle))), words({2}));
    EXPECT_EQ(log.lines, QStringList{u"NFS LOOKUP \"4711.mp3\" in unbekanntem Handle → NOENT"_qs});
    EXPECT_EQ(body(nfs.handleNfs(11, 4, QByteArray(20, '\0'))), words({2}));   // truncated arguments
}

TEST_F(NfsFileServiceTest, ServesOnlyRegularAudioFiles)
{
    const QString text = makeFile(u"notes.txt"_qs, 0, "secret");
    QDir(dir.path()).mkdir(u"folder.mp3"_qs);
    QFile::link(text, dir.filePath(u"disguised.mp3"_qs));
    const QString audio = makeFile(u"real.FLAC"_qs, 100);
    QFile::link(audio, dir.filePath(u"link.mp3"_qs));
    // The type given here only shapes the name the client asks for. Whether a file is served
    // depends on what the path leads to, so 1.mp3 is refused for pointing at a text file.
    source = NfsFixedFileSource({{1, u"mp3"_qs, text},
                                 {2, u"mp3"_qs, dir.filePath(u"folder.mp3"_qs)},
                                 {3, u"mp3"_qs, dir.filePath(u"disguised.mp3"_qs)},
                                 {4, u"mp3"_qs, dir.filePath(u"missing.mp3"_qs)},
                                 {5, u"flac"_qs, audio},
                                 {6, u"mp3"_qs, dir.filePath(u"link.mp3"_qs)},
                                 {7, u"mp3"_qs, QString()}});
    NfsFileService &nfs = service();
    struct Case {
        const char *name;
        QByteArray fileName;
        quint32 status;
        QString logStart;
    };
    const Case cases[] = {
        {"text file", "1.mp3", 2, u"NFS LOOKUP \"1.mp3\" → keine Audiodatei, nicht freigegeben: "_qs},
        {"directory with an audio name", "2.mp3", 2, u"NFS LOOKUP \"2.mp3\" → keine Audiodatei"_qs},
        {"link to a text file", "3.mp3", 2, u"NFS LOOKUP \"3.mp3\" → keine Audiodatei"_qs},
        {"missing file", "4.mp3", 2, u"NFS LOOKUP \"4.mp3\" → Datei fehlt: "_qs},
        {"upper-case audio extension", "5.flac", 0, u"NFS LOOKUP \"5.flac\" → real.FLAC (100 B)"_qs},
        {"link to an audio file", "6.mp3", 0, u"NFS LOOKUP \"6.mp3\" → link.mp3 (100 B)"_qs},
        {"no path", "7.mp3", 2, u"NFS LOOKUP \"7.mp3\" → Datei fehlt: "_qs},
    };
    // Each lookup must leave exactly one log line. Only its start is compared, because some lines
    // go on with a path in the temporary directory.
    for (const Case &c : cases) {
        log.lines.clear();
        EXPECT_EQ(wordOf(body(nfs.handleNfs(1, 4, lookupArgs(c.fileName)))), c.status) << c.name;
        ASSERT_EQ(log.lines.size(), 1) << c.name;
        EXPECT_TRUE(log.lines.first().startsWith(c.logStart)) << c.name << " " << log.lines.first().toStdString();
    }
    // The handle of a linked track reads its target.
    const QByteArray handle = nfsFileHandle(u"/6.mp3"_qs);
    // The log names the link, but the handle holds the resolved target. The expected path is
    // canonical as well, since the temporary directory may itself lie behind a link.
    EXPECT_EQ(nfs.resolveHandle(handle).filePath, QFileInfo(audio).canonicalFilePath());
}

TEST_F(NfsFileServiceTest, ReadHonoursTheLimitAndTheEnd)
{
    QByteArray content(20000, '\0');
    // The pattern repeats only after 256 bytes, so data read from a slightly wrong offset does not
    // compare equal.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString path = makeFile(u"a.mp3"_qs, 0, content);
    source = NfsFixedFileSource({{12, u"mp3"_qs, path}});
    for (const qint64 maxRead : {8192, 16384}) {
        NfsFileService &nfs = service(maxRead);
        // The reply does not matter here; the call makes the handle known to the fresh service.
        nfs.handleNfs(1, 4, lookupArgs("12.mp3"));
        const QByteArray handle = nfsFileHandle(u"/12.mp3"_qs);
        log.lines.clear();
        // The arguments after the handle are offset, count and an unused total. The 16384 bytes
        // asked for shrink to maxRead. The attributes in a READ reply carry the file id 7, unlike
        // those of LOOKUP, which use the first word of the handle.
        const QByteArray reply = nfs.handleNfs(2, 6, handle + words({0, 16384, 0}));
        EXPECT_EQ(reply, replyHeader(2) + words({0}) + fileAttributes(20000, 7) + xdrString(content.first(maxRead)));
        EXPECT_EQ(log.lines, QStringList{u"NFS READ a.mp3 startet (count=%1)"_qs.arg(maxRead)});

        log.lines.clear();
        // Only 20000 - 19998 = 2 bytes are left. The length word says 2, and XDR pads the data to
        // four bytes.
        EXPECT_EQ(body(nfs.handleNfs(3, 6, handle + words({19998, 16384, 0}))),
                  words({0}) + fileAttributes(20000, 7) + xdrString(content.last(2)));
        // Offset plus count would wrap around in 32 bits: 4294967280 + 100 becomes 84. A read past
        // the end succeeds with no data.
        EXPECT_EQ(body(nfs.handleNfs(4, 6, handle + words({0xfffffff0u, 100, 0}))),
                  words({0}) + fileAttributes(20000, 7) + words({0}));
        EXPECT_TRUE(log.lines.isEmpty());   // only the read at offset 0 is logged
    }
    NfsFileService &nfs = service();
    EXPECT_EQ(body(nfs.handleNfs(5, 6, QByteArray(32, '\0') + words({0, 10, 0}))), words({2}));   // the root
    // This service is new, so the handle that worked in the loop means nothing to it.
    EXPECT_EQ(body(nfs.handleNfs(5, 6, nfsFileHandle(u"/12.mp3"_qs) + words({0, 10, 0}))), words({2}));   // not looked up
    nfs.handleNfs(6, 4, lookupArgs("12.mp3"));
    QFile::remove(path);
    // The handle is known but its file is gone: READ reports an I/O error, while asking for the
    // attributes gives NOENT.
    EXPECT_EQ(body(nfs.handleNfs(7, 6, nfsFileHandle(u"/12.mp3"_qs) + words({0, 10, 0}))), words({5}));
    EXPECT_EQ(body(nfs.handleNfs(8, 1, nfsFileHandle(u"/12.mp3"_qs))), words({2}));
}

// The file of a track stays open between READs; what the path names now is
// what the next READ gets: a file replaced under it, none once it is removed,
// nothing through a link put in its place.
TEST_F(NfsFileServiceTest, ReadFollowsWhatThePathNamesNow)
{
    const QString path = makeFile(u"b.mp3"_qs, 0, QByteArray(3000, 'a'));
    source = NfsFixedFileSource({{5, u"mp3"_qs, path}});
    NfsFileService &nfs = service();
    nfs.handleNfs(1, 4, lookupArgs("5.mp3"));
    const QByteArray handle = nfsFileHandle(u"/5.mp3"_qs);
    const auto readAt = [&](quint32 offset) { return body(nfs.handleNfs(2, 6, handle + words({offset, 100, 0}))); };
    // The rename puts a different file under the same path, while a descriptor already open still
    // refers to the old one. makeFile gives both the same modification time, so that time cannot
    // reveal the swap.
    const auto replaceWith = [&](const QByteArray &content) {
        const QString fresh = makeFile(u"fresh.tmp"_qs, 0, content);
        ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    };

    EXPECT_EQ(readAt(0), words({0}) + fileAttributes(3000, 7) + xdrString(QByteArray(100, 'a')));
    replaceWith(QByteArray(2000, 'b'));
    EXPECT_EQ(readAt(100), words({0}) + fileAttributes(2000, 7) + xdrString(QByteArray(100, 'b')));
    QFile::remove(path);
    EXPECT_EQ(readAt(0), words({5}));
    const QString elsewhere = makeFile(u"elsewhere.mp3"_qs, 0, QByteArray(500, 'c'));
    // LOOKUP follows a link to an audio file, but here the link appears after the handle was
    // issued, so READ refuses it although the target would be servable.
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_EQ(readAt(0), words({5}));
    QFile::remove(path);
    // The handle survives the failed reads: once a regular file is back under the path, it works
    // without another LOOKUP. From offset 350 of 400 bytes, 50 remain.
    replaceWith(QByteArray(400, 'd'));
    EXPECT_EQ(readAt(350), words({0}) + fileAttributes(400, 7) + xdrString(QByteArray(50, 'd')));
}

TEST_F(NfsFileServiceTest, ReaddirListsSortedNamesWithinTheBudget)
{
    source = NfsFixedFileSource({{2, u"mp3"_qs, {}}, {10, u"mp3"_qs, {}}, {7, u"flac"_qs, {}}});
    NfsFileService &nfs = service();
    const QByteArray root(32, '\0');
    // Names sort as text, so 10.mp3 comes before 2.mp3. Each entry is a marker 1, a file id, the
    // name and the cookie to continue from; the closing words 0 and 1 say that no entry follows
    // and the list is complete.
    EXPECT_EQ(body(nfs.handleNfs(1, 16, root + words({0, 4096}))),
              words({0}) + words({1, 2}) + xdrString("10.mp3") + words({1}) + words({1, 3}) + xdrString("2.mp3")
                  + words({2}) + words({1, 4}) + xdrString("7.flac") + words({3}) + words({0, 1}));
    EXPECT_EQ(body(nfs.handleNfs(2, 16, root + words({3, 4096}))), words({0, 0, 1}));
    // The largest cookie must not wrap around to the start of the list.
    EXPECT_EQ(body(nfs.handleNfs(2, 16, root + words({0xffffffffu, 4096}))), words({0, 0, 1}));
    EXPECT_EQ(log.lines, (QStringList{u"NFS READDIR cookie=0 → 3 Einträge"_qs, u"NFS READDIR cookie=3 → 3 Einträge"_qs,
                                      u"NFS READDIR cookie=4294967295 → 3 Einträge"_qs}));
    // A listing answers an unknown handle with status 20, not with the 2 that a LOOKUP gives.
    EXPECT_EQ(body(nfs.handleNfs(3, 16, QByteArray(32, '\x05') + words({0, 4096}))), words({20}));

    // 500 names of 16 + 8 bytes each (1000.mp3 ... 1499.mp3): 83 fit into 2000 bytes,
    // 333 into the 8000 taken for a count below 1024.
    QList<NfsTrackFile> many;
    for (quint32 id = 1000; id < 1500; ++id)
        many.append({id, u"mp3"_qs, {}});
    // The service created above lists the new names, although the source changes after its
    // creation.
    source = NfsFixedFileSource(many);
    for (const auto &[count, entries] : {std::pair{2000u, 83}, std::pair{100u, 333}, std::pair{65536u, 333}}) {
        const QByteArray listing = body(nfs.handleNfs(4, 16, root + words({0, count})));
        // Four bytes of status, 24 per entry and 8 at the end. The budget covers the entries
        // alone: 83 * 24 = 1992 fits into 2000, though the whole body has 2004 bytes. The count of
        // 65536 is cut to the same 8000.
        EXPECT_EQ(listing.size(), 4 + entries * 24 + 8) << count;
        // The second zero tells the client that more entries follow, so it asks again with the
        // last cookie.
        EXPECT_EQ(listing.last(8), words({0, 0})) << count;
    }
    // Cookie 499 skips the first 499 names and leaves one, with file id 501 and cookie 500,
    // followed by the end flag.
    const QByteArray tail = body(nfs.handleNfs(5, 16, root + words({499, 1024})));
    EXPECT_EQ(tail, words({0, 1, 501}) + xdrString("1499.mp3") + words({500, 0, 1}));
}

TEST_F(NfsFileServiceTest, WritesAreRefusedAndOtherProceduresGetTheBareHeader)
{
    NfsFileService &nfs = service(8192);
    // The arguments are empty, so the refusal must come before any attempt to parse them.
    for (quint32 procedure : {2u, 8u, 9u, 10u, 14u}) {
        log.lines.clear();
        EXPECT_EQ(nfs.handleNfs(procedure, procedure, {}), replyHeader(procedure) + words({30}));
        EXPECT_EQ(log.lines, QStringList{u"NFS Schreibversuch proc %1 → EROFS"_qs.arg(procedure)});
    }
    log.lines.clear();
    // These replies end after the header, without a status word. The last two numbers lie beyond
    // the procedures of NFS version 2.
    for (quint32 procedure : {0u, 3u, 5u, 7u, 11u, 12u, 13u, 15u, 18u, 0xffffffffu})
        EXPECT_EQ(nfs.handleNfs(procedure, procedure, {}), replyHeader(procedure)) << procedure;
    EXPECT_TRUE(log.lines.isEmpty());
    // The first value after the status is the read limit of this service, so clients learn how
    // much to ask for. An unknown handle is accepted here.
    EXPECT_EQ(nfs.handleNfs(9, 17, QByteArray(32, '\x07')),
              replyHeader(9) + words({0, 8192, 512, 32000000, 16000000, 16000000}));
}

TEST(NfsReadLimit, FollowsTheDatagramLimit)
{
    LogLines log;
    // The full 16384 bytes need a datagram limit 200 bytes larger; one byte less halves the read.
    // A READ reply adds 100 bytes to its data: 24 of header, 4 of status, 68 of attributes and 4
    // of length.
    EXPECT_EQ(NfsFileService::maxReadFor(16584, log.sink()), 16384);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(NfsFileService::maxReadFor(16583, log.sink()), 8192);
    // An unknown limit is treated as 9216, which is also the number the warning shows.
    EXPECT_EQ(NfsFileService::maxReadFor(std::nullopt, log.sink()), 8192);
    EXPECT_EQ(log.lines,
              (QStringList{u"WARN net.inet.udp.maxdgram=16583 → NFS-READ auf 8192 B begrenzt (sudo sysctl -w "
                           "net.inet.udp.maxdgram=65535 erlaubt 16 KB)"_qs,
                           u"WARN net.inet.udp.maxdgram=9216 → NFS-READ auf 8192 B begrenzt (sudo sysctl -w "
                           "net.inet.udp.maxdgram=65535 erlaubt 16 KB)"_qs}));
}

TEST(ServableFiles, ArtworkOnlyFromInsideItsFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"cache/artwork"_qs);
    const auto write = [&](const QString &name) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return file.fileName();
    };
    const QString inside = write(u"cache/artwork/1.jpg"_qs);
    const QString outside = write(u"cache/secret.jpg"_qs);
    QFile::link(outside, dir.filePath(u"cache/artwork/2.jpg"_qs));
    // The folder's name merely begins with that of the permitted one, so comparing paths as text
    // without a separator would let its file through.
    QDir(dir.path()).mkpath(u"cache/artwork2"_qs);
    const QString sibling = write(u"cache/artwork2/3.jpg"_qs);
    const QString folder = dir.filePath(u"cache/artwork"_qs);

    EXPECT_EQ(servable::artworkFile(inside, folder), QFileInfo(inside).canonicalFilePath());
    // Both this path and the link below start inside the folder but resolve to a file outside it,
    // so the check has to compare canonical paths.
    EXPECT_EQ(servable::artworkFile(dir.filePath(u"cache/artwork/../secret.jpg"_qs), folder), std::nullopt);
    EXPECT_EQ(servable::artworkFile(dir.filePath(u"cache/artwork/2.jpg"_qs), folder), std::nullopt);
    EXPECT_EQ(servable::artworkFile(sibling, folder), std::nullopt);
    EXPECT_EQ(servable::artworkFile(folder, folder), std::nullopt);
    // An empty folder setting permits nothing, even for a file that exists.
    EXPECT_EQ(servable::artworkFile(inside, QString()), std::nullopt);
}

TEST_F(NfsFileServiceTest, TheLinkLibraryNamesFilesByIdAndEffectiveType)
{
    auto library = std::make_shared<CDJLibrary>();
    CDJTrack aiff;
    // No file type is set for this track, so it comes from the suffix: .AIF is published as aiff.
    aiff.id = 9;
    aiff.filePath = makeFile(u"Song.AIF"_qs, 1000);
    CDJTrack mp3;
    mp3.id = 12;
    mp3.fileType = u"mp3"_qs;
    mp3.filePath = makeFile(u"Other.mp3"_qs, 10);
    {
        // The library is updated with its mutex held.
        QMutexLocker lock(&library->mutex());
        library->update({aiff, mp3}, {});
    }
    const CDJLibraryFileSource files(library);
    EXPECT_EQ(files.trackNamed(u"9.aiff"_qs), (NfsTrackFile{9, u"aiff"_qs, aiff.filePath}));
    // Track 12 exists, but leading zeros are refused, so a track has one valid name and therefore
    // one handle.
    EXPECT_EQ(files.trackNamed(u"0012.mp3"_qs), std::nullopt);
    // Built directly, because the fixture's helper is tied to the fixed source.
    NfsFileService nfs(files, 16384, log.sink(), [] { return kNow; });
    EXPECT_EQ(wordOf(body(nfs.handleNfs(1, 4, lookupArgs("9.aiff")))), 0u);
    // Sorting goes by name, not by id: "12.mp3" precedes "9.aiff".
    EXPECT_EQ(body(nfs.handleNfs(2, 16, QByteArray(32, '\0') + words({0, 4096}))),
              words({0, 1, 2}) + xdrString("12.mp3") + words({1, 1, 3}) + xdrString("9.aiff") + words({2, 0, 1}));
}
