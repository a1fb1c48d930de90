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

// <program folder>/../share/jukora/<name>, as the install rules lay it out.
QString installedFolder(QStringView name, const QString &resolvedProgramFolder)
{
    return QDir::cleanPath(resolvedProgramFolder + QStringLiteral("/" JUKORA_DATA_FROM_PROGRAM "/") + name.toString());
}

} // namespace

QString dataFolderFor(QStringView name, const QString &programFolder, const QString &buildTree,
                      const QString &sourceTree)
{
    const QString program = resolvedFolder(programFolder);
    if (programFolder.isEmpty() || isInside(program, resolvedFolder(buildTree)))
        return QDir::cleanPath(sourceTree + QLatin1Char('/') + name.toString());
    return installedFolder(name, program);
}

QString dataFolder(QStringView name)
{
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
#if defined(JUKORA_BUILD_TREE) && defined(JUKORA_SOURCE_TREE)
    return dataFolderFor(name, program, QStringLiteral(JUKORA_BUILD_TREE), QStringLiteral(JUKORA_SOURCE_TREE));
#else
    // A package's program: only the installed folder beside it.
    if (program.isEmpty())
        return {};
    return installedFolder(name, resolvedFolder(program));
#endif
}

} // namespace jukora::platform
