#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// Where a save dialog's answer leads: an absolute local path, or the reason
// there is none in the interface language.
struct SaveTarget {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty(); }
    bool operator==(const SaveTarget &) const = default;
};

// Turns a save dialog's answer into the file to write.
//
// `chosen` is what the dialog hands over: a file: URL, or a URL without a
// scheme, which is how Qt's own dialog reports a typed name (its folder's path,
// "/", the text as typed; a typed absolute path therefore arrives after a
// double slash and counts from the root). A relative name counts from
// `folder` (the dialog's folder, else the home folder). "." and ".." are
// resolved. A name without the extension `suffix` gets it ("Post" and
// "Post.jpeg" become "Post.png" and "Post.jpeg.png" for "png"; "Post.PNG"
// stays). An answer that ends in "/" names a folder: `proposedName` is saved
// in it. An answer that names an existing folder is refused: saving there
// would hide a folder behind a file name. The folder the file goes into
// must exist and may be written: a typed path to a folder that is missing or
// locked is refused, saying which folder and why.
// Other schemes (http:, smb:) are refused: only local files are written.
// The path is where the bytes go (saveDestination): a chosen name that is a
// symbolic link gives the place the link leads to, so the write replaces the
// file there and the link stays, and the confirmation names that place.
SaveTarget resolveSaveTarget(const QUrl &chosen, const QUrl &folder, const QString &suffix,
                             const QString &proposedName = QString());

// Where bytes saved at `path` land: `path` itself, or, when it is a symbolic
// link (also one to another link, or one that leads nowhere yet), the place
// the last link names, absolute. A loop of links gives `path`, where the
// write then fails and says why.
QString saveDestination(const QString &path);

// Writes `bytes` at `target.path`: creates the folders on the way, then writes
// through a temporary file that replaces the target only when everything was
// written, so a failure leaves an existing file as it was. False with the
// reason in the interface language in `error`.
bool writeSaveTarget(const QString &path, const QByteArray &bytes, QString *error);

// Makes sure the folder of `path` exists (creating it and its parents); false
// with the reason in the interface language.
bool prepareSaveFolder(const QString &path, QString *error);

// The reason a write at `path` failed, in the interface language, from what
// the file system says about it now (no permission, disk full, a file in the
// way) and `systemText`, the system's own words, kept in parentheses when no
// better reason is known.
QString saveFailureReason(const QString &path, const QString &systemText, qint64 bytes = 0);

// Where a save dialog opens for a kind of file: the standard folder
// (Pictures, Videos, Documents), created when the account lacks it; the home
// folder when it cannot be made.
QString defaultSaveFolder(QStandardPaths::StandardLocation location);

// What a saver makes; each has its own word in the file names it proposes.
enum class SavedThing { qrCode, poster, socialImage, story, statistics };

// The file name a saver proposes: "Jukora-", the thing's word ("QR",
// "Poster", "Social", "Story", "Stats"), "-" and the event's name ("Event"
// when there is none), "-yyyy-MM-dd" of `day` when it is valid, "-" and each
// of `details` that is not empty, then the thing's extension. Names and
// details go through platform::fileNameStem, so what the DJ typed cannot
// leave the folder or break the extension. Every saver names its file here,
// so two savers never propose the same name for different things.
QString proposedSaveName(SavedThing thing, const QString &eventName, const QDate &day = QDate(),
                         const QStringList &details = {});

// The day of an event's start text (one that parseIsoDateTime takes) in the
// local time zone; invalid when there is none or it does not parse.
QDate startDay(const std::optional<QString> &startsAt);

// What a saver shows once it wrote `path`, in the interface language: the
// file's name and the folder it is in.
QString savedWhereText(const QString &path);

// What the save dialogs of QML call (`SaveFiles.folder("pictures")`,
// `SaveFiles.answer(...)`).
class SaveFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SaveFiles(QObject *parent = nullptr);
    // "pictures", "videos" or "documents"; anything else is the home folder.
    Q_INVOKABLE static QUrl folder(const QString &kind);
    // Where a save dialog of the kind opens: the folder the DJ last saved a
    // file of that kind into, while it exists, else the kind's folder.
    Q_INVOKABLE static QUrl startFolder(const QString &kind);
    // Remembers the folder of `file`, just written as a file of the kind, for
    // the next save of that kind.
    Q_INVOKABLE static void rememberFolder(const QString &kind, const QUrl &file);
    // The dialog's answer made absolute (see resolveSaveTarget), the name as
    // chosen: a link stays a link, so the question before replacing can say
    // where it leads. The URL as given when it cannot be resolved, so the
    // saver reports why.
    Q_INVOKABLE static QUrl answer(const QUrl &chosen, const QUrl &folder, const QString &suffix,
                                   const QString &proposedName);
    // The last part of a dialog's address, and whether it names a folder.
    Q_INVOKABLE static QString fileName(const QUrl &chosen);
    Q_INVOKABLE static bool isFolder(const QUrl &chosen);
    // Whether saving at the local file `file` would replace something there
    // (a file, or a link, even one that leads nowhere).
    Q_INVOKABLE static bool wouldReplace(const QUrl &file);
    // Where a save at the local file `file` would write when the name is a
    // symbolic link (saveDestination, as the DJ reads it); empty when it is none.
    Q_INVOKABLE static QString linkTarget(const QUrl &file);
    // Whether something is at the place a save at `file` writes (the file, or
    // what its link leads to): false for a link that leads nowhere.
    Q_INVOKABLE static bool linkLeadsToFile(const QUrl &file);
    // The folder of a local file, as a URL, and as the DJ reads it.
    Q_INVOKABLE static QUrl folderOf(const QUrl &file);
    Q_INVOKABLE static QString folderText(const QUrl &file);
    // Qt 6.4's own save dialog puts a folder's name into its name field when
    // the DJ moves to another folder; this puts `name` back (in the visible
    // dialog of `window`). False where there is no such dialog (a native one).
    Q_INVOKABLE static bool keepFileName(QWindow *window, const QString &name);
};

} // namespace jukora::ui
