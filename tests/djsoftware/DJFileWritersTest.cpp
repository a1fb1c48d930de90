// Every writer of the DJ's files against a target that is damaged, the DJ's
// own, unreadable or missing: nothing the DJ had is lost without a copy, and
// what was replaced is said.

#include "DJTestSupport.h"
#include "Waits.h"

#include "djsoftware/CrateScan.h"
#include "djsoftware/DJFiles.h"
#include "djsoftware/PlaylistExportService.h"
#include "djsoftware/SeratoBridge.h"
#include "djsoftware/VirtualDJBridge.h"
#include "djsoftware/VirtualDJFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace jukora;
using namespace jukora::djsoftware;
using namespace jukora::djsoftware::test;

namespace {

template <typename T>
T awaitWriter(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Four songs, written as VirtualDJ would.
QByteArray fourSongList()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualFolder>\n"
                             " <song path=\"/m/1.mp3\" idx=\"0\" />\n <song path=\"/m/2.mp3\" idx=\"1\" />\n"
                             " <song path=\"/m/3.mp3\" idx=\"2\" />\n <song path=\"/m/4.mp3\" idx=\"3\" />\n"
                             "</VirtualFolder>\n");
}

Track trackWithFile(const QString &path)
{
    Track t;
    t.title = QStringLiteral("T");
    t.artist = QStringLiteral("A");
    t.folderPath = path;
    return t;
}

QStringList originalsBeside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".jukora-original-*")}, QDir::Files | QDir::Hidden);
}

void makeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Runs a reader or writer that meets a FIFO on a thread of its own and
// answers whether it ended within 20 s. One that waits for a writer at the
// other end is then let go (the FIFO opened for writing and closed), so a
// fault fails the test instead of hanging it.
template <typename F>
bool endsWithoutWaitingOn(const QString &fifo, F call)
{
    auto done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(std::chrono::milliseconds(jukora::test::kGiveUpMs)) == std::future_status::ready)
        return true;
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    done.wait();
    return false;
}

} // namespace

// A list VirtualDJ cannot have meant to hold only its first songs: every
// change is refused with a text that names the file, and the file stays.
TEST(DJFileWriters, VirtualDJBridgeRefusesAListItCannotReadWhole)
{
    struct Case {
        const char *name;
        QByteArray bytes; // empty: see special
        bool fifo = false;
        bool folder = false;
    };
    QByteArray controlCharacter = fourSongList();
    controlCharacter.replace("/m/2.mp3", "/m/2\x01.mp3");
    const QList<Case> cases {
        {"cut XML", fourSongList().left(fourSongList().indexOf("/m/3.mp3"))},
        {"invalid character", controlCharacter},
        {"not a regular file (FIFO)", {}, true},
        {"a folder", {}, false, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("MyLists/Jukora Fest.vdjfolder"));
        QDir().mkpath(home.filePath(QStringLiteral("MyLists")));
        if (c.fifo)
            makeFifo(list);
        else if (c.folder)
            QDir().mkpath(list);
        else
            writeBytes(list, c.bytes);
        VirtualDJBridge bridge(1);
        bridge.setCustomBasePath(home.path());

        const DJStatus added = awaitWriter(bridge.addTrack(QStringLiteral("/m/new.mp3"), list, 0));
        const DJStatus removed = awaitWriter(bridge.removeTrack(QStringLiteral("/m/1.mp3"), list));
        const DJStatus reordered = awaitWriter(bridge.reorderPlaylist({QStringLiteral("/m/1.mp3")}, list));
        for (const DJStatus *status : {&added, &removed, &reordered}) {
            ASSERT_FALSE(*status) << c.name;
            EXPECT_TRUE(status->error().description().contains(list)) << c.name;
        }
        if (!c.fifo && !c.folder) {
            EXPECT_EQ(readBytes(list), c.bytes) << c.name;
        }
        EXPECT_FALSE(QFileInfo::exists(list + QStringLiteral(".jukora.bak"))) << c.name;
    }
}

