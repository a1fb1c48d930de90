/*
 * Replaces files by writing a temporary file and renaming it over the target, and turns names and
 * texts into forms fit for paths and XML. writeDJFile() is the path for the DJ's library: it asks
 * the folder's hash record whether the existing file is unchanged Jukora output, keeps a backup or
 * a dated copy accordingly, replaces the file and then records the new hash. That order matters,
 * since the old bytes must be copied before the rename discards them. writeTemporaryBeside() does
 * the writing for both functions that move a finished file into place.
 */
#include "DJFiles.h"

#include "model/LocalizedString.h"
#include "platform/FileNames.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <qplatformdefs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jukora::djsoftware {

// Joins the parts as "what path: reason", so what should be a phrase that reads on into a path.
DJBridgeError fileError(const QString &what, const QString &path, const QString &reason)
{
    return DJBridgeError::other(what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason);
}

DJStatus writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(localizedString(QStringLiteral("dj_file_not_written")), path, file.errorString());
    // After a short write commit() is not called, and QSaveFile discards its temporary file when
    // it is destroyed uncommitted, so the target stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fileError(localizedString(QStringLiteral("dj_file_not_written")), path, file.errorString());
    return DJDone {};
}

namespace {

// A temporary file beside path under a fresh name no other file or link holds
// (a link planted at a fixed name is never opened), holding the bytes on disk,
// with the mode the target has (a new file: rw-r--r--, as QSaveFile makes it).
// Its encoded name, or the failure.
DJResult<QByteArray> writeTemporaryBeside(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName())
            + QByteArrayLiteral(".XXXXXX.tmp");
    // mkostemps() replaces the six X in place, so name holds the real file name from here on. The
    // 4 is the length of the ".tmp" behind them and must change together with that suffix.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return fileError(localizedString(QStringLiteral("dj_file_not_written")), path,
                         QString::fromLocal8Bit(std::strerror(errno)));
    QT_STATBUF target {};
    // mkostemps() creates the file with mode 0600, so the mode has to be set by hand. The mask
    // 07777 cuts the file-type bits off st_mode: 0100640 & 07777 gives 0640.
    const bool exists = QT_STAT(QFile::encodeName(path).constData(), &target) == 0 && S_ISREG(target.st_mode);
    ::fchmod(fd, exists ? (target.st_mode & 07777) : 0644);
    QFile file;
    // Once opened, QFile closes fd itself. When open() fails the descriptor still belongs to this
    // function, which is why it is closed by hand here.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(QFile::decodeName(name));
        return fileError(localizedString(QStringLiteral("dj_file_not_written")), path, file.errorString());
    }
    // flush() hands QFile's own buffer to the kernel and must come before fsync(), which can only
    // push out what the kernel already has. Waiting for the disk here keeps the caller's rename
    // from giving the target's name to content that a crash could still lose.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(fd) == 0;
    // Taken before close(), which may reset the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(QFile::decodeName(name));
        return fileError(localizedString(QStringLiteral("dj_file_not_written")), path, reason);
    }
    return name;
}

} // namespace

