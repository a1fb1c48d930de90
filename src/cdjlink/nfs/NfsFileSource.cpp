#include "NfsFileSource.h"

#include <QDir>
#include <QFileInfo>

namespace jukora::cdjlink {

std::optional<NfsTrackFile> NfsFixedFileSource::trackNamed(const QString &name) const
{
    for (const NfsTrackFile &track : m_tracks) {
        if (track.fileName() == name)
            return track;
    }
    return std::nullopt;
}

namespace servable {

const QList<QString> &audioExtensions()
{
    static const QList<QString> extensions = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("mp4"), QStringLiteral("aac"),
                                              QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
                                              QStringLiteral("ogg")};
    return extensions;
}

namespace {

std::optional<QFileInfo> resolvedRegularFile(const QString &filePath)
{
    if (filePath.isEmpty())
        return std::nullopt;
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    QFileInfo resolved(canonical);
    if (!resolved.isFile() || resolved.isSymLink())
        return std::nullopt;
    return resolved;
}

} // namespace

std::optional<QString> trackFile(const QString &filePath)
{
    const auto resolved = resolvedRegularFile(filePath);
    if (!resolved)
        return std::nullopt;
    const QString name = resolved->fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || !audioExtensions().contains(name.sliced(dot + 1).toLower()))
        return std::nullopt;
    return resolved->filePath();
}

std::optional<QString> artworkFile(const QString &filePath, const QString &artworkFolder)
{
    const auto resolved = resolvedRegularFile(filePath);
    if (!resolved || artworkFolder.isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(artworkFolder).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!resolved->filePath().startsWith(prefix))
        return std::nullopt;
    return resolved->filePath();
}

} // namespace servable

} // namespace jukora::cdjlink