TEST(DJFileWriters, VirtualDJBridgeCreatesAMissingListAndKeepsTheOldOne)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("MyLists")));
    const QString list = home.filePath(QStringLiteral("MyLists/Jukora Fest.vdjfolder"));
    VirtualDJBridge bridge(1);
    bridge.setCustomBasePath(home.path());

    ASSERT_TRUE(awaitWriter(bridge.addTrack(QStringLiteral("/m/new.mp3"), list, 0)));
    EXPECT_EQ(vdjfiles::readFolder(list).size(), 1);

    writeBytes(list, fourSongList());
    ASSERT_TRUE(awaitWriter(bridge.removeTrack(QStringLiteral("/m/2.mp3"), list)));
    EXPECT_EQ(vdjfiles::readFolder(list).size(), 3);
    EXPECT_EQ(readBytes(list + QStringLiteral(".jukora.bak")), fourSongList());
}

// Export targets of both formats: a name the DJ already uses is never lost,
// however often the export runs; each replaced file is named in the result.
TEST(DJFileWriters, ExportsKeepTheDJsOwnFileAside)
{
    struct Format {
        const char *name;
        QString relativePath;
        QByteArray djsOwn;
        std::function<DJResult<ExportResult>(const QString &folder, const QList<Track> &)> run;
    };
    const QList<Format> formats {
        {"VirtualDJ", QStringLiteral("MyLists/Friday.vdjfolder"), fourSongList(),
         [](const QString &folder, const QList<Track> &tracks) {
             return PlaylistExportService::exportToVirtualDJ(tracks, QStringLiteral("Friday"), std::nullopt, folder);
         }},
        {"Serato", QStringLiteral("SubCrates/Friday.crate"), SeratoBridge::crateBytes({QStringLiteral("/m/own.mp3")}),
         [](const QString &folder, const QList<Track> &tracks) {
             return PlaylistExportService::exportToSerato(tracks, QStringLiteral("Friday"), std::nullopt, folder);
         }},
    };
    const QList<Track> tracks {trackWithFile(QStringLiteral("/m/x.mp3"))};
    for (const Format &f : formats) {
        struct Target {
            const char *name;
            std::optional<QByteArray> bytes; // nothing: no file there
        };
        const QList<Target> targets {
            {"the DJ's own", f.djsOwn},
            {"damaged", f.djsOwn.left(f.djsOwn.size() / 2)},
            {"missing", std::nullopt},
        };
        for (const Target &t : targets) {
            QTemporaryDir folder;
            const QString path = folder.filePath(f.relativePath);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (t.bytes)
                writeBytes(path, *t.bytes);

            const DJResult<ExportResult> first = f.run(folder.path(), tracks);
            const DJResult<ExportResult> second = f.run(folder.path(), tracks);
            ASSERT_TRUE(first) << f.name << " / " << t.name;
            ASSERT_TRUE(second) << f.name << " / " << t.name;
            const QStringList originals = originalsBeside(path);
            if (!t.bytes) {
                EXPECT_TRUE(first->replaced.isEmpty()) << f.name;
                EXPECT_TRUE(originals.isEmpty()) << f.name;
                continue;
            }
            ASSERT_EQ(originals.size(), 1) << f.name << " / " << t.name;
            const QString kept = QFileInfo(path).absolutePath() + QLatin1Char('/') + originals.first();
            EXPECT_EQ(readBytes(kept), *t.bytes) << f.name << " / " << t.name;
            EXPECT_EQ(first->replaced, (QList<ReplacedFile> {{path, kept}})) << f.name << " / " << t.name;
            // The second run replaced only what the first wrote.
            EXPECT_TRUE(second->replaced.isEmpty()) << f.name << " / " << t.name;
            EXPECT_FALSE(QFileInfo(kept).fileName().endsWith(QLatin1String(".crate"))) << f.name;
            EXPECT_FALSE(QFileInfo(kept).fileName().endsWith(QLatin1String(".vdjfolder"))) << f.name;
        }

        // The DJ changes the exported file afterwards: that change is the DJ's too.
        QTemporaryDir folder;
        const QString path = folder.filePath(f.relativePath);
        ASSERT_TRUE(f.run(folder.path(), tracks));
        writeBytes(path, f.djsOwn);
        const DJResult<ExportResult> again = f.run(folder.path(), tracks);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->replaced.size(), 1) << f.name;

        // Not a regular file: refused, nothing written.
        QTemporaryDir fifoFolder;
        const QString fifo = fifoFolder.filePath(f.relativePath);
        QDir().mkpath(QFileInfo(fifo).absolutePath());
        makeFifo(fifo);
        const DJResult<ExportResult> refused = f.run(fifoFolder.path(), tracks);
        ASSERT_FALSE(refused) << f.name;
        EXPECT_TRUE(refused.error().description().contains(fifo)) << f.name;
        EXPECT_FALSE(QFileInfo(fifo).isFile()) << f.name;
    }
}

