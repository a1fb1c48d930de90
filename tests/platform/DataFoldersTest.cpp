// Where a program finds its data folders: beside an installed program in any
// prefix, the source tree's for a program of the build tree, even when an
// installed copy exists too.

#include "platform/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora;

TEST(DataFolders, InstalledProgramsLookBesideThemselvesBuildTreeProgramsInTheSourceTree)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QString source = root + QStringLiteral("/src");
    const QString build = root + QStringLiteral("/src/build");
    const QString prefix = root + QStringLiteral("/prefix");
    // An installed copy beside an installed program, and a link to the build tree.
    for (const QString &folder : {build + QStringLiteral("/src/app"), prefix + QStringLiteral("/bin"),
                                  prefix + QStringLiteral("/share/jukora/python")})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(build, root + QStringLiteral("/build-link")));

    struct Case {
        const char *name;
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {"installed in a prefix", prefix + QStringLiteral("/bin"), prefix + QStringLiteral("/share/jukora/python")},
        {"installed in /usr", QStringLiteral("/usr/bin"), QStringLiteral("/usr/share/jukora/python")},
        {"the build tree", build + QStringLiteral("/src/app"), source + QStringLiteral("/python")},
        {"the build tree's top", build, source + QStringLiteral("/python")},
        {"the build tree through a link", root + QStringLiteral("/build-link/src/app"),
         source + QStringLiteral("/python")},
        {"a sibling named like the build tree", build + QStringLiteral("-other/bin"),
         build + QStringLiteral("-other/share/jukora/python")},
        {"no program known", QString(), source + QStringLiteral("/python")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::dataFolderFor(u"python", c.program, build, source), c.expected) << c.name;
}

TEST(DataFolders, TestsOfTheBuildTreeReadTheSourceTreesModule)
{
    const QString folder = platform::dataFolder(u"python");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/rekordbox_bridge/__init__.py"))) << qPrintable(folder);
    EXPECT_EQ(QDir(folder).canonicalPath(),
              QDir(qEnvironmentVariable("JUKORA_SOURCE_DIR") + QStringLiteral("/python")).canonicalPath());
}
