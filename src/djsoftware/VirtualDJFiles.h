#pragma once

// VirtualDJ's files: the track database "database.xml" (read) and the
// ".vdjfolder" lists in "MyLists" with their "order" file (read and written).

#include "djsoftware/DJFiles.h"
#include "djsoftware/DJSoftwareTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace jukora::djsoftware {

// What database.xml says about one track.
struct VDJTrackInfo {
    QString artist;
    QString title;
    QString genre;
    std::optional<double> bpm;
    QString key; // as VirtualDJ writes it
    qint64 duration = 0; // whole seconds
    bool operator==(const VDJTrackInfo &) const = default;
};

// One song of database.xml with the path it is filed under.
struct VDJDatabaseEntry {
    QString filePath;
    VDJTrackInfo info;
    bool operator==(const VDJDatabaseEntry &) const = default;
};

// One entry of a .vdjfolder list.
struct VDJFolderSong {
    QString path; // the audio file's path as written in the list
    QString artist;
    QString title;
    QString remix;
    std::optional<double> bpm;
    QString key;
    double duration = 0.0; // seconds
    bool operator==(const VDJFolderSong &) const = default;
};

namespace vdjfiles {

// database.xml in the folder (without one: the real home folder's
// Documents/VirtualDJ), by file path. Never fails: a missing file gives an
// empty map, malformed XML the songs completed before the fault.
QHash<QString, VDJTrackInfo> loadDatabase(const std::optional<QString> &folder = std::nullopt);
// The same, from bytes already read.
QHash<QString, VDJTrackInfo> parseDatabase(const QByteArray &xml);
// The same songs in the order the file lists them, so that whatever is built
// from them comes out the same on every read.
QList<VDJDatabaseEntry> loadDatabaseInOrder(const std::optional<QString> &folder = std::nullopt);
QList<VDJDatabaseEntry> parseDatabaseInOrder(const QByteArray &xml);

// The songs of a .vdjfolder list in document order, without entries that
// name another list or the order file. Never fails: what a damaged list
// holds before the fault (for showing, never for writing back).
QList<VDJFolderSong> readFolder(const QString &path);
QList<VDJFolderSong> parseFolder(const QByteArray &xml);

// A list read whole, for a writer that changes it: the songs as above, or an
// error when the file is there but cannot be read completely (not a regular
// file, too large, unreadable, XML that is cut or malformed). A missing file
// is an empty list.
DJResult<QList<VDJFolderSong>> readCompleteFolder(const QString &path);

// The bytes of a list as the bridge writes it.
QByteArray folderText(const QList<VDJFolderSong> &songs);
// Writes the list with an atomic write.
DJStatus writeFolder(const QList<VDJFolderSong> &songs, const QString &path);

// The first line and the opening element of every list file.
QByteArray folderHeader();

// An attribute text read as a number: the whole text one C-locale
// floating-point number (hexadecimal, inf and nan included); else nothing.
std::optional<double> attributeNumber(QStringView text);

// The folder of lists below a VirtualDJ home folder ("MyLists").
QString listFolder(const QString &home);

// Adds a list's file name to MyLists/order unless it is there: the entries
// stay as the DJ left them, in their order, unknown ones included (empty
// lines dropped, no line feed after the last, Windows line ends kept). A
// missing order file is created. The old file is kept as writeDJFile keeps it
// (the DJ's own, or one not UTF-8, aside under a name of its own, and
// answered); one that cannot be read is left alone and answered as an error.
DJResult<std::optional<ReplacedFile>> addToOrderFile(const QString &lists, const QString &fileName);

} // namespace vdjfiles

} // namespace jukora::djsoftware