TEST(DJFileWriters, ExportToVirtualDJKeepsOrLeavesTheOrderFile)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> order; // nothing: no order file
        bool fifo = false;
        QByteArray expected; // the order file afterwards
        bool keptAside = false;
        bool warned = false;
    };
    const QList<Case> cases {
        {"missing", std::nullopt, false, "Friday.vdjfolder"},
        {"the DJ's own", QByteArray("b.vdjfolder\na.vdjfolder"), false, "b.vdjfolder\na.vdjfolder\nFriday.vdjfolder", true},
        {"not UTF-8", QByteArray("b.vdjfolder\n\xff\xfe a.vdjfolder"), false, "Friday.vdjfolder", true},
        {"unreadable (FIFO)", std::nullopt, true, {}, false, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("MyLists")));
        const QString orderPath = home.filePath(QStringLiteral("MyLists/order"));
        if (c.order)
            writeBytes(orderPath, *c.order);
        if (c.fifo)
            makeFifo(orderPath);

        std::optional<DJResult<ExportResult>> run;
        const QString homePath = home.path();
        ASSERT_TRUE(endsWithoutWaitingOn(orderPath, [&run, homePath] {
            run = PlaylistExportService::exportToVirtualDJ({trackWithFile(QStringLiteral("/m/x.mp3"))},
                                                           QStringLiteral("Friday"), std::nullopt, homePath);
        })) << c.name;
        ASSERT_TRUE(run) << c.name;
        const DJResult<ExportResult> &result = *run;
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->warning.has_value(), c.warned) << c.name;
        if (c.fifo) {
            EXPECT_FALSE(QFileInfo(orderPath).isFile()) << c.name;
            EXPECT_TRUE(result->warning->contains(orderPath)) << c.name;
            continue;
        }
        EXPECT_EQ(readBytes(orderPath), c.expected) << c.name;
        const QStringList originals = originalsBeside(orderPath);
        EXPECT_EQ(originals.size(), c.keptAside ? 1 : 0) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/") + originals.first())), *c.order) << c.name;
            ASSERT_EQ(result->replaced.size(), 1) << c.name;
            EXPECT_EQ(result->replaced.first().path, orderPath) << c.name;
        } else {
            EXPECT_TRUE(result->replaced.isEmpty()) << c.name;
        }
    }
}

TEST(DJFileWriters, VirtualDJBridgeLeavesAnUnreadableOrderFileAlone)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("MyLists")));
    const QString orderPath = home.filePath(QStringLiteral("MyLists/order"));
    makeFifo(orderPath);
    VirtualDJBridge bridge(1);
    bridge.setCustomBasePath(home.path());
    const DJResult<QString> list = awaitWriter(bridge.createPlaylist(QStringLiteral("Fest")));
    ASSERT_TRUE(list); // the list is made; VirtualDJ shows it without an order entry
    EXPECT_FALSE(QFileInfo(orderPath).isFile());

}

// The DJ's own order file: every new event list is added to it as it stands
// (the DJ's order, entries Jukora does not know), and the DJ's file is kept
// aside under a name no later write takes, however many events follow.
TEST(DJFileWriters, VirtualDJBridgeAddsEventListsToTheDJsOrder)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("MyLists")));
    const QString orderPath = home.filePath(QStringLiteral("MyLists/order"));
    const QByteArray djsOrder("b.vdjfolder\nSets\na.vdjfolder\n");
    writeBytes(orderPath, djsOrder);
    writeBytes(home.filePath(QStringLiteral("MyLists/a.vdjfolder")), fourSongList());
    VirtualDJBridge bridge(1);
    bridge.setCustomBasePath(home.path());

    ASSERT_TRUE(awaitWriter(bridge.createPlaylist(QStringLiteral("Zwei"))));
    ASSERT_TRUE(awaitWriter(bridge.createPlaylist(QStringLiteral("Drei"))));
    ASSERT_TRUE(awaitWriter(bridge.createPlaylist(QStringLiteral("Zwei")))); // there already: no change
    EXPECT_EQ(readBytes(orderPath), QByteArray("b.vdjfolder\nSets\na.vdjfolder\nJukora Zwei.vdjfolder\nJukora Drei.vdjfolder"));
    const QStringList originals = originalsBeside(orderPath);
    ASSERT_EQ(originals.size(), 1);
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/") + originals.first())), djsOrder);

    // Written on Windows: its line ends stay.
    writeBytes(orderPath, "b.vdjfolder\r\na.vdjfolder\r\n");
    ASSERT_TRUE(awaitWriter(bridge.createPlaylist(QStringLiteral("Vier"))));
    EXPECT_EQ(readBytes(orderPath), QByteArray("b.vdjfolder\r\na.vdjfolder\r\nJukora Vier.vdjfolder"));
}