DJStatus replaceFileExclusively(const QString &path, const QByteArray &bytes)
{
    const DJResult<QByteArray> temporary = writeTemporaryBeside(path, bytes);
    if (!temporary)
        return temporary.error();
    // The temporary file was made in the target's own folder because rename() cannot move a file
    // across file systems.
    if (std::rename(temporary->constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read first, since removing the temporary file may overwrite it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(QFile::decodeName(*temporary));
        return fileError(localizedString(QStringLiteral("dj_file_not_replaced")), path, reason);
    }
    return DJDone {};
}

DJStatus createFileIfMissing(const QString &path, const QByteArray &bytes)
{
    QT_STATBUF existing {};
    // lstat() looks at the entry itself, so a link pointing nowhere counts as present, where
    // stat() would report it as missing. This exit only spares the temporary file; the no-replace
    // move below decides when something appears in between.
    if (QT_LSTAT(QFile::encodeName(path).constData(), &existing) == 0)
        return DJDone {};
    const DJResult<QByteArray> temporary = writeTemporaryBeside(path, bytes);
    if (!temporary)
        return temporary.error();
    // The rename takes the name only while nothing is there, not even a link
    // pointing nowhere, and never follows one (a file system without it:
    // link(), which keeps the same rule).
    const QByteArray target = QFile::encodeName(path);
    int moved = ::renameat2(AT_FDCWD, temporary->constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    int error = errno;
    if (moved != 0 && (error == EINVAL || error == ENOSYS)) {
        moved = ::link(temporary->constData(), target.constData());
        error = errno;
    }
    // After a rename the temporary name is already gone and this does nothing; after link() it
    // removes the file's second name, and after a failure the unused file.
    QFile::remove(QFile::decodeName(*temporary));
    // EEXIST means an entry appeared after the lstat() above, which counts as done just like one
    // found at the start.
    if (moved != 0 && error != EEXIST)
        return fileError(localizedString(QStringLiteral("dj_file_not_created")), path,
                         QString::fromLocal8Bit(std::strerror(error)));
    return DJDone {};
}

void keepBackupCopy(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const QString backup = path + QStringLiteral(".jukora.bak");
    // QFile::copy() refuses to overwrite, so the older backup has to go first.
    QFile::remove(backup);
    QFile::copy(path, backup);
}

DJResult<QString> keepOriginalAside(const QString &path)
{
    const QString stem = path + QStringLiteral(".jukora-original-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = stem;
    // exists() follows links and says false for one pointing nowhere, hence the extra isSymLink().
    // With the plain stem and "-2" taken, the copy gets "-3".
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + QLatin1Char('-') + QString::number(n);
    QFile original(path);
    if (!original.copy(copy))
        return fileError(localizedString(QStringLiteral("dj_file_original_not_kept")), path, original.errorString());
    return copy;
}

namespace {

const QString kWrittenRecordName = QStringLiteral(".jukora-written");

QString writtenRecordPath(const QString &path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/') + kWrittenRecordName;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The record's lines "<sha256 hex> <file name>", by file name.
QHash<QString, QByteArray> readWrittenRecord(const QString &recordPath)
{
    QHash<QString, QByteArray> hashes;
    QFile record;
    // A set result means the record could not be opened. With an empty table no file of the folder
    // counts as Jukora's, so writeDJFile() keeps a dated original instead of the plain backup.
    if (platform::openRegularFile(record, recordPath, platform::kListFileCap))
        return hashes;
    for (const QByteArray &line : record.readAll().split('\n')) {
        // Splits at the first space, so file names may contain spaces: "ab12 My Set.m3u" gives the
        // hash "ab12" and the name "My Set.m3u". Lines without a space or starting with one are
        // skipped, among them the empty piece after the last newline.
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            hashes.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space));
    }
    return hashes;
}

// One record serves the whole folder, so it is read, changed for this file and written back in
// full. Call it after the file is in place: names without an existing file are dropped on the way.
void rememberWritten(const QString &path, const QByteArray &bytes)
{
    const QString recordPath = writtenRecordPath(path);
    QHash<QString, QByteArray> hashes = readWrittenRecord(recordPath);
    hashes.insert(QFileInfo(path).fileName(), sha256Hex(bytes));
    QStringList names = hashes.keys();
    // QHash has no fixed order; sorting makes the same entries give the same text.
    std::sort(names.begin(), names.end());
    QByteArray text;
    for (const QString &name : names) {
        if (!QFileInfo::exists(QFileInfo(path).absolutePath() + QLatin1Char('/') + name))
            continue;
        text += hashes.value(name) + ' ' + name.toUtf8() + '\n';
    }
    writeFileAtomically(recordPath, text); // without the record the next write keeps the file aside once more
}

} // namespace

bool isUnchangedJukoraFile(const QString &path)
{
    const QByteArray recorded = readWrittenRecord(writtenRecordPath(path)).value(QFileInfo(path).fileName());
    if (recorded.isEmpty())
        return false;
    QFile file;
    if (platform::openRegularFile(file, path, platform::kLibraryFileCap))
        return false;
    return sha256Hex(file.readAll()) == recorded;
}

DJResult<std::optional<ReplacedFile>> writeDJFile(const QString &path, const QByteArray &bytes)
{
    std::optional<ReplacedFile> replaced;
    const QFileInfo info(path);
    // exists() alone would miss a link pointing nowhere, which must be refused below like other
    // links.
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile() || info.isSymLink())
            return fileError(localizedString(QStringLiteral("dj_file_not_replacing")), path,
                             localizedString(QStringLiteral("dj_file_not_regular")));
        if (isUnchangedJukoraFile(path)) {
            keepBackupCopy(path);
        } else {
            DJResult<QString> kept = keepOriginalAside(path);
            if (!kept)
                return kept.error();
            replaced = ReplacedFile {path, *kept};
        }
    }
    if (DJStatus written = replaceFileExclusively(path, bytes); !written)
        return written.error();
    // Recorded only after the rename succeeded, so the record does not vouch for bytes that never
    // reached the target.
    rememberWritten(path, bytes);
    return replaced;
}

DJStatus ensureFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return DJDone {};
    if (!QDir().mkpath(path))
        return fileError(localizedString(QStringLiteral("dj_folder_not_created")), path, QStringLiteral("mkdir failed"));
    return DJDone {};
}

QString childPath(const QString &parent, const QString &name)
{
    // The exact spelling wins even when another entry differs only in case. Otherwise "Folders"
    // with an entry "folders" in "/music" gives "/music/folders".
    const QString exact = parent + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return parent + QLatin1Char('/') + entry;
    }
    return exact;
}

QString cleanPlaylistFileName(const QString &name)
{
    return platform::safeFileName(name);
}

QString escapeXmlAttribute(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        // An XML parser turns a literal tab or line break in an attribute value into a space; as
        // character references they survive reading.
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default:
            if (c.unicode() >= 0x20)
                out += c;
            break;
        }
    }
    return out;
}

std::optional<QString> unsafeSubFolderReason(const QString &subFolder)
{
    if (QDir::isAbsolutePath(subFolder) || subFolder.startsWith(QLatin1Char('\\')))
        return localizedString(QStringLiteral("dj_subfolder_absolute")).arg(subFolder);
    // Both separators split, so "a\..\b" is caught like "a/../b". Whole components are compared:
    // "Set..2" passes, and so does an empty text.
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    for (const QString &part : subFolder.split(kSeparators)) {
        if (part == QLatin1String(".."))
            return localizedString(QStringLiteral("dj_subfolder_parent")).arg(subFolder);
    }
    return std::nullopt;
}

} // namespace jukora::djsoftware
