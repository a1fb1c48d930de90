#include "DJFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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
    QString out = name;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return out;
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
