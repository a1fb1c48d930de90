/*
 * Builds ordered lists of the places where DJ libraries may lie and picks the first one that is
 * there. The path runs from the home folder to the Wine prefixes, from these to their Windows user
 * folders, and from those to one path per program and user, with the home folder's own paths
 * appended last. The program paths are not checked while they are listed; firstExistingFile and
 * firstReadableFolder do that, so the order of a list decides which library wins. Nothing is kept
 * between calls: each one reads the environment and the disk afresh.
 */
#include "DJSoftwareFolders.h"

#include <QDir>
#include <QFileInfo>

namespace jukora::platform {

namespace {

// The prefixes directly inside a launcher's folder, by name.
void addPrefixesIn(QStringList &prefixes, const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Sorting by name gives the same order on every call, and so the same winner among several
    // prefixes.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        prefixes << dir.filePath(name);
}

// One user's paths all come before the next user's: users A and B with relatives x and y give A/x,
// A/y, B/x, B/y.
QStringList underEachUser(const QString &home, std::initializer_list<const char *> relatives)
{
    QStringList paths;
    for (const QString &user : wineUserFolders(home)) {
        for (const char *relative : relatives)
            paths << user + QLatin1Char('/') + QLatin1String(relative);
    }
    return paths;
}

} // namespace

QStringList winePrefixes(const QString &home)
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("WINEPREFIX");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    // An empty home would turn these into paths at the root, such as "/.wine", so then only
    // $WINEPREFIX counts.
    if (!home.isEmpty()) {
        candidates << home + QStringLiteral("/.wine");
        addPrefixesIn(candidates, home + QStringLiteral("/.local/share/wineprefixes"));
        addPrefixesIn(candidates, home + QStringLiteral("/Games"));
        addPrefixesIn(candidates, home + QStringLiteral("/.local/share/bottles/bottles"));
        addPrefixesIn(candidates, home + QStringLiteral("/.var/app/com.usebottles.bottles/data/bottles/bottles"));
        addPrefixesIn(candidates, home + QStringLiteral("/.PlayOnLinux/wineprefix"));
    }
    QStringList prefixes;
    for (const QString &candidate : candidates) {
        // Cleaned before comparing, so that "/home/a/.wine/" from the environment and
        // "/home/a/.wine" count as one prefix, at the earlier place.
        const QString clean = QDir::cleanPath(candidate);
        if (!prefixes.contains(clean) && QFileInfo(clean + QStringLiteral("/drive_c")).isDir())
            prefixes << clean;
    }
    return prefixes;
}

QStringList wineUserFolders(const QString &home)
{
    QStringList folders;
    for (const QString &prefix : winePrefixes(home)) {
        const QDir users(prefix + QStringLiteral("/drive_c/users"));
        for (const QString &name : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // Windows names ignore case, so "public" is left out as well.
            if (name.compare(QLatin1String("Public"), Qt::CaseInsensitive) != 0)
                folders << users.filePath(name);
        }
    }
    return folders;
}

QStringList rekordboxDatabaseCandidates(const QString &home)
{
    QStringList paths = underEachUser(home, {"AppData/Roaming/Pioneer/rekordbox/master.db",
                                             "AppData/Roaming/Pioneer/rekordbox6/master.db"});
    paths << home + QStringLiteral("/Library/Pioneer/rekordbox6/master.db")
          << home + QStringLiteral("/Library/Pioneer/rekordbox/master.db");
    return paths;
}

QStringList rekordboxAppSupportCandidates(const QString &home)
{
    QStringList paths = underEachUser(home, {"AppData/Roaming/Pioneer"});
    paths << home + QStringLiteral("/Library/Application Support/Pioneer");
    return paths;
}

QStringList seratoLibraryCandidates(const QString &home)
{
    QStringList paths = underEachUser(home, {"Music/_Serato_"});
    paths << home + QStringLiteral("/Music/_Serato_");
    return paths;
}

QStringList virtualDJFolderCandidates(const QString &home)
{
    QStringList paths = underEachUser(home, {"Documents/VirtualDJ", "AppData/Local/VirtualDJ"});
    paths << home + QStringLiteral("/Library/Application Support/VirtualDJ")
          << home + QStringLiteral("/Documents/VirtualDJ");
    return paths;
}

QStringList locationsLookedIn(const QString &home, const QString &relative, const QString &macRelative)
{
    QStringList prefixes = winePrefixes(home);
    if (prefixes.isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable("WINEPREFIX");
        prefixes << (fromEnvironment.isEmpty() ? home + QStringLiteral("/.wine") : fromEnvironment);
    }
    QStringList paths;
    for (const QString &prefix : prefixes)
        paths << prefix + QStringLiteral("/drive_c/users/*/") + relative;
    paths << home + QLatin1Char('/') + macRelative;
    return paths;
}

QString seratoLibraryFolder(const QString &home)
{
    const QStringList candidates = seratoLibraryCandidates(home);
    // constLast needs a list that is not empty; the candidates always end with the home folder's
    // path, even without any Wine user.
    return firstReadableFolder(candidates).value_or(candidates.constLast());
}

QString virtualDJFolder(const QString &home)
{
    const QStringList candidates = virtualDJFolderCandidates(home);
    // The last candidate doubles as the default, so a path appended after it in
    // virtualDJFolderCandidates would change the default too.
    return firstReadableFolder(candidates).value_or(candidates.constLast());
}

std::optional<QString> firstExistingFile(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> firstReadableFolder(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        // An unreadable folder is passed over, so that a later candidate can still be taken.
        if (info.isDir() && info.isReadable())
            return path;
    }
    return std::nullopt;
}

} // namespace jukora::platform
