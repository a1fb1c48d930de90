#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The folder picker's state (layout FolderPickerDialog.qml): the folder the
// DJ is in, its sub-folders, and the one chosen on purpose, if any. "Select"
// answers the chosen sub-folder, else the folder the DJ is in: nothing is
// highlighted by itself. Qt Quick's own folder dialog highlights the first
// sub-folder of every folder it shows, answers that one, and cannot answer
// the folder shown at all (its button is off in a folder without
// sub-folders), so a DJ in the VirtualDJ folder got its "Playlists".
class FolderPickerDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FolderPickerDialogModel)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)             // the folder the DJ is in, absolute
    Q_PROPERTY(QStringList subfolders READ subfolders NOTIFY changed) // its sub-folders' names, by name
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY changed)       // the sub-folder chosen on purpose; -1: none
    Q_PROPERTY(QString answer READ answer NOTIFY changed)             // what "Select" answers, as a path
    Q_PROPERTY(QUrl answerUrl READ answerUrl NOTIFY changed)          // the same as a file URL
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY changed)

public:
    explicit FolderPickerDialog(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    QString folder() const { return m_folder; }
    QStringList subfolders() const { return m_subfolders; }
    int chosenIndex() const { return m_chosen; }
    QString answer() const;
    QUrl answerUrl() const { return QUrl::fromLocalFile(answer()); }
    bool canGoUp() const;

    // Shows `start` (a file URL or path): its nearest existing folder, else
    // the home folder. Nothing is chosen.
    Q_INVOKABLE void show(const QUrl &start);
    // A sub-folder chosen on purpose (a click, an arrow key); out of range lets the choice go.
    Q_INVOKABLE void choose(int index);
    // A press beside the rows: the folder the DJ is in is the answer again.
    Q_INVOKABLE void clearChoice() { choose(-1); }
    // Into a sub-folder (a double click, Return), or the parent folder.
    Q_INVOKABLE void enter(int index);
    Q_INVOKABLE void up();
    // A typed path: shown when it is a folder (a leading "~" is the home
    // folder); false, and nothing changes, otherwise.
    Q_INVOKABLE bool goTo(const QString &path);

Q_SIGNALS:
    void changed();

private:
    void showFolder(const QString &folder);

    QString m_folder;
    QStringList m_subfolders;
    int m_chosen = -1;
};

} // namespace jukora::ui