// A link at the target is never replaced and never written through: the
// file behind it is the DJ's, inside the folder or outside it.
TEST(DJFileWriters, WriteDJFileRefusesALinkedTarget)
{
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "link to a file inside the folder" : "link to a file outside the folder");
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString target = (inside ? folder : elsewhere).filePath(QStringLiteral("own.crate"));
        writeBytes(target, "the DJ's own");
        const QString link = folder.filePath(QStringLiteral("Friday.crate"));
        ASSERT_TRUE(QFile::link(target, link));

        const DJResult<std::optional<ReplacedFile>> written = writeDJFile(link, "new");
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().description().contains(link));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(readBytes(target), QByteArray("the DJ's own"));
        EXPECT_TRUE(originalsBeside(link).isEmpty());
    }
}

// Links planted where a writer makes its files: at a temporary name beside
// the target, at a parent crate's or a new list's name, pointing out of the
// DJ's folder (to a file there, or to none yet). Nothing outside is written
// or created; every write still lands in the folder.
TEST(DJFileWriters, WritersNeverFollowAPlantedLink)
{
    struct Case {
        const char *name;
        QString planted;          // relative to the DJ's folder
        bool outsideFileExists;   // the link points at an existing file, else at none
        std::function<bool(const QString &folder)> write;
        QString written;          // a file that must be a regular file in the folder afterwards (empty: none)
    };
    const QList<Track> tracks {trackWithFile(QStringLiteral("/m/x.mp3"))};
    const QList<Case> cases {
        {"export at the old fixed temporary name", QStringLiteral("SubCrates/.Friday.crate.tmp"), true,
         [tracks](const QString &folder) {
             return bool(PlaylistExportService::exportToSerato(tracks, QStringLiteral("Friday"), std::nullopt, folder));
         },
         QStringLiteral("SubCrates/Friday.crate")},
        {"event crate at the old fixed temporary name", QStringLiteral("SubCrates/.Jukora%%Fest.crate.tmp"), true,
         [](const QString &folder) {
             SeratoBridge bridge;
             bridge.setCustomBasePath(folder);
             const QString crate = folder + QStringLiteral("/SubCrates/Jukora%%Fest.crate");
             return bool(awaitWriter(bridge.addTrack(QStringLiteral("/m/new.mp3"), crate, 0)));
         },
         QStringLiteral("SubCrates/Jukora%%Fest.crate")},
        {"parent crate of the export pointing nowhere", QStringLiteral("SubCrates/Events.crate"), false,
         [tracks](const QString &folder) {
             return bool(PlaylistExportService::exportToSerato(tracks, QStringLiteral("Friday"), QStringLiteral("Events"), folder));
         },
         QStringLiteral("SubCrates/Events%%Friday.crate")},
        {"parent crate of the event crate pointing nowhere", QStringLiteral("SubCrates/Jukora.crate"), false,
         [](const QString &folder) {
             SeratoBridge bridge;
             bridge.setCustomBasePath(folder);
             return bool(awaitWriter(bridge.createPlaylist(QStringLiteral("Fest"))));
         },
         QStringLiteral("SubCrates/Jukora%%Fest.crate")},
        {"new event list pointing nowhere", QStringLiteral("MyLists/Jukora Fest.vdjfolder"), false,
         [](const QString &folder) {
             VirtualDJBridge bridge(1);
             bridge.setCustomBasePath(folder);
             return bool(awaitWriter(bridge.createPlaylist(QStringLiteral("Fest"))));
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside"));
        if (c.outsideFileExists)
            writeBytes(outside, "not the DJ's library");
        const QString planted = folder.filePath(c.planted);
        QDir().mkpath(QFileInfo(planted).absolutePath());
        ASSERT_TRUE(QFile::link(outside, planted));

        EXPECT_TRUE(c.write(folder.path()));
        if (c.outsideFileExists)
            EXPECT_EQ(readBytes(outside), QByteArray("not the DJ's library"));
        else
            EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        if (!c.written.isEmpty()) {
            const QFileInfo written(folder.filePath(c.written));
            EXPECT_TRUE(written.isFile() && !written.isSymLink());
        }
    }
}

// A name with a line feed must not split the order file's entries or reach a
// file name; the same rule names every list and crate.
TEST(DJFileWriters, NamesPassTheOneFileNameRule)
{
    QTemporaryDir home;
    const auto result = PlaylistExportService::exportToVirtualDJ({trackWithFile(QStringLiteral("/m/x.mp3"))},
                                                                 QStringLiteral("Fri\nday 20:00"), std::nullopt, home.path());
    ASSERT_TRUE(result);
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("MyLists/Fri_day 20_00.vdjfolder"))).isFile());
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("MyLists/order"))), QByteArray("Fri_day 20_00.vdjfolder"));

    QTemporaryDir serato;
    ASSERT_TRUE(PlaylistExportService::exportToSerato({trackWithFile(QStringLiteral("/m/x.mp3"))}, QStringLiteral("Fri\tday"),
                                                      QStringLiteral("Ev\nents"), serato.path()));
    EXPECT_TRUE(QFileInfo(serato.filePath(QStringLiteral("SubCrates/Ev_ents%%Fri_day.crate"))).isFile());
}

