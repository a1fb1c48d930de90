/*
 * Turns what a save dialog returns into a local path, writes bytes there and words refusals and
 * failures in the interface language. chosenSaveTarget builds the path and refuses what cannot be
 * saved. resolveSaveTarget then follows links, while SaveFiles::answer stops before that, so QML
 * can ask about a link first. writeSaveTarget makes the folder, writes through a temporary file
 * and, when that fails, has saveFailureReason question the file system. The last folder per kind
 * is kept behind platform/PickerFolder.h.
 */
#include "SaveFile.h"

#include "platform/PickerFolder.h"

#include "model/IsoDateTime.h"
#include "model/LocalizedString.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>

namespace jukora::ui {

namespace {

QString saveText(const char *key)
{
    return localizedString(QString::fromLatin1(key));
}

// A refusal is an empty path with a text. SaveTarget::ok() looks at the text alone, so every key
// used here needs a non-empty one.
SaveTarget refusedTarget(const char *key, const QString &argument = QString())
{
    QString text = saveText(key);
    // QString::arg() logs a warning when there is no place marker to fill, so a text without one
    // stays as it is.
    if (text.contains(QLatin1String("%1")))
        text = text.arg(argument);
    return {QString(), text};
}

// The nearest folder on the way to `path` that exists.
QString existingAncestor(const QString &path)
{
    // With only "/a" present, "/a/b/c/x.png" starts at "/a/b/c" and ends at "/a". The result can
    // also be a plain file standing where a folder is needed, which the callers report as in the
    // way.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        // The root is its own parent; without this stop a missing root would loop forever.
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

// A URL without a scheme as the text it was made from: the dialog does not
// escape "#", "?" or "%" in a typed name, so they are parts of the name.
QString typedText(const QUrl &url)
{
    // "a?b#c" parses as path "a", query "b" and fragment "c", so the query must go back before the
    // fragment. hasQuery() is also true for an empty query, which keeps a "?" at the end of a
    // name.
    QString text = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        text += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
    return text;
}

// The dialog's answer as a path, the name as the DJ chose it (a link stays a link).
SaveTarget chosenSaveTarget(const QUrl &chosen, const QUrl &folder, const QString &suffix, const QString &proposedName)
{
    QString text;
    if (chosen.isLocalFile()) {
        text = chosen.toLocalFile();
    } else if (chosen.scheme().isEmpty()) {
        // Qt's dialog joins its folder's path and the typed text without making
        // a URL of them; a "#" or "?" typed in the name must stay in it.
        text = typedText(chosen);
        // "/home/dj//tmp/x.png" has the double slash at 8, and mid(9) leaves "/tmp/x.png", the
        // absolute path that was typed. At 0 there is no folder in front to cut off.
        const qsizetype doubleSlash = text.indexOf(QLatin1String("//"));
        if (doubleSlash > 0)
            text = text.mid(doubleSlash + 1);
    } else {
        return refusedTarget("save_error_not_local", chosen.toDisplayString());
    }
    if (text.trimmed().isEmpty())
        return refusedTarget("save_error_no_name");
    if (QDir::isRelativePath(text)) {
        // An empty folder must not reach QDir, which would take it as the program's working
        // directory.
        const QString base = folder.isLocalFile() && !folder.toLocalFile().isEmpty() ? folder.toLocalFile() : QDir::homePath();
        text = QDir(base).filePath(text);
    }
    QString path = QDir::cleanPath(text);
    // Asked of `text`, because cleanPath has already dropped the trailing slash from `path`.
    if (text.endsWith(QLatin1Char('/'))) {
        // A folder and no name: the proposed one.
        if (proposedName.isEmpty())
            return refusedTarget("save_error_no_name");
        path = QDir(path).filePath(proposedName);
    }
    // Tested before the extension is added: otherwise the existing folder "Post" would quietly
    // turn into a file "Post.png" beside it.
    if (QFileInfo(path).isDir())
        return refusedTarget("save_error_is_folder", path);
    const QString name = QFileInfo(path).fileName();
    // The proposed name is joined after cleanPath, so a "." or ".." in it can still be here.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return refusedTarget("save_error_no_name");
    // Only what follows the last dot counts: "set.png.bak" becomes "set.png.bak.png" for "png".
    if (!suffix.isEmpty() && QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + suffix;
    // Asked again because the extension made a new name: "Post" may be free while "Post.png" is a
    // folder.
    if (QFileInfo(path).isDir())
        return refusedTarget("save_error_is_folder", path);
    // The name may carry a folder (typed as a path): one that is missing is
    // made when the file is written; one that exists must take the file, or
    // the DJ learns which and why.
    const QFileInfo folderInfo(QFileInfo(path).absolutePath());
    if (folderInfo.isDir() && !folderInfo.isWritable())
        return refusedTarget("save_error_folder_locked", QDir::toNativeSeparators(folderInfo.absoluteFilePath()));
    return {path, QString()};
}

} // namespace

SaveTarget resolveSaveTarget(const QUrl &chosen, const QUrl &folder, const QString &suffix, const QString &proposedName)
{
    SaveTarget target = chosenSaveTarget(chosen, folder, suffix, proposedName);
    // Links are followed last, so the extension belongs to the chosen name: a link "Post.png" to
    // "/data/a.bin" gives "/data/a.bin".
    if (target.ok())
        target.path = saveDestination(target.path);
    return target;
}

QString saveDestination(const QString &path)
{
    // As the system follows links: at most 40 in a row, each counted from its own folder.
    QString place = path;
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo entry(place);
        if (!entry.isSymLink())
            return place;
        // symLinkTarget() is absolute, with a relative link counted from the link's own folder:
        // "/a/x" pointing to "../b/y" gives "/b/y" once cleaned.
        const QString target = entry.symLinkTarget();
        if (target.isEmpty())
            return path;
        place = QDir::cleanPath(target);
    }
    // A loop: the write there fails and says why.
    return path;
}

bool prepareSaveFolder(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder))
        return true;
    if (error) {
        // Once mkpath has failed, what stopped it is the nearest thing that exists. For
        // "/a/f/x/c.png" with "/a/f" a plain file, that is "/a/f", a file in the way; if it is a
        // folder, permission is given as the reason.
        const QString blocked = existingAncestor(path);
        const QString reason = QFileInfo(blocked).isDir() ? saveText("save_reason_no_permission")
                                                          : saveText("save_reason_file_in_the_way").arg(blocked);
        *error = saveText("save_error_folder").arg(folder, reason);
    }
    return false;
}

