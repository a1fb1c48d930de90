#pragma once

// Where a program finds the data files that are not compiled into it (the
// embedded Python module). An installed program finds them relative to its
// own folder (<prefix>/bin/../share/jukora/<name>), wherever the tree was
// installed; a program of the build tree takes them from the source tree it
// was built from, never from an installed copy. The install rules mirror the
// source tree's folder names under share/jukora.

#include <QString>
#include <QStringView>

namespace jukora::platform {

// The data folder <name> (e.g. "python") of the running program: beside an
// installed program, else the source tree's. Without a QCoreApplication the
// program's folder is unknown and the source tree's folder is answered (in a
// package's programs, which know no source tree: an empty path).
QString dataFolder(QStringView name);

// The same for a program in folder programFolder, with the build and source
// trees named (tests).
QString dataFolderFor(QStringView name, const QString &programFolder, const QString &buildTree,
                      const QString &sourceTree);

} // namespace jukora::platform
