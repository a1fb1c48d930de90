#include "DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace jukora::platform {

namespace {

// A folder's path with its links resolved when it exists, else only cleaned.
QString resolvedFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool isInside(const QString &folder, const QString &tree)
{
    return folder == tree || folder.startsWith(tree + QLatin1Char('/'));
}

} // namespace

QString dataFolderFor(QStringView name, const QString &programFolder, const QString &buildTree,
                      const QString &sourceTree)
{
    const QString program = resolvedFolder(programFolder);
    if (programFolder.isEmpty() || isInside(program, resolvedFolder(buildTree)))
        return QDir::cleanPath(sourceTree + QLatin1Char('/') + name.toString());
    return QDir::cleanPath(program + QStringLiteral("/" JUKORA_DATA_FROM_PROGRAM "/") + name.toString());
}

QString dataFolder(QStringView name)
{
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return dataFolderFor(name, program, QStringLiteral(JUKORA_BUILD_TREE), QStringLiteral(JUKORA_SOURCE_TREE));
}

} // namespace jukora::platform