// The readers of the DJ's library files open only regular files: a FIFO or a
// device named like a library file gives nothing at once.
TEST(DJFileWriters, ReadersOpenOnlyRegularFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("x.crate"));
    makeFifo(fifo);
    const QString zero = dir.filePath(QStringLiteral("zero.crate"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    EXPECT_TRUE(endsWithoutWaitingOn(fifo, [fifo] {
        readCratePaths(fifo);
        SeratoBridge::readCrate(fifo);
        vdjfiles::readFolder(fifo);
        vdjfiles::readCompleteFolder(fifo);
    }));
    for (const QString &path : {fifo, zero}) {
        EXPECT_EQ(readCratePaths(path), std::nullopt) << path.toStdString();
        EXPECT_FALSE(SeratoBridge::readCrate(path)) << path.toStdString();
        EXPECT_TRUE(vdjfiles::readFolder(path).isEmpty()) << path.toStdString();
        EXPECT_FALSE(vdjfiles::readCompleteFolder(path)) << path.toStdString();
    }
    QTemporaryDir vdj;
    makeFifo(vdj.filePath(QStringLiteral("database.xml")));
    EXPECT_TRUE(endsWithoutWaitingOn(vdj.filePath(QStringLiteral("database.xml")),
                                     [folder = vdj.path()] { vdjfiles::loadDatabase(folder); }));
    EXPECT_TRUE(vdjfiles::loadDatabase(vdj.path()).isEmpty());
    EXPECT_TRUE(vdjfiles::loadDatabaseInOrder(vdj.path()).isEmpty());
}

// The Serato bridge's event crate: one that cannot be read is never replaced
// by a crate of the new track alone; a missing one is made.
TEST(DJFileWriters, SeratoBridgeRefusesACrateItCannotRead)
{
    QTemporaryDir serato;
    QDir().mkpath(serato.filePath(QStringLiteral("SubCrates")));
    const QString crate = serato.filePath(QStringLiteral("SubCrates/Jukora%%Fest.crate"));
    SeratoBridge bridge;
    bridge.setCustomBasePath(serato.path());

    makeFifo(crate);
    const DJStatus added = awaitWriter(bridge.addTrack(QStringLiteral("/m/new.mp3"), crate, 0));
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().description().contains(crate));
    EXPECT_FALSE(awaitWriter(bridge.removeTrack(QStringLiteral("/m/new.mp3"), crate)));
    EXPECT_FALSE(QFileInfo(crate).isFile());

    QFile::remove(crate);
    ASSERT_TRUE(awaitWriter(bridge.addTrack(QStringLiteral("/m/new.mp3"), crate, 0)));
    EXPECT_EQ(*SeratoBridge::readCrate(crate), QStringList {QStringLiteral("/m/new.mp3")});
    ASSERT_TRUE(awaitWriter(bridge.addTrack(QStringLiteral("/m/two.mp3"), crate, 1)));
    EXPECT_EQ(*SeratoBridge::readCrate(crate + QStringLiteral(".jukora.bak")), QStringList {QStringLiteral("/m/new.mp3")});
}