// Looks at the file system after the failure, and the first match wins, so the order decides which
// reason is shown. The disk counts as full when the room left is at most the larger of `bytes` and
// 4096: with 3000 bytes free, a 100-byte file gets that reason.
QString saveFailureReason(const QString &path, const QString &systemText, qint64 bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return saveText("save_reason_file_in_the_way").arg(existingAncestor(path));
    if (target.isDir())
        return saveText("save_error_is_folder").arg(path);
    if (!folderInfo.isWritable() || (target.exists() && !target.isWritable()))
        return saveText("save_reason_no_permission");
    // Asked for the folder, known to exist at this point, whereas the file may not.
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReadOnly())
        return saveText("save_reason_read_only");
    // A file system that keeps no files (/proc, /sys) reports no room at all:
    // only one with a size can be full.
    if (storage.isValid() && storage.bytesTotal() > 0 && storage.bytesAvailable() >= 0
        && storage.bytesAvailable() <= std::max<qint64>(bytes, 4096))
        return saveText("save_reason_disk_full");
    return saveText("save_reason_other").arg(systemText);
}

bool writeSaveTarget(const QString &path, const QByteArray &bytes, QString *error)
{
    QString folderError;
    // The folder comes first because QSaveFile does not create missing ones.
    if (!prepareSaveFolder(path, &folderError)) {
        if (error)
            *error = folderError;
        return false;
    }
    QSaveFile file(path);
    // The order of the tests matters: a short write must not reach commit(). Without a commit the
    // temporary file is discarded and the target stays untouched.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = saveText("save_error_write").arg(QFileInfo(path).fileName(), saveFailureReason(path, file.errorString(), bytes.size()));
    return false;
}

