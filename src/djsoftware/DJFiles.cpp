#include "DJFiles.h"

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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jukora::djsoftware {

DJBridgeError fileError(const QString &what, const QString &path, const QString &reason)
{
    return DJBridgeError::other(what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason);
}

DJStatus writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(QStringLiteral("Datei konnte nicht geschrieben werden:"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fileError(QStringLiteral("Datei konnte nicht geschrieben werden:"), path, file.errorString());
    return DJDone {};
}

DJStatus writeFilePlainly(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fileError(QStringLiteral("Datei konnte nicht geschrieben werden:"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fileError(QStringLiteral("Datei konnte nicht geschrieben werden:"), path, file.errorString());
    return DJDone {};
}

DJStatus replaceFileThrough(const QString &temporaryPath, const QString &path, const QByteArray &bytes)
{
    if (DJStatus written = writeFilePlainly(temporaryPath, bytes); !written)
        return written;
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporaryPath);
        return fileError(QStringLiteral("Datei konnte nicht ersetzt werden:"), path, reason);
    }
    return DJDone {};
}

void keepBackupCopy(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const QString backup = path + QStringLiteral(".jukora.bak");
    QFile::remove(backup);
    QFile::copy(path, backup);
}

DJResult<QString> keepOriginalAside(const QString &path)
{
    const QString stem = path + QStringLiteral(".jukora-original-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + QLatin1Char('-') + QString::number(n);
    QFile original(path);
    if (!original.copy(copy))
        return fileError(QStringLiteral("Originaldatei konnte nicht gesichert werden:"), path, original.errorString());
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
    if (platform::openRegularFile(record, recordPath, platform::kListFileCap))
        return hashes;
    for (const QByteArray &line : record.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            hashes.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space));
    }
    return hashes;
}

void rememberWritten(const QString &path, const QByteArray &bytes)
{
    const QString recordPath = writtenRecordPath(path);
    QHash<QString, QByteArray> hashes = readWrittenRecord(recordPath);
    hashes.insert(QFileInfo(path).fileName(), sha256Hex(bytes));
    QStringList names = hashes.keys();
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
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile() || info.isSymLink())
            return fileError(QStringLiteral("Datei wird nicht ersetzt:"), path,
                             QStringLiteral("keine gewoehnliche Datei"));
        if (isUnchangedJukoraFile(path)) {
            keepBackupCopy(path);
        } else {
            DJResult<QString> kept = keepOriginalAside(path);
            if (!kept)
                return kept.error();
            replaced = ReplacedFile {path, *kept};
        }
    }
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp");
    if (DJStatus written = replaceFileThrough(temporary, path, bytes); !written)
        return written.error();
    rememberWritten(path, bytes);
    return replaced;
}

DJStatus ensureFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return DJDone {};
    if (!QDir().mkpath(path))
        return fileError(QStringLiteral("Ordner konnte nicht erstellt werden:"), path, QStringLiteral("mkdir failed"));
    return DJDone {};
}

QString childPath(const QString &parent, const QString &name)
{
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
        return QStringLiteral("Unterordner darf kein absoluter Pfad sein: ") + subFolder;
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    for (const QString &part : subFolder.split(kSeparators)) {
        if (part == QLatin1String(".."))
            return QStringLiteral("Unterordner darf kein \"..\" enthalten: ") + subFolder;
    }
    return std::nullopt;
}

} // namespace jukora::djsoftware
