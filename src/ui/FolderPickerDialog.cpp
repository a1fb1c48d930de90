/*
 * Keeps a current folder, its sub-folder names and an optional choice, from which the answer is
 * derived. show(), enter(), up() and goTo() each settle on a folder and leave the rest to
 * showFolder(), which replaces all three and signals once.
 */
#include "FolderPickerDialog.h"

#include "platform/HomeDirectory.h"

#include <QDir>
#include <QFileInfo>

namespace jukora::ui {

QString FolderPickerDialog::answer() const
{
    if (m_chosen < 0)
        return m_folder;
    // The index fits the list: choose() turns anything out of range into -1, and showFolder()
    // resets it with each new list.
    return QDir(m_folder).filePath(m_subfolders.at(m_chosen));
}

bool FolderPickerDialog::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void FolderPickerDialog::show(const QUrl &start)
{
    QString path = start.isLocalFile() ? start.toLocalFile() : start.toString();
    // The nearest folder that exists: a file's own, a gone folder's parent.
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, so the climb must stop here.
        if (parent == path)
            break;
        path = parent;
    }
    // A relative "music" that does not exist climbs to ".", which exists but is not absolute, so
    // the home folder is shown.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isDir())
        path = platform::realHomeDirectory();
    showFolder(path);
}

void FolderPickerDialog::showFolder(const QString &folder)
{
    m_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    m_subfolders = QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    m_chosen = -1;
    Q_EMIT changed();
}

void FolderPickerDialog::choose(int index)
{
    const int chosen = index >= 0 && index < m_subfolders.size() ? index : -1;
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    Q_EMIT changed();
}

void FolderPickerDialog::enter(int index)
{
    if (index >= 0 && index < m_subfolders.size())
        showFolder(QDir(m_folder).filePath(m_subfolders.at(index)));
}

void FolderPickerDialog::up()
{
    if (canGoUp())
        showFolder(QFileInfo(m_folder).path());
}

bool FolderPickerDialog::goTo(const QString &path)
{
    QString typed = path.trimmed();
    // For "~/Music", mid(1) keeps "/Music"; "~name" is not expanded and fails the absolute check.
    if (typed == u'~' || typed.startsWith(QLatin1String("~/")))
        typed = platform::realHomeDirectory() + typed.mid(1);
    const QFileInfo info(typed);
    if (typed.isEmpty() || !info.isAbsolute() || !info.isDir())
        return false;
    showFolder(typed);
    return true;
}

} // namespace jukora::ui

#include "moc_FolderPickerDialog.cpp"