QString defaultSaveFolder(QStandardPaths::StandardLocation location)
{
    const QString home = QDir::homePath();
    const QString folder = QStandardPaths::writableLocation(location);
    // The standard location can be the home folder itself; cleaning both sides makes "/home/dj/"
    // and "/home/dj" equal.
    if (folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(home))
        return home;
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return folder;
    return home;
}

QString proposedSaveName(SavedThing thing, const QString &eventName, const QDate &day, const QStringList &details)
{
    QString word;
    QString extension;
    // A new SavedThing needs its case here: without one both strings stay empty and the name comes
    // out like "Jukora--Event.".
    switch (thing) {
    case SavedThing::qrCode:
        word = QStringLiteral("QR");
        extension = QStringLiteral("png");
        break;
    case SavedThing::poster:
        word = QStringLiteral("Poster");
        extension = QStringLiteral("png");
        break;
    case SavedThing::socialImage:
        word = QStringLiteral("Social");
        extension = QStringLiteral("png");
        break;
    case SavedThing::story:
        word = QStringLiteral("Story");
        extension = QStringLiteral("mp4");
        break;
    case SavedThing::statistics:
        word = QStringLiteral("Stats");
        extension = QStringLiteral("csv");
        break;
    }
    // Tested after cleaning, so a name of which nothing is left also becomes "Event", as in
    // "Jukora-Poster-Event.png".
    QString event = platform::fileNameStem(eventName);
    if (event.isEmpty())
        event = QStringLiteral("Event");
    QString name = QStringLiteral("Jukora-") + word + QLatin1Char('-') + event;
    if (day.isValid())
        name += QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd"));
    for (const QString &detail : details) {
        const QString stem = platform::fileNameStem(detail);
        if (!stem.isEmpty())
            name += QLatin1Char('-') + stem;
    }
    return name + QLatin1Char('.') + extension;
}

QDate startDay(const std::optional<QString> &startsAt)
{
    if (!startsAt)
        return {};
    const std::optional<QDateTime> start = parseIsoDateTime(*startsAt);
    // Converted before the date is taken: a start at 23:30 UTC falls on the next day at UTC+2.
    return start ? start->toLocalTime().date() : QDate();
}

