// Where the DJ programs' libraries are found: Wine prefixes of the common
// launchers first, then a library copied from a Mac, in a home folder of the
// test's own.

#include "platform/DJSoftwareFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace jukora::platform;

namespace {

// Holds a home folder that goes away with the struct, and keeps WINEPREFIX out of the environment
// for as long as it lives, since a value from the developer's shell would add a prefix the test
// did not make. The member initialiser saves the old value before the constructor body unsets it;
// the other way round it would be lost.
struct FakeHome {
    QTemporaryDir dir;
    QByteArray previousPrefix = qgetenv("WINEPREFIX");
    FakeHome() { qunsetenv("WINEPREFIX"); }
    ~FakeHome()
    {
        // A null value means the variable was not set at all, so it is unset again rather than
        // left behind as an empty one.
        if (previousPrefix.isNull())
            qunsetenv("WINEPREFIX");
        else
            qputenv("WINEPREFIX", previousPrefix);
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // Leaves an empty file, which f closes as it goes out of scope. The parent folders matter too:
    // a database made here also makes the Pioneer folder above it.
    QString file(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        f.open(QIODevice::WriteOnly);
        return path(relative);
    }
    QString folder(const QString &relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
};

} // namespace

TEST(DJSoftwareFolders, PrefixesInTheirOrderAndOnlyWithADriveC)
{
    FakeHome home;
    home.folder(QStringLiteral(".wine/drive_c/users/dj"));
    home.folder(QStringLiteral(".local/share/wineprefixes/rekordbox/drive_c/users/dj"));
    home.folder(QStringLiteral("Games/serato/drive_c/users/dj"));
    home.folder(QStringLiteral("Games/not-a-prefix/data"));
    home.folder(QStringLiteral(".local/share/bottles/bottles/DJ/drive_c/users/steamuser"));
    home.folder(QStringLiteral(".local/share/bottles/bottles/DJ/drive_c/users/Public"));
    const QString own = home.folder(QStringLiteral("elsewhere/prefix/drive_c/users/dj"));
    // Set after FakeHome has cleared the variable, and undone by its destructor. The slash at the
    // end must be gone from the prefix expected below.
    qputenv("WINEPREFIX", home.path(QStringLiteral("elsewhere/prefix/")).toLocal8Bit());

    const QString h = home.dir.path();
    // Games/not-a-prefix is missing from the list because it holds no drive_c.
    EXPECT_EQ(winePrefixes(h), (QStringList {h + QStringLiteral("/elsewhere/prefix"), h + QStringLiteral("/.wine"),
                                             h + QStringLiteral("/.local/share/wineprefixes/rekordbox"),
                                             h + QStringLiteral("/Games/serato"),
                                             h + QStringLiteral("/.local/share/bottles/bottles/DJ")}));
    const QStringList users = wineUserFolders(h);
    EXPECT_EQ(users.first(), own);
    EXPECT_EQ(users.last(), h + QStringLiteral("/.local/share/bottles/bottles/DJ/drive_c/users/steamuser"));
    // Six user folders were made under five prefixes; without Public, five are left.
    EXPECT_EQ(users.size(), 5); // "Public" is nobody's library
}

TEST(DJSoftwareFolders, LibrariesInAPrefixComeBeforeACopiedMacLibrary)
{
    FakeHome home;
    const QString h = home.dir.path();
    const QString mac = home.file(QStringLiteral("Library/Pioneer/rekordbox6/master.db"));
    // Competes with the Wine folder in the check of the app support folder further down.
    home.folder(QStringLiteral("Library/Application Support/Pioneer"));
    home.folder(QStringLiteral("Music/_Serato_"));
    EXPECT_EQ(firstExistingFile(rekordboxDatabaseCandidates(h)), mac);

    // rekordbox 6 and 7 under Wine: AppData/Roaming/Pioneer/rekordbox, else rekordbox6.
    const QString old = home.file(QStringLiteral(".wine/drive_c/users/dj/AppData/Roaming/Pioneer/rekordbox6/master.db"));
    // The Mac copy is still there, so this result comes from the order of the candidates.
    EXPECT_EQ(firstExistingFile(rekordboxDatabaseCandidates(h)), old);
    const QString current = home.file(QStringLiteral(".wine/drive_c/users/dj/AppData/Roaming/Pioneer/rekordbox/master.db"));
    EXPECT_EQ(firstExistingFile(rekordboxDatabaseCandidates(h)), current);
    EXPECT_EQ(firstReadableFolder(rekordboxAppSupportCandidates(h)),
              h + QStringLiteral("/.wine/drive_c/users/dj/AppData/Roaming/Pioneer"));

    // The prefix and its user exist by now but hold no _Serato_ folder, so the search goes on to
    // the one in the home folder.
    EXPECT_EQ(firstReadableFolder(seratoLibraryCandidates(h)), h + QStringLiteral("/Music/_Serato_"));
    const QString serato = home.folder(QStringLiteral(".wine/drive_c/users/dj/Music/_Serato_"));
    EXPECT_EQ(firstReadableFolder(seratoLibraryCandidates(h)), serato);
    EXPECT_FALSE(firstReadableFolder(virtualDJFolderCandidates(h)));
    home.folder(QStringLiteral("Documents/VirtualDJ"));
    const QString macVdj = home.folder(QStringLiteral("Library/Application Support/VirtualDJ"));
    // Documents/VirtualDJ exists as well and loses to the Library folder.
    EXPECT_EQ(firstReadableFolder(virtualDJFolderCandidates(h)), macVdj);
    const QString vdj = home.folder(QStringLiteral(".wine/drive_c/users/dj/AppData/Local/VirtualDJ"));
    EXPECT_EQ(firstReadableFolder(virtualDJFolderCandidates(h)), vdj);
}

TEST(DJSoftwareFolders, PlacesLookedInNameTheWinePrefixEvenWithoutOne)
{
    FakeHome home;
    const QString h = home.dir.path();
    // No prefix exists in this home, yet .wine is named, with * standing for the user folder.
    EXPECT_EQ(locationsLookedIn(h, QStringLiteral("AppData/Roaming/Pioneer/rekordbox"),
                                QStringLiteral("Library/Pioneer/rekordbox6")),
              (QStringList {h + QStringLiteral("/.wine/drive_c/users/*/AppData/Roaming/Pioneer/rekordbox"),
                            h + QStringLiteral("/Library/Pioneer/rekordbox6")}));
}