QString savedWhereText(const QString &path)
{
    const QFileInfo file(path);
    return saveText("save_done").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

SaveFiles::SaveFiles(QObject *parent)
    : QObject(parent)
{
}

// Asking can create the folder on disk, since defaultSaveFolder makes a missing one.
QUrl SaveFiles::folder(const QString &kind)
{
    if (kind == QLatin1String("pictures"))
        return QUrl::fromLocalFile(defaultSaveFolder(QStandardPaths::PicturesLocation));
    if (kind == QLatin1String("videos"))
        return QUrl::fromLocalFile(defaultSaveFolder(QStandardPaths::MoviesLocation));
    if (kind == QLatin1String("documents"))
        return QUrl::fromLocalFile(defaultSaveFolder(QStandardPaths::DocumentsLocation));
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl SaveFiles::answer(const QUrl &chosen, const QUrl &folder, const QString &suffix, const QString &proposedName)
{
    // On success the result is a file: URL with its extension in place, so resolving it again adds
    // no second one.
    const SaveTarget target = chosenSaveTarget(chosen, folder, suffix, proposedName);
    return target.ok() ? QUrl::fromLocalFile(target.path) : chosen;
}

QString SaveFiles::fileName(const QUrl &chosen)
{
    // Takes the dialog's raw answer, so a URL without a scheme goes through typedText and "a#b"
    // keeps its "#b".
    const QString text = chosen.isLocalFile() ? chosen.toLocalFile() : typedText(chosen);
    return text.endsWith(QLatin1Char('/')) ? QString() : QFileInfo(text).fileName();
}

bool SaveFiles::isFolder(const QUrl &chosen)
{
    const QString text = chosen.isLocalFile() ? chosen.toLocalFile() : typedText(chosen);
    return !text.isEmpty() && QFileInfo(text).isDir();
}

bool SaveFiles::wouldReplace(const QUrl &file)
{
    if (!file.isLocalFile())
        return false;
    const QFileInfo info(file.toLocalFile());
    // exists() follows links and is false for one that leads nowhere, hence the second test.
    return info.exists() || info.isSymLink();
}

// For a loop of links this is the link's own path, as saveDestination returns it.
QString SaveFiles::linkTarget(const QUrl &file)
{
    if (!file.isLocalFile() || !QFileInfo(file.toLocalFile()).isSymLink())
        return QString();
    return QDir::toNativeSeparators(saveDestination(file.toLocalFile()));
}

bool SaveFiles::linkLeadsToFile(const QUrl &file)
{
    return file.isLocalFile() && QFileInfo::exists(saveDestination(file.toLocalFile()));
}

namespace {

// The preference of the last folder saved into, per kind (platform/PickerFolder.h).
QString savePurpose(const QString &kind)
{
    // startFolder and rememberFolder must build the same key, or the remembered folder is not
    // found again.
    return QStringLiteral("save.") + kind;
}

} // namespace

QUrl SaveFiles::startFolder(const QString &kind)
{
    // folder(kind) runs on every call, even when a remembered folder is then used.
    return QUrl::fromLocalFile(platform::rememberedPickerFolder(savePurpose(kind), {folder(kind).toLocalFile()}));
}

void SaveFiles::rememberFolder(const QString &kind, const QUrl &file)
{
    // absolutePath() does not follow a link in the file's name: the folder kept is the one the
    // link sits in.
    if (file.isLocalFile())
        platform::rememberPickerFolder(savePurpose(kind), QFileInfo(file.toLocalFile()).absolutePath());
}

QUrl SaveFiles::folderOf(const QUrl &file)
{
    return file.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()) : QUrl();
}

QString SaveFiles::folderText(const QUrl &file)
{
    return file.isLocalFile() ? QDir::toNativeSeparators(QFileInfo(file.toLocalFile()).absolutePath()) : QString();
}

namespace {

// Searches depth first, a child before its own children, and leaves out a hidden item with all
// below it, so the field of a closed dialog is not taken. `root` itself is not tested.
QQuickItem *visibleItemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = visibleItemNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

bool SaveFiles::keepFileName(QWindow *window, const QString &name)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!quickWindow || name.isEmpty())
        return false;
    // The name field of the visible dialog, and the dialog that owns it.
    QQuickItem *field = visibleItemNamed(quickWindow->contentItem(), QStringLiteral("fileNameTextField"));
    // Goes up the QObject parents, not the visual ones: the dialog is a popup and no QQuickItem,
    // so parentItem() would not reach it. With no field found the loop does not run.
    for (QObject *owner = field; owner; owner = owner->parent()) {
        // Compared by class name because the type is private to Qt.
        if (owner->inherits("QQuickFileDialogImpl")) {
            // The dialog makes a URL of folder + "/" + name: "%", "#" and "?"
            // go in escaped, so they stay part of the name it shows.
            QString escaped = name;
            // "%" has to go first, or the "%" of a fresh "%23" would be escaped again: "50%#1"
            // becomes "50%25%231".
            escaped.replace(QLatin1Char('%'), QLatin1String("%25"))
                .replace(QLatin1Char('#'), QLatin1String("%23"))
                .replace(QLatin1Char('?'), QLatin1String("%3F"));
            // setProperty() is false when the dialog declares no such property.
            return owner->setProperty("fileName", escaped);
        }
    }
    return false;
}

} // namespace jukora::ui

#include "moc_SaveFile.cpp"
